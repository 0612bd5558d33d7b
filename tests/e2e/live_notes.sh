#!/usr/bin/env bash
# Live presses on one dummy JACK server: a player presses Launchpad MK2 key
# pads and plays external-keyboard notes at known frames, a recorder hears
# the instrument output. For each case of the table (periods of 64 and 256
# frames x key pads and keyboard x steady and with the server held still for
# 60 ms every 5 s) nothing is lost, every note-off ends the note its note-on
# started (a keyboard's own note), and every note-on and note-off comes at
# the frame of its press and release: Velka's cycle sounds them in the cycle
# they arrive in. Keyboard notes each right after a modulation change (which
# the cycle leaves to the message thread, and the notes after it with it)
# are sent for now: each at the first frame of a cycle, nothing lost. A pad
# pressed 0.2 s after the main window appears is heard.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
presses=30
e2e_setup

# Starts the player (commands on fd 4, what it prints in $E2E_TMP/player.txt).
start_player() {
  rm -f "$E2E_TMP/player-commands"
  mkfifo "$E2E_TMP/player-commands"
  "$E2E_LIVE_PLAYER" <"$E2E_TMP/player-commands" >"$E2E_TMP/player.txt" 2>&1 3>&- 4>&- &
  E2E_PEER_PIDS="${E2E_PEER_PIDS:-} $!"
  exec 4>"$E2E_TMP/player-commands"
  e2e_wait_port 'recorder:velka'
  e2e_wait_port 'player:pads'
}

stop_player() {
  exec 4>&-
  sleep 0.5
}

# Plays one phase ($1: pads or keys, $2 presses, $3 the process to stall or
# 0) and prints Velka's summary line; the phase's lines stay in
# $E2E_TMP/phase.txt.
play() {
  local before i
  before=$(grep -c '^done' "$E2E_TMP/player.txt" || true)
  echo "$1 $2 $3" >&4
  for i in $(seq 1 $(($2 + 100))); do
    [ "$(grep -c '^done' "$E2E_TMP/player.txt" || true)" -gt "$before" ] && break
    sleep 0.1
  done
  awk -v skip="$before" '/^done/ { ++n; next } n == skip' "$E2E_TMP/player.txt" >"$E2E_TMP/phase.txt"
  grep '^summary velka' "$E2E_TMP/phase.txt" || echo "summary velka nothing heard"
}

# The word after $1 in summary line $2.
field() { echo "$2" | awk -v key="$1" '{ for (i = 1; i < NF; ++i) if ($i == key) print $(i + 1) }'; }

start_velka() {
  cat >"$E2E_SETTINGS/Velka.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="Controller Type" val="1"/>
  <VALUE name="Controller MIDI In" val="player:pads"/>
  <VALUE name="External Keyboard MIDI In" val="player:keys"/>
  <VALUE name="Instrument MIDI Out" val="recorder:velka"/>
  <VALUE name="Routing Tr1" val="2"/>
</PROPERTIES>
EOF
  e2e_start_velka
}

stop_velka() {
  kill "$E2E_APP_PID"
  e2e_wait_exit "$E2E_APP_PID" 30 || e2e_fail "Velka did not end on SIGTERM"
  E2E_APP_PID=
}

results=""
for period in 256 64; do
  if [ "$period" != 256 ]; then
    e2e_stop_jack
    E2E_JACK_PERIOD=$period e2e_start_jack
  fi
  start_player
  start_velka
  sleep 0.2
  first=$(play pads 1 0)
  [ "$(field lost "$first")" = 0 ] || e2e_fail "period $period: a pad pressed 0.2 s after the window appeared was not heard: $first"

  for source in pads keys keyscc; do
    for stall in 0 "$E2E_JACK_PID"; do
      [ "$source" = keyscc ] && [ "$stall" != 0 ] && continue
      case_name="period $period, $source, $([ "$stall" = 0 ] && echo steady || echo stalled)"
      summary=$(play "$source" "$presses" "$stall")
      results="$results
$case_name: $summary"
      [ "$(field presses "$summary")" = "$presses" ] || e2e_fail "$case_name: nothing heard"
      [ "$(field lost "$summary")" = 0 ] || e2e_fail "$case_name: presses lost: $summary"
      [ "$(field unmatched "$summary")" = 0 ] || e2e_fail "$case_name: note-offs not matching their note-ons: $summary"
      if [ "$source" = keyscc ]; then
        late=$(awk '$1 == "press" && $2 == "velka" && ($11 != 0 || $12 != 0)' "$E2E_TMP/phase.txt")
        [ -z "$late" ] || { echo "$late" | head -5; e2e_fail "$case_name: notes for now not at the first frame of a cycle: $summary"; }
      else
        late=$(awk '$1 == "press" && $2 == "velka" && ($5 != $4 || $6 != $7 || $10 != 0)' "$E2E_TMP/phase.txt")
        [ -z "$late" ] || { echo "$late" | head -5; e2e_fail "$case_name: notes not at the frames of their presses and releases: $summary"; }
      fi
      if [ "$source" != pads ]; then
        wrong=$(awk '$1 == "press" && $2 == "velka" && $8 != 48 + $3 % 24' "$E2E_TMP/phase.txt")
        [ -z "$wrong" ] || { echo "$wrong" | head -5; e2e_fail "$case_name: keyboard notes not played as pressed"; }
      fi
    done
  done
  stop_velka
  stop_player
done
echo "live_notes: every press heard at its own frame (after a modulation change: at a cycle's first frame), every note-off matching:$results" | sed 's/summary velka //'
