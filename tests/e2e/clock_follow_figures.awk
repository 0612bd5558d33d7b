# Reads the arrival log of a MIDI clock session (velka_midi_arrival_log with
# the ports "clock", the incoming clock; "notes", Velka's instrument output;
# "syncout", Velka's clock output), sorted by frame, and prints one figure a
# line: "NAME VALUE...". Times are in microseconds at 48000 Hz.
#
# A run is what follows a Start or Continue on "clock": its first clock is
# where Velka should start. Within a run, the n-th note-on after the first
# belongs to clock 6n (a "1/16" step) and is "misplaced" when half a step
# or more away from it; the phase figures take each note-on against its
# nearest clock; the steady figures leave out each run's first note-on and the beat
# after a tempo change (a clock interval 5% off the one before). A clock the
# log missed (a cycle the logging client missed: an interval of about twice
# the one before) still counts.

function us(frames) { return frames * 1000000 / 48000 }
function abs(x) { return x < 0 ? -x : x }
function hex(s,    i, v) { v = 0; for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return v }

# Percentiles of the values a[1..n], sorted in place.
function sortValues(a, n,    i, j, t) {
  for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
}
function pct(a, n, p,    k) { if (n == 0) return "-"; k = int((n - 1) * p + 0.5) + 1; return a[k] }
function figures(name, a, n) {
  sortValues(a, n)
  printf "%s count %d p50 %d p99 %d max %d\n", name, n, pct(a, n, 0.5), pct(a, n, 0.99), (n ? a[n] : 0)
}

# The index of the clock of run r nearest to frame f.
function nearestClock(r, f,    lo, hi, mid) {
  lo = 0; hi = count[r] - 1
  while (hi - lo > 1) { mid = int((lo + hi) / 2); if (clock[r, mid] <= f) lo = mid; else hi = mid }
  return abs(clock[r, lo] - f) <= abs(clock[r, hi] - f) ? lo : hi
}

{ port = $1; frame = $2 + 0; status = $3 }

port == "clock" && (status == "fa" || status == "fb") {
  runs++; count[runs] = 0; open = 1
  runPosition[runs] = status == "fa" ? 0 : lastPosition
  next
}
port == "clock" && status == "fc" { stopAt[runs] = frame; open = 0; stops++; next }
port == "clock" && status == "f2" { sppIn = sppIn " " $4 $5; lastPosition = hex($4) + 128 * hex($5); next }
port == "clock" && status == "f8" && open {
  n = count[runs]
  clock[runs, n] = frame
  clockNo[runs, n] = n == 0 ? 0 : clockNo[runs, n - 1] + 1
  if (n >= 2) {
    previous = (clock[runs, n - 1] - clock[runs, n - 2]) / (clockNo[runs, n - 1] - clockNo[runs, n - 2])
    missed = int((frame - clock[runs, n - 1]) / previous + 0.5) - 1
    if (missed >= 1 && abs((frame - clock[runs, n - 1]) - (missed + 1) * previous) < 0.05 * previous) {
      clockNo[runs, n] += missed; missedClocks += missed
    } else if (abs((frame - clock[runs, n - 1]) - previous) > 0.05 * previous) changeAt[runs] = clockNo[runs, n]
  }
  positionOf[runs, clockNo[runs, n]] = n
  count[runs]++
  next
}
port == "syncout" && status == "f2" { sppOut = sppOut " " $4 $5; next }
port == "syncout" && status == "f8" {
  outClock[++outClocks] = frame
  if (stops > 0 && !open && frame >= stopAt[runs]) clocksAfterStop++
  next
}
port == "notes" && status ~ /^9/ {
  key = $4
  if ($5 == "00") { sounding[key]--; next }
  sounding[key]++
  note[++notes] = frame; pitch[notes] = hex(key); run[notes] = runs
  if (runs > 0 && count[runs] > 0 && !(runs in firstNote)) firstNote[runs] = notes
  if (stops > 0 && !open && frame >= stopAt[runs]) late++
}

END {
  for (r = 1; r <= runs; r++) {
    if (!(r in firstNote)) { printf "run %d no-note\n", r; continue }
    k = firstNote[r]
    printf "run %d first-note %d start-us %d song-position %d\n", r, pitch[k] - 36, us(note[k] - clock[r, 0]), runPosition[r]
  }
  for (i = 1; i <= notes; i++) {
    r = run[i]
    if (r == 0 || count[r] == 0 || i == firstNote[r]) continue
    c = nearestClock(r, note[i])
    own = 6 * (i - firstNote[r])
    if (!((r, own) in positionOf) || abs(note[i] - clock[r, positionOf[r, own]]) >= 3 * (clock[r, 1] - clock[r, 0])) misplaced++
    if ((r in changeAt) && clockNo[r, c] >= changeAt[r] && clockNo[r, c] < changeAt[r] + 24) { afterChange[++changed] = abs(us(note[i] - clock[r, c])); continue }
    steady[++steadyCount] = abs(us(note[i] - clock[r, c]))
    if ((r in changeAt) && clockNo[r, c] >= changeAt[r] + 24) { if (!(r in firstSettled)) firstSettled[r] = i; lastSettled[r] = i }
    if (i > 1 && run[i - 1] == r && i - 1 != firstNote[r]) {
      step = pitch[i] - pitch[i - 1]
      if (step != 1 && step != -63) skipped++
    }
  }
  for (i = 1; i <= outClocks; i++) {
    for (r = 1; r <= runs; r++)
      if (count[r] > 0 && outClock[i] >= clock[r, 0] - 480 && outClock[i] <= clock[r, count[r] - 1] + 480) {
        c = nearestClock(r, outClock[i]); clockOut[++clockOutCount] = abs(us(outClock[i] - clock[r, c])); break
      }
  }
  for (key in sounding) if (sounding[key] > 0) unended += sounding[key]
  # A note-on every sixteenth: four to the beat.
  for (r = 1; r <= runs; r++) if ((r in firstSettled) && lastSettled[r] > firstSettled[r])
    printf "tempo-after-change run %d bpm %.2f\n", r,
      60 * 48000 * (lastSettled[r] - firstSettled[r]) / (4 * (note[lastSettled[r]] - note[firstSettled[r]]))
  figures("note-on-phase", steady, steadyCount)
  figures("note-on-phase-first-beat-after-change", afterChange, changed)
  figures("clock-out-phase", clockOut, clockOutCount)
  printf "misplaced %d\nskipped %d\nunended %d\nlate %d\nclocks-after-stop %d\nclocks-missed-by-log %d\n", misplaced, skipped, unended, late, clocksAfterStop, missedClocks
  printf "clocks-out %d\nspp-in%s\nspp-out%s\n", outClocks, sppIn, sppOut
}
