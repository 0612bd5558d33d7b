#!/usr/bin/env bash
# A plug-in slot saved in Velka.xml whose plug-in is not there at start-up:
# a VST3 bundle on a "drive" that is away for one start, and an LV2 bundle
# that is found but cannot be opened. Velka starts without an alert, EXIT
# ends it at once, one line on its standard error names the slot, and the
# slot's File, Format, Index and State are written back byte for byte. With
# the VST3 bundle back, the next start plays track 1 through it.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup

drive="$E2E_TMP/drive"
away="$E2E_TMP/away"
mkdir -p "$drive" "$away"
cp -r "$E2E_TEST_PLUGIN" "$drive/"
bundle="$drive/$(basename "$E2E_TEST_PLUGIN")"

# An instrument declared in its bundle whose binary does not exist.
broken="$E2E_TMP/Broken.lv2"
mkdir -p "$broken"
cat >"$broken/manifest.ttl" <<'TTL'
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
<http://example.org/velka/Broken> a lv2:Plugin, lv2:InstrumentPlugin ; lv2:binary <file:///nonexistent/Broken_dsp.so> ; rdfs:seeAlso <file:///nonexistent/Broken_dsp.ttl> .
TTL

slot_texts() {
  local key
  for key in File Format Index State; do
    printf '%s=%s\n' "$key" "$(e2e_setting "Plug-in 1 $key")"
  done
}

# Starts Velka, expects no alert within 3 s, leaves through EXIT and checks
# the slot's texts against $1 and the log for one line about the slot.
start_without_alert() {
  local expected=$1 what=$2
  : >"$E2E_TMP/app.log"
  e2e_start_velka
  local i
  for i in $(seq 1 30); do
    if xdotool search --onlyvisible --name '^Plug-in Loading\.\.\.$' >/dev/null 2>&1; then
      e2e_fail "$what: an alert showed at start-up"
    fi
    sleep 0.1
  done
  e2e_click_exit "$E2E_WINDOW"
  [ "$(slot_texts)" = "$expected" ] || e2e_fail "$what: the slot was written back as
$(slot_texts)
instead of
$expected"
  [ "$(grep -c '^Plug-in 1: ' "$E2E_TMP/app.log")" = 1 ] || { cat "$E2E_TMP/app.log"; e2e_fail "$what: not one line about the slot on standard error"; }
}

# A first start with the bundle in place gives the slot its state.
e2e_start_controller mk2
"$E2E_MAKE_SEQUENCE" "$E2E_SETTINGS" || e2e_fail "could not write Velka.dat"
e2e_write_settings 'Controller Type=1' 'Routing Tr1=3' "Plug-in 1 File=$bundle" \
  'Plug-in 1 Format=VST3' 'Plug-in 1 Index=0' 'Plug-in 1 State='
e2e_start_velka
e2e_wait_whole_frame 5
e2e_quit
saved=$(slot_texts)
grep -q '^State=.' <<<"$saved" || e2e_fail "the first start saved no state"

mv "$bundle" "$away/"
start_without_alert "$saved" "bundle away"
log_line=$(grep '^Plug-in 1: ' "$E2E_TMP/app.log")

# Back again: the instrument plays the melody (middle C).
mv "$away/$(basename "$bundle")" "$drive/"
e2e_start_velka
e2e_wait_whole_frame 5
e2e_wait_port 'Velka:out_1'
e2e_tap 72
jack_rec -f "$E2E_TMP/back.wav" -d 3 'Velka:out_1' >/dev/null 2>&1 || e2e_fail "could not record Velka:out_1"
e2e_tap 72
e2e_quit
sox "$E2E_TMP/back.wav" -t f32 -c 1 "$E2E_TMP/back.raw"
read -r _ peak _ pitch < <("$E2E_RAW_PITCH" "$E2E_TMP/back.raw" 48000)
awk -v p="$peak" -v f="$pitch" 'BEGIN { exit !(p > 0.1 && f > 249 && f < 275) }' \
  || e2e_fail "with the bundle back the slot sounded with peak $peak at $pitch Hz, not middle C"
[ "$(e2e_setting 'Plug-in 1 File')" = "$bundle" ] || e2e_fail "the slot lost its file after playing"

# A bundle that is found but cannot be opened.
e2e_write_settings 'Controller Type=1' "Plug-in 1 File=$broken" 'Plug-in 1 Format=LV2' \
  'Plug-in 1 Index=0' 'Plug-in 1 State=c3RhdGUgb2YgdGhlIHNvdW5k'
broken_texts=$(slot_texts)
start_without_alert "$broken_texts" "bundle that cannot be opened"

echo "plugin_slot_missing: no alert, slot written back unchanged ($log_line); back again it plays at $pitch Hz; the unopenable LV2 bundle kept too"
