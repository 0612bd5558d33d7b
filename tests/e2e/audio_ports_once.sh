#!/usr/bin/env bash
# A JACK client watching port registrations sees each of Velka's audio
# ports, "Velka:out_1" and "Velka:out_2", registered once per start and
# never removed while Velka runs: a client that connects to them as soon as
# they appear keeps its connection. Two starts on the same server.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup

watch="$E2E_TMP/ports.txt"
"$E2E_PORT_WATCH" port-watch >"$watch" 2>&1 3>&- 4>&- &
E2E_PEER_PIDS="${E2E_PEER_PIDS:-} $!"
sleep 0.5

e2e_start_controller mk2
e2e_write_settings 'Controller Type=1'
for run in 1 2; do
  from=$(wc -l <"$watch")
  e2e_start_velka
  e2e_wait_whole_frame 5
  e2e_wait_port 'Velka:out_2'
  # A second registration would follow the first within milliseconds.
  sleep 1
  seen=$(tail -n +"$((from + 1))" "$watch" | grep -E ' (Velka:out_[12]|\?)$' | tr '\n' ';')
  [ "$seen" = "registered Velka:out_1;registered Velka:out_2;" ] \
    || e2e_fail "start $run: the audio ports went through: $seen"
  e2e_quit
  # The ports go with the program; their removal is heard of a little later.
  for i in $(seq 1 50); do
    [ "$(grep -c '^unregistered Velka:out_2$' "$watch" || true)" -ge "$run" ] && break
    sleep 0.1
  done
done
echo "audio_ports_once: Velka:out_1 and out_2 registered once in each of two starts, never removed meanwhile"
