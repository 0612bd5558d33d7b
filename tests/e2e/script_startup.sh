#!/usr/bin/env bash
# A Velka.js that sets the tempo at start-up through velka.generalProp: after
# EXIT the settings file holds the tempo and the script file is unchanged
# byte for byte. The script window is opened on the way and photographed.
set -euo pipefail
artifacts=$E2E_ARTIFACTS
source "$(dirname "$0")/lib.sh"
e2e_setup
mkdir -p "$artifacts"
settings=$E2E_SETTINGS
# Line feeds only, a tab and a character beyond ASCII: all must survive.
printf '// Tempo at start-up \xc3\xa9\nif (velka.eventType == E_STARTUP)\n\tvelka.generalProp("BPM", 133);\n' >"$settings/Velka.js"
cp "$settings/Velka.js" "$E2E_TMP/original.js"

e2e_start_velka
win=$E2E_WINDOW
sleep 1.5

# "JAVASCRIPT" sits at (B + 20, 125) with B = 103: click its middle.
xdotool mousemove --window "$win" 174 137 click 1
script_win=$(e2e_wait_window "VELKA JavaScript Interpreter" 10) || e2e_fail "script window did not appear"
sleep 0.5
import -window root "$artifacts/script_window.png"

# "Close" takes the right end of the button row: (392, 267, 100, 25) at 500 x 300.
xdotool mousemove --window "$script_win" 442 279 click 1
for i in $(seq 1 50); do
  xdotool search --onlyvisible --name "^VELKA JavaScript Interpreter\$" >/dev/null 2>&1 || break
  sleep 0.1
done
xdotool search --onlyvisible --name "^VELKA JavaScript Interpreter\$" >/dev/null 2>&1 && e2e_fail "Close left the script window open"

e2e_click_exit "$win"

bpm=$(sed -n 's/.*<VALUE name="BPM" val="\([^"]*\)".*/\1/p' "$settings/Velka.xml")
[ "$bpm" = "133" ] || e2e_fail "BPM is '$bpm', expected 133 from the start-up script"
cmp "$E2E_TMP/original.js" "$settings/Velka.js" || e2e_fail "Velka.js changed"
echo "script_startup: the start-up script set BPM 133, Velka.js unchanged, script window $script_win shown"
