#!/usr/bin/env bash
# A simulated Launchpad MK2 on a private dummy JACK server plays the real
# Velka: the controller output gets the MK2 set-up message and a whole frame;
# "Play" starts the resumed sequence, whose notes reach the instrument output
# while the position marker moves; pad 39 with [F4] quits with status 0 and
# the MK2 clean-up messages arrive.
set -euo pipefail
velka=$1
launchpad=$2
make_sequence=$3
source "$(dirname "$0")/lib.sh"
e2e_setup
e2e_start_jack

wait_port() {
  local i
  for i in $(seq 1 50); do
    jack_lsp | grep -qx "$1" && return 0
    sleep 0.1
  done
  e2e_fail "no JACK port $1"
}

dump="$E2E_TMP/dump.txt"
jack_midi_dump >"$dump" 2>&1 &
E2E_PEER_PIDS="$!"
wait_port 'midi-monitor:input'

pads="$E2E_TMP/pads.txt"
mkfifo "$E2E_TMP/commands"
"$launchpad" launchpad-mk2 <"$E2E_TMP/commands" >"$pads" 2>&1 &
E2E_PEER_PIDS="$E2E_PEER_PIDS $!"
exec 3>"$E2E_TMP/commands"
wait_port 'launchpad-mk2:out'

settings="$E2E_TMP/settings"
mkdir -p "$settings"
"$make_sequence" "$settings" || e2e_fail "could not write Velka.dat"
cat >"$settings/Velka.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="Controller Type" val="1"/>
  <VALUE name="Controller MIDI In" val="launchpad-mk2:out"/>
  <VALUE name="Controller MIDI Out" val="launchpad-mk2:in"/>
  <VALUE name="Instrument MIDI Out" val="midi-monitor:input"/>
  <VALUE name="Routing Tr1" val="2"/>
</PROPERTIES>
XML

"$velka" --settings-dir "$settings" >"$E2E_TMP/app.log" 2>&1 &
E2E_APP_PID=$!
e2e_wait_window Velka 20 >/dev/null || e2e_fail "main window did not appear"

# Asks the launchpad for its pads and prints the reply's two lines.
pad_state() {
  local before
  before=$(grep -c '^updated' "$pads" || true)
  echo state >&3
  local i
  for i in $(seq 1 50); do
    [ "$(grep -c '^updated' "$pads" || true)" -gt "$before" ] && break
    sleep 0.1
  done
  grep -E '^(state|updated)' "$pads" | tail -2
}

# The step pad (0..31) showing the play position: red, palette code 5.
red_step() {
  pad_state | head -1 | awk '{ for (i = 2; i <= 33; ++i) if ($i == 5) { print i - 2; exit } }'
}

# The set-up message, then all 80 pads.
setup=no
for i in $(seq 1 50); do
  grep -q '^recv f0 00 20 29 02 18 22 00 f7$' "$pads" && { setup=yes; break; }
  sleep 0.1
done
[ "$setup" = yes ] || e2e_fail "no MK2 set-up message"
whole=no
for i in $(seq 1 30); do
  [ "$(pad_state | tail -1)" = "updated 80" ] && { whole=yes; break; }
  sleep 0.1
done
[ "$whole" = yes ] || e2e_fail "no whole frame after the set-up message: $(pad_state | tail -1)"

# Play (pad 72): the notes of track 1 reach the instrument output.
echo "press 72" >&3
echo "release 72" >&3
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
echo "press 39" >&3
sleep 0.3
echo "press 79" >&3
e2e_wait_exit "$E2E_APP_PID" 30 || e2e_fail "pad 39 with [F4] did not end the program"
E2E_APP_PID=
[ "$E2E_EXIT_CODE" = "0" ] || { cat "$E2E_TMP/app.log"; e2e_fail "exit code $E2E_EXIT_CODE"; }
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
