#!/usr/bin/env bash
# The resumed melody (middle C on every fourth step of Tr1) routed to an
# audio destination plays through JACK audio: "Play" on the simulated
# Launchpad, the "Velka:out_1" output recorded for a few seconds, and the
# pitch of what sounds is middle C (261.6 Hz). Once through "Test Sound",
# once through the fixture VST3 instrument in plug-in slot 2; that the
# plug-in was loaded (a route to an empty slot falls back to the test sound)
# shows in the state it leaves in Velka.xml.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

# name|settings|a line Velka.xml holds afterwards
cases=(
  "test-sound|Routing Tr1=1|name=\"Routing Tr1\" val=\"1\""
  "vst3|Routing Tr1=4;Plug-in 2 File=$E2E_TEST_PLUGIN;Plug-in 2 Format=VST3;Plug-in 2 Index=0|name=\"Plug-in 2 State\" val=\"[^\"]\+\""
)

e2e_setup
results=""
for c in "${cases[@]}"; do
  IFS='|' read -r name extra kept <<<"$c"
  IFS=';' read -r -a pairs <<<"$extra"
  e2e_start_controller mk2
  "$E2E_MAKE_SEQUENCE" "$E2E_SETTINGS" || e2e_fail "could not write Velka.dat"
  e2e_write_settings 'Controller Type=1' "${pairs[@]}"
  e2e_start_velka
  e2e_wait_whole_frame 5
  e2e_wait_port 'Velka:out_1'

  e2e_tap 72
  wav="$E2E_TMP/$name.wav"
  jack_rec -f "$wav" -d 4 'Velka:out_1' >/dev/null 2>&1 || e2e_fail "$name: could not record Velka:out_1"
  e2e_tap 72
  e2e_quit

  # Only the stretches that sound: silences of 50 ms or more removed.
  sox "$wav" "$E2E_TMP/$name-sounding.wav" silence 1 0.05 1% -1 0.05 1%
  length=$(soxi -D "$E2E_TMP/$name-sounding.wav")
  awk -v l="$length" 'BEGIN { exit !(l >= 0.3) }' || e2e_fail "$name: only ${length} s of sound in 4 s of playing"
  sox "$E2E_TMP/$name-sounding.wav" -t f32 -c 1 "$E2E_TMP/$name.raw"
  read -r _ _ _ pitch < <("$E2E_RAW_PITCH" "$E2E_TMP/$name.raw" 48000)
  awk -v f="$pitch" 'BEGIN { exit !(f > 249 && f < 275) }' || e2e_fail "$name: the melody sounds at $pitch Hz, not middle C"
  grep -q "$kept" "$E2E_SETTINGS/Velka.xml" || e2e_fail "$name: Velka.xml has no line matching $kept"
  results="$results $name ${pitch} Hz over ${length} s;"
  rm -f "$E2E_SETTINGS"/*
done
echo "audio_melody:$results"
