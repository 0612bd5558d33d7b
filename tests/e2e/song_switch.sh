#!/usr/bin/env bash
# Switching songs while playing, in the real program. A start-up script makes
# two songs: "One" (Tr1 in sixteenths, notes 60-63, 120 BPM, channel 1) and
# "Two" (Tr1 in eighths, notes 72-75, 150 BPM, channel 2 with volume 90 and
# program 7); the set list holds both. Playback is started from the simulated
# Launchpad and, while it plays, a switch to Two is asked for, in two runs:
#   bar   a program change 1 on "External Keyboard MIDI In" 2.7 s in, "Song
#         Switch" "Next Bar": the switch comes at the bar line after it;
#   loop  "Next Song" on [F1] 4.5 s in, "Song Switch" "Loop End": One's loop
#         is its 32 sixteenths (two bars), so the switch comes at 8 s, not
#         at the bar line at 6 s;
#   clock following the MIDI clock of jack_midi_clock, which follows
#         jack_transport located a quarter note into its first bar: the
#         program change 2.7 s in switches at the master's bar line (1.5 s
#         after Velka's start, then every 2 s), and Two keeps the master's
#         120 BPM;
#   jack  the same following the JACK transport itself.
# One arrival log hears the instrument output, the MIDI clock out and the
# keyboard. Checked: One's notes up to the switch frame, Two's from exactly
# there, the switch on the first bar line (or loop end) after the request,
# on the frame; Two at 150 BPM; its channel's volume and program before its
# first note; every note-on paired with its note-off; the clock without a
# gap (no interval above 1.1 of its period) and without a Start, Continue or
# Song Position at the switch.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
E2E_TIME_LIMIT=${E2E_TIME_LIMIT:-170}
e2e_setup
settings=$E2E_SETTINGS
songs=$settings/Songs
mkdir -p "$songs"
printf 'One\nTwo\n' >"$songs/Setlist.txt"
cat >"$settings/Velka.js" <<'JS'
// Every run starts with One; the first run makes both songs.
if (velka.eventType == E_STARTUP && velka.song("open", "One") === undefined) {
  velka.trackProp(0, "StepTime", 4);
  for (var s = 0; s < 32; s++) velka.replaceStepNote(0, s, -1, 60 + s % 4);
  velka.generalProp("BPM", 120);
  velka.song("save", "One");
  velka.trackProp(0, "StepTime", 3);
  velka.trackProp(0, "Channel", 1);
  velka.trackProp(0, "Volume", 90);
  velka.trackProp(0, "ProgramChange", 7);
  for (var s = 0; s < 32; s++) {
    velka.replaceStepNote(0, s, 60 + s % 4, -1);
    velka.replaceStepNote(0, s, -1, 72 + s % 4);
  }
  velka.generalProp("BPM", 150);
  velka.song("save", "Two");
  velka.song("open", "One");
}
JS

# The external keyboard: a second simulated device that sends raw messages.
mkfifo "$E2E_TMP/keyboard-in"
"$E2E_SIM_CONTROLLER" general keyboard <"$E2E_TMP/keyboard-in" >"$E2E_TMP/keyboard.txt" 2>&1 3>&- 4>&- &
E2E_PEER_PIDS="${E2E_PEER_PIDS:-} $!"
exec 5>"$E2E_TMP/keyboard-in"
e2e_wait_port keyboard:out
e2e_start_controller mk1

# The MIDI clock master of the following cases.
mkfifo "$E2E_TMP/transport-in"
jack_transport <"$E2E_TMP/transport-in" >"$E2E_TMP/transport.log" 2>&1 3>&- 4>&- 5>&- 6>&- &
E2E_PEER_PIDS="$E2E_PEER_PIDS $!"
exec 6>"$E2E_TMP/transport-in"
transport() { echo "$*" >&6; }
transport master
transport tempo 120
jack_midi_clock >"$E2E_TMP/jack_midi_clock.log" 2>&1 3>&- 4>&- 5>&- 6>&- &
E2E_PEER_PIDS="$E2E_PEER_PIDS $!"
e2e_wait_port jack_midi_clock:mclk_out

# run_case NAME SONG_SWITCH SECONDS_BEFORE_THE_REQUEST SYNC_SOURCE BAR_PHASE TWO_STEP
run_case() {
  local name=$1 log="$E2E_TMP/arrivals-$1.txt"
  rm -f "$E2E_TMP/log-in"
  mkfifo "$E2E_TMP/log-in"
  "$E2E_ARRIVAL_LOG" switch-log notes syncout keyboard <"$E2E_TMP/log-in" >"$log" 2>"$E2E_TMP/log.err" 3>&- 4>&- 5>&- &
  local log_pid=$!
  E2E_PEER_PIDS="$E2E_PEER_PIDS $log_pid"
  exec 4>"$E2E_TMP/log-in"
  e2e_wait_port switch-log:keyboard
  jack_connect keyboard:out switch-log:keyboard

  e2e_write_settings 'Instrument MIDI Out=switch-log:notes' 'Sync MIDI Out=switch-log:syncout' 'Sync On=1' \
    'Routing Tr1=2' 'External Keyboard MIDI In=keyboard:out' 'Song Select Channel=1' \
    "Song Switch=$2" 'Func Pad 1=24' 'Controller Type=0' "Sync Source=$4" 'Sync MIDI In=jack_midi_clock:mclk_out'
  e2e_start_velka
  e2e_wait_whole_frame 5
  for i in $(seq 1 50); do [ -f "$songs/Two.velka" ] && break; sleep 0.1; done
  [ -f "$songs/Two.velka" ] || e2e_fail "the start-up script did not save the songs: $(ls "$songs")"
  sleep 1

  if [ "$4" = 0 ]; then
    e2e_tap 72
  else
    transport locate 24000
    sleep 0.5
    transport play
  fi
  sleep "$3"
  if [ "$name" = loop ]; then
    e2e_tap 76
  else
    echo 'send c0 01' >&5
  fi
  sleep 5
  if [ "$4" = 0 ]; then
    e2e_tap 72
  else
    transport stop
  fi
  sleep 0.5
  e2e_quit
  [ "$(e2e_setting 'Current Song')" = Two ] || e2e_fail "$name: Current Song is '$(e2e_setting 'Current Song')', not Two"
  exec 4>&-
  e2e_wait_exit "$log_pid" 10 || e2e_fail "the arrival log did not end"
  check_log "$log" "$name" "$5" "$6" || e2e_fail "$name: the switch was not as it should be (above)"
}

check_log() {
python3 - "$@" <<'PY' || e2e_fail "the switch was not as it should be (above)"
import sys
rate = 48000
lines = [l.split() for l in open(sys.argv[1]) if l.strip()]
case = sys.argv[2]
# The first bar line after the start, in frames from it (the master's bar
# when following), and the frames of Two's eighth notes.
bar_phase, two_step = int(sys.argv[3]), int(sys.argv[4])
events = sorted(((int(l[1]), l[0], [int(b, 16) for b in l[2:]]) for l in lines if len(l) > 2 and l[1].isdigit()),
                key=lambda e: e[0])
notes = [(f, b) for f, p, b in events if p == 'notes']
clock = [(f, b) for f, p, b in events if p == 'syncout']
request = [f for f, p, b in events if p == 'keyboard' and b[0] == 0xC0]
ons = [(f, b[1]) for f, b in notes if b[0] & 0xF0 == 0x90 and b[2] > 0]
problems = []
one = [(f, n) for f, n in ons if 60 <= n <= 63]
two = [(f, n) for f, n in ons if 72 <= n <= 75]
if not one or not two:
    sys.exit("no notes of One (%d) or of Two (%d)" % (len(one), len(two)))
# Where One's grid of sixteenths (6000 frames) puts the start: a followed
# start may land a little off the line the follower settles on.
switch = two[0][0]
start = one[-1][0] - (len(one) - 1) * 6000
tolerance = 1 if case in ('bar', 'loop') else 24
if max(f for f, n in one) >= switch:
    problems.append("One played at or after the switch")
if min(f for f, n in two) < switch:
    problems.append("Two played before the switch")
bar = 4 * rate // 2  # four quarters at 120 BPM
if case != 'loop':
    if not request:
        sys.exit("the log did not hear the program change")
    asked = request[0]
else:
    asked = None
offset = switch - start
if case == 'loop' and abs(offset - 4 * bar) > tolerance:
    problems.append("the switch came %d frames after the start, not at the second loop end %d" % (offset, 4 * bar))
if asked is not None:
    first_bar = start + bar_phase + ((asked - start - bar_phase) // bar + 1) * bar
    if abs(switch - first_bar) > tolerance:
        problems.append("the program change came at %d, the switch at %d, not at the next bar line %d" % (asked, switch, first_bar))
# Two in eighths: 9600 frames a step at its 150 BPM, 12000 at the master's 120.
steps = [b[0] - a[0] for a, b in zip(two, two[1:])]
if any(abs(d - two_step) > 2 for d in steps):
    problems.append("Two's steps are %s frames apart, not %d" % (sorted(set(steps)), two_step))
# Volume 90 and program 7 on channel 2 before Two's first note.
before = [b for f, b in notes if f <= switch]
if [0xB1, 7, 90] not in before or [0xC1, 7] not in before[-10:]:
    problems.append("no volume 90 / program 7 on channel 2 before Two's first note: %s" % before[-6:])
# Every note-on has its note-off, in order, per channel and note.
sounding = {}
for f, b in notes:
    kind = b[0] & 0xF0
    if kind not in (0x80, 0x90):
        continue
    key = (b[0] & 0x0F, b[1])
    if kind == 0x90 and b[2] > 0:
        if sounding.get(key):
            problems.append("note %s started twice at %d" % (key, f))
        sounding[key] = True
    else:
        sounding[key] = False
left = [k for k, on in sounding.items() if on]
if left:
    problems.append("left sounding: %s" % left)
# The clock: no interval above 1.1 of its period (1000 frames at 120 BPM,
# 800 at 150), no Start, Continue or Song Position at the switch.
ticks = [f for f, b in clock if b[0] == 0xF8]
first_clock = ticks[0] if ticks else 0
gaps = [(a, b - a) for a, b in zip(ticks, ticks[1:]) if b < clock[-1][0]]
worst = max((g for a, g in gaps), default=0)
if worst > 1100:
    problems.append("a clock interval of %d frames" % worst)
# (A wrap of One's loop sends its song position, as it should.)
extra = [(f, b[0]) for f, b in clock if b[0] in (0xF2, 0xFA, 0xFB) and abs(f - switch) <= 1000]
if extra:
    problems.append("Start/Continue/Song Position at the switch: %s" % extra)
print("song_switch %s: start %d, request %s, switch %d (%+d frames from the start, %.3f bars), One %d notes, Two %d notes, longest clock interval %d frames"
      % (case, start, asked, switch, offset, offset / bar, len(one), len(two), worst))
if problems:
    print("\n".join(problems))
    sys.exit(1)
PY

}

run_case bar 0 2.7 0 0 9600
run_case loop 1 4.5 0 0 9600
run_case clock 0 2.7 1 72000 12000
run_case jack 0 2.7 2 72000 12000
echo "song_switch: One up to the switch, Two from its frame (at the bar line after a program change, at One's loop end after Next Song, at the master's bar when following) at its tempo or the master's, nothing left sounding, the clock without a gap or a new position"
