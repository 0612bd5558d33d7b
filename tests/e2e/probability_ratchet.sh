#!/usr/bin/env bash
# Probability and ratchet from a simulated Launchpad MK2. Step 0 gets C4 and,
# in Property mode ("Step", "- Ratchet", the top bar of its column), four
# strikes: a "1/4" step at 120 BPM strikes C4 four times, 6000 frames apart.
# Step 1 gets D4 and a probability of 25% (the bottom bar of "- Probability").
# After quitting and a new start at 999 BPM, a two-step loop of "1/16" steps
# still strikes C4 four times per pass and D4 in 30 to 70 of 200 passes. The
# same Velka.dat in a folder without its companion file plays every step
# once per pass, as a Velka.dat without these values always did.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup
e2e_start_monitor peer -a
dump="$E2E_TMP/peer.txt"
e2e_start_controller mk2
first_settings=$E2E_SETTINGS
settings_of() { e2e_write_settings 'Controller Type=1' 'Instrument MIDI Out=peer:input' 'Routing Tr1=2' "$@"; }
settings_of 'BPM=120'
e2e_start_velka
e2e_wait_whole_frame 5

# The note-ons (velocity above 0) received since dump line $1: "frame note".
note_ons_since() {
  tail -n +"$(($1 + 1))" "$dump" | awk '$2 == "90" && $4 != "00" { sub (":", "", $1); print $1, $3 }'
}

# Steps 0 and 1 get C4 and D4 from key pads 48 and 49 (C major).
for entry in "0 48" "1 49"; do
  set -- $entry
  e2e_hold "$1"
  e2e_tap "$2"
  e2e_let_go "$1"
done

# Property mode, "Step", "- Ratchet": hold step 0 and press the top pad of
# its column (level 3, four strikes).
e2e_tap 75
e2e_tap 63
e2e_tap 62
e2e_hold 0
e2e_tap 32
e2e_let_go 0
# "- Probability": hold step 1 and press the bottom pad of its column (25%).
e2e_tap 61
e2e_hold 1
e2e_tap 57
e2e_let_go 1
sleep 0.3
# Without a held step the step pads show the levels: 25% red, four strikes red.
probability_view=$(e2e_pads 0 1)
e2e_tap 62
sleep 0.3
ratchet_view=$(e2e_pads 0 1)
[ "$(echo "$probability_view" | cut -d' ' -f1)" = 0 ] && [ "$(echo "$probability_view" | cut -d' ' -f2)" != 0 ] \
  || e2e_fail "the probability view shows $probability_view on steps 0 and 1"
[ "$(echo "$ratchet_view" | cut -d' ' -f1)" != 0 ] && [ "$(echo "$ratchet_view" | cut -d' ' -f2)" = 0 ] \
  || e2e_fail "the ratchet view shows $ratchet_view on steps 0 and 1"
e2e_tap 75

# Play into step 1 (the next pass would come 16 s later): C4 four times,
# 6000 frames apart (12 ticks of 500 frames).
start_line=$(wc -l <"$dump")
e2e_tap 72
sleep 0.6
e2e_tap 72
sleep 0.3
strikes=$(note_ons_since "$start_line" | awk '$2 == "3c"')
[ "$(echo "$strikes" | wc -l)" = 4 ] || e2e_fail "step 0 struck $(echo "$strikes" | wc -l) times: $strikes"
gaps=$(echo "$strikes" | awk 'NR > 1 { printf "%d ", $1 - last } { last = $1 }')
for gap in $gaps; do
  [ "$gap" -ge 5990 ] && [ "$gap" -le 6010 ] || e2e_fail "strikes $gaps frames apart"
done

# Track "1/16" ("- Step Time" up twice) and a loop over steps 0 and 1.
e2e_tap 75
e2e_tap 55
e2e_tap 46
e2e_tap 40
e2e_tap 40
e2e_tap 75
e2e_hold 0
e2e_hold 1
e2e_tap 74
e2e_let_go 1
e2e_let_go 0
e2e_quit
[ "$(stat -c %s "$first_settings/Velka.dat")" = 7244 ] || e2e_fail "Velka.dat is $(stat -c %s "$first_settings/Velka.dat") bytes"
[ -s "$first_settings/Velka.dat.ext" ] || e2e_fail "no companion file beside Velka.dat"

# A new start at 999 BPM plays the loop; prints "C4 strikes, D4 strikes in
# the first 200 passes, whether every pass had four C4 strikes".
play_loop() {
  settings_of 'BPM Max=999' 'BPM=999'
  e2e_start_velka
  e2e_wait_whole_frame 5
  local from
  from=$(wc -l <"$dump")
  e2e_tap 72
  sleep "$1"
  e2e_tap 72
  sleep 0.3
  e2e_quit
  note_ons_since "$from" | awk -v per_pass="$2" '
    $2 == "3c" { ++c }
    $2 == "3e" { if (c % per_pass != 0) whole = "no"; if (c <= 200 * per_pass) ++d }
    END { print c + 0, d + 0, (whole == "" ? "yes" : whole) }'
}

read -r c4 d4 whole <<<"$(play_loop 8 4)"
[ "$c4" -ge 800 ] || e2e_fail "only $((c4 / 4)) passes were played"
[ "$whole" = yes ] || e2e_fail "a pass did not strike C4 four times"
[ "$d4" -ge 30 ] && [ "$d4" -le 70 ] || e2e_fail "D4 at 25% sounded in $d4 of 200 passes"

# The same Velka.dat without its companion: one strike per step, every pass.
E2E_SETTINGS="$E2E_TMP/copied"
mkdir -p "$E2E_SETTINGS"
cp "$first_settings/Velka.dat" "$E2E_SETTINGS/"
read -r plain_c4 plain_d4 plain_whole <<<"$(play_loop 3 1)"
[ "$plain_c4" -ge 50 ] || e2e_fail "only $plain_c4 passes without the companion"
[ $((plain_c4 - plain_d4)) -le 1 ] && [ $((plain_c4 - plain_d4)) -ge 0 ] \
  || e2e_fail "without the companion C4 sounded $plain_c4 times and D4 $plain_d4 times"

echo "probability_ratchet: step 0 struck 4 times, ${gaps% } frames apart; after a restart $((c4 / 4)) passes with 4 strikes each and D4 at 25% in $d4 of 200; without the companion $plain_c4 passes played C4 $plain_c4 and D4 $plain_d4 times"
