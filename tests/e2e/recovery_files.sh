#!/usr/bin/env bash
# Recovery copies and files Velka cannot read, case by case. A real run makes
# the recovery copies (a note entered, the tempo set by the start-up script,
# then kill -9); each case starts from the good files and those copies,
# damages something, starts Velka, checks the message box and the standard
# error, ends it with SIGTERM (the way EXIT does) and checks every file byte
# for byte: a damaged copy never replaces its file and is kept as
# NAME.recover.damaged, a file that cannot be read is kept as NAME.unreadable
# (a link to it stays and is written through), a whole copy is taken whatever
# the time stamps say and is written through a link into another folder, and
# Velka.js keeps every byte it had.
set -euo pipefail
export E2E_TIME_LIMIT=${E2E_TIME_LIMIT:-270}
source "$(dirname "$0")/lib.sh"
e2e_setup
settings=$E2E_SETTINGS
good="$E2E_TMP/good"
copies="$E2E_TMP/copies"
mkdir -p "$good" "$copies"

# The good files: a sequence, settings naming the controller, a script that
# sets BPM 133 at the start (its bytes include a NUL and bytes that are not UTF-8).
e2e_start_controller mk1
e2e_write_settings 'Controller Type=0' 'BPM=120'
"$E2E_MAKE_SEQUENCE" "$settings" || e2e_fail "could not write Velka.dat"
printf 'if (velka.eventType == E_STARTUP)\n\tvelka.generalProp("BPM", 133);\n// \xf0\x28 \x00 kept\n' >"$settings/Velka.js"
cp "$settings/Velka.dat" "$settings/Velka.xml" "$settings/Velka.js" "$good/"

# The copies: step 21 gets C4, then kill -9 after the copies were written.
e2e_start_velka
e2e_wait_whole_frame 5
e2e_hold 21
e2e_tap 48
e2e_let_go 21
sleep 3
kill -9 "$E2E_APP_PID"
wait "$E2E_APP_PID" 2>/dev/null || true
E2E_APP_PID=
for f in Velka.dat.recover Velka.dat.ext.recover Velka.xml.recover Velka.running; do
  [ -f "$settings/$f" ] || e2e_fail "the run left no $f: $(ls "$settings")"
  cp "$settings/$f" "$copies/"
done
cmp -s "$good/Velka.js" "$settings/Velka.js" || e2e_fail "Velka.js was changed by a run that did not edit it"
# A copy is the file's bytes and a 20-byte trailer.
head -c 7244 "$copies/Velka.dat.recover" >"$E2E_TMP/recovered.dat"
note_of_step() { od -An -tu1 -j $(($2 * 14)) -N1 "$1" | tr -d ' '; }
[ "$(note_of_step "$E2E_TMP/recovered.dat" 21)" = 60 ] || e2e_fail "the copy of Velka.dat lacks the note"
[ "$(note_of_step "$good/Velka.dat" 21)" = 255 ] || e2e_fail "the good Velka.dat already holds the note"

# Folder states, one per case. After the setup the folder holds the good
# files, and with "crash" the copies and the marker of the run killed.
restore() {
  rm -rf "$settings" "$E2E_TMP/synced"
  mkdir -p "$settings"
  cp "$good/"* "$settings/"
  if [ "$1" = crash ]; then cp "$copies/"* "$settings/"; fi
}
setup_dat_copy_empty() { restore crash; : >"$settings/Velka.dat.recover"; }
setup_dat_copy_3000() { restore crash; truncate -s 3000 "$settings/Velka.dat.recover"; }
setup_dat_copy_longer() { restore crash; printf x >>"$settings/Velka.dat.recover"; }
setup_xml_copy_garbage() { restore crash; head -c 500 /dev/urandom >"$settings/Velka.xml.recover"; }
setup_dat_ahead() { restore crash; touch -d '+1 day' "$settings/Velka.dat"; }
setup_dat_link() {
  restore crash
  mkdir -p "$E2E_TMP/synced"
  mv "$settings/Velka.dat" "$E2E_TMP/synced/mine.dat"
  ln -s "$E2E_TMP/synced/mine.dat" "$settings/Velka.dat"
}
setup_dat_7245() { restore clean; printf x >>"$settings/Velka.dat"; cp "$settings/Velka.dat" "$E2E_TMP/kept"; }
setup_dat_1() { restore clean; printf x >"$settings/Velka.dat"; cp "$settings/Velka.dat" "$E2E_TMP/kept"; }
setup_dat_dir() { restore clean; rm "$settings/Velka.dat"; mkdir "$settings/Velka.dat"; }
setup_xml_broken() { restore clean; head -c 150 "$good/Velka.xml" >"$settings/Velka.xml"; cp "$settings/Velka.xml" "$E2E_TMP/kept"; }
setup_xml_f028() {
  restore clean
  sed 's/val="120"/val="\xf0\x28"/' "$good/Velka.xml" >"$settings/Velka.xml"
  cp "$settings/Velka.xml" "$E2E_TMP/kept"
}
setup_js_fifo() { restore clean; rm "$settings/Velka.js"; mkfifo "$settings/Velka.js"; }
# A file kept in another folder through a link, which cannot be read.
link_into_synced() {
  mkdir -p "$E2E_TMP/synced"
  mv "$settings/$1" "$E2E_TMP/synced/$2"
  ln -s "$E2E_TMP/synced/$2" "$settings/$1"
  cp "$E2E_TMP/synced/$2" "$E2E_TMP/kept"
}
setup_dat_link_7245() { restore clean; printf x >>"$settings/Velka.dat"; link_into_synced Velka.dat mine.dat; }
setup_xml_link_f028() {
  restore clean
  sed -i 's/val="120"/val="\xf0\x28"/' "$settings/Velka.xml"
  link_into_synced Velka.xml mine.xml
}

# Checks after the exit.
sequence_is() { cmp -s "$1" "$settings/Velka.dat" || e2e_fail "$case: Velka.dat is not $2"; }
is_default_dat() {
  [ "$(stat -c %s "$settings/Velka.dat")" = 7244 ] || e2e_fail "$case: Velka.dat is not whole"
  [ "$(note_of_step "$settings/Velka.dat" 0)" = 255 ] || e2e_fail "$case: Velka.dat is not the cleared sequence"
}
check_good_dat() { sequence_is "$good/Velka.dat" "the good file"; }
check_recovered_dat() { sequence_is "$E2E_TMP/recovered.dat" "the recovered one"; }
check_settings_kept() {
  [ "$(e2e_setting 'Controller MIDI In')" = controller:out ] || e2e_fail "$case: Velka.xml lost the controller port"
  [ "$(e2e_setting BPM)" = 133 ] || e2e_fail "$case: Velka.xml holds BPM '$(e2e_setting BPM)'"
}
check_js() { cmp -s "$good/Velka.js" "$settings/Velka.js" || e2e_fail "$case: Velka.js lost bytes"; }
check_kept() { cmp -s "$E2E_TMP/kept" "$settings/$1" || e2e_fail "$case: $1 does not hold the file as it was"; }
check_dat_copy_empty() { check_good_dat; [ ! -s "$settings/Velka.dat.recover.damaged" ] || e2e_fail "$case: the damaged copy changed"; }
check_dat_copy_3000() { check_good_dat; [ "$(stat -c %s "$settings/Velka.dat.recover.damaged")" = 3000 ] || e2e_fail "$case: the damaged copy changed"; }
check_dat_copy_longer() { check_good_dat; cmp -s <(cat "$copies/Velka.dat.recover"; printf x) "$settings/Velka.dat.recover.damaged" || e2e_fail "$case: the damaged copy changed"; }
check_xml_copy_garbage() { check_recovered_dat; [ "$(stat -c %s "$settings/Velka.xml.recover.damaged")" = 500 ] || e2e_fail "$case: the damaged copy changed"; }
check_dat_ahead() { check_recovered_dat; }
check_dat_link() {
  [ -L "$settings/Velka.dat" ] || e2e_fail "$case: Velka.dat is no longer a link"
  cmp -s "$E2E_TMP/recovered.dat" "$E2E_TMP/synced/mine.dat" || e2e_fail "$case: the linked file did not get the recovered sequence"
  [ "$(ls "$E2E_TMP/synced")" = mine.dat ] || e2e_fail "$case: the other folder holds $(ls "$E2E_TMP/synced")"
}
check_dat_7245() { is_default_dat; check_kept Velka.dat.unreadable; }
check_dat_1() { check_dat_7245; }
check_dat_dir() { is_default_dat; [ -d "$settings/Velka.dat.unreadable" ] || e2e_fail "$case: the folder was not kept"; }
check_xml_broken() { check_good_dat; check_kept Velka.xml.unreadable; }
check_xml_f028() { check_xml_broken; }
check_js_fifo() { [ -p "$settings/Velka.js.unreadable" ] || e2e_fail "$case: the pipe was not kept"; }
# The link stays and was written through; the other folder holds nothing else.
check_link_kept() {
  [ -L "$settings/$1" ] || e2e_fail "$case: $1 is no longer a link"
  [ "$(ls "$E2E_TMP/synced")" = "$2" ] || e2e_fail "$case: the other folder holds $(ls "$E2E_TMP/synced")"
  check_kept "$1.unreadable"
}
check_dat_link_7245() {
  check_link_kept Velka.dat mine.dat
  [ "$(stat -L -c %s "$settings/Velka.dat")" = 7244 ] || e2e_fail "$case: the linked Velka.dat is not whole"
  [ "$(note_of_step "$settings/Velka.dat" 0)" = 255 ] || e2e_fail "$case: the linked Velka.dat is not the cleared sequence"
}
check_xml_link_f028() {
  check_link_kept Velka.xml mine.xml
  check_good_dat
  [ "$(e2e_setting BPM)" = 133 ] || e2e_fail "$case: the linked Velka.xml holds BPM '$(e2e_setting BPM)'"
  [ -z "$(e2e_setting 'Controller MIDI In')" ] || e2e_fail "$case: settings were taken from the file that could not be read"
}

# case | what the standard error must say (a grep pattern, or "none") | the
# files besides the three and the companion after the exit
cases=(
  "dat_copy_empty|damaged.*Velka.dat.recover.damaged|Velka.dat.recover.damaged"
  "dat_copy_3000|damaged.*Velka.dat.recover.damaged|Velka.dat.recover.damaged"
  "dat_copy_longer|damaged.*Velka.dat.recover.damaged|Velka.dat.recover.damaged"
  "xml_copy_garbage|damaged.*Velka.xml.recover.damaged|Velka.xml.recover.damaged"
  "dat_ahead|did not end cleanly.*Velka.dat|"
  "dat_link|did not end cleanly.*Velka.dat|"
  "dat_7245|could not be read.*Velka.dat.unreadable|Velka.dat.unreadable"
  "dat_1|could not be read.*Velka.dat.unreadable|Velka.dat.unreadable"
  "dat_dir|could not be read.*Velka.dat.unreadable|Velka.dat.unreadable"
  "xml_broken|could not be read.*Velka.xml.unreadable|Velka.xml.unreadable"
  "xml_f028|could not be read.*Velka.xml.unreadable|Velka.xml.unreadable"
  "js_fifo|could not be read.*Velka.js.unreadable|Velka.js.unreadable"
  "dat_link_7245|could not be read.*Velka.dat.unreadable|Velka.dat.unreadable"
  "xml_link_f028|could not be read.*Velka.xml.unreadable|Velka.xml.unreadable"
)

others() { ls "$settings" | grep -v -x -e Velka.xml -e Velka.dat -e Velka.dat.ext -e Velka.js | tr '\n' ' ' | sed 's/ $//'; }

for entry in "${cases[@]}"; do
  IFS='|' read -r case said left <<<"$entry"
  "setup_$case"
  : >"$E2E_TMP/app.log"
  e2e_start_velka
  e2e_wait_window 'VELKA Recovery' 10 >/dev/null || { cat "$E2E_TMP/app.log"; e2e_fail "$case: no message box"; }
  grep -q "^Velka: .*$said" "$E2E_TMP/app.log" || { cat "$E2E_TMP/app.log"; e2e_fail "$case: the standard error does not say '$said'"; }
  kill -TERM "$E2E_APP_PID"
  e2e_wait_exit "$E2E_APP_PID" 30 || e2e_fail "$case: SIGTERM did not end Velka"
  E2E_APP_PID=
  [ "$E2E_EXIT_CODE" = 0 ] || { cat "$E2E_TMP/app.log"; e2e_fail "$case: exit code $E2E_EXIT_CODE"; }
  "check_$case"
  case $case in xml_* | js_*) ;; *) check_settings_kept ;; esac
  case $case in js_*) ;; *) check_js ;; esac
  [ "$(others)" = "$left" ] || e2e_fail "$case: the folder holds '$(others)' besides the files, not '$left'"
  echo "recovery_files: $case: $(grep -c '^Velka: ' "$E2E_TMP/app.log") lines told, files as expected"
done

# A start on good files says nothing.
restore clean
: >"$E2E_TMP/app.log"
e2e_start_velka
! e2e_wait_window 'VELKA Recovery' 3 >/dev/null || e2e_fail "a start on good files showed the recovery box"
kill -TERM "$E2E_APP_PID"
e2e_wait_exit "$E2E_APP_PID" 30 || e2e_fail "SIGTERM did not end Velka"
E2E_APP_PID=
check_good_dat
check_js
[ -z "$(others)" ] || e2e_fail "a clean run left $(others)"
echo "recovery_files: ${#cases[@]} cases and a clean start as expected"
