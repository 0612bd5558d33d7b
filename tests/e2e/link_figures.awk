# Reads the output of velka_link_peer (tests/support/LinkPeer.cpp) with its
# marks and prints, one a line:
#   first MARK BEAT ERROR_US   the first note-on after each mark: its beat
#                              and its distance from the nearest bar line
#                              (4 beats) in microseconds, + late
#   playing MARK P             the last transport state the peer saw
#                              after the mark
#   noteons MARK N             note-ons after the mark, before the next one
#   sounding MARK N            notes still sounding at the next mark
#   skipped N                  note-ons whose note is not one step on
#   misplaced N                note-ons of a run not on the sixteenth
#                              after the one of the note-on before
#   phase COUNT P50 P99 MAX    the distance of the note-ons from the peer's
#                              sixteenths, in microseconds, sorted
function report(   n, sound) {
  if (mark == "") return
  sound = 0
  for (n in on) sound += on[n]
  printf "noteons %s %d\n", mark, count
  printf "sounding %s %d\n", mark, sound
  printf "playing %s %s\n", mark, state
}
function abs(x) { return x < 0 ? -x : x }
function nearest(x) { return x >= 0 ? int(x + 0.5) : -int(-x + 0.5) }
$1 == "mark" { report(); mark = $2; count = 0; next }
$1 == "tempo" { tempo = $2 }
$1 == "playing" { state = $2 }
$1 == "noteon" {
  beat = $3 + 0
  if (count == 0 && mark != "") {
    bar = beat / 4
    printf "first %s %.4f %.0f\n", mark, beat, (beat - nearest(bar) * 4) * 60e6 / tempo
  }
  ++count
  on[$2]++
  if (previous != "" && $2 != previous + 1 && $2 != 36) ++skipped
  previous = $2
  errors[++n_errors] = abs($4 + 0)
  sixteenth = nearest(beat * 4)
  if (count > 1 && sixteenth != previous_sixteenth + 1) ++misplaced
  previous_sixteenth = sixteenth
}
$1 == "noteoff" { if (on[$2] > 0) on[$2]-- }
END {
  report()
  printf "skipped %d\n", skipped
  printf "misplaced %d\n", misplaced
  # insertion sort is enough for a few thousand note-ons
  for (i = 2; i <= n_errors; ++i) {
    v = errors[i]
    for (j = i - 1; j >= 1 && errors[j] > v; --j) errors[j + 1] = errors[j]
    errors[j + 1] = v
  }
  if (n_errors == 0) { print "phase 0 0 0 0"; exit }
  p50 = errors[int((n_errors - 1) * 0.50) + 1]
  p99 = errors[int((n_errors - 1) * 0.99) + 1]
  printf "phase %d %.0f %.0f %.0f\n", n_errors, p50, p99, errors[n_errors]
}
