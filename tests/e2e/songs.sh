#!/usr/bin/env bash
# Songs in the real program. A start-up script saves the work as the song
# "Intro"; a note entered on the simulated Launchpad reaches Intro.velka by
# itself within three seconds, and after kill -9 the next start has it back
# with "Current Song" still Intro. A damaged song file is refused with a
# message box and left byte for byte as it was, and the work goes on without
# a song; `velka PATH/NAME.velka` opens that song and its folder becomes the
# song folder.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup
settings=$E2E_SETTINGS
songs=$settings/Songs
printf 'if (velka.eventType == E_STARTUP && velka.song("current") == "")\n\tvelka.song("save", "Intro");\n' >"$settings/Velka.js"
e2e_start_controller mk1
e2e_write_settings 'Controller Type=0'
"$E2E_MAKE_SEQUENCE" "$settings" || e2e_fail "could not write Velka.dat"

# The note of step $2 of Tr1 in song file $1: the tracks follow its 16-byte header.
note_in_song() { od -An -tu1 -j $((16 + $2 * 14)) -N1 "$1" | tr -d ' '; }
wait_for_box() {
  local i
  for i in $(seq 1 100); do
    xdotool search --name "^$1\$" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  e2e_fail "no message box '$1'"
}

e2e_start_velka
e2e_wait_whole_frame 5
for i in $(seq 1 50); do [ -f "$songs/Intro.velka" ] && break; sleep 0.1; done
[ -f "$songs/Intro.velka" ] || e2e_fail "the start-up script did not save Intro: $(ls "$settings")"
[ "$(note_in_song "$songs/Intro.velka" 21)" = 255 ] || e2e_fail "step 21 of Intro is not empty at first"
e2e_hold 21
e2e_tap 48
e2e_let_go 21
sleep 3
# For review: the main window names the current song below its buttons.
mkdir -p "$E2E_ARTIFACTS"
import -window "$E2E_WINDOW" "$E2E_ARTIFACTS/songs-main-window.png"
[ "$(note_in_song "$songs/Intro.velka" 21)" = 60 ] || e2e_fail "the note did not reach Intro.velka within 3 s"
kill -9 "$E2E_APP_PID"
wait "$E2E_APP_PID" 2>/dev/null || true
E2E_APP_PID=

e2e_start_velka
wait_for_box 'VELKA Recovery'
e2e_wait_whole_frame 5
read -r step21 step22 <<<"$(e2e_pads 21 22)"
[ "$step21" != "$step22" ] || e2e_fail "step 21 shows no note after kill -9 ($step21)"
e2e_quit
[ "$(e2e_setting 'Current Song')" = Intro ] || e2e_fail "Current Song is '$(e2e_setting 'Current Song')'"
[ -z "$(e2e_setting 'Song Folder')" ] || e2e_fail "Song Folder is '$(e2e_setting 'Song Folder')'"
[ "$(note_in_song "$songs/Intro.velka" 21)" = 60 ] || e2e_fail "Intro.velka lost the note at the clean end"

# A copy elsewhere, for the command line; then Intro.velka damaged, opened
# without "Auto Resume".
mkdir -p "$E2E_TMP/elsewhere"
cp "$songs/Intro.velka" "$E2E_TMP/elsewhere/Gig Opener.velka"
printf '\x77' | dd of="$songs/Intro.velka" bs=1 seek=5000 conv=notrunc 2>/dev/null
cp "$songs/Intro.velka" "$E2E_TMP/damaged.velka"
sed -i 's|<VALUE name="Auto Resume" val="1"/>|<VALUE name="Auto Resume" val="0"/>|' "$settings/Velka.xml"
[ "$(e2e_setting 'Auto Resume')" = 0 ] || e2e_fail "could not switch Auto Resume off"

e2e_start_velka
wait_for_box 'VELKA Songs'
grep -q 'Intro.velka is damaged' "$E2E_TMP/app.log" || { cat "$E2E_TMP/app.log"; e2e_fail "no message named the damaged Intro.velka"; }
e2e_wait_whole_frame 5
read -r step21 step22 <<<"$(e2e_pads 21 22)"
[ "$step21" = "$step22" ] || e2e_fail "step 21 shows a note though the song was refused"
e2e_quit
cmp -s "$E2E_TMP/damaged.velka" "$songs/Intro.velka" || e2e_fail "the damaged Intro.velka was changed"
[ -z "$(e2e_setting 'Current Song')" ] || e2e_fail "Current Song is '$(e2e_setting 'Current Song')' after the refusal"

e2e_start_velka "$E2E_TMP/elsewhere/Gig Opener.velka"
e2e_wait_whole_frame 5
read -r step21 step22 <<<"$(e2e_pads 21 22)"
[ "$step21" != "$step22" ] || e2e_fail "the song given on the command line was not opened"
e2e_quit
[ "$(e2e_setting 'Current Song')" = 'Gig Opener' ] || e2e_fail "Current Song is '$(e2e_setting 'Current Song')'"
[ "$(e2e_setting 'Song Folder')" = "$E2E_TMP/elsewhere" ] || e2e_fail "Song Folder is '$(e2e_setting 'Song Folder')'"
echo "songs: the note reached Intro.velka within 3 s by itself and came back after kill -9; a damaged song was refused with a message and kept byte for byte; 'velka PATH/NAME.velka' opened the song from its folder"
