#!/usr/bin/env bash
# SIGTERM, SIGINT and SIGHUP each end Velka the way EXIT does: a note entered
# on the simulated Launchpad reaches Velka.dat, the tempo that the start-up
# script set reaches Velka.xml, Velka.js is written again (it was removed
# while Velka ran), the controller gets its clean-up messages last, and the
# program ends with status 0.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup
settings=$E2E_SETTINGS
printf 'if (velka.eventType == E_STARTUP)\n\tvelka.generalProp("BPM", 133);\n' >"$E2E_TMP/original.js"

# signal|step that gets C4 (key pad 48) in that run
cases=("TERM|0" "INT|5" "HUP|9")

e2e_expected_cleanup launchpad >"$E2E_TMP/cleanup.txt"

for case in "${cases[@]}"; do
  IFS='|' read -r signal step <<<"$case"
  e2e_start_controller mk1
  e2e_write_settings 'Controller Type=0'
  cp "$E2E_TMP/original.js" "$settings/Velka.js"
  e2e_start_velka
  e2e_wait_whole_frame 5
  rm "$settings/Velka.js"

  e2e_hold "$step"
  e2e_tap 48
  e2e_let_go "$step"
  sleep 0.3

  kill -"$signal" "$E2E_APP_PID"
  e2e_wait_exit "$E2E_APP_PID" 30 || e2e_fail "SIG$signal did not end the program"
  E2E_APP_PID=
  [ "$E2E_EXIT_CODE" = "0" ] || { cat "$E2E_TMP/app.log"; e2e_fail "SIG$signal: exit code $E2E_EXIT_CODE"; }

  note=$(od -An -tu1 -j $((step * 14)) -N1 "$settings/Velka.dat" | tr -d ' ')
  [ "$note" = 60 ] || e2e_fail "SIG$signal: Velka.dat holds note '$note' on step $step"
  [ "$(e2e_setting BPM)" = 133 ] || e2e_fail "SIG$signal: Velka.xml holds BPM '$(e2e_setting BPM)'"
  cmp -s "$E2E_TMP/original.js" "$settings/Velka.js" || e2e_fail "SIG$signal: Velka.js was not written"

  e2e_stop_controller
  grep '^recv' "$E2E_PADS" | tail -"$(wc -l <"$E2E_TMP/cleanup.txt")" | cmp -s "$E2E_TMP/cleanup.txt" - \
    || e2e_fail "SIG$signal: the clean-up did not end what the controller received"
  echo "signal_exit: SIG$signal wrote the note of step $step, BPM 133 and Velka.js, clean-up last, status 0"
done
