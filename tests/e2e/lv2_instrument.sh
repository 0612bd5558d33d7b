#!/usr/bin/env bash
# The real Velka with an LV2 instrument saved in plug-in slot 1 (Debian's
# Nekobi) and track 1 routed to it: "Play" on the simulated Launchpad MK2
# starts the resumed sequence (middle C on every fourth step), and the audio
# recorded from "Velka:out_1" sounds at middle C. The slot is written back at
# exit as an LV2 slot with its state.
set -euo pipefail
bundle=/usr/lib/lv2/Nekobi.lv2
source "$(dirname "$0")/lib.sh"
[ -d "$bundle" ] || e2e_fail "$bundle is not installed (dpf-plugins-lv2)"

e2e_setup
e2e_start_controller mk2
"$E2E_MAKE_SEQUENCE" "$E2E_SETTINGS" || e2e_fail "could not write Velka.dat"
e2e_write_settings 'Controller Type=1' 'Routing Tr1=3' "Plug-in 1 File=$bundle" \
  'Plug-in 1 Format=LV2' 'Plug-in 1 Index=0' 'Plug-in 1 State='
e2e_start_velka
e2e_wait_whole_frame 5
e2e_wait_port 'Velka:out_1'

recording="$E2E_TMP/out.wav"
e2e_tap 72
jack_rec -f "$recording" -d 4 'Velka:out_1' >"$E2E_TMP/rec.log" 2>&1 || e2e_fail "could not record Velka:out_1"
e2e_tap 72

sox "$recording" -t f32 -c 1 "$E2E_TMP/out.raw" || e2e_fail "no recording: $(cat "$E2E_TMP/rec.log")"
read -r _ peak _ pitch < <("$E2E_RAW_PITCH" "$E2E_TMP/out.raw" 48000)
awk -v p="$peak" 'BEGIN { exit !(p > 0.01) }' || e2e_fail "the LV2 instrument was silent (peak $peak)"
awk -v f="$pitch" 'BEGIN { exit !(f > 256.4 && f < 266.9) }' || e2e_fail "the LV2 instrument sounded at $pitch Hz, not middle C (261.6 Hz)"

e2e_quit
grep -q "name=\"Plug-in 1 File\" val=\"$bundle\"" "$E2E_SETTINGS/Velka.xml" || e2e_fail "the bundle was not kept"
grep -q 'name="Plug-in 1 Format" val="LV2"' "$E2E_SETTINGS/Velka.xml" || e2e_fail "the LV2 format was not kept"
grep -q 'name="Plug-in 1 State" val="[^"]\+"' "$E2E_SETTINGS/Velka.xml" || e2e_fail "the instrument's state was not saved"
echo "lv2_instrument: Nekobi played track 1 through JACK, peak $peak at $pitch Hz, slot saved as LV2"
