#!/usr/bin/env bash
# Velka in an Ableton Link session with a peer of ours (velka_link_peer),
# both on this machine, the peer also a JACK client that hears Velka's notes
# on a private dummy JACK server and gives each the session's beat at the
# frame it arrived at. Track 1 plays "1/16" steps whose note names the step.
# Checked: the two find each other (one peer each); the peer's 128 BPM is
# Velka's within a second; Velka's tapped tempo becomes the peer's; Velka's
# Play starts the session and its first note-on falls on the peer's bar line
# (quantum 4); each note-on falls on the peer's sixteenth after the one of
# the note-on before, the median within 1 ms of the grid; the peer's stop
# stops Velka with nothing left sounding; the peer's start starts Velka at
# a bar line; Velka's stop stops the peer; source and quantum are kept.
# The phase figures are printed (scripts/link-figures runs longer).
#
# LINK_SECONDS in the environment: how long each run plays (default 4);
# LINK_PEER_LOG: a file to keep the peer's output in.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
seconds=${LINK_SECONDS:-4}
E2E_TIME_LIMIT=${E2E_TIME_LIMIT:-$((3 * seconds + 80))}
e2e_setup
"$E2E_MAKE_SEQUENCE" "$E2E_SETTINGS" sixteenths || e2e_fail "could not write Velka.dat"

peer_log="$E2E_TMP/peer.txt"
mkfifo "$E2E_TMP/peer-in"
"$E2E_LINK_PEER" --jack linkpeer --quantum 4 <"$E2E_TMP/peer-in" >"$peer_log" 2>"$E2E_TMP/peer.err" 3>&- 4>&- 5>&- &
peer_pid=$!
E2E_PEER_PIDS="${E2E_PEER_PIDS:-} $peer_pid"
exec 5>"$E2E_TMP/peer-in"
peer() { echo "$*" >&5; }
e2e_wait_port linkpeer:in

e2e_start_controller mk2
e2e_write_settings 'Controller Type=1' 'Instrument MIDI Out=linkpeer:in' 'Routing Tr1=2' \
  'Sync Source=3' 'Link Quantum=4' 'BPM=90'
e2e_start_velka
e2e_wait_received '^recv f0 00 20 29 02 18 22 00 f7$' 5 || e2e_fail "the controller was not set up"
e2e_wait_whole_frame 5

# Waits up to $2 seconds for a line matching $1 in file $3.
wait_line() {
  local i
  for i in $(seq 1 $(($2 * 20))); do
    grep -qE "$1" "$3" && return 0
    sleep 0.05
  done
  return 1
}
wait_line '^peers 1$' 15 "$peer_log" || e2e_fail "the peer did not see Velka"
wait_line '^Ableton Link: 1 peer,' 5 "$E2E_TMP/app.log" || e2e_fail "Velka did not see the peer"

# The peer's tempo becomes Velka's within a second.
peer tempo 128
start=$(date +%s%N)
wait_line '^Ableton Link: 1 peer, 128.0 BPM$' 2 "$E2E_TMP/app.log" || e2e_fail "Velka did not follow the peer's 128 BPM"
followed_ms=$((($(date +%s%N) - start) / 1000000))
[ "$followed_ms" -le 1000 ] || e2e_fail "Velka followed 128 BPM after $followed_ms ms"

# Velka's tap tempo: Property mode, General, "- BPM (Tempo)", four taps.
e2e_tap 75
sleep 0.3
e2e_tap 47
e2e_tap 46
sleep 0.3
for i in 1 2 3 4; do
  e2e_tap 56
  sleep 0.45
done
sleep 1
tapped=$(grep -E '^Ableton Link: 1 peer, [0-9.]+ BPM$' "$E2E_TMP/app.log" | tail -1 | awk '{ print $5 }')
peer_tempo=$(grep '^tempo ' "$peer_log" | tail -1 | awk '{ print $2 }')
awk -v t="$tapped" -v p="$peer_tempo" 'BEGIN { exit !(t != 128 && t + 0 == p + 0) }' ||
  e2e_fail "Velka's tapped tempo $tapped did not reach the peer (at $peer_tempo)"

peer mark velka-play
e2e_tap 72
sleep "$seconds"
peer mark peer-stop
peer stop
sleep 1
peer mark peer-start
peer start
sleep "$seconds"
peer mark velka-stop
e2e_tap 72
sleep 1
peer mark end
sleep 0.2

e2e_quit
[ "$(e2e_setting 'Sync Source')" = 3 ] || e2e_fail "the sync source was not kept"
[ "$(e2e_setting 'Link Quantum')" = 4 ] || e2e_fail "the quantum was not kept"
peer quit
exec 5>&-
e2e_wait_exit "$peer_pid" 10 || e2e_fail "the peer did not end"

[ -z "${LINK_PEER_LOG:-}" ] || cp "$peer_log" "$LINK_PEER_LOG"
figures=$(awk -f "$(dirname "$0")/link_figures.awk" "$peer_log")
echo "$figures"
value() { echo "$figures" | awk -v name="$1" -v mark="$2" '$1 == name && $2 == mark { print $3 }'; }
first_error() { echo "$figures" | awk -v mark="$1" '$1 == "first" && $2 == mark { print $4 }'; }

[ "$(value playing velka-play)" = 1 ] || e2e_fail "Velka's Play did not start the session"
[ "$(value noteons velka-play)" -gt $((seconds * 3)) ] || e2e_fail "only $(value noteons velka-play) note-ons after Velka's Play"
err=$(first_error velka-play)
[ "${err#-}" -le 3000 ] || e2e_fail "Velka's first note-on was $err us from the peer's bar line"
[ "$(value playing peer-stop)" = 0 ] || e2e_fail "the peer did not stop"
[ "$(value noteons peer-stop)" -le 1 ] || e2e_fail "$(value noteons peer-stop) note-ons after the peer stopped"
[ "$(value sounding peer-stop)" = 0 ] || e2e_fail "notes left sounding after the peer's stop"
[ "$(value noteons peer-start)" -gt $((seconds * 3)) ] || e2e_fail "the peer's start did not start Velka"
err=$(first_error peer-start)
# A bar line that came before Velka saw the start is taken up to 50 ms late.
[ "$err" -ge -3000 ] && [ "$err" -le 50000 ] || e2e_fail "the first note-on after the peer's start was $err us from a bar line"
[ "$(value playing velka-stop)" = 0 ] || e2e_fail "Velka's stop did not stop the session"
[ "$(value sounding velka-stop)" = 0 ] || e2e_fail "notes left sounding after Velka's stop"
[ "$(echo "$figures" | awk '$1 == "skipped" { print $2 }')" = 0 ] || e2e_fail "steps were skipped or repeated"
[ "$(echo "$figures" | awk '$1 == "misplaced" { print $2 }')" = 0 ] || e2e_fail "note-ons not on the sixteenth after the one before"
# A single note-on moved by a stall of the test's server is a figure; a run
# beside the session's beat (the output latency not taken off, a period
# early or late) moves the median.
median=$(echo "$figures" | awk '$1 == "phase" { print $3 }')
[ "$median" -le 1000 ] || e2e_fail "the note-ons lie $median us (median) from the peer's sixteenths"
echo "ableton_link_sync: one peer each, 128 BPM followed in $followed_ms ms, tapped $tapped BPM reached the peer, starts on the bar line, stops both ways"
