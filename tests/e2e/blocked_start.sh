#!/usr/bin/env bash
# Quit signals while the start-up is blocked, and plug-in trials that must
# not outlive Velka. A Velka.xml that is a pipe is not opened: the start goes
# on, and SIGTERM a second after the start ends Velka with status 0. A saved
# plug-in that hangs while loading is tried in a child at the start, which
# holds up the start for the trial's time limit: SIGTERM then ends Velka
# with status 0 within 5 s through the watchdog, writing nothing it did not
# read (every file byte for byte as before), and the trial child is gone
# with it; so is the child of a Velka ended with kill -9. The next start
# refuses the plug-in with an alert and keeps the slot's texts.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup
settings=$E2E_SETTINGS
hang="$E2E_FAULTY_LV2/VelkaTestHang.lv2"
[ -d "$hang" ] || e2e_fail "no hanging test plug-in at $hang"

e2e_start_controller mk1
"$E2E_MAKE_SEQUENCE" "$settings" || e2e_fail "could not write Velka.dat"
printf '// the script\n' >"$settings/Velka.js"

# Starts Velka without waiting for its window.
start_in_background() {
  : >"$E2E_TMP/app.log"
  "$E2E_VELKA" --settings-dir "$settings" >>"$E2E_TMP/app.log" 2>&1 3>&- 4>&- &
  E2E_APP_PID=$!
}
# Sends SIGTERM and expects status 0 within $1 seconds.
term_and_expect_end() {
  local started=$SECONDS
  kill -TERM "$E2E_APP_PID"
  e2e_wait_exit "$E2E_APP_PID" "$1" || e2e_fail "$2: SIGTERM did not end Velka within $1 s"
  E2E_APP_PID=
  [ "$E2E_EXIT_CODE" = 0 ] || { cat "$E2E_TMP/app.log"; e2e_fail "$2: exit code $E2E_EXIT_CODE"; }
  echo "blocked_start: $2: ended with 0 after $((SECONDS - started)) s"
}
# The trial child of Velka, once it runs: its child started with
# --try-plugin (JUCE starts others of its own at start-up, gsettings among
# them, before Velka has set up its quit handling).
trial_child() {
  local i status pid
  for i in $(seq 1 100); do
    for status in $(grep -l -P "^PPid:\t$E2E_APP_PID\$" /proc/[0-9]*/status 2>/dev/null || true); do
      pid=$(echo "$status" | cut -d/ -f3)
      tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q -- '--try-plugin' && { echo "$pid"; return 0; }
    done
    sleep 0.1
  done
  return 1
}
expect_gone() {
  local i
  for i in $(seq 1 20); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  e2e_fail "$2: the trial child $1 outlived Velka"
}

# A pipe for Velka.xml.
mkfifo "$settings/Velka.xml"
cp "$settings/Velka.dat" "$E2E_TMP/saved.dat"
start_in_background
sleep 1
term_and_expect_end 5 "Velka.xml a pipe"
[ -p "$settings/Velka.xml.unreadable" ] || e2e_fail "the pipe was not kept as Velka.xml.unreadable"
cmp -s "$E2E_TMP/saved.dat" "$settings/Velka.dat" || e2e_fail "Velka.dat changed"
grep -q 'Velka: .*could not be read.*Velka.xml.unreadable' "$E2E_TMP/app.log" || { cat "$E2E_TMP/app.log"; e2e_fail "the pipe was not reported"; }
rm "$settings/Velka.xml.unreadable"

# A saved plug-in that hangs while loading.
e2e_write_settings 'Controller Type=0' "Plug-in 1 File=$hang" 'Plug-in 1 Format=LV2' 'Plug-in 1 Index=0' 'Plug-in 1 State=c3RhdGU='
mkdir -p "$E2E_TMP/before"
cp "$settings/"* "$E2E_TMP/before/"
start_in_background
child=$(trial_child) || e2e_fail "no trial child was started for the saved plug-in"
term_and_expect_end 5 "saved plug-in hangs"
expect_gone "$child" "SIGTERM"
for f in Velka.dat Velka.xml Velka.js; do
  cmp -s "$E2E_TMP/before/$f" "$settings/$f" || e2e_fail "the blocked start changed $f"
done
grep -q 'Velka: ended 3 s after the quit signal' "$E2E_TMP/app.log" || { cat "$E2E_TMP/app.log"; e2e_fail "the watchdog did not say what it did"; }

start_in_background
child=$(trial_child) || e2e_fail "no trial child at the second start"
kill -9 "$E2E_APP_PID"
wait "$E2E_APP_PID" 2>/dev/null || true
E2E_APP_PID=
expect_gone "$child" "kill -9"

# With time to finish, the start refuses the plug-in and keeps its texts.
start_in_background
e2e_wait_window 'Plug-in Loading\.\.\.' 20 >/dev/null || e2e_fail "no alert told of the refused plug-in"
grep -q 'Plug-in 1: .*VelkaTestHang.lv2 did not finish loading' "$E2E_TMP/app.log" || { cat "$E2E_TMP/app.log"; e2e_fail "the refusal was not logged"; }
term_and_expect_end 10 "after the refusal"
[ "$(e2e_setting 'Plug-in 1 File')" = "$hang" ] || e2e_fail "the slot lost its file"
[ "$(e2e_setting 'Plug-in 1 State')" = c3RhdGU= ] || e2e_fail "the slot lost its state"
echo "blocked_start: a pipe and a hanging plug-in did not keep SIGTERM from ending Velka with 0; no trial child outlived it; the slot kept its texts"
