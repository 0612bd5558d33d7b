#!/usr/bin/env bash
# A crash shortly after a song was opened. Two songs, A (step 0 holds C4, 60)
# and B (C5, 72); a clean end leaves A current. Then, case by case, a start-up
# script opens B and edits a step's gate every 100 ms, and Velka is killed
# with kill -9 at one moment after its window showed, before or after the
# recovery copies of the settings (naming B) and of the sequence were
# written. The next run takes the copies and makes one edit, which the song
# autosave writes into the current song's file; it ends with SIGTERM. Then
# no song file and no backup holds the other song's sequence, and Velka.dat
# holds the current song's.
set -euo pipefail
export E2E_TIME_LIMIT=${E2E_TIME_LIMIT:-220}
source "$(dirname "$0")/lib.sh"
e2e_setup
settings=$E2E_SETTINGS
songs=$settings/Songs
clean="$E2E_TMP/clean"

# The note of step 0 of Tr1: in a song file after its 16-byte header, in
# Velka.dat at its start.
note_in_song() { od -An -tu1 -j 16 -N1 "$1" | tr -d ' '; }
note_in_dat() { od -An -tu1 -j 0 -N1 "$settings/Velka.dat" | tr -d ' '; }
note_of() { case $1 in A) echo 60 ;; B) echo 72 ;; esac; }
end_velka() {
  kill -TERM "$E2E_APP_PID"
  e2e_wait_exit "$E2E_APP_PID" 30 || e2e_fail "$1: SIGTERM did not end Velka"
  E2E_APP_PID=
  [ "$E2E_EXIT_CODE" = 0 ] || { cat "$E2E_TMP/app.log"; e2e_fail "$1: exit code $E2E_EXIT_CODE"; }
}

e2e_write_settings 'Auto Resume=1'
cat >"$settings/Velka.js" <<'JS'
if (velka.eventType == E_STARTUP) {
  velka.replaceStepNote(0, 0, -1, 60);
  velka.song("save", "A");
  velka.replaceStepNote(0, 0, 60, 72);
  velka.song("save", "B");
  velka.song("open", "A");
}
JS
e2e_start_velka
for i in $(seq 1 50); do [ -f "$songs/B.velka" ] && break; sleep 0.1; done
sleep 1
end_velka "the set-up run"
[ "$(note_in_song "$songs/A.velka")" = 60 ] && [ "$(note_in_song "$songs/B.velka")" = 72 ] \
  || e2e_fail "the set-up run did not make A and B: $(ls "$songs")"
[ "$(e2e_setting 'Current Song')" = A ] && [ "$(note_in_dat)" = 60 ] || e2e_fail "the set-up run did not end with A"
rm -f "$songs"/*.bak
cp -a "$settings" "$clean"

crashing_script='if (velka.eventType == E_STARTUP) {
  velka.song("open", "B");
  velka.regEvents = E_TIMER;
  velka.setTimer(1, 100);
} else if (velka.eventType == E_TIMER) {
  velka.stepProp(0, 5, "GateTime", (velka.stepProp(0, 5, "GateTime") + 1) % 4);
  velka.setTimer(1, 100);
}'
editing_script='if (velka.eventType == E_STARTUP) {
  velka.regEvents = E_TIMER;
  velka.setTimer(1, 1000);
} else if (velka.eventType == E_TIMER) {
  velka.stepProp(0, 6, "GateTime", (velka.stepProp(0, 6, "GateTime") + 1) % 4);
}'

took_b=0
moments="0.3 0.6 0.9 1.2 1.5 1.8 2.4"
for moment in $moments; do
  case="kill -9 ${moment} s after the open"
  rm -rf "$settings"
  cp -a "$clean" "$settings"
  printf '%s\n' "$crashing_script" >"$settings/Velka.js"
  e2e_start_velka
  sleep "$moment"
  kill -9 "$E2E_APP_PID"
  wait "$E2E_APP_PID" 2>/dev/null || true
  E2E_APP_PID=

  printf '%s\n' "$editing_script" >"$settings/Velka.js"
  e2e_start_velka
  sleep 3.5
  end_velka "$case"

  current=$(e2e_setting 'Current Song')
  [ "$current" = A ] || [ "$current" = B ] || e2e_fail "$case: Current Song is '$current'"
  [ "$current" = B ] && took_b=$((took_b + 1))
  for song in A B; do
    for file in "$songs/$song.velka" "$songs/$song.velka.bak"; do
      [ -e "$file" ] || continue
      [ "$(note_in_song "$file")" = "$(note_of $song)" ] \
        || e2e_fail "$case: $(basename "$file") holds the note $(note_in_song "$file") of the other song (Current Song $current)"
    done
  done
  [ "$(note_in_dat)" = "$(note_of "$current")" ] || e2e_fail "$case: Velka.dat holds $(note_in_dat), not the sequence of $current"
  echo "crash_after_open: $case: $current current, its sequence in Velka.dat; $(cd "$songs" && ls | tr '\n' ' ')each holding its own song"
done
echo "crash_after_open: ${moments// /, } s: no song file or backup held the other song's sequence; B came back as current $took_b times"
