#!/usr/bin/env bash
# A simulated Launchpad MK2 enters a three-note melody with step and key
# pads into a cleared sequence; "Play" sends it to the instrument output. In
# Command mode the melody is copied and pasted three steps on, and undone:
# the pad colours show the pasted steps and then their absence, and the
# Velka.dat written at the end holds the melody and nothing where it was pasted.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup
e2e_start_monitor midi-monitor
dump="$E2E_TMP/midi-monitor.txt"
e2e_start_controller mk2
settings=$E2E_SETTINGS
e2e_write_settings 'Controller Type=1' 'Instrument MIDI Out=midi-monitor:input' 'Routing Tr1=2' 'BPM=300'
e2e_start_velka
e2e_wait_whole_frame 5

steps_shown() { e2e_pads 0 1 2 3 4 5; }
tap() { e2e_tap "$1"; }
hold() { e2e_hold "$1"; }
let_go() { e2e_let_go "$1"; }

# Steps 0, 1, 2 get C4, D4, E4 from the key pads 48, 49, 50 (C major).
for entry in "0 48" "1 49" "2 50"; do
  set -- $entry
  hold "$1"
  tap "$2"
  let_go "$1"
done
sleep 0.3

# Play: each note of the melody reaches the instrument output.
start_line=$(wc -l <"$dump")
tap 72
played=no
for i in $(seq 1 100); do
  heard=$(tail -n +"$((start_line + 1))" "$dump" | grep -oE ': 90 (3c|3e|40) [1-7][0-9a-f]' | cut -c3-7 | sort -u | wc -l)
  [ "$heard" -ge 3 ] && { played=yes; break; }
  sleep 0.1
done
[ "$played" = yes ] || e2e_fail "Play did not send C4, D4 and E4: $(tail -n +"$((start_line + 1))" "$dump" | head -20)"
tap 72
sleep 0.3

# Command mode with steps 0..2 selected: hold 0, press 2, then "Mode".
hold 0
hold 2
tap 75
let_go 2
let_go 0
tap 47   # "Copy"
tap 56   # execute
hold 3
hold 5
let_go 5
let_go 3
tap 46   # "Paste"
tap 56   # execute
sleep 0.3
# Amber (code 9) on the steps with notes, off (0) elsewhere.
after_paste=$(steps_shown)
[ "$after_paste" = "9 9 9 9 9 9" ] || e2e_fail "step pads 0-5 after the paste: $after_paste"

tap 32   # undo
sleep 0.3
after_undo=$(steps_shown)
[ "$after_undo" = "9 9 9 0 0 0" ] || e2e_fail "step pads 0-5 after the undo: $after_undo"

tap 75   # back to Main mode
e2e_quit

# The first note slot of steps 0..5 of track 1: 14 bytes per step.
first_notes=$(for s in 0 1 2 3 4 5; do od -An -tu1 -j $((s * 14)) -N1 "$settings/Velka.dat" | tr -d ' '; done | tr '\n' ' ')
[ "$first_notes" = "60 62 64 255 255 255 " ] || e2e_fail "Velka.dat holds first notes $first_notes"
echo "step_entry_commands: melody entered and played, step pads $after_paste after the paste and $after_undo after the undo, Velka.dat first notes $first_notes"
