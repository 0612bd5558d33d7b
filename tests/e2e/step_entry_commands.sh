#!/usr/bin/env bash
# A simulated Launchpad MK2 enters a three-note melody with step and key
# pads into a cleared sequence; "Play" sends it to the instrument output. In
# Command mode the melody is copied and pasted three steps on, and undone:
# the pad colours show the pasted steps and then their absence, and the
# Velka.dat written at the end holds the melody and nothing where it was pasted.
set -euo pipefail
velka=$1
launchpad=$2
source "$(dirname "$0")/lib.sh"
e2e_setup
e2e_start_jack

wait_port() {
  local i
  for i in $(seq 1 50); do
    jack_lsp | grep -qx "$1" && return 0
    sleep 0.1
  done
  e2e_fail "no JACK port $1"
}

dump="$E2E_TMP/dump.txt"
jack_midi_dump >"$dump" 2>&1 &
E2E_PEER_PIDS="$!"
wait_port 'midi-monitor:input'

pads="$E2E_TMP/pads.txt"
mkfifo "$E2E_TMP/commands"
"$launchpad" launchpad-mk2 <"$E2E_TMP/commands" >"$pads" 2>&1 &
E2E_PEER_PIDS="$E2E_PEER_PIDS $!"
exec 3>"$E2E_TMP/commands"
wait_port 'launchpad-mk2:out'

settings="$E2E_TMP/settings"
mkdir -p "$settings"
cat >"$settings/Velka.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="Controller Type" val="1"/>
  <VALUE name="Controller MIDI In" val="launchpad-mk2:out"/>
  <VALUE name="Controller MIDI Out" val="launchpad-mk2:in"/>
  <VALUE name="Instrument MIDI Out" val="midi-monitor:input"/>
  <VALUE name="Routing Tr1" val="2"/>
  <VALUE name="BPM" val="300"/>
</PROPERTIES>
XML

"$velka" --settings-dir "$settings" >"$E2E_TMP/app.log" 2>&1 &
E2E_APP_PID=$!
e2e_wait_window Velka 20 >/dev/null || e2e_fail "main window did not appear"

# Asks the launchpad for its pads and prints the colour codes of step pads 0-5.
steps_shown() {
  local before i
  before=$(grep -c '^state' "$pads" || true)
  echo state >&3
  for i in $(seq 1 50); do
    [ "$(grep -c '^state' "$pads" || true)" -gt "$before" ] && break
    sleep 0.1
  done
  grep '^state' "$pads" | tail -1 | cut -d' ' -f2-7
}

# The controller is set up once its whole first frame has arrived.
ready=no
for i in $(seq 1 50); do
  echo state >&3
  sleep 0.1
  grep -q '^updated 80$' "$pads" && { ready=yes; break; }
done
[ "$ready" = yes ] || e2e_fail "the controller never got a whole frame"

tap() { echo "press $1" >&3; sleep 0.05; echo "release $1" >&3; sleep 0.05; }
hold() { echo "press $1" >&3; sleep 0.05; }
let_go() { echo "release $1" >&3; sleep 0.05; }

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
hold 39
tap 79   # pad 39 with [F4] quits
e2e_wait_exit "$E2E_APP_PID" 30 || e2e_fail "pad 39 with [F4] did not end the program"
E2E_APP_PID=
[ "$E2E_EXIT_CODE" = "0" ] || { cat "$E2E_TMP/app.log"; e2e_fail "exit code $E2E_EXIT_CODE"; }

# The first note slot of steps 0..5 of track 1: 14 bytes per step.
first_notes=$(for s in 0 1 2 3 4 5; do od -An -tu1 -j $((s * 14)) -N1 "$settings/Velka.dat" | tr -d ' '; done | tr '\n' ' ')
[ "$first_notes" = "60 62 64 255 255 255 " ] || e2e_fail "Velka.dat holds first notes $first_notes"
echo "step_entry_commands: melody entered and played, step pads $after_paste after the paste and $after_undo after the undo, Velka.dat first notes $first_notes"
