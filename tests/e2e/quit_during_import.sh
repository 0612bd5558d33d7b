#!/usr/bin/env bash
# A quit while an import holds up the message thread. Track 1 plays middle C
# held through its block to the JACK peer; its first step makes the script
# export the song (the sign that it has begun) and import a file of 300,000
# notes of one key, all ended at the end, into track 2. That import once kept
# the message thread busy for many seconds; now it takes a moment, so
# VELKA_TEST_IMPORT_STALL_MS (read by the script's import) holds the thread
# on after it the way such an import did. SIGTERM while the note sounds: the
# watchdog ends Velka after 3 s. Before it ends, the peer and the controller
# each receive All Sound Off and All Notes Off on all 16 channels, and the
# peer nothing after them; the exit status is not 0, since the song,
# Velka.xml and Velka.js could not be written.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup
e2e_start_monitor peer -a
dump="$E2E_TMP/peer.txt"
e2e_start_controller mk2
settings=$E2E_SETTINGS
e2e_write_settings 'Controller Type=1' 'Instrument MIDI Out=peer:input' 'Routing Tr1=2' 'BPM=120'
"$E2E_MAKE_SEQUENCE" "$settings" held || e2e_fail "could not write Velka.dat"

# 300,000 note-ons of key 60 at tick 0, then as many note-offs (running status).
/usr/bin/python3 - "$settings/huge.mid" <<'EOF'
import struct, sys
count = 300000
events = bytes([0, 0x90, 60, 100]) + bytes([0, 60, 100]) * (count - 1) + bytes([0, 60, 0]) * count + bytes([0, 0xFF, 0x2F, 0])
with open(sys.argv[1], 'wb') as f:
    f.write(b'MThd' + struct.pack('>IHHH', 6, 0, 1, 96) + b'MTrk' + struct.pack('>I', len(events)) + events)
EOF

cat >"$settings/Velka.js" <<EOF
if (velka.eventType == E_STARTUP)
    velka.regEvents = E_PLAYPOS1;
if (velka.eventType == E_PLAYPOS1) {
    velka.midiFile("export song", "$E2E_TMP/importing.mid");
    velka.midiFile("import", "$settings/huge.mid", 1);
}
EOF

export VELKA_TEST_IMPORT_STALL_MS=60000
e2e_start_velka
e2e_wait_whole_frame 5

# The peer's messages for key 60, "status velocity", in order.
key60() { awk '($2 ~ /^[89]0$/) && $3 == "3c" { print $2, $4 }' "$dump"; }

e2e_tap 72
for i in $(seq 1 50); do
  key60 | grep -q '^90 [^0]' && break
  sleep 0.1
done
last=$(key60 | tail -1)
[ "${last%% *}" = 90 ] && [ "${last#* }" != 00 ] || e2e_fail "middle C was not sounding at the peer: $(key60 | tail -3 | tr '\n' ' ')"
# The script marks the start of its import by exporting the song first.
for i in $(seq 1 50); do
  [ -e "$E2E_TMP/importing.mid" ] && break
  sleep 0.1
done
[ -e "$E2E_TMP/importing.mid" ] || e2e_fail "the script did not begin the import"

peer_before=$(wc -l <"$dump")
pads_before=$(wc -l <"$E2E_PADS")
started=$SECONDS
kill -TERM "$E2E_APP_PID"
e2e_wait_exit "$E2E_APP_PID" 15 || e2e_fail "SIGTERM did not end Velka while the message thread was held"
E2E_APP_PID=
status=$E2E_EXIT_CODE
took=$((SECONDS - started))
grep -q 'Velka: ended 3 s after the quit signal' "$E2E_TMP/app.log" || { cat "$E2E_TMP/app.log"; e2e_fail "the watchdog did not end Velka"; }
[ "$status" != 0 ] || { cat "$E2E_TMP/app.log"; e2e_fail "exit status 0, though the song and the settings were not written"; }

# Every channel's All Sound Off and All Notes Off, in the order sent.
expected=$(for ch in 0 1 2 3 4 5 6 7 8 9 a b c d e f; do echo "b$ch 78 00"; echo "b$ch 7b 00"; done)

sleep 0.5
peer_after=$(tail -n +"$((peer_before + 1))" "$dump" | awk '{ print $2, $3, $4 }')
silence_at=$(echo "$peer_after" | grep -n -m1 '^b0 78 00$' | cut -d: -f1 || true)
[ -n "$silence_at" ] || e2e_fail "the peer got no All Sound Off after SIGTERM: $(echo "$peer_after" | tail -5 | tr '\n' ' ')"
[ "$(echo "$peer_after" | tail -n +"$silence_at")" = "$expected" ] \
  || e2e_fail "the peer did not end with the silence of all 16 channels: $(echo "$peer_after" | tail -n +"$silence_at" | tr '\n' ' ')"

e2e_stop_controller
pads_after=$(tail -n +"$((pads_before + 1))" "$E2E_PADS" | grep -E '^recv b. (78|7b) 00$' | sed 's/^recv //' || true)
[ "$pads_after" = "$expected" ] || e2e_fail "the controller did not get the silence of all 16 channels: $(echo "$pads_after" | head -4 | tr '\n' ' ')"

grep -q 'silenced every MIDI output' "$E2E_TMP/app.log" || { cat "$E2E_TMP/app.log"; e2e_fail "the watchdog did not say it silenced the outputs"; }
echo "quit_during_import: ended $took s after SIGTERM with status $status; the peer and the controller got All Sound Off and All Notes Off on 16 channels, the peer nothing after them"
