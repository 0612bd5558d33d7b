#!/usr/bin/env bash
# Two Velkas in one NSM session, side by side: each opens its own folder of
# the session under its own client id, reaches its own instrument peer with
# its own JACK ports and writes its own files (a start-up script sets a
# tempo of its own in each); a third Velka asked to open a folder already in
# use answers with an error. SIGTERM ends each with status 0. A Velka whose
# announce is refused, or whose NSM_URL is no address, ends with status 1
# and says why, having opened nothing.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/nsm.sh"
e2e_setup
e2e_start_nsm
log=$E2E_NSM_LOG
session="$E2E_TMP/session"

# id|peer|tempo of each client
clients=("nLEFT|left|111" "nRGHT|right|122")
n=0
pids=()
for client in "${clients[@]}"; do
  IFS='|' read -r id peer tempo <<<"$client"
  n=$((n + 1))
  e2e_start_monitor "$peer"
  mkdir -p "$session/Velka.$id"
  cat >"$session/Velka.$id/Velka.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="Instrument MIDI Out" val="$peer:input"/>
  <VALUE name="Routing Tr1" val="2"/>
</PROPERTIES>
XML
  printf 'if (velka.eventType == E_STARTUP)\n\tvelka.generalProp("BPM", %s);\n' "$tempo" >"$session/Velka.$id/Velka.js"
  e2e_start_velka_nsm
  pids+=("$E2E_APP_PID")
  E2E_PEER_PIDS="${E2E_PEER_PIDS:-} $E2E_APP_PID"
  e2e_wait_nsm "^recv $n /nsm/server/announce " 5 || e2e_fail "Velka $n did not announce itself"
  e2e_nsm open "$n" "$session/Velka.$id" "Velka.$id" "$id"
done
E2E_APP_PID=

for client in "${clients[@]}"; do
  IFS='|' read -r id peer tempo <<<"$client"
  e2e_wait_port "$id:Instrument MIDI Out"
  for i in $(seq 1 50); do
    e2e_jack_ports -c "$id:Instrument MIDI Out" | grep -q "$peer:input" && break
    sleep 0.1
  done
  e2e_jack_ports -c "$id:Instrument MIDI Out" | grep -q "$peer:input" || e2e_fail "$id did not reach $peer"
done
for n in 1 2; do
  e2e_wait_nsm "^recv $n /reply ss /nsm/client/open " 10 || e2e_fail "no reply to the open of Velka $n"
done
sleep 0.5
for client in "${clients[@]}"; do
  IFS='|' read -r id peer tempo <<<"$client"
  [ "$(grep -c ': b0 07 64' "$E2E_TMP/$peer.txt" || true)" = 1 ] || e2e_fail "$peer did not get exactly one opening volume message"
done

# A third Velka on a folder that one of them uses is refused.
e2e_start_velka_nsm
third=$E2E_APP_PID
E2E_PEER_PIDS="${E2E_PEER_PIDS:-} $third"
e2e_wait_nsm '^recv 3 /nsm/server/announce ' 5 || e2e_fail "the third Velka did not announce itself"
e2e_nsm open 3 "$session/Velka.nLEFT" Velka.nLEFT nTHRD
e2e_wait_nsm "^recv 3 /error sis /nsm/client/open -11 .*Velka.nLEFT" 10 || { cat "$log"; e2e_fail "the third Velka did not refuse the folder in use"; }
kill -TERM "$third"
e2e_wait_exit "$third" 30 || e2e_fail "the third Velka did not end on SIGTERM"
[ "$E2E_EXIT_CODE" = 0 ] || e2e_fail "the third Velka ended with status $E2E_EXIT_CODE"
[ -z "$(e2e_jack_ports | grep '^nTHRD:')" ] || e2e_fail "the refused Velka has ports"

for n in 1 2; do e2e_nsm save "$n"; done
for n in 1 2; do
  e2e_wait_nsm "^recv $n /reply ss /nsm/client/save " 10 || e2e_fail "no reply to the save of Velka $n"
done
n=0
for client in "${clients[@]}"; do
  IFS='|' read -r id peer tempo <<<"$client"
  grep -q "name=\"BPM\" val=\"$tempo\"" "$session/Velka.$id/Velka.xml" || e2e_fail "$id's Velka.xml does not hold its tempo $tempo"
  [ -f "$session/Velka.$id/Velka.dat" ] || e2e_fail "$id wrote no Velka.dat"
  kill -TERM "${pids[$n]}"
  e2e_wait_exit "${pids[$n]}" 30 || e2e_fail "$id did not end on SIGTERM"
  [ "$E2E_EXIT_CODE" = 0 ] || e2e_fail "$id ended with status $E2E_EXIT_CODE"
  n=$((n + 1))
done

# url|what the standard error says
refusals=("$NSM_URL|refused Velka: refused by the test" "osc.udp://nowhere/|is not a session manager's address")
e2e_nsm refuse
for refusal in "${refusals[@]}"; do
  IFS='|' read -r url said <<<"$refusal"
  : >"$E2E_TMP/app.log"
  NSM_URL=$url e2e_start_velka_nsm --settings-dir "$E2E_SETTINGS"
  e2e_wait_exit "$E2E_APP_PID" 10 || e2e_fail "Velka with NSM_URL $url did not end"
  E2E_APP_PID=
  [ "$E2E_EXIT_CODE" = 1 ] || e2e_fail "NSM_URL $url: exit status $E2E_EXIT_CODE"
  grep -qF "$said" "$E2E_TMP/app.log" || e2e_fail "NSM_URL $url: no word of why: $(cat "$E2E_TMP/app.log")"
  [ -z "$(ls -A "$E2E_SETTINGS")" ] || e2e_fail "NSM_URL $url: files were written"
done
echo "nsm_two_clients: two Velkas with their own ports, peers and files; a folder in use refused; SIGTERM status 0; a refused announce and a bad NSM_URL end with status 1"
