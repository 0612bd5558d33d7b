#!/usr/bin/env bash
# A note entered on the simulated Launchpad, its ratchet and the tempo set by
# the start-up script survive a kill -9 three seconds later: the next start
# takes the recovery copies (Velka.dat, its companion, Velka.xml), says so on its standard error and
# in a message box, and shows the note. EXIT from there is a clean end: the
# copies and the marker go, and a start after it takes nothing, not even a
# copy left in the way.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup
settings=$E2E_SETTINGS
printf 'if (velka.eventType == E_STARTUP)\n\tvelka.generalProp("BPM", 133);\n' >"$settings/Velka.js"
e2e_start_controller mk1
e2e_write_settings 'Controller Type=0'
"$E2E_MAKE_SEQUENCE" "$settings" || e2e_fail "could not write Velka.dat"
cp "$settings/Velka.dat" "$E2E_TMP/saved.dat"

note_of_step() { od -An -tu1 -j $(($1 * 14)) -N1 "$settings/Velka.dat" | tr -d ' '; }
recoveries() { grep -c 'did not end cleanly' "$E2E_TMP/app.log" || true; }
only_the_files() { ls "$settings" | grep -v -x -e Velka.xml -e Velka.dat -e Velka.dat.ext -e Velka.js || true; }
# The strikes of step 21 of Tr1 in the companion: after its 9-byte header,
# probability and ratchet per step.
ratchet_of_step() { od -An -tu1 -j $((9 + 2 * $1 + 1)) -N1 "$settings/Velka.dat.ext" 2>/dev/null | tr -d ' '; }

e2e_start_velka
e2e_wait_whole_frame 5
[ "$(note_of_step 21)" = 255 ] || e2e_fail "step 21 is not empty at the start"
e2e_hold 21
e2e_tap 48
e2e_let_go 21
# Property mode, "Step", "- Ratchet": the top bar of step 21's column (pad
# 32 + 21 mod 8) gives four strikes.
e2e_tap 75
e2e_tap 63
e2e_tap 62
e2e_hold 21
e2e_tap 37
e2e_let_go 21
e2e_tap 75
sleep 3
kill -9 "$E2E_APP_PID"
wait "$E2E_APP_PID" 2>/dev/null || true
E2E_APP_PID=
cmp -s "$E2E_TMP/saved.dat" "$settings/Velka.dat" || e2e_fail "Velka.dat was written before the end"
[ -f "$settings/Velka.dat.recover" ] || e2e_fail "no recovery copy of Velka.dat: $(ls "$settings")"
[ -f "$settings/Velka.dat.ext.recover" ] || e2e_fail "no recovery copy of the companion: $(ls "$settings")"

e2e_start_velka
# The message box takes the keyboard focus, which lets go of held pads: the
# pads are pressed only once it shows.
for i in $(seq 1 100); do
  xdotool search --name '^VELKA Recovery$' >/dev/null 2>&1 && break
  [ "$i" = 100 ] && e2e_fail "no message box told of the recovery"
  sleep 0.2
done
e2e_wait_whole_frame 5
[ "$(recoveries)" = 1 ] || { cat "$E2E_TMP/app.log"; e2e_fail "the recovery was not reported once"; }
grep 'did not end cleanly' "$E2E_TMP/app.log" | grep -q 'Velka.dat' || e2e_fail "the report does not name Velka.dat"
[ "$(note_of_step 21)" = 60 ] || e2e_fail "the note of step 21 was not recovered"
[ "$(e2e_setting BPM)" = 133 ] || e2e_fail "the tempo was not recovered: BPM '$(e2e_setting BPM)'"
read -r step21 step22 <<<"$(e2e_pads 21 22)"
[ "$step21" != "$step22" ] || e2e_fail "step 21 shows no note after the recovery ($step21)"

e2e_quit
[ -z "$(only_the_files)" ] || e2e_fail "a clean end left $(only_the_files)"
[ "$(note_of_step 21)" = 60 ] || e2e_fail "the clean end lost the note of step 21"
[ "$(ratchet_of_step 21)" = 4 ] || e2e_fail "the ratchet of step 21 was not recovered: '$(ratchet_of_step 21)'"

# After a clean end even a copy newer than its file is not taken.
cp "$E2E_TMP/saved.dat" "$settings/Velka.dat.recover"
touch -d '+1 minute' "$settings/Velka.dat.recover"
e2e_start_velka
e2e_wait_whole_frame 5
[ "$(recoveries)" = 1 ] || e2e_fail "a start after a clean end reported a recovery"
[ "$(note_of_step 21)" = 60 ] || e2e_fail "a start after a clean end took a copy"
[ ! -e "$settings/Velka.dat.recover" ] || e2e_fail "a start after a clean end kept the copy"
e2e_quit
echo "crash_recovery: kill -9 3 s after the change, the note, its ratchet and BPM 133 came back with one report; EXIT left only the three files; the next start took nothing"
