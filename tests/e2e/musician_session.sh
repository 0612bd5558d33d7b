#!/usr/bin/env bash
# A musician's session on a simulated Launchpad MK2: a four-note melody is
# entered with step and key pads and looped with "Loop"; the tempo is tapped
# in Property mode; the melody is copied, pasted and the paste undone in
# Command mode; the scale is changed in Scale mode; a snapshot of the melody
# is taken and recalled over a changed step; pad 39 with [F1] exports a MIDI file that midicsv reads back;
# "Play" with "Sync On" sends Continue, the clock and the looped melody on
# channel 1, each note one step (a quarter note, 24 clocks) long, and Stop; pad 39 with [F4]
# quits with status 0 and both files hold the session; a second start
# resumes the melody and plays it again.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup
e2e_start_monitor peer
dump="$E2E_TMP/peer.txt"
e2e_start_controller mk2
export_dir="$E2E_TMP/export"
mkdir -p "$export_dir"
e2e_write_settings 'Controller Type=1' 'Instrument MIDI Out=peer:input' 'Routing Tr1=2' \
  'Sync MIDI Out=peer:input' 'Sync On=1' 'BPM=90' "MIDI File Path=$export_dir" \
  'Scale Type=1' 'Func Pad 2=7'
e2e_start_velka
e2e_wait_whole_frame 5

melody="3c 3e 40 43" # C4 D4 E4 G4
# Steps 0..3 get them from key pads 48, 49, 50 and 52 (C major).
for entry in "0 48" "1 49" "2 50" "3 52"; do
  set -- $entry
  e2e_hold "$1"
  e2e_tap "$2"
  e2e_let_go "$1"
done

# Loop over steps 0..3: select them, press "Loop"; the Loop pad turns amber.
e2e_hold 0
e2e_hold 3
e2e_tap 74
e2e_let_go 3
e2e_let_go 0
sleep 0.3
[ "$(e2e_pads 74)" = 9 ] || e2e_fail "Loop pad after setting the loop: $(e2e_pads 74)"

# Property mode, "General", "- BPM (Tempo)": four taps half a second apart.
e2e_tap 75
e2e_tap 47
e2e_tap 46
for i in 1 2 3 4; do e2e_tap 56; sleep 0.4; done
e2e_tap 75

# Command mode: copy steps 0..3, paste them on steps 8..11, undo the paste.
e2e_hold 0
e2e_hold 3
e2e_tap 75
e2e_let_go 3
e2e_let_go 0
e2e_tap 47 # Copy
e2e_tap 56 # execute
e2e_hold 8
e2e_hold 11
e2e_let_go 11
e2e_let_go 8
e2e_tap 46 # Paste
e2e_tap 56 # execute
sleep 0.3
pasted=$(e2e_pads 8 9 10 11 12)
[ "$pasted" = "9 9 9 9 0" ] || e2e_fail "step pads 8-12 after the paste: $pasted"
e2e_tap 32 # undo
sleep 0.3
undone=$(e2e_pads 8 9 10 11)
[ "$undone" = "0 0 0 0" ] || e2e_fail "step pads 8-11 after the undo: $undone"
e2e_tap 75 # Main mode

# Scale mode (pad 47 held with "Mode"), the scale panel (pad 7), the next
# scale (pad 0): Minor after Major; back to Main mode.
e2e_hold 47
e2e_tap 75
e2e_let_go 47
e2e_tap 7
e2e_tap 0
e2e_tap 7
e2e_tap 75

# [F2] is "Snapshot": keep slot 0 (the melody, pad 48) and leave. Then a note
# on step 8; [F2] again and slot 1 (pad 41), the kept melody, is copied back
# over the track, which loses the note on step 8.
e2e_tap 77
e2e_tap 48
e2e_tap 77
e2e_hold 8
e2e_tap 51
e2e_let_go 8
sleep 0.3
[ "$(e2e_pads 8)" = 9 ] || e2e_fail "step 8 shows $(e2e_pads 8) after entering a note"
e2e_tap 77
e2e_tap 41
e2e_tap 77
sleep 0.3
recalled=$(e2e_pads 0 1 2 3 8)
[ "$recalled" = "9 9 9 9 0" ] || e2e_fail "step pads 0-3 and 8 after recalling the snapshot: $recalled"

# Pad 39 with [F1]: the play range of track 1 as a MIDI file.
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
file_notes=$(midicsv "$exported" | awk -F', *' '$3 == "Note_on_c" && $6 > 0 { printf "%s%02x", sep, $5; sep = " " }')
[ "$file_notes" = "$melody" ] || e2e_fail "the exported file holds notes $file_notes"
file_channels=$(midicsv "$exported" | awk -F', *' '$3 == "Note_on_c" { print $4 }' | sort -u | tr '\n' ' ')
[ "$file_channels" = "0 " ] || e2e_fail "the exported notes are on channels $file_channels"

# Play for a while, then stop; the main window is photographed while it plays.
start_line=$(wc -l <"$dump")
e2e_tap 72
sleep 2
mkdir -p "$E2E_ARTIFACTS"
import -window "$E2E_WINDOW" "$E2E_ARTIFACTS/main-window.png"
sleep 1.5
e2e_tap 72
sleep 0.5

# What the peer received while playing: Continue first, then clocks and
# notes, then Stop. Each note-on and its note-off on channel 1 are 24 clocks
# (one step of a quarter note) apart, the notes follow the melody round the
# loop, and a note comes back every 96 clocks (4 steps). Only the note that
# Stop ends may be shorter.
tail -n +"$((start_line + 1))" "$dump" | sed -n 's/^[^:]*: *//p' >"$E2E_TMP/played.txt"
awk -v melody="$melody" '
  BEGIN { n = split(melody, tune, " ") }
  $1 == "fb" && !started { started = 1; next }
  !started { next }
  $1 == "f8" {
    for (k in cut) { print "note " k " lasted " cut[k] " clocks"; bad = 1; delete cut[k] }
    ++clocks; next
  }
  $1 == "fc" { split("", cut); stopped = 1; next }
  $1 ~ /^9/ && $3 != "00" {
    if ($1 != "90") { print "note on status " $1; bad = 1 }
    if ($2 != tune[ons % n + 1]) { print "note " ons " is " $2 ", expected " tune[ons % n + 1]; bad = 1 }
    if (ons >= n && clocks - onAt[ons - n] != 96) { print "note " ons " came " clocks - onAt[ons - n] " clocks after its last time"; bad = 1 }
    onAt[ons] = clocks; sounding[$2] = clocks; ++ons; next
  }
  ($1 ~ /^9/ && $3 == "00") || $1 ~ /^8/ {
    if ($2 in sounding) {
      if (clocks - sounding[$2] != 24) cut[$2] = clocks - sounding[$2]
      delete sounding[$2]; ++offs
    }
  }
  END {
    if (!started) { print "no Continue"; exit 1 }
    if (!stopped) { print "no Stop"; exit 1 }
    if (ons < n + 2) { print "only " ons " notes"; exit 1 }
    for (k in sounding) { print "note " k " left sounding"; exit 1 }
    if (bad) exit 1
    printf "%d notes, %d clocks", ons, clocks
  }' "$E2E_TMP/played.txt" >"$E2E_TMP/check.txt" || e2e_fail "playback: $(head -5 "$E2E_TMP/check.txt")"
played=$(cat "$E2E_TMP/check.txt")

e2e_quit

first_notes=$(for s in 0 1 2 3 4 8; do od -An -tu1 -j $((s * 14)) -N1 "$E2E_SETTINGS/Velka.dat" | tr -d ' '; done | tr '\n' ' ')
[ "$first_notes" = "60 62 64 67 255 255 " ] || e2e_fail "Velka.dat holds first notes $first_notes"
bpm=$(e2e_setting BPM)
[ "$bpm" -ge 105 ] && [ "$bpm" -le 140 ] || e2e_fail "Velka.xml holds BPM $bpm after tapping about 120"
[ "$(e2e_setting 'Sync On')" = 1 ] || e2e_fail "Velka.xml lost Sync On"
scale=$(e2e_setting 'Scale Type')
[ "$scale" = 2 ] || e2e_fail "Velka.xml holds Scale Type $scale after stepping on from 1 (Major)"

# A second start resumes the sequence: Play sends the same melody.
e2e_start_velka
e2e_wait_whole_frame 5
start_line=$(wc -l <"$dump")
e2e_tap 72
heard=""
for i in $(seq 1 50); do
  heard=$(tail -n +"$((start_line + 1))" "$dump" | sed -n 's/^[^:]*: *90 \(..\) [1-7]. .*/\1/p' | head -4 | tr '\n' ' ')
  [ "${#heard}" -ge 12 ] && break
  sleep 0.1
done
# Four notes in the melody's order, from wherever the track resumed.
[[ "$melody $melody " == *"$heard"* ]] && [ "${#heard}" = 12 ] || e2e_fail "after resuming, Play sent $heard"
e2e_tap 72
e2e_quit

echo "musician_session: melody entered and looped, tempo tapped to $bpm, paste undone, scale 1 -> $scale, snapshot recalled, exported $(basename "$exported") with $file_notes; played $played; resumed and played again"
