#!/usr/bin/env bash
# Each controller type in turn, simulated on JACK, with the real Velka: its
# set-up messages (none for the APC mini and the General Controller) arrive
# first and the first frame right after them; the frame lights the pads of
# track 1 and block 1 amber and leaves the others dark, in that type's bytes;
# presses on the top row, the right-hand column and both halves of the grid
# reach the right pads (track 2 is selected, Property mode is entered and
# left, a note is entered on step 3); pad 39 with [F4] quits with status 0
# and the type's clean-up messages end what the controller received.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

# type|sim|set-up messages (';' between)|codes off amber|LED messages of pads 0, 64 and 68 in the first frame|clean-up
cases=(
  "0|mk1|b0 00 00;b0 00 01|0 51|90 00 00;b0 68 33;b0 6c 33|launchpad"
  "1|mk2|f0 00 20 29 02 18 22 00 f7|0 9|90 51 00;b0 68 09;b0 6c 09|launchpad"
  "2|pro|f0 00 20 29 02 10 2c 03 f7;f0 00 20 29 02 0c 0e 01 f7;f0 00 20 29 02 0d 0e 01 f7|0 9|90 51 00;b0 5b 09;b0 5f 09|pro"
  "3|apc||0 5|90 38 00;90 40 05;90 44 05|notes 00"
  "4|general||5 6|90 00 05;90 40 06;90 44 06|notes 05"
)

# Waits until pads $1 show codes $2 (space-separated), or fails with $3.
expect_pads() {
  local i shown
  for i in $(seq 1 30); do
    shown=$(e2e_pads $1)
    [ "$shown" = "$2" ] && return 0
    sleep 0.1
  done
  e2e_fail "$3: pads $1 show $shown, expected $2"
}

run_case() {
  local type sim setup codes frame cleanup
  IFS='|' read -r type sim setup codes frame cleanup <<<"$1"
  local off amber
  read -r off amber <<<"$codes"

  e2e_start_controller "$sim"
  e2e_write_settings "Controller Type=$type"
  e2e_start_velka

  # The set-up messages are the first the controller receives, and the
  # frame, pad 0 first, follows them at once.
  local count=0 message
  if [ -n "$setup" ]; then
    count=$(tr ';' '\n' <<<"$setup" | wc -l)
  fi
  e2e_wait_received '^recv ' 10 || e2e_fail "$sim: nothing received"
  e2e_wait_whole_frame 10
  diff <({ tr ';' '\n' <<<"$setup"; echo "${frame%%;*}"; } | sed '/^$/d; s/^/recv /') <(grep '^recv' "$E2E_PADS" | head -$((count + 1))) >/dev/null \
    || e2e_fail "$sim: the first messages were $(grep '^recv' "$E2E_PADS" | head -$((count + 1)) | tr '\n' ';')"

  # The known first frame, in this type's bytes.
  while read -r message; do
    grep -qx "recv $message" "$E2E_PADS" || e2e_fail "$sim: no LED message '$message' in the first frame"
  done < <(tr ';' '\n' <<<"$frame")
  expect_pads "0 1 64 65 68 72 75" "$off $off $amber $off $amber $off $off" "$sim first frame"

  # Top row: track 2.
  e2e_tap 65
  expect_pads "64 65" "$off $amber" "$sim after pressing track pad 2"
  # Right-hand column: Mode turns amber in Property mode and dark again back in Main mode.
  e2e_tap 75
  expect_pads "75" "$amber" "$sim after pressing Mode"
  e2e_tap 75
  expect_pads "75" "$off" "$sim after pressing Mode again"
  # Grid: hold step pad 3, press key pad 48: step 3 has a note.
  e2e_hold 3
  e2e_tap 48
  e2e_let_go 3
  expect_pads "2 3 4" "$off $amber $off" "$sim after entering a note on step 3"

  e2e_quit
  e2e_stop_controller
  local expected="$E2E_TMP/cleanup-$sim.txt"
  e2e_expected_cleanup $cleanup >"$expected"
  grep '^recv' "$E2E_PADS" | tail -"$(wc -l <"$expected")" | cmp -s "$expected" - \
    || { grep '^recv' "$E2E_PADS" | tail -"$(wc -l <"$expected")" | diff "$expected" - | grep -v '^[<>-]' || true
         e2e_fail "$sim: the clean-up did not end what the controller received ($(grep -c '^recv' "$E2E_PADS") messages in all)"; }
  echo "controller_types: $sim set up with $count messages, first frame and presses right, clean-up of $(wc -l <"$expected") messages"
}

e2e_setup
for c in "${cases[@]}"; do
  run_case "$c"
  rm -f "$E2E_SETTINGS"/*
done
