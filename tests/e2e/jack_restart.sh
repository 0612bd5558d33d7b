#!/usr/bin/env bash
# The JACK server goes away under the playing program and comes back under
# the same name, once stopped and started again with the same period, once
# killed and started with another period size. Its peers go with it and
# come back. With no hand on the program, within 5 s of their return the
# instrument peer receives the melody again, the clock peer receives MIDI
# clock, the controller is set up and lit again, and the test sound plays
# middle C on "Velka:out_1" again.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

# Waits up to 5 s for more than $2 lines matching $3 in $1.
wait_more() {
  local i
  for i in $(seq 1 50); do
    [ "$(grep -c -E "$3" "$1" || true)" -gt "$2" ] && return 0
    sleep 0.1
  done
  return 1
}

start_peers() {
  e2e_start_monitor synth
  synth_pid=$E2E_MONITOR_PID
  e2e_start_monitor clock
  clock_pid=$E2E_MONITOR_PID
  e2e_start_controller mk2
}

# Records 3 s of "Velka:out_1" into $1.wav; fails unless it sounds for at
# least 0.3 s, at middle C.
check_sound() {
  local wav="$E2E_TMP/$1.wav" length pitch
  e2e_wait_port 'Velka:out_1'
  jack_rec -f "$wav" -d 3 'Velka:out_1' >/dev/null 2>&1 || e2e_fail "$1: could not record Velka:out_1"
  sox "$wav" "$E2E_TMP/$1-sounding.wav" silence 1 0.05 1% -1 0.05 1%
  length=$(soxi -D "$E2E_TMP/$1-sounding.wav")
  awk -v l="$length" 'BEGIN { exit !(l >= 0.3) }' || e2e_fail "$1: only ${length} s of sound in 3 s of playing"
  sox "$E2E_TMP/$1-sounding.wav" -t f32 -c 1 "$E2E_TMP/$1.raw"
  read -r _ _ _ pitch < <("$E2E_RAW_PITCH" "$E2E_TMP/$1.raw" 48000)
  awk -v f="$pitch" 'BEGIN { exit !(f > 249 && f < 275) }' || e2e_fail "$1: the melody sounds at $pitch Hz, not middle C"
}

e2e_setup
start_peers
# Middle C on every fourth step of Tr1 (to the instrument peer) and Tr2 (to
# the test sound).
"$E2E_MAKE_SEQUENCE" "$E2E_SETTINGS" 2 || e2e_fail "could not write Velka.dat"
e2e_write_settings 'Controller Type=1' 'Instrument MIDI Out=synth:input' 'Routing Tr1=2' 'Routing Tr2=1' \
  'Sync MIDI Out=clock:input' 'Sync On=1' 'BPM=240'
e2e_start_velka
e2e_wait_whole_frame 5
e2e_tap 72
synth="$E2E_TMP/synth.txt"
clock="$E2E_TMP/clock.txt"
wait_more "$synth" 0 ': 90 3c [1-9a-f]' || e2e_fail "the melody did not reach the instrument peer"
wait_more "$clock" 0 ': f8' || e2e_fail "no clock reached the clock peer"
check_sound before

# name|how the server ends|its new period size
cases=(
  "stopped|TERM|256"
  "killed|KILL|128"
)
results=""
for c in "${cases[@]}"; do
  IFS='|' read -r name signal period <<<"$c"
  kill "-$signal" "$E2E_JACK_PID"
  e2e_wait_exit "$E2E_JACK_PID" 10 || e2e_fail "$name: the JACK server did not end"
  # The peers lost their server with Velka; they are replaced.
  kill "$synth_pid" "$clock_pid" "$E2E_CONTROLLER_PID" 2>/dev/null || true
  exec 3>&-
  E2E_CONTROLLER_PID=
  sleep 1
  kill -0 "$E2E_APP_PID" 2>/dev/null || e2e_fail "$name: the program ended with the JACK server"

  E2E_JACK_PERIOD=$period e2e_launch_jack "$JACK_DEFAULT_SERVER" || e2e_fail "$name: the JACK server did not start again"
  notes=$(grep -c -E ': 90 3c [1-9a-f]' "$synth" || true)
  clocks=$(grep -c ': f8' "$clock" || true)
  start_peers
  wait_more "$synth" "$notes" ': 90 3c [1-9a-f]' || e2e_fail "$name: the melody did not reach the instrument peer again"
  wait_more "$clock" "$clocks" ': f8' || e2e_fail "$name: no clock reached the clock peer again"
  e2e_wait_whole_frame 5
  check_sound "$name"
  [ "$(timeout 5 jack_bufsize 2>/dev/null)" = "$period" ] ||
    e2e_fail "$name: the server does not run with $period-frame periods"
  results="$results $name and back at $period frames;"
done

e2e_quit
[ "$(e2e_setting 'Instrument MIDI Out')" = synth:input ] || e2e_fail "Velka.xml names the instrument peer '$(e2e_setting 'Instrument MIDI Out')'"
echo "jack_restart: melody, clock, controller and test sound back after the server was$results"
