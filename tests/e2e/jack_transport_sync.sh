#!/usr/bin/env bash
# Velka and the JACK transport on a private dummy JACK server.
#
# Following ("Sync Source" "JACK Transport"): jack_transport is the timebase
# master (master, tempo 120, play, tempo 97, stop, tempo 120, locate to bar
# 3, play, stop); then Return rolls and stops the transport itself. Track 1
# plays "1/16" steps whose note names the step. A JACK client of ours logs
# Velka's note-ons and the transport in one frame count. Checked: Velka
# plays exactly while the transport rolls; every note-on plays the step of
# its nearest sixteenth of the transport's tempo, the median within 1 ms of
# those sixteenths (jack_transport
# counts its bars from frame 0 at a locate and a tempo change), so the
# start, the tempo change and the locate to bar 3 (step 32) land right;
# nothing is left sounding; Return starts and stops the transport.
#
# Leading ("JACK Timebase Master" with "Internal", 133 BPM): Return starts
# Velka; jack_midi_clock (without -B) follows the transport that Velka
# rolls and leads. Checked: the transport rolls at Velka's tempo from where
# Velka's music is then (it rolls a few cycles after Velka's first note,
# located ahead by that much), so Velka's note-ons lie on its sixteenths
# (median within 1 ms), each with its step;
# jack_midi_clock's clocks come at 133 BPM (within 1 BPM), begin as the
# transport rolls (with a Start or Continue) and stop with Velka; the
# settings keep both keys.
#
# SYNC_SECONDS in the environment: how long each tempo plays (default 4).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
seconds=${SYNC_SECONDS:-4}
E2E_TIME_LIMIT=${E2E_TIME_LIMIT:-$((5 * seconds + 100))}
e2e_setup
"$E2E_MAKE_SEQUENCE" "$E2E_SETTINGS" sixteenths || e2e_fail "could not write Velka.dat"
figures_awk="$(dirname "$0")/jack_transport_figures.awk"

# A log client "NAME" with the ports "notes" and "clock", and the
# transport; standard input on fd 4 keeps it running.
start_log() {
  mkfifo "$E2E_TMP/$1-in"
  "$E2E_ARRIVAL_LOG" "$1" notes clock transport <"$E2E_TMP/$1-in" >"$E2E_TMP/$1.txt" 2>"$E2E_TMP/$1.err" 3>&- 4>&- 5>&- &
  log_pid=$!
  E2E_PEER_PIDS="${E2E_PEER_PIDS:-} $log_pid"
  exec 4>"$E2E_TMP/$1-in"
  e2e_wait_port "$1:notes"
}
stop_log() {
  exec 4>&-
  e2e_wait_exit "$log_pid" 10 || e2e_fail "the arrival log did not end"
}
analyse() { sort -s -n -k2,2 "$E2E_TMP/$1.txt" | awk -f "$figures_awk"; }
value() { echo "$figures" | awk -v name="$1" -v field="$2" '$1 == name { print $field }'; }
run_value() { echo "$figures" | awk -v run="$1" -v field="$2" '$1 == "run" && $2 == run { print $field }'; }
focus_and_press_return() {
  xdotool mousemove --window "$E2E_WINDOW" 175 20 click 1
  sleep 0.2
  xdotool key Return
}

# --- Following ---------------------------------------------------------
start_log follow-log
mkfifo "$E2E_TMP/transport-in"
jack_transport <"$E2E_TMP/transport-in" >"$E2E_TMP/transport.log" 2>&1 3>&- 4>&- 5>&- &
transport_pid=$!
E2E_PEER_PIDS="$E2E_PEER_PIDS $transport_pid"
exec 5>"$E2E_TMP/transport-in"
transport() { echo "$*" >&5; }
transport master
transport tempo 120

cat >"$E2E_SETTINGS/Velka.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="Instrument MIDI Out" val="follow-log:notes"/>
  <VALUE name="Sync Source" val="2"/>
  <VALUE name="Routing Tr1" val="2"/>
</PROPERTIES>
XML
e2e_start_velka
for i in $(seq 1 50); do
  e2e_jack_ports -c 'Velka:Instrument MIDI Out' | grep -q 'follow-log:notes' && break
  sleep 0.1
done
sleep 1

transport play
sleep "$seconds"
transport tempo 97
sleep "$seconds"
transport stop
sleep 1
transport tempo 120
transport locate 192000
sleep 0.5
transport play
sleep "$((seconds / 2 + 1))"
transport stop
sleep 1
focus_and_press_return
sleep 2
focus_and_press_return
sleep 1

e2e_click_exit "$E2E_WINDOW"
grep -q 'name="Sync Source" val="2"' "$E2E_SETTINGS/Velka.xml" || e2e_fail "the sync source was not kept"
transport quit
exec 5>&-
e2e_wait_exit "$transport_pid" 10 || e2e_fail "jack_transport did not end"
stop_log

figures=$(analyse follow-log)
echo "$figures" | sed 's/^/follow /'
[ "$(echo "$figures" | grep -c '^run ')" = 3 ] || e2e_fail "not three rolls (play, play after the locate, Return)"
[ "$(run_value 1 6)" = 0 ] || e2e_fail "the first roll did not start with step 0"
[ "$(run_value 2 4)" = 192000 ] || e2e_fail "the transport did not roll from the locate"
[ "$(run_value 2 6)" = 32 ] || e2e_fail "after the locate to bar 3 the first step was $(run_value 2 6), not 32"
[ "$(run_value 2 8)" = 192000 ] || e2e_fail "after the locate the first note-on was at transport frame $(run_value 2 8)"
[ "$(echo "$figures" | awk '$1 == "run" && $2 == 3 { print $5 }')" = first-step ] || e2e_fail "Return did not roll the transport with Velka playing"
echo "$figures" | grep '^run 1 ' | grep -qE ' 97( |$)' || e2e_fail "the tempo change to 97 was not logged"
# Measured from the nearest sixteenth, a note-on is never more than half a
# sixteenth off; a run beside the transport's beat moves the median, a
# single note-on moved by a stall of the test's server is a figure.
[ "$(value note-on-phase-us 5)" -le 1000 ] || e2e_fail "the note-ons lie $(value note-on-phase-us 5) us (median) from the transport's sixteenths"
[ "$(value wrong-step 2)" = 0 ] || e2e_fail "$(value wrong-step 2) note-ons played another step than the transport's sixteenth"
[ "$(value outside-roll 2)" = 0 ] || e2e_fail "$(value outside-roll 2) note-ons came while the transport stood"
[ "$(value unended 2)" = 0 ] || e2e_fail "$(value unended 2) notes were left sounding"
[ "$(value note-on-phase-us 3)" -gt $((16 * seconds)) ] || e2e_fail "only $(value note-on-phase-us 3) note-ons"

# --- Leading ------------------------------------------------------------
start_log lead-log
jack_midi_clock -d 0.5 lead-log:clock >"$E2E_TMP/jack_midi_clock.log" 2>&1 3>&- 4>&- 5>&- &
E2E_PEER_PIDS="$E2E_PEER_PIDS $!"
e2e_wait_port jack_midi_clock:mclk_out

cat >"$E2E_SETTINGS/Velka.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="Instrument MIDI Out" val="lead-log:notes"/>
  <VALUE name="Sync Source" val="0"/>
  <VALUE name="JACK Timebase Master" val="1"/>
  <VALUE name="BPM" val="133"/>
  <VALUE name="Routing Tr1" val="2"/>
</PROPERTIES>
XML
e2e_start_velka
for i in $(seq 1 50); do
  e2e_jack_ports -c 'Velka:Instrument MIDI Out' | grep -q 'lead-log:notes' && break
  sleep 0.1
done
sleep 1
focus_and_press_return
sleep "$seconds"
focus_and_press_return
sleep 1
e2e_click_exit "$E2E_WINDOW"
grep -q 'name="JACK Timebase Master" val="1"' "$E2E_SETTINGS/Velka.xml" || e2e_fail "JACK Timebase Master was not kept"
stop_log

figures=$(analyse lead-log)
echo "$figures" | sed 's/^/lead /'
[ "$(echo "$figures" | grep -c '^run ')" = 1 ] || e2e_fail "Velka did not roll the transport once"
# It rolls a few cycles after Velka's first note, from where Velka is then:
# within the first sixteenth (5413 frames at 133 BPM), every note-on of
# Velka's on its own sixteenth of the transport.
[ "$(run_value 1 4)" -lt 5413 ] || e2e_fail "the transport rolled from $(run_value 1 4), not from Velka's song position 0"
[ "$(value note-on-phase-us 5)" -le 1000 ] || e2e_fail "Velka's note-ons lie $(value note-on-phase-us 5) us (median) from the sixteenths of the transport it leads"
[ "$(value wrong-step 2)" = 0 ] || e2e_fail "$(value wrong-step 2) of Velka's note-ons were off the transport's count"
echo "$figures" | grep '^run 1 ' | grep -qE ' 133( |$)' || e2e_fail "the transport's tempo was not Velka's 133 BPM"
clock_bpm=$(value clock-bpm 2)
awk -v b="$clock_bpm" 'BEGIN { exit !(b > 132 && b < 134) }' || e2e_fail "jack_midi_clock's clocks came at $clock_bpm BPM, not 133"
read -r _ clocks _ starts _ stops _ after <<<"$(echo "$figures" | grep '^clocks ')"
[ "$clocks" -gt $((seconds * 40)) ] || e2e_fail "only $clocks clocks came"
first_clock_us=$(echo "$figures" | awk '$1 == "clock-run" && $2 == 1 { print $4 }')
[ -n "$first_clock_us" ] && [ "$first_clock_us" -lt 100000 ] || e2e_fail "the clocks did not begin as the transport rolled ($first_clock_us us)"
[ "$starts" -ge 1 ] || e2e_fail "jack_midi_clock sent no Start or Continue"
[ "$stops" -ge 1 ] || e2e_fail "jack_midi_clock sent no Stop when Velka stopped"
[ "$after" = 0 ] || e2e_fail "$after clocks came after Velka stopped"
echo "jack_transport_sync: followed the transport's start, stop, tempo change and locate on its sixteenths; Return moved the transport; as timebase master Velka led jack_midi_clock at 133 BPM"
