#!/usr/bin/env bash
# The settings window through the real GUI: "SETTINGS" opens it and a second
# click raises the same window; every tab is photographed scrolled to the top
# and to the bottom; the controller type, a keyboard row, a function pad, a
# track's routing and Sync On are changed with the mouse and keyboard;
# "Close" closes it; after quitting, Velka.xml holds the changes. A simulated
# controller on JACK receives the old type's clean-up followed by the new
# type's set-up when the type changes.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
E2E_TIME_LIMIT=${E2E_TIME_LIMIT:-110}
e2e_setup
artifacts=$E2E_ARTIFACTS
mkdir -p "$artifacts"

# Starts as an APC mini, whose clean-up differs from the Launchpads'.
e2e_start_controller mk2
pads=$E2E_PADS
settings=$E2E_SETTINGS
e2e_write_settings 'Controller Type=3' 'Func Pad 1=0' 'Func Pad 4=9' 'Sync On=0'
e2e_start_velka
main=$E2E_WINDOW

# The controller output is open once the first LED frame has arrived.
e2e_wait_received '^recv 90' 10 || e2e_fail "the controller output did not open"

click_at() { xdotool mousemove "$1" "$2" click 1; sleep 0.4; }

# The main window's place, taken once it has settled.
sleep 1
eval "$(xdotool getwindowgeometry --shell "$main")"
MX=$X MY=$Y

click_at $((MX + 174)) $((MY + 183)) # SETTINGS
win=$(e2e_wait_window "VELKA Settings" 10) || e2e_fail "SETTINGS did not open the settings window"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$win")"
SX=$X SY=$Y
[ "$WIDTH" = 600 ] && [ "$HEIGHT" = 400 ] || e2e_fail "settings window is ${WIDTH}x${HEIGHT}"

click_at $((MX + 174)) $((MY + 183)) # SETTINGS again: still one window
count=$(xdotool search --onlyvisible --name '^VELKA Settings$' | wc -l)
[ "$count" = 1 ] || e2e_fail "a second SETTINGS click left $count settings windows"

# Tabs along the top; the pages start 30 pixels down. The wheel turns over
# the scroll bar, where it cannot move a slider or a list.
tab_x=(37 110 190 264 324)
tab_names=(controller playback preferences songs about)
page_top=$((SY + 30))
open_tab() { click_at $((SX + tab_x[$1])) $((SY + 15)); }
scroll() { xdotool mousemove $((SX + 596)) $((page_top + 150)) click --repeat 60 --delay 5 "$1"; sleep 0.5; }
shot() { import -window root -crop 600x400+"$SX"+"$SY" "$artifacts/settings-$1.png"; }

for t in 0 1 2 3 4; do
  open_tab "$t"
  scroll 4
  shot "${tab_names[$t]}-top"
  scroll 5
  shot "${tab_names[$t]}-bottom"
done

# Opens a combo box's list with a click at y $1 and clicks the item at y $2.
# On this fixed 1024x768 screen a short list opens below its box, and the
# 24-item function-pad list opens with the current item over its box; items
# are 18 pixels apart.
# The list is a window of its own, named "menu"; the item is clicked only
# once it shows, and the pick is done when it has gone.
menu_shown() { xdotool search --onlyvisible --name '^menu$' >/dev/null 2>&1; }
pick() {
  local i
  click_at $((SX + 300)) "$1"
  for i in $(seq 1 50); do menu_shown && break; sleep 0.1; done
  menu_shown || e2e_fail "no list opened at y $1"
  click_at $((SX + 300)) "$2"
  for i in $(seq 1 50); do menu_shown || return 0; sleep 0.1; done
  e2e_fail "the list opened at y $1 stayed open"
}

# Controller: the type list (contents y 40), from "Akai Professional APC mini"
# up one to "Novation Launchpad Pro, X, MiniMK3", whose set-up is three
# system exclusive messages.
open_tab 0
scroll 4
before=$(grep -c '^recv' "$pads" || true)
pick $((page_top + 50)) $((page_top + 60 + 11 + 18 * 2))
pro_setup='^recv f0 00 20 29 02 10 2c 03 f7$'
for i in $(seq 1 50); do
  grep -q "$pro_setup" "$pads" && break
  sleep 0.1
done
grep '^recv' "$pads" | tail -n +$((before + 1)) >"$E2E_TMP/after.txt"
setup_line=$(grep -n "$pro_setup" "$E2E_TMP/after.txt" | head -1 | cut -d: -f1 || true)
[ -n "$setup_line" ] || e2e_fail "no Launchpad Pro set-up after choosing it"
sed -n "$((setup_line + 1)),$((setup_line + 2))p" "$E2E_TMP/after.txt" >"$E2E_TMP/rest-of-setup.txt"
printf 'recv f0 00 20 29 02 0c 0e 01 f7\nrecv f0 00 20 29 02 0d 0e 01 f7\n' | cmp -s - "$E2E_TMP/rest-of-setup.txt" ||
  e2e_fail "the Launchpad Pro set-up is not whole: $(cat "$E2E_TMP/rest-of-setup.txt")"
expected="$E2E_TMP/apc-cleanup.txt"
{
  for ch in 0 1 2 3 4 5 6 7 8 9 a b c d e f; do
    echo "recv b$ch 78 00"
    echo "recv b$ch 7b 00"
  done
  for n in $(seq 0 127); do printf 'recv 90 %02x 00\n' "$n"; done
} >"$expected"
head -n $((setup_line - 1)) "$E2E_TMP/after.txt" | tail -160 >"$E2E_TMP/before-setup.txt"
cmp -s "$expected" "$E2E_TMP/before-setup.txt" || { cp "$E2E_TMP/after.txt" "$artifacts/settings-window-after.txt";  diff "$expected" "$E2E_TMP/before-setup.txt" | head; e2e_fail "the APC mini clean-up did not come right before the new set-up"; }

# Controller, scrolled to the bottom (contents 938 high, 328 shown): the
# second-row editor at contents y 638, the function-pad editor at 728.
scroll 5
bottom=$((page_top - (938 - 328)))
# Without a window manager the X keyboard focus stays where it was: the
# settings window takes it before typing.
xdotool windowfocus --sync "$win"
click_at $((SX + 400)) $((bottom + 648))
xdotool key ctrl+a
xdotool type --delay 50 'ZXCV1234'
xdotool key Return
sleep 0.3
click_at $((SX + 400)) $((bottom + 738))
xdotool key ctrl+a
xdotool type --delay 50 'ab12' # lower case is refused: "12" is too short and is undone
xdotool key Return
sleep 0.3
shot controller-edited

# Playback: track 2's routing (contents y 70) from "Test Sound" down one to
# "MIDI Out"; at the bottom (820 high) "On" of Sync Out at contents y 620.
open_tab 1
scroll 4
pick $((page_top + 80)) $((page_top + 90 + 11 + 18 * 1))
scroll 5
bottom=$((page_top - (820 - 328)))
click_at $((SX + 20)) $((bottom + 630))
shot playback-edited

# Preferences: [F1] (contents y 150) from "(None)" down one to "Clipboard 1".
open_tab 2
scroll 4
pick $((page_top + 160)) $((page_top + 160 + 18 * 1))
shot preferences-edited

click_at $((SX + 545)) $((SY + 380)) # Close
sleep 0.5
xdotool search --onlyvisible --name '^VELKA Settings$' >/dev/null 2>&1 && e2e_fail "Close left the settings window open"

click_at $((MX + 287)) $((MY + 183)) # EXIT
e2e_wait_exit "$E2E_APP_PID" 30 || e2e_fail "EXIT did not end the program"
E2E_APP_PID=
[ "$E2E_EXIT_CODE" = "0" ] || { cat "$E2E_TMP/app.log"; e2e_fail "exit code $E2E_EXIT_CODE"; }

xml="$settings/Velka.xml"
cp "$xml" "$artifacts/settings-window-Velka.xml"
value() { sed -n "s|.*<VALUE name=\"$1\" val=\"\([^\"]*\)\"/>.*|\1|p" "$xml"; }
check() { [ "$(value "$1")" = "$2" ] || e2e_fail "$1 is '$(value "$1")', not '$2'"; }
check "Controller Type" 2
check "Computer Keyboard 2nd row" "ZXCV1234"
check "Computer Keyboard Func Pads" "9OL."
check "Routing Tr2" 2
check "Routing Tr1" 1
check "Sync On" 1
check "Func Pad 1" 1
check "Func Pad 4" 9

echo "settings_window: one window for two clicks, 10 screenshots, APC mini clean-up then the Launchpad Pro set-up, 6 settings saved"
