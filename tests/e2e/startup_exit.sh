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

# A second start with the same folder says so in a message box and on its
# standard error, ends with status 1 once the box is closed, and leaves the
# first running.
"$E2E_VELKA" --settings-dir "$E2E_SETTINGS" >"$E2E_TMP/second.log" 2>&1 &
second=$!
box=
for i in $(seq 1 100); do
  box=$(xdotool search --onlyvisible --pid "$second" --name '^VELKA$' 2>/dev/null | head -1 || true)
  [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$box" ] || e2e_fail "the second instance showed no message box"
said=
for i in $(seq 1 50); do
  grep -q "^Velka: Velka already runs on the settings folder $E2E_SETTINGS" "$E2E_TMP/second.log" && said=1 && break
  sleep 0.1
done
[ -n "$said" ] || e2e_fail "the second instance did not say why it ends: $(cat "$E2E_TMP/second.log")"
# A click on its button closes the box; until it does (a box that shows
# but does not take input yet), it gets another. The box also closes by
# itself after 30 s.
for i in $(seq 1 20); do
  sleep 0.5
  kill -0 "$second" 2>/dev/null || break
  eval "$(xdotool getwindowgeometry --shell "$box" 2>/dev/null || echo 'WIDTH=0 HEIGHT=0')"
  xdotool mousemove --window "$box" $((WIDTH / 2)) $((HEIGHT - 22)) click 1 2>/dev/null || true
done
e2e_wait_exit "$second" 35 || e2e_fail "second instance did not end"
[ "$E2E_EXIT_CODE" = "1" ] || e2e_fail "second instance exited $E2E_EXIT_CODE"
kill -0 "$E2E_APP_PID" || e2e_fail "first instance ended"

# EXIT sits at (2B + 30, H - 34) with B = 103: click its middle.
e2e_click_exit "$win"
echo "startup_exit: window $geometry with its icon, second instance told why and ended with 1, EXIT left with code 0"
