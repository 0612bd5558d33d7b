#!/usr/bin/env bash
# Velka follows the MIDI clock of Debian's jack_midi_clock, which follows
# jack_transport as the JACK timebase master, on a private dummy JACK server.
# Track 1 plays "1/16" steps whose note names the step. Play at 120 BPM, a
# tempo change to 97, Stop, a locate to bar 3 at 120 and Play again (Song
# Position, then Continue), Stop. Checked: Velka starts at the first clock
# after Start with step 0 and after Continue at the song position that came
# (here the locate to bar 3, frame 192000 at 120 BPM, arrives from
# jack_midi_clock as song position 36, a beat past the 32 sixteenths before
# bar 3; Velka follows the position it is sent); every note-on
# falls on a sixth clock and the steps follow each other; the new tempo is
# followed; Stop leaves no note sounding, and no note-on or clock goes out
# from the Stop's frame on; the song position passed on is
# the one that came in, and the clock goes on out. The phase figures are
# printed (scripts/clock-follow-figures prints them for longer runs).
#
# SYNC_SECONDS in the environment: how long each tempo plays (default 4).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
seconds=${SYNC_SECONDS:-4}
E2E_TIME_LIMIT=${E2E_TIME_LIMIT:-$((4 * seconds + 80))}
e2e_setup
"$E2E_MAKE_SEQUENCE" "$E2E_SETTINGS" sixteenths || e2e_fail "could not write Velka.dat"

log="$E2E_TMP/arrivals.txt"
mkfifo "$E2E_TMP/log-in" "$E2E_TMP/transport-in"
"$E2E_ARRIVAL_LOG" sync-log clock notes syncout <"$E2E_TMP/log-in" >"$log" 2>"$E2E_TMP/log.err" 3>&- 4>&- 5>&- &
log_pid=$!
E2E_PEER_PIDS="${E2E_PEER_PIDS:-} $log_pid"
exec 4>"$E2E_TMP/log-in"
e2e_wait_port sync-log:clock

jack_midi_clock -d 0.5 sync-log:clock >"$E2E_TMP/jack_midi_clock.log" 2>&1 3>&- 4>&- 5>&- &
E2E_PEER_PIDS="$E2E_PEER_PIDS $!"
e2e_wait_port jack_midi_clock:mclk_out
jack_transport <"$E2E_TMP/transport-in" >"$E2E_TMP/transport.log" 2>&1 3>&- 4>&- 5>&- &
E2E_PEER_PIDS="$E2E_PEER_PIDS $!"
exec 5>"$E2E_TMP/transport-in"
transport() { echo "$*" >&5; }
transport master
transport tempo 120

cat >"$E2E_SETTINGS/Velka.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="Instrument MIDI Out" val="sync-log:notes"/>
  <VALUE name="Sync MIDI Out" val="sync-log:syncout"/>
  <VALUE name="Sync MIDI In" val="jack_midi_clock:mclk_out"/>
  <VALUE name="Sync Source" val="1"/>
  <VALUE name="Sync On" val="1"/>
  <VALUE name="Routing Tr1" val="2"/>
</PROPERTIES>
XML
e2e_start_velka
win=$E2E_WINDOW
for i in $(seq 1 50); do
  e2e_jack_ports -c 'Velka:Sync MIDI In' | grep -q 'jack_midi_clock:mclk_out' && break
  sleep 0.1
done
e2e_jack_ports -c 'Velka:Sync MIDI In' | grep -q 'jack_midi_clock:mclk_out' || e2e_fail "Sync MIDI In was not reopened by name"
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

e2e_click_exit "$win"
grep -q 'name="Sync Source" val="1"' "$E2E_SETTINGS/Velka.xml" || e2e_fail "the sync source was not kept"
grep -q 'name="Sync MIDI In" val="jack_midi_clock:mclk_out"' "$E2E_SETTINGS/Velka.xml" || e2e_fail "the sync input was not kept"
exec 4>&-
e2e_wait_exit "$log_pid" 10 || e2e_fail "the arrival log did not end"

figures=$(sort -s -n -k2,2 "$log" | awk -f "$(dirname "$0")/clock_follow_figures.awk")
echo "$figures"
value() { echo "$figures" | awk -v name="$1" -v field="$2" '$1 == name { print $field }'; }
run_value() { echo "$figures" | awk -v run="$1" -v field="$2" '$1 == "run" && $2 == run { print $field }'; }

# Track 1's step s is song position s (its 64 steps round again after that).
[ "$(run_value 1 4)" = 0 ] || e2e_fail "the run after Start did not start with step 0"
[ "$(run_value 2 8)" -gt 0 ] || e2e_fail "no song position came before the Continue"
[ "$(run_value 2 4)" = "$(( $(run_value 2 8) % 64 ))" ] ||
  e2e_fail "after the locate the run started with step $(run_value 2 4), not at song position $(run_value 2 8)"
start_us=$(run_value 1 6)
[ "${start_us#-}" -lt 20000 ] || e2e_fail "the first note-on came $start_us us from the first clock"
[ "$(value misplaced 2)" = 0 ] || e2e_fail "$(value misplaced 2) note-ons were not on a sixth clock"
[ "$(value skipped 2)" = 0 ] || e2e_fail "$(value skipped 2) steps were skipped or repeated"
[ "$(value unended 2)" = 0 ] || e2e_fail "$(value unended 2) notes were left sounding"
[ "$(value late 2)" = 0 ] || e2e_fail "$(value late 2) note-ons came at or after a Stop"
[ "$(value clocks-after-stop 2)" = 0 ] || e2e_fail "$(value clocks-after-stop 2) clocks went out at or after a Stop"
bpm=$(echo "$figures" | awk '$1 == "tempo-after-change" && $3 == 1 { print $5 }')
awk -v b="$bpm" 'BEGIN { exit !(b > 95 && b < 99) }' || e2e_fail "the tempo after the change was $bpm BPM, not 97"
located=$(printf '%02x%02x' $(( $(run_value 2 8) % 128 )) $(( $(run_value 2 8) / 128 )))
echo "$figures" | grep '^spp-out' | grep -qw "$located" || e2e_fail "the song position $located was not passed on"
[ "$(value clocks-out 2)" -gt $((2 * seconds * 40)) ] || e2e_fail "only $(value clocks-out 2) clocks went out"
echo "midi_clock_follow: started on Start and on Continue at the located step, on every sixth clock, followed 97 BPM, nothing left sounding"
