#!/usr/bin/env bash
# Pad 39 with [F1] exports track 1 when all four tracks hold four blocks of
# six-note chords, the most the program holds: the file is complete (midicsv
# reads it, every note of track 1 in step order) and it is the only file in
# the export folder.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup

export_dir="$E2E_TMP/export"
mkdir -p "$export_dir"
e2e_start_controller mk2
"$E2E_MAKE_SEQUENCE" "$E2E_SETTINGS" full-chords || e2e_fail "could not write Velka.dat"
e2e_write_settings 'Controller Type=1' "MIDI File Path=$export_dir"
e2e_start_velka
e2e_wait_whole_frame 5

e2e_hold 39
e2e_tap 76
e2e_let_go 39
exported=""
for i in $(seq 1 30); do
  exported=$(ls "$export_dir"/Velka_*.mid 2>/dev/null | head -1 || true)
  [ -n "$exported" ] && break
  sleep 0.1
done
[ -n "$exported" ] || e2e_fail "no MIDI file in the export folder"
e2e_quit

listing=$(ls -A "$export_dir")
[ "$listing" = "$(basename "$exported")" ] || e2e_fail "the export folder holds: $listing"
midicsv "$exported" >"$E2E_TMP/export.csv" || e2e_fail "midicsv cannot read the exported file"
got=$(awk -F', *' '$3 == "Note_on_c" && $6 > 0 { print $5 }' "$E2E_TMP/export.csv" | tr '\n' ' ')
expected=$(for s in $(seq 0 127); do
  root=$((24 + (s * 7) % 96))
  for k in 0 1 2 3 4 5; do printf '%d ' $((root + k)); done
done)
[ "$got" = "$expected" ] || e2e_fail "the exported notes differ from track 1's: $(echo "$got" | wc -w) notes"
offs=$(awk -F', *' '$3 == "Note_on_c" && $6 == 0' "$E2E_TMP/export.csv" | wc -l)
[ "$offs" = 768 ] || e2e_fail "$offs note-offs instead of 768"
echo "midi_export_full: $(stat -c %s "$exported") bytes, 768 notes of track 1 in step order, read by midicsv"
