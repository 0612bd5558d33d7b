#!/usr/bin/env bash
# `velka --no-gui` with no display at all (no Xvfb, DISPLAY unset): a melody
# entered on the simulated Launchpad plays to a JACK peer on the MIDI clock
# of jack_midi_clock (following jack_transport at 150 BPM while Velka's own
# tempo is 90); the message of a recovered file goes to the standard error;
# SIGTERM ends it with status 0 and its files written. Started without
# --no-gui, with no display it runs without a window as well, and the
# controller's quit function ends it.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
E2E_NO_DISPLAY=1
e2e_setup
[ -z "${DISPLAY:-}" ] || e2e_fail "DISPLAY is set"
settings=$E2E_SETTINGS
e2e_start_controller mk1

log="$E2E_TMP/arrivals.txt"
mkfifo "$E2E_TMP/log-in" "$E2E_TMP/transport-in"
"$E2E_ARRIVAL_LOG" headless-log clock notes <"$E2E_TMP/log-in" >"$log" 2>"$E2E_TMP/log.err" 3>&- 4>&- 5>&- &
log_pid=$!
E2E_PEER_PIDS="${E2E_PEER_PIDS:-} $log_pid"
exec 4>"$E2E_TMP/log-in"
e2e_wait_port headless-log:clock
jack_midi_clock -d 0.5 headless-log:clock >"$E2E_TMP/jack_midi_clock.log" 2>&1 3>&- 4>&- 5>&- &
E2E_PEER_PIDS="$E2E_PEER_PIDS $!"
e2e_wait_port jack_midi_clock:mclk_out
jack_transport <"$E2E_TMP/transport-in" >"$E2E_TMP/transport.log" 2>&1 3>&- 4>&- 5>&- &
E2E_PEER_PIDS="$E2E_PEER_PIDS $!"
exec 5>"$E2E_TMP/transport-in"
transport() { echo "$*" >&5; }
transport master
transport tempo 150

e2e_write_settings 'Instrument MIDI Out=headless-log:notes' 'Routing Tr1=2' 'BPM=90' \
  'Sync MIDI In=jack_midi_clock:mclk_out' 'Sync Source=1'
# The last run "did not end cleanly": its script's recovery copy is taken.
echo '// the script as it was' >"$E2E_TMP/script-copy"
e2e_seal_copy "$E2E_TMP/script-copy" >"$settings/Velka.js.recover"
touch "$settings/Velka.running"

"$E2E_VELKA" --no-gui --settings-dir "$settings" >"$E2E_TMP/app.out" 2>"$E2E_TMP/app.err" 3>&- 4>&- 5>&- &
E2E_APP_PID=$!
e2e_wait_whole_frame 10
for i in $(seq 1 50); do
  e2e_jack_ports -c 'Velka:Sync MIDI In' | grep -q 'jack_midi_clock:mclk_out' && break
  sleep 0.1
done
e2e_jack_ports -c 'Velka:Sync MIDI In' | grep -q 'jack_midi_clock:mclk_out' || e2e_fail "the sync input was not opened"
grep -q 'VELKA Recovery: .*Velka.js' "$E2E_TMP/app.err" || e2e_fail "the recovery message is not on the standard error: $(cat "$E2E_TMP/app.err")"

# The melody: four key pads on steps 0 to 3 (quarter-note steps).
for pair in 0:48 1:50 2:52 3:53; do
  e2e_hold "${pair%%:*}"
  e2e_tap "${pair#*:}"
  e2e_let_go "${pair%%:*}"
done
sleep 0.5

transport play
sleep 4
transport stop
sleep 1

kill -TERM "$E2E_APP_PID"
e2e_wait_exit "$E2E_APP_PID" 30 || e2e_fail "SIGTERM did not end Velka"
E2E_APP_PID=
[ "$E2E_EXIT_CODE" = 0 ] || { cat "$E2E_TMP/app.err"; e2e_fail "exit status $E2E_EXIT_CODE"; }
exec 4>&-
e2e_wait_exit "$log_pid" 10 || e2e_fail "the arrival log did not end"

# The files: the melody in Velka.dat, the settings, the recovered script.
melody=""
for s in 0 1 2 3; do
  melody="$melody $(od -An -tx1 -j $((s * 14)) -N1 "$settings/Velka.dat" | tr -d ' ')"
done
melody=${melody# }
[ "$(echo "$melody" | tr ' ' '\n' | sort -u | grep -vc '^ff$')" -ge 3 ] || e2e_fail "Velka.dat does not hold the melody: $melody"
[ "$(e2e_setting 'Sync Source')" = 1 ] || e2e_fail "Velka.xml was not written"
grep -qx '// the script as it was' "$settings/Velka.js" || e2e_fail "Velka.js was not written"

# What the peer heard once the clock ran (before it, only the previews of
# the entry): the melody's notes in order, the first on the first clocks,
# then a step (a quarter note, 24 clocks: 400 ms at 150 BPM) apart, not at
# Velka's own 90 BPM.
first_clock=$(awk '$1 == "clock" && $3 == "f8" { print $2; exit }' "$log")
[ -n "$first_clock" ] || e2e_fail "no MIDI clock came: $(head -5 "$log")"
ons=$(awk -v from="$first_clock" '$1 == "notes" && $2 >= from && $3 ~ /^9/ && $5 != "00" { print $2, $4 }' "$log")
[ -n "$ons" ] || e2e_fail "no note reached the peer on the clock: $(tail -5 "$log")"
heard=$(echo "$ons" | head -4 | awk '{ print $2 }' | tr '\n' ' ')
[ "${heard% }" = "$melody" ] || e2e_fail "the peer heard '$heard', not the melody '$melody':"
first_on=$(echo "$ons" | head -1 | awk '{ print $1 }')
[ $((first_on - first_clock)) -lt 4800 ] || e2e_fail "the first note came $((first_on - first_clock)) frames after the first clock"
gaps=$(echo "$ons" | awk 'NR > 1 { print $1 - last } { last = $1 }' | sort -n)
median=$(echo "$gaps" | awk '{ g[NR] = $1 } END { print g[int((NR + 1) / 2)] }')
# 400 ms at 48 kHz is 19200 frames; 90 BPM would give 32000.
[ "$median" -gt 18816 ] && [ "$median" -lt 19584 ] || e2e_fail "the melody's notes were $median frames apart, not 19200"
# Without --no-gui: no display is reachable, so no window either.
e2e_stop_controller
e2e_start_controller mk1
e2e_write_settings
"$E2E_VELKA" --settings-dir "$settings" >"$E2E_TMP/app.out" 2>"$E2E_TMP/app.err" 3>&- 4>&- 5>&- &
E2E_APP_PID=$!
e2e_wait_whole_frame 10
e2e_hold 2
e2e_tap 48
e2e_let_go 2
e2e_quit
od -An -tu1 -j $((2 * 14)) -N6 "$settings/Velka.dat" | tr -s ' ' '\n' | grep -qx 60 || e2e_fail "the run without --no-gui did not write its edit"

echo "no_gui: no display, the melody '$melody' played on the clock at 150 BPM ($(echo "$ons" | wc -l) note-ons, median gap $median frames, first $((first_on - first_clock)) frames after the first clock), recovery message on stderr, SIGTERM status 0 with files written; without --no-gui also windowless, ended by the controller's quit function"
