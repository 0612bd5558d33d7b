#!/usr/bin/env bash
# A session switch with a song switch queued. Session "first" has two songs,
# made by its start-up script: "One" (Tr1 note 60 in sixteenths, 30 BPM, so
# a bar lasts 8 s) and "Two" (note 72); "Song Switch" is "Next Bar". One
# plays, "Next Song" on [F1] queues the switch to Two, and before the bar
# line the session manager opens session "second", which has no songs and a
# sequence of its own (notes 36 + step). Checked after a save and after the
# end: the second session keeps its own sequence and has no current song;
# no song file of the first appears in it; the first session's current song
# stays One.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/nsm.sh"
e2e_setup
e2e_start_nsm
e2e_start_controller mk1
log=$E2E_NSM_LOG
first="$E2E_TMP/session/first"
second="$E2E_TMP/session/second"
mkdir -p "$first/Songs" "$second"
printf 'One\nTwo\n' >"$first/Songs/Setlist.txt"
cat >"$first/Velka.js" <<'JS'
if (velka.eventType == E_STARTUP && velka.song("open", "One") === undefined) {
  for (var s = 0; s < 16; s++) velka.replaceStepNote(0, s, -1, 60);
  velka.generalProp("BPM", 30);
  velka.song("save", "One");
  for (var s = 0; s < 16; s++) {
    velka.replaceStepNote(0, s, 60, -1);
    velka.replaceStepNote(0, s, -1, 72);
  }
  velka.song("save", "Two");
  velka.song("open", "One");
}
JS
e2e_write_settings 'Song Switch=0' 'Func Pad 1=24' 'Controller Type=0'
mv "$E2E_SETTINGS/Velka.xml" "$first/Velka.xml"
cat >"$second/Velka.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="Controller MIDI In" val="controller:out"/>
  <VALUE name="Controller MIDI Out" val="controller:in"/>
</PROPERTIES>
XML
"$E2E_MAKE_SEQUENCE" "$second" sixteenths || e2e_fail "could not write the second session's Velka.dat"
e2e_step_has_note "$second" 0 36 || e2e_fail "the second session's sequence is not notes 36 + step"

e2e_start_velka_nsm
e2e_wait_nsm '^recv 1 /nsm/server/announce ' 5 || { cat "$log"; e2e_fail "no announce within 5 s"; }
e2e_nsm open 1 "$first" First nFRST
e2e_wait_nsm '^recv 1 /reply ss /nsm/client/open ' 10 || { cat "$log"; e2e_fail "no reply to the open of the first session"; }
e2e_wait_port 'nFRST:Controller MIDI In'
e2e_wait_whole_frame 5
for i in $(seq 1 50); do [ -f "$first/Songs/Two.velka" ] && break; sleep 0.1; done
[ -f "$first/Songs/Two.velka" ] || e2e_fail "the start-up script did not save the songs: $(ls "$first/Songs")"

# One plays; the switch to Two waits for the bar line, 8 s after the start.
e2e_tap 72
sleep 0.5
e2e_tap 76
sleep 0.5
e2e_nsm open 1 "$second" Second nSCND
e2e_wait_nsm '^recv 1 /reply ss /nsm/client/open ' 15 2 || { cat "$log"; e2e_fail "no reply to the switch"; }
e2e_wait_port 'nSCND:Controller MIDI In'
sleep 2
e2e_nsm save 1
e2e_wait_nsm '^recv 1 /reply ss /nsm/client/save ' 10 || { cat "$log"; e2e_fail "no reply to the save"; }

check_second() {
  e2e_step_has_note "$second" 0 36 && e2e_step_has_note "$second" 1 37 ||
    e2e_fail "$1: the second session's sequence is not its own: $(od -An -tu1 -N28 "$second/Velka.dat")"
  grep -q 'name="Current Song" val="[^"]' "$second/Velka.xml" &&
    e2e_fail "$1: the second session has a current song: $(grep 'Current Song' "$second/Velka.xml")"
  [ ! -e "$second/Songs/Two.velka" ] || e2e_fail "$1: Two.velka appeared in the second session"
  return 0
}
check_second "after the save"
grep -q 'name="Current Song" val="One"' "$first/Velka.xml" ||
  e2e_fail "the first session's current song is not One: $(grep 'Current Song' "$first/Velka.xml" || echo none)"

kill -TERM "$E2E_APP_PID"
e2e_wait_exit "$E2E_APP_PID" 30 || e2e_fail "SIGTERM did not end Velka"
E2E_APP_PID=
[ "$E2E_EXIT_CODE" = 0 ] || { cat "$E2E_TMP/app.log"; e2e_fail "exit status $E2E_EXIT_CODE"; }
check_second "after the end"
echo "nsm_song_switch: a song switch queued in the first session did not reach the second, which kept its own sequence and no current song"
