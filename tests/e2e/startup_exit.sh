#!/usr/bin/env bash
# Starts Velka with a private settings folder under Xvfb, checks the main
# window and its icon, takes a screenshot and leaves through the "EXIT" button.
set -euo pipefail
artifacts=$E2E_ARTIFACTS
source "$(dirname "$0")/lib.sh"
e2e_setup
mkdir -p "$artifacts"

"$E2E_VELKA" --settings-dir "$E2E_SETTINGS" >"$E2E_TMP/app.log" 2>&1 &
E2E_APP_PID=$!

win=$(e2e_wait_window Velka 20) || e2e_fail "main window did not appear"
sleep 1.5
geometry=$(xdotool getwindowgeometry "$win" | awk '/Geometry/ {print $2}')
[ "$geometry" = "350x205" ] || e2e_fail "window is $geometry, expected 350x205"
# The window carries the application icon for the task bar.
e2e_wait_icon "$win" || e2e_fail "the window has no 128 x 128 icon"
import -window root "$artifacts/startup.png"

# A second start with the same folder ends at once and leaves the first running.
"$E2E_VELKA" --settings-dir "$E2E_SETTINGS" >/dev/null 2>&1 &
second=$!
e2e_wait_exit "$second" 30 || e2e_fail "second instance did not end"
[ "$E2E_EXIT_CODE" = "0" ] || e2e_fail "second instance exited $E2E_EXIT_CODE"
kill -0 "$E2E_APP_PID" || e2e_fail "first instance ended"

# EXIT sits at (2B + 30, H - 34) with B = 103: click its middle.
e2e_click_exit "$win"
echo "startup_exit: window $geometry with its icon, second instance ended, EXIT left with code 0"
