#!/usr/bin/env bash
# Starts Velka with a settings file of our own, leaves through "EXIT" and
# checks what it wrote: the settings kept and completed, the resume file at
# its exact size, the script file, no temporary files left; then the same
# from a folder that does not exist yet, where the script file gets the
# sample script.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup

settings=$E2E_SETTINGS
cat >"$settings/Velka.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="BPM Max" val="200"/>
  <VALUE name="BPM" val="150"/>
  <VALUE name="Sync Offset" val="-200"/>
  <VALUE name="Controller Screen Info" val="0"/>
</PROPERTIES>
XML

# Runs Velka on settings folder $1 and leaves through EXIT, which sits at
# (2B + 30, H - 34) with B = 103.
run_and_exit() {
  "$E2E_VELKA" --settings-dir "$1" >"$E2E_TMP/app.log" 2>&1 &
  E2E_APP_PID=$!
  local win
  win=$(e2e_wait_window Velka 20) || e2e_fail "main window did not appear"
  sleep 1.5
  xdotool mousemove --window "$win" 287 183 click 1
  e2e_wait_exit "$E2E_APP_PID" 10 || e2e_fail "EXIT did not end the program"
  E2E_APP_PID=
  [ "$E2E_EXIT_CODE" = "0" ] || { cat "$E2E_TMP/app.log"; e2e_fail "exit code $E2E_EXIT_CODE"; }
}

run_and_exit "$settings"

value() { sed -n "s/.*<VALUE name=\"$1\" val=\"\([^\"]*\)\".*/\1/p" "$settings/Velka.xml"; }
[ "$(value 'BPM Max')" = "200" ] || e2e_fail "BPM Max is '$(value 'BPM Max')'"
[ "$(value 'BPM')" = "150" ] || e2e_fail "BPM is '$(value 'BPM')'"
[ "$(value 'Sync Offset')" = "0" ] || e2e_fail "Sync Offset is '$(value 'Sync Offset')'"
[ "$(value 'Controller Screen Info')" = "0" ] || e2e_fail "Controller Screen Info is '$(value 'Controller Screen Info')'"
[ "$(value 'Time Base Export')" = "480" ] || e2e_fail "missing keys were not written"
size=$(stat -c %s "$settings/Velka.dat" 2>/dev/null || echo none)
[ "$size" = "7244" ] || e2e_fail "Velka.dat is $size bytes"
leftovers=$(ls "$settings" | grep -v -x -e Velka.xml -e Velka.dat -e Velka.dat.ext -e Velka.js || true)
[ -z "$leftovers" ] || e2e_fail "left behind: $leftovers"
# A first run on a folder that does not exist yet writes both files.
fresh="$E2E_TMP/fresh/Velka"
run_and_exit "$fresh"
[ -s "$fresh/Velka.xml" ] || e2e_fail "first run wrote no Velka.xml"
[ "$(stat -c %s "$fresh/Velka.dat" 2>/dev/null || echo none)" = "7244" ] || e2e_fail "first run wrote no 7244-byte Velka.dat"
[ -s "$fresh/Velka.dat.ext" ] || e2e_fail "first run wrote no companion beside Velka.dat"
head -c 14 "$fresh/Velka.js" | grep -qx "// Sample code" || e2e_fail "first run wrote no sample script to Velka.js"

echo "settings_files: BPM 150 kept, Sync Offset -200 stored as 0, Velka.dat $size bytes, nothing else left; a first run on a new folder writes both files and the sample script"
