# Reads the arrival log of a JACK transport session (velka_midi_arrival_log
# with the ports "notes", Velka's instrument output, and "clock", the clock
# of jack_midi_clock, and the transport lines), sorted by frame, and prints
# one figure a line: "NAME VALUE...". Times are in microseconds at 48000 Hz.
#
# A run is a roll of the transport. Each note-on of Velka's "1/16" track
# (step s sounds note 36 + s) is placed on the transport at its frame: its
# distance from the nearest sixteenth of the transport's tempo, counted from
# transport frame 0 (where jack_transport counts its bars from at a locate
# and at a tempo change; its own bar count truncates its ticks in each
# cycle, so it is not the measure), and whether its step is that sixteenth
# (the 64 steps round again). A note left sounding whose note-off fell in a
# cycle the logging client missed (JACK's asynchronous mode, a late client)
# is counted apart.

function us(frames) { return frames * 1000000 / 48000 }
function abs(x) { return x < 0 ? -x : x }
function hex(s,    i, v) { v = 0; for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return v }
function round(x) { return x < 0 ? -int(-x + 0.5) : int(x + 0.5) }

function sortValues(a, n,    i, j, t) {
  for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
}
function pct(a, n, p,    k) { if (n == 0) return "-"; k = int((n - 1) * p + 0.5) + 1; return a[k] }
function figures(name, a, n) {
  sortValues(a, n)
  printf "%s count %d p50 %d p99 %d max %d\n", name, n, pct(a, n, 0.5), pct(a, n, 0.99), (n ? a[n] : 0)
}

{ port = $1; frame = $2 + 0 }

port == "transport" {
  if ($4 == 1 && !rolling) { runs++; runStartFrame[runs] = frame; runStartTransport[runs] = $3 + 0 }
  if ($4 == 0 && rolling) stopFrame[runs] = frame
  baseFrame = frame; baseTransport = $3 + 0; rolling = $4 + 0; tempo = $5 + 0
  if (rolling && tempo > 0) tempos[runs] = tempos[runs] " " tempo
  next
}

port == "missed" { missedCycles++; missedAt[missedCycles] = frame; missedUntil[missedCycles] = frame + $3; next }

port == "notes" && $3 ~ /^9/ {
  key = $4
  if ($5 == "00") { sounding[key]--; lastOff = frame; next }
  sounding[key]++
  lastOn[key] = frame
  notesOn++
  if (notesOn == 1) firstNoteFrame = frame
  if (!rolling) { if (runs > 0 && frame > stopFrame[runs] + 960) outside++; next }
  if (!(runs in firstNote)) { firstNote[runs] = notesOn; firstStep[runs] = hex(key) - 36; firstAt[runs] = baseTransport + (frame - baseFrame); firstDelay[runs] = frame - runStartFrame[runs] }
  bpm = tempo > 0 ? tempo : ourBpm
  grid = 48000 * 15 / bpm
  at = baseTransport + (frame - baseFrame)
  k = round(at / grid)
  off = at - k * grid
  if ((hex(key) - 36) != k % 64) { wrongStep++; if (wrongStep <= 3) printf "wrong-step at %d step %d sixteenth %d\n", at, hex(key) - 36, k }
  phase[++phases] = int(us(abs(off)) + 0.5)
  if (abs(off) > worstOff) { worstOff = abs(off); worstAt = at; worstTempo = bpm }
  if (previousNoteRun == runs && previousTempo == bpm && frame - previousNote < 2 * grid) interval[++intervals] = frame - previousNote
  previousNote = frame; previousNoteRun = runs; previousTempo = bpm
  lastTempoFollowed = bpm
  next
}

port == "clock" && $3 == "f8" {
  if (clocks > 0 && clockRunning) { clockInterval[++clockIntervals] = frame - lastClock }
  clocks++; lastClock = frame; clockRunning = 1
  if (!(runs in firstClock)) firstClock[runs] = frame
  if (runs > 0 && stopFrame[runs] > 0 && frame > stopFrame[runs] + 4800) clocksAfterStop++
  next
}
port == "clock" && ($3 == "fa" || $3 == "fb") { clockStarts++; clockStartAt[clockStarts] = frame; next }
port == "clock" && $3 == "fc" { clockStops++; clockRunning = 0; next }
port == "clock" { otherClock = otherClock " " $3 $4 $5; next }

END {
  for (r = 1; r <= runs; r++) {
    if (!(r in firstNote)) { printf "run %d no-note transport-start %d\n", r, runStartTransport[r]; continue }
    printf "run %d transport-start %d first-step %d first-note-at %d first-note-after-us %d tempi%s\n", r, runStartTransport[r], firstStep[r], firstAt[r], us(firstDelay[r]), tempos[r]
  }
  figures("note-on-phase-us", phase, phases)
  printf "worst-note-on transport-frame %d tempo %s off-us %d\n", worstAt, worstTempo, us(worstOff)
  printf "wrong-step %d\n", wrongStep + 0
  printf "outside-roll %d\n", outside + 0
  unended = 0
  # A note whose note-off fell into a cycle the log missed (its step is at
  # most 16000 frames long here) is not known to be left sounding.
  unlogged = 0
  for (key in sounding) if (sounding[key] > 0) {
    unended += sounding[key]
    explained = 0
    for (m = 1; m <= missedCycles; m++) if (missedUntil[m] > lastOn[key] && missedAt[m] < lastOn[key] + 16000) explained = 1
    unlogged += explained
    printf "unended-note %s last-on %d off-in-missed-cycle %d\n", key, lastOn[key], explained
  }
  printf "unended %d\n", unended - unlogged
  printf "log-missed %d cycles\n", missedCycles + 0
  for (m = 1; m <= missedCycles && m <= 5; m++) printf "log-missed-at %d frames %d\n", missedAt[m], missedUntil[m] - missedAt[m]
  printf "clocks %d starts %d stops %d after-stop %d\n", clocks + 0, clockStarts + 0, clockStops + 0, clocksAfterStop + 0
  printf "other-clock-messages%s\n", otherClock
  if (clockIntervals > 0) {
    sortValues(clockInterval, clockIntervals)
    median = clockInterval[int((clockIntervals + 1) / 2)]
    printf "clock-bpm %.2f\n", 48000 * 60 / (24 * median)
  }
  if (runs > 0 && notesOn > 0) printf "transport-start-after-first-note-us %d\n", us(runStartFrame[1] - firstNoteFrame)
  for (r = 1; r <= runs; r++) if (r in firstClock) printf "clock-run %d first-clock-after-transport-start-us %d\n", r, us(firstClock[r] - runStartFrame[r])
}
