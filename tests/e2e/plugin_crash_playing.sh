#!/usr/bin/env bash
# A plug-in that passes the trial but ends Velka while it plays: Velka dies,
# the plug-in is marked, and the next start does not load it (an alert and a
# line on the standard error say so), keeps the slot's texts and runs on;
# the start after still does not load it.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup
settings=$E2E_SETTINGS
late="$E2E_FAULTY_LV2/VelkaTestLate.lv2"
[ -d "$late" ] || e2e_fail "no late-crashing test plug-in at $late"

e2e_start_controller mk1
"$E2E_MAKE_SEQUENCE" "$settings" || e2e_fail "could not write Velka.dat"
e2e_write_settings 'Controller Type=0' 'Routing Tr1=3' "Plug-in 1 File=$late" 'Plug-in 1 Format=LV2' 'Plug-in 1 Index=0'

# It may end Velka before the window shows.
"$E2E_VELKA" --settings-dir "$settings" >>"$E2E_TMP/app.log" 2>&1 3>&- 4>&- &
E2E_APP_PID=$!
e2e_wait_exit "$E2E_APP_PID" 30 || e2e_fail "the plug-in did not end Velka while playing"
E2E_APP_PID=
[ "$(cat "$settings/Velka.plugin-crashed" 2>/dev/null)" = "$late" ] || e2e_fail "the plug-in was not marked: '$(cat "$settings/Velka.plugin-crashed" 2>/dev/null)'"

for start in 1 2; do
  : >"$E2E_TMP/app.log"
  e2e_start_velka
  e2e_wait_window 'Plug-in Loading\.\.\.' 5 >/dev/null || e2e_fail "start $start: no alert told of the plug-in left out"
  grep -q "Plug-in 1: $late ended Velka while playing" "$E2E_TMP/app.log" || { cat "$E2E_TMP/app.log"; e2e_fail "start $start: not logged"; }
  sleep 3
  kill -0 "$E2E_APP_PID" 2>/dev/null || e2e_fail "start $start: Velka ended again"
  kill -TERM "$E2E_APP_PID"
  e2e_wait_exit "$E2E_APP_PID" 30 || e2e_fail "start $start: SIGTERM did not end Velka"
  E2E_APP_PID=
  [ "$E2E_EXIT_CODE" = 0 ] || e2e_fail "start $start: exit code $E2E_EXIT_CODE"
  [ "$(e2e_setting 'Plug-in 1 File')" = "$late" ] || e2e_fail "start $start: the slot lost its file"
done
echo "plugin_crash_playing: the plug-in that ended Velka while playing was marked, left out at two later starts with an alert, its slot kept"
