#!/usr/bin/env bash
# Bad input on the live program while it plays: for 30 s the controller
# sends random bytes and system exclusive floods (none of them a pad press)
# and the external keyboard random bytes, floods and random notes; meanwhile
# the clock peer disappears and comes back. The program keeps running and
# leaves no note sounding at the instrument peer when playback stops; then
# the JACK server stops and starts again, and the program still runs, quits
# with status 0, writes both files whole and still names the clock peer.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup
e2e_start_monitor synth
e2e_start_monitor clock
clock_pid=$E2E_MONITOR_PID
e2e_start_controller mk2
mkfifo "$E2E_TMP/keyboard-commands"
"$E2E_SIM_CONTROLLER" general keyboard <"$E2E_TMP/keyboard-commands" >/dev/null 2>&1 3>&- &
E2E_PEER_PIDS="$E2E_PEER_PIDS $!"
exec 4>"$E2E_TMP/keyboard-commands"
e2e_wait_port 'keyboard:out'

"$E2E_MAKE_SEQUENCE" "$E2E_SETTINGS" || e2e_fail "could not write Velka.dat"
e2e_write_settings 'Controller Type=1' 'Instrument MIDI Out=synth:input' 'Routing Tr1=2' \
  'External Keyboard MIDI In=keyboard:out' 'Sync MIDI Out=clock:input' 'Sync On=1' 'BPM=240'
e2e_start_velka
e2e_wait_whole_frame 5
for port in synth:input clock:input; do
  e2e_jack_ports -c "$port" | grep -q Velka || e2e_fail "Velka did not connect to $port"
done

e2e_tap 72
for second in $(seq 1 30); do
  echo "garbage 150" >&3
  echo "noise 150" >&4
  case $second in
    10) kill "$clock_pid" ;;
    15) e2e_start_monitor clock ;;
  esac
  sleep 1
  kill -0 "$E2E_APP_PID" 2>/dev/null || e2e_fail "the program ended after $second s of bad input"
done
notes_played=$(grep -c ': 90 3c [1-7]' "$E2E_TMP/synth.txt" || true)
[ "$notes_played" -ge 10 ] || e2e_fail "only $notes_played notes of the sequence were played during the bad input"
# The keyboard lets go of every key on every channel while the controller
# still sends garbage, so that both arrive together; playback stops.
echo "garbage 2000" >&3
for ch in 0 1 2 3 4 5 6 7 8 9 a b c d e f; do
  for n in $(seq 0 127); do printf 'send 8%s %02x 40\n' "$ch" "$n"; done
done >&4
sleep 1
e2e_tap 72
sleep 0.5

# Every note-on at the synth is ended by its note-off or an All Notes Off
# (or All Sound Off) on its channel.
sed -n 's/^[^:]*: *//p' "$E2E_TMP/synth.txt" | awk '
  $1 ~ /^9/ && $3 != "00" { on[$1 " " $2] = 1; ++ons; next }
  $1 ~ /^[89]/ { delete on["9" substr($1, 2) " " $2]; next }
  $1 ~ /^b/ && ($2 == "7b" || $2 == "78") { for (k in on) if (substr(k, 2, 1) == substr($1, 2, 1)) delete on[k] }
  END { for (k in on) { print "left sounding: " k; bad = 1 } if (bad) exit 1; print ons " note-ons, all ended" }' \
  >"$E2E_TMP/sounding.txt" || e2e_fail "$(head -3 "$E2E_TMP/sounding.txt")"

# The JACK server stops and starts again under the running program, which
# keeps running (its ports stay with the server that stopped) and leaves
# through "EXIT", at (2B + 30, H - 34) with B = 103.
e2e_stop_controller
e2e_stop_jack
kill -0 "$E2E_APP_PID" 2>/dev/null || e2e_fail "the program ended with the JACK server"
e2e_launch_jack "$JACK_DEFAULT_SERVER" || e2e_fail "the JACK server did not start again"
sleep 2
kill -0 "$E2E_APP_PID" 2>/dev/null || e2e_fail "the program ended when the JACK server came back"
e2e_click_exit "$E2E_WINDOW"

[ "$(stat -c %s "$E2E_SETTINGS/Velka.dat")" = 7244 ] || e2e_fail "Velka.dat is $(stat -c %s "$E2E_SETTINGS/Velka.dat") bytes"
[ "$(od -An -tu1 -N1 "$E2E_SETTINGS/Velka.dat" | tr -d ' ')" = 60 ] || e2e_fail "Velka.dat lost the first note"
[ "$(tr -d '\r' <"$E2E_SETTINGS/Velka.xml" | grep -v '^[[:space:]]*$' | tail -1)" = '</PROPERTIES>' ] || e2e_fail "Velka.xml is not whole"
[ "$(e2e_setting 'Sync MIDI Out')" = clock:input ] || e2e_fail "Velka.xml names the clock peer '$(e2e_setting 'Sync MIDI Out')'"
[ "$(e2e_setting 'BPM')" = 240 ] || e2e_fail "Velka.xml holds BPM $(e2e_setting BPM)"

echo "bad_input: 30 s of random bytes and floods from controller and keyboard, clock peer gone and back; $notes_played sequence notes played; $(cat "$E2E_TMP/sounding.txt"); JACK server restarted under it; both files whole"
