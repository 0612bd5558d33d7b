#!/usr/bin/env bash
# A simulated Launchpad MK2 on a private dummy JACK server plays the real
# Velka: the controller output gets the MK2 set-up message and a whole frame;
# "Play" starts the resumed sequence, whose notes reach the instrument output
# while the position marker moves; pad 39 with [F4] quits with status 0 and
# the MK2 clean-up messages arrive.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup
e2e_start_monitor midi-monitor
dump="$E2E_TMP/midi-monitor.txt"
e2e_start_controller mk2
pads=$E2E_PADS
"$E2E_MAKE_SEQUENCE" "$E2E_SETTINGS" || e2e_fail "could not write Velka.dat"
e2e_write_settings 'Controller Type=1' 'Instrument MIDI Out=midi-monitor:input' 'Routing Tr1=2'
e2e_start_velka

# The step pad (0..31) showing the play position: red, palette code 5.
red_step() {
  e2e_pad_state | awk '{ for (i = 1; i <= 32; ++i) if ($i == 5) { print i - 1; exit } }'
}

# The set-up message, then all 80 pads.
setup=no
for i in $(seq 1 50); do
  grep -q '^recv f0 00 20 29 02 18 22 00 f7$' "$pads" && { setup=yes; break; }
  sleep 0.1
done
[ "$setup" = yes ] || e2e_fail "no MK2 set-up message"
e2e_wait_whole_frame 3

# Play (pad 72): the notes of track 1 reach the instrument output.
e2e_tap 72
notes=0
for i in $(seq 1 50); do
  notes=$(grep -E ': 90 3c [0-9a-f]{2}' "$dump" | grep -vc ': 90 3c 00' || true)
  [ "$notes" -ge 2 ] && break
  sleep 0.1
done
[ "$notes" -ge 2 ] || e2e_fail "Play sent $notes notes to the instrument output"

# The marker moves with the playing step: three positions within 20 s,
# which leaves room for a loaded machine.
positions=""
distinct=0
for i in $(seq 1 80); do
  positions="$positions $(red_step)"
  distinct=$(echo $positions | tr ' ' '\n' | grep -v '^$' | sort -u | wc -l)
  [ "$distinct" -ge 3 ] && break
  sleep 0.2
done
[ "$distinct" -ge 3 ] || e2e_fail "the position marker did not move: $positions"

# Pad 39 with [F4] quits; the clean-up follows the last frame.
e2e_quit
sleep 0.5

expected="$E2E_TMP/cleanup.txt"
{
  for ch in 0 1 2 3 4 5 6 7 8 9 a b c d e f; do
    echo "recv b$ch 78 00"
    echo "recv b$ch 7b 00"
  done
  for n in $(seq 0 127); do printf 'recv 90 %02x 00\n' "$n"; done
  for n in $(seq 0 127); do printf 'recv b0 %02x 00\n' "$n"; done
} >"$expected"
grep '^recv' "$pads" | tail -288 >"$E2E_TMP/last.txt"
cmp -s "$expected" "$E2E_TMP/last.txt" || { diff "$expected" "$E2E_TMP/last.txt" | head -20; e2e_fail "the MK2 clean-up did not arrive whole and in order"; }
grep -q '^recv 90 13 05$' "$pads" || e2e_fail "[F4] was not shown red before quitting"

echo "launchpad_mk2: set-up and whole frame, $notes notes played, marker at$positions, clean-up of 288 messages after quitting"
