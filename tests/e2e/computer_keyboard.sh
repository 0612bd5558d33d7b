#!/usr/bin/env bash
# The real Velka played from the computer keyboard and the Controller Screen
# on a private dummy JACK server, with a simulated Launchpad MK2 reading the
# colours sent: Return starts and stops playback (notes on the instrument
# output, MIDI clock with Stop on the sync output), "Q" plays key pad 40, a
# step pad held with the mouse on the Controller Screen turns green, and the
# screen is photographed in Main, Command, Scale and Property mode.
set -euo pipefail
velka=$1
launchpad=$2
make_sequence=$3
artifacts=$4
source "$(dirname "$0")/lib.sh"
e2e_setup
e2e_start_jack
mkdir -p "$artifacts"

wait_port() {
  local i
  for i in $(seq 1 50); do
    jack_lsp | grep -qx "$1" && return 0
    sleep 0.1
  done
  e2e_fail "no JACK port $1"
}

notes="$E2E_TMP/notes.txt"
clock="$E2E_TMP/clock.txt"
jack_midi_dump notes-monitor >"$notes" 2>&1 &
E2E_PEER_PIDS="$!"
jack_midi_dump clock-monitor >"$clock" 2>&1 &
E2E_PEER_PIDS="$E2E_PEER_PIDS $!"
wait_port 'notes-monitor:input'
wait_port 'clock-monitor:input'

pads="$E2E_TMP/pads.txt"
mkfifo "$E2E_TMP/commands"
"$launchpad" launchpad-mk2 <"$E2E_TMP/commands" >"$pads" 2>&1 &
E2E_PEER_PIDS="$E2E_PEER_PIDS $!"
exec 3>"$E2E_TMP/commands"
wait_port 'launchpad-mk2:out'

settings="$E2E_TMP/settings"
mkdir -p "$settings"
"$make_sequence" "$settings" || e2e_fail "could not write Velka.dat"
cat >"$settings/Velka.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="Controller Type" val="1"/>
  <VALUE name="Controller MIDI In" val="launchpad-mk2:out"/>
  <VALUE name="Controller MIDI Out" val="launchpad-mk2:in"/>
  <VALUE name="Instrument MIDI Out" val="notes-monitor:input"/>
  <VALUE name="Sync MIDI Out" val="clock-monitor:input"/>
  <VALUE name="Sync On" val="1"/>
  <VALUE name="Routing Tr1" val="2"/>
</PROPERTIES>
XML

"$velka" --settings-dir "$settings" >"$E2E_TMP/app.log" 2>&1 &
E2E_APP_PID=$!
main=$(e2e_wait_window Velka 20) || e2e_fail "main window did not appear"

# Lines of a dump holding the given hex bytes (an extended regular expression).
count() { grep -c -E "$2" "$1" || true; }

# Waits up to 10 s until the dump $1 has at least $3 lines matching $2.
wait_count() {
  local i
  for i in $(seq 1 100); do
    [ "$(count "$1" "$2")" -ge "$3" ] && return 0
    sleep 0.1
  done
  return 1
}

# The colour code the launchpad shows on logical pad $1.
pad_colour() {
  local before i
  before=$(grep -c '^updated' "$pads" || true)
  echo state >&3
  for i in $(seq 1 50); do
    [ "$(grep -c '^updated' "$pads" || true)" -gt "$before" ] && break
    sleep 0.1
  done
  grep '^state' "$pads" | tail -1 | awk -v pad="$1" '{ print $(pad + 2) }'
}

# Waits up to 5 s for pad $1 to show colour code $2.
wait_colour() {
  local i
  for i in $(seq 1 25); do
    [ "$(pad_colour "$1")" = "$2" ] && return 0
    sleep 0.2
  done
  return 1
}

wait_count "$pads" '^recv f0 00 20 29 02 18 22 00 f7$' 1 || e2e_fail "the controller was not set up"
sleep 1
# Without a window manager the window is not active at start; a click on the
# main window's background gives it the keyboard, as it would for a person.
xdotool mousemove --window "$main" 175 20 click 1
sleep 0.3

# Return: "Play". Middle C on every fourth step of Tr1 reaches the instrument,
# the sync output gets clock; Return again stops with Stop (fc).
xdotool key Return
wait_count "$notes" ': 90 3c [1-9a-f][0-9a-f]' 2 || e2e_fail "Return started no notes: $(count "$notes" ': 90 3c')"
wait_count "$clock" ': f8' 24 || e2e_fail "no MIDI clock while playing: $(count "$clock" ': f8')"
xdotool key Return
wait_count "$clock" ': fc' 1 || e2e_fail "Return did not stop playback"
sleep 0.5
played=$(count "$notes" ': 90 3c [1-9a-f][0-9a-f]')
sleep 1
[ "$(count "$notes" ': 90 3c [1-9a-f][0-9a-f]')" = "$played" ] || e2e_fail "notes went on after the second Return"

# "Q" is key pad 40: held, its note sounds until the key goes up.
before_on=$(count "$notes" ': 90 [0-9a-f]{2} [1-9a-f][0-9a-f]')
xdotool keydown q
wait_count "$notes" ': 90 [0-9a-f]{2} [1-9a-f][0-9a-f]' $((before_on + 1)) || e2e_fail "Q played no note"
key_note=$(grep -oE ': 90 [0-9a-f]{2} [1-9a-f][0-9a-f]' "$notes" | tail -1 | cut -d' ' -f3)
xdotool keyup q
wait_count "$notes" ": (90 $key_note 00|80 $key_note)" 1 || e2e_fail "releasing Q did not end note $key_note"

# The Controller Screen: 400 x 400, a 9 x 9 grid inset by 12 px with 6 px
# gaps, so cell c (0-based) is centred at 30 + 42.44 c.
xdotool mousemove --window "$main" 61 137 click 1
screen=$(e2e_wait_window 'VELKA Controller Screen' 20) || e2e_fail "CTRL SCREEN opened no window"
sleep 1
cell() { echo $((30 + 4244 * $1 / 100)); }
# Moves the mouse over the pad in grid column $1, row $2 (row 0: the top row).
over() { xdotool mousemove --window "$screen" "$(cell "$1")" "$(cell "$2")"; sleep 0.2; }

# The colour the screen shows at the pad in column $1, row $2.
screen_pixel() {
  import -window "$screen" "$E2E_TMP/screen.png"
  convert "$E2E_TMP/screen.png" -format "%[hex:p{$(cell "$1"),$(cell "$2")}]" info:
}

# Step pad 0 (amber: it holds middle C) held with the mouse turns green, on
# the controller and on the screen; letting go gives back amber.
[ "$(pad_colour 0)" = 9 ] || e2e_fail "step pad 0 is $(pad_colour 0) before the press, not amber"
over 0 1
xdotool mousedown 1
wait_colour 0 21 || e2e_fail "holding step pad 0 on the screen did not turn it green: $(pad_colour 0)"
green=no
for i in $(seq 1 20); do
  case "$(screen_pixel 0 1)" in 00FF00*) green=yes; break ;; esac
  sleep 0.1
done
[ "$green" = yes ] || e2e_fail "the screen does not show pad 0 green: $(screen_pixel 0 1)"
xdotool mouseup 1
wait_colour 0 9 || e2e_fail "step pad 0 is $(pad_colour 0) after the release, not amber"

# Alt is one more finger at the mouse: over step pad 1 it holds that pad.
over 1 1
xdotool keydown alt
wait_colour 1 21 || e2e_fail "Alt over step pad 1 did not hold it: $(pad_colour 1)"
xdotool keyup alt
wait_colour 1 0 || e2e_fail "step pad 1 is $(pad_colour 1) after Alt went up"

# Main mode; then Command mode (step key "1" held after Up gave the 32 keys
# to the steps, "Mode" clicked), Scale mode (key "I", pad 47, held with
# "Mode") and Property mode ("Mode" alone), each photographed.
over 4 4
import -window "$screen" "$artifacts/ctrl-screen-main.png"
xdotool key Up
xdotool keydown 1
sleep 0.3
over 8 4
xdotool click 1
xdotool keyup 1
sleep 0.5
import -window "$screen" "$artifacts/ctrl-screen-command.png"
xdotool click 1
xdotool key Down
xdotool keydown i
sleep 0.3
xdotool click 1
xdotool keyup i
sleep 0.5
import -window "$screen" "$artifacts/ctrl-screen-scale.png"
xdotool click 1
sleep 0.3
xdotool click 1
sleep 0.5
import -window "$screen" "$artifacts/ctrl-screen-property.png"

# "General" (pad 47), then "BPM" (pad 46) in a window wider than tall: the
# pads stay square and centred.
over 7 6
xdotool click 1
over 6 6
xdotool click 1
xdotool windowmove "$screen" 0 0
xdotool windowsize "$screen" 760 560
sleep 1
import -window "$screen" "$artifacts/ctrl-screen-property-wide.png"
read -r width height < <(identify -format '%w %h\n' "$artifacts/ctrl-screen-property-wide.png")
[ "$width" -gt "$height" ] || e2e_fail "the screen window is ${width}x${height} after resizing"
# The square of side S = height starts at x0 = (width - S) / 2, its grid 2g
# further in (g = S / 60): the left margin shows the window background, the
# first pad (Tr1, amber) begins inside the square.
x0=$(((width - height) / 2))
g=$((height / 60))
shot="$artifacts/ctrl-screen-property-wide.png"
margin=$(convert "$shot" -format "%[hex:p{$((x0 / 2)),$((height / 2))}]" info:)
cell=$(((height - 12 * g) / 9))
y=$((2 * g + cell - 5)) # below the pad's text
tr1=$(convert "$shot" -format "%[hex:p{$((x0 + 2 * g + cell / 2)),$y}]" info:)
before=$(convert "$shot" -format "%[hex:p{$((x0 + 2 * g - 3)),$y}]" info:)
[ "${tr1:0:6}" = FFFF00 ] && [ "$before" = "$margin" ] || e2e_fail "the pads are not centred: margin $margin, left of Tr1 $before, Tr1 $tr1"

echo "computer_keyboard: Return played $played notes and stopped the clock, Q played 0x$key_note, step pad 0 held green on screen and controller, Alt held pad 1, screenshots in $artifacts"
