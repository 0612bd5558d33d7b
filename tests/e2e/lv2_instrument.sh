#!/usr/bin/env bash
# The real Velka on a private dummy JACK server with an LV2 instrument saved
# in plug-in slot 1 (Debian's Nekobi) and track 1 routed to it: "Play" on the
# simulated Launchpad MK2 starts the resumed sequence (middle C on every
# fourth step), and the audio recorded from "Velka Audio" sounds at middle C.
# The slot is written back at exit as an LV2 slot with its state.
set -euo pipefail
velka=$1
launchpad=$2
make_sequence=$3
raw_pitch=$4
bundle=/usr/lib/lv2/Nekobi.lv2
[ -d "$bundle" ] || { echo "SKIP: $bundle is not installed (dpf-plugins-lv2)"; exit 0; }
source "$(dirname "$0")/lib.sh"
e2e_setup
e2e_start_jack

wait_port() {
  local i
  for i in $(seq 1 50); do
    jack_lsp | grep -qx "$1" && return 0
    sleep 0.1
  done
  e2e_fail "no JACK port $1"
}

mkfifo "$E2E_TMP/commands"
"$launchpad" launchpad-mk2 <"$E2E_TMP/commands" >"$E2E_TMP/pads.txt" 2>&1 &
E2E_PEER_PIDS="$!"
exec 3>"$E2E_TMP/commands"
wait_port 'launchpad-mk2:out'

settings="$E2E_TMP/settings"
mkdir -p "$settings"
"$make_sequence" "$settings" || e2e_fail "could not write Velka.dat"
cat >"$settings/Velka.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="Controller Type" val="1"/>
  <VALUE name="Controller MIDI In" val="launchpad-mk2:out"/>
  <VALUE name="Controller MIDI Out" val="launchpad-mk2:in"/>
  <VALUE name="Routing Tr1" val="3"/>
  <VALUE name="Plug-in 1 File" val="$bundle"/>
  <VALUE name="Plug-in 1 Format" val="LV2"/>
  <VALUE name="Plug-in 1 Index" val="0"/>
  <VALUE name="Plug-in 1 State" val=""/>
</PROPERTIES>
XML

"$velka" --settings-dir "$settings" >"$E2E_TMP/app.log" 2>&1 &
E2E_APP_PID=$!
e2e_wait_window Velka 30 >/dev/null || e2e_fail "main window did not appear"
wait_port 'Velka Audio:out_1'

# Record the left output while Play runs for a few seconds.
recording="$E2E_TMP/out.wav"
jack_rec -f "$recording" -d 6 -b 32 'Velka Audio:out_1' >"$E2E_TMP/rec.log" 2>&1 &
rec_pid=$!
E2E_PEER_PIDS="$E2E_PEER_PIDS $rec_pid"
sleep 1
echo "press 72" >&3
echo "release 72" >&3
wait "$rec_pid" || true

sox "$recording" -t f32 -c 1 "$E2E_TMP/out.raw" || e2e_fail "no recording: $(cat "$E2E_TMP/rec.log")"
read -r _ peak _ pitch < <("$raw_pitch" "$E2E_TMP/out.raw" 48000)
awk -v p="$peak" 'BEGIN { exit !(p > 0.01) }' || e2e_fail "the LV2 instrument was silent (peak $peak)"
awk -v f="$pitch" 'BEGIN { exit !(f > 256.4 && f < 266.9) }' || e2e_fail "the LV2 instrument sounded at $pitch Hz, not middle C (261.6 Hz)"

# Pad 39 with [F4] quits; the slot is saved as it was restored.
echo "press 39" >&3
sleep 0.3
echo "press 79" >&3
e2e_wait_exit "$E2E_APP_PID" 30 || e2e_fail "pad 39 with [F4] did not end the program"
E2E_APP_PID=
[ "$E2E_EXIT_CODE" = "0" ] || { cat "$E2E_TMP/app.log"; e2e_fail "exit code $E2E_EXIT_CODE"; }
grep -q "name=\"Plug-in 1 File\" val=\"$bundle\"" "$settings/Velka.xml" || e2e_fail "the bundle was not kept"
grep -q 'name="Plug-in 1 Format" val="LV2"' "$settings/Velka.xml" || e2e_fail "the LV2 format was not kept"
grep -q 'name="Plug-in 1 State" val="[^"]\+"' "$settings/Velka.xml" || e2e_fail "the instrument's state was not saved"
echo "lv2_instrument: Nekobi played track 1 through JACK, peak $peak at $pitch Hz, slot saved as LV2"
