#!/usr/bin/env bash
# Velka under the test session manager (NSM), with --settings-dir and
# VELKA_SETTINGS_DIR both naming a folder it must not use: it announces
# itself within 5 s and opens nothing before the open; its socket is bound to
# 127.0.0.1 and obeys no request from another socket than the manager's; the open puts its
# JACK ports under the client id and its files, after a save, in the session
# folder; an edit from the simulated Launchpad makes it dirty, a save clean;
# hide and show change the window, and closing the window only hides it;
# a switch to a second session writes the first (with an edit made after its
# last save) and loads the second under a new client id, whose own sequence
# plays; SIGTERM ends it with status 0 and the second session's files written.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/nsm.sh"
e2e_setup
e2e_start_nsm
e2e_start_controller mk1
e2e_start_monitor notes
log=$E2E_NSM_LOG
first="$E2E_TMP/session/first"
second="$E2E_TMP/session/second"
mkdir -p "$second"
cat >"$second/Velka.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="Controller MIDI In" val="controller:out"/>
  <VALUE name="Controller MIDI Out" val="controller:in"/>
  <VALUE name="Instrument MIDI Out" val="notes:input"/>
  <VALUE name="Routing Tr1" val="2"/>
</PROPERTIES>
XML
"$E2E_MAKE_SEQUENCE" "$second" sixteenths || e2e_fail "could not write the second session's Velka.dat"

# The window manager's atoms, so that the window's close button can be pressed.
"$E2E_CLOSE_WINDOW" --prepare 3>&- 4>&- 6>&- &
E2E_PEER_PIDS="${E2E_PEER_PIDS:-} $!"
sleep 0.3
VELKA_SETTINGS_DIR="$E2E_TMP/from-environment" e2e_start_velka_nsm --settings-dir "$E2E_SETTINGS"
e2e_wait_nsm '^recv 1 /nsm/server/announce sssiii Velka :switch:dirty:optional-gui: [^ ]+ 1 2 [0-9]+$' 5 ||
  { cat "$log"; e2e_fail "no announce within 5 s"; }
grep -q " $E2E_APP_PID\$" "$log" || e2e_fail "the announce does not carry the process id $E2E_APP_PID"

# Nothing is opened before the open: no port, no window, no file.
sleep 1
[ -z "$(e2e_jack_ports | grep -v -e '^controller:' -e '^notes:' -e '^system:')" ] || e2e_fail "ports before the open: $(e2e_jack_ports)"
e2e_wait_window Velka 1 >/dev/null && e2e_fail "a window before the open"
[ -z "$(ls -A "$E2E_SETTINGS")" ] && [ ! -e "$E2E_TMP/from-environment" ] || e2e_fail "files before the open"

# A save before any open is refused.
e2e_nsm save 1
e2e_wait_nsm '^recv 1 /error sis /nsm/client/save -6 ' 5 || { cat "$log"; e2e_fail "a save before the open was not refused"; }

# The socket is reached over the loopback interface only, and what another
# socket sends it, even from 127.0.0.1, is not obeyed nor answered.
port=$(sed -n 's/^client 1 127\.0\.0\.1 //p' "$log")
[ -n "$port" ] || { cat "$log"; e2e_fail "Velka did not speak from 127.0.0.1"; }
bound=$(awk -v p=":$(printf '%04X' "$port")" 'toupper($2) ~ p"$" { print $2 }' /proc/net/udp)
[ "$bound" = "0100007F:$(printf '%04X' "$port")" ] || e2e_fail "the NSM socket is bound to '$bound', not 127.0.0.1"
forged="$E2E_TMP/session/forged"
e2e_nsm forge open 1 "$forged" Forged nFRGD
e2e_nsm forge save 1
e2e_nsm forge hide 1

# A new session: its folder is made, and a save writes every file there.
fresh="$E2E_TMP/session/fresh"
e2e_nsm open 1 "$fresh" Fresh nFRST
e2e_wait_nsm '^recv 1 /reply ss /nsm/client/open ' 10 || { cat "$log"; e2e_fail "no reply to the open"; }
[ ! -e "$forged" ] || e2e_fail "an open from another socket was obeyed"
grep -q '^stranger-recv' "$log" && e2e_fail "Velka answered another socket: $(grep '^stranger-recv' "$log")"
grep -q '/nsm/client/gui_is_hidden' "$log" && e2e_fail "a hide from another socket was obeyed"
e2e_wait_nsm '^recv 1 /nsm/client/gui_is_shown' 5 || e2e_fail "the shown window was not reported"
e2e_wait_nsm '^recv 1 /nsm/client/is_clean' 5 || e2e_fail "no is_clean after the open"
[ -d "$fresh" ] || e2e_fail "the session folder was not made"
e2e_wait_window Velka 10 >/dev/null || e2e_fail "no window after the open"
e2e_nsm save 1
e2e_wait_nsm '^recv 1 /reply ss /nsm/client/save ' 10 || { cat "$log"; e2e_fail "no reply to the save"; }
for f in Velka.dat Velka.xml Velka.js; do
  [ -f "$fresh/$f" ] || e2e_fail "$f is not in the session folder after the save"
done
[ -z "$(ls -A "$E2E_SETTINGS")" ] && [ ! -e "$E2E_TMP/from-environment" ] || e2e_fail "files outside the session folder"

# A switch under the same client id to a session that names the controller.
mkdir -p "$first"
e2e_write_settings
mv "$E2E_SETTINGS/Velka.xml" "$first/Velka.xml"
e2e_nsm open 1 "$first" First nFRST
e2e_wait_nsm '^recv 1 /reply ss /nsm/client/open ' 10 2 || e2e_fail "no reply to the open of the first session"
e2e_wait_port 'nFRST:Controller MIDI In'
e2e_wait_whole_frame 5
win=$(e2e_wait_window Velka 10) || e2e_fail "no window after the switch"

# An edit makes the session dirty, once; a save makes it clean.
clean_before=$(grep -c '/nsm/client/is_clean' "$log")
grep -q '/nsm/client/is_dirty' "$log" && e2e_fail "dirty before any edit: $(cat "$log")"
e2e_hold 0
e2e_tap 48
e2e_let_go 0
e2e_wait_nsm '^recv 1 /nsm/client/is_dirty' 5 || e2e_fail "the edit did not make the session dirty"
e2e_hold 1
e2e_tap 48
e2e_let_go 1
sleep 1.5
[ "$(grep -c '/nsm/client/is_dirty' "$log")" = 1 ] || e2e_fail "is_dirty was sent more than once"
e2e_nsm save 1
e2e_wait_nsm '^recv 1 /nsm/client/is_clean' 5 $((clean_before + 1)) || e2e_fail "the save did not make the session clean"
e2e_step_has_note "$first" 0 60 && e2e_step_has_note "$first" 1 60 || e2e_fail "the save did not write the edits"

# Hide and show change the window; its close button hides it too.
e2e_nsm hide 1
e2e_wait_nsm '^recv 1 /nsm/client/gui_is_hidden' 5 || e2e_fail "hide was not reported"
sleep 0.5
e2e_wait_window Velka 1 >/dev/null && e2e_fail "the window still shows after hide"
e2e_nsm show 1
e2e_wait_nsm '^recv 1 /nsm/client/gui_is_shown' 5 2 || e2e_fail "show was not reported"
win=$(e2e_wait_window Velka 5) || e2e_fail "the window did not come back after show"
"$E2E_CLOSE_WINDOW" "$win" || e2e_fail "could not ask the window to close"
e2e_wait_nsm '^recv 1 /nsm/client/gui_is_hidden' 5 2 || e2e_fail "closing the window did not hide it"
kill -0 "$E2E_APP_PID" || e2e_fail "closing the window ended Velka"

# An edit after the last save, then the switch to the second session under
# a new client id.
e2e_hold 2
e2e_tap 48
e2e_let_go 2
e2e_wait_nsm '^recv 1 /nsm/client/is_dirty' 5 2 || e2e_fail "the edit before the switch did not make the session dirty"
e2e_nsm open 1 "$second" Second nSCND
e2e_wait_nsm '^recv 1 /reply ss /nsm/client/open ' 15 3 || { cat "$log"; e2e_fail "no reply to the switch"; }
e2e_step_has_note "$first" 2 60 || e2e_fail "the switch did not write the first session"
e2e_wait_port 'nSCND:Controller MIDI In'
e2e_wait_port 'nSCND:Instrument MIDI Out'
[ -z "$(e2e_jack_ports | grep '^nFRST:')" ] || e2e_fail "ports of the first client id remain: $(e2e_jack_ports | grep '^nFRST:')"
e2e_wait_whole_frame 5

# The second session's own sequence plays: notes 36 + step, no C4.
e2e_tap 72
sleep 1.5
e2e_tap 72
sleep 0.5
grep -qE ': 90 24 [0-9a-f]{2}' "$E2E_TMP/notes.txt" && grep -qE ': 90 25 [0-9a-f]{2}' "$E2E_TMP/notes.txt" ||
  e2e_fail "the second session's sequence did not play: $(head -20 "$E2E_TMP/notes.txt")"
grep -qE ': 90 3c [1-9a-f]' "$E2E_TMP/notes.txt" && e2e_fail "the first session's notes played after the switch"

# SIGTERM ends Velka as EXIT does, with the second session written.
e2e_hold 5
e2e_tap 48
e2e_let_go 5
sleep 0.3
kill -TERM "$E2E_APP_PID"
e2e_wait_exit "$E2E_APP_PID" 30 || e2e_fail "SIGTERM did not end Velka"
E2E_APP_PID=
[ "$E2E_EXIT_CODE" = 0 ] || { cat "$E2E_TMP/app.log"; e2e_fail "exit status $E2E_EXIT_CODE"; }
e2e_step_has_note "$second" 5 60 || e2e_fail "SIGTERM did not write the second session's Velka.dat"
grep -q 'name="Instrument MIDI Out" val="notes:input"' "$second/Velka.xml" || e2e_fail "the second session's settings were not kept"
e2e_step_has_note "$first" 5 60 && e2e_fail "the second session's edit reached the first"
[ -z "$(ls -A "$E2E_SETTINGS")" ] && [ ! -e "$E2E_TMP/from-environment" ] || e2e_fail "files outside the session folders"
echo "nsm_session: announced, opened nothing before the open, ports under the client id, dirty/clean, hide/show, switch wrote the first and played the second, SIGTERM status 0"
