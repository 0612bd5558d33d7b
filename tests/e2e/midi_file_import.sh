#!/usr/bin/env bash
# A melody written by python3-mido (format 1, a tempo track and a melody
# track of sixteenths at 480 ticks per quarter, with a chord and a note held
# over two steps) is imported by the start-up script into track 1, which
# plays "1/4" steps before it: the import chooses "1/16". Play on a simulated
# Launchpad MK2 plays the melody at the JACK peer, each note-on on its
# sixteenth (6000 frames at 120 BPM), and the loop comes round to its start.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup
e2e_start_monitor peer -a
dump="$E2E_TMP/peer.txt"
e2e_start_controller mk2
settings=$E2E_SETTINGS
e2e_write_settings 'Controller Type=1' 'Instrument MIDI Out=peer:input' 'Routing Tr1=2' 'BPM=120'

/usr/bin/python3 - "$settings/tune.mid" <<'EOF'
import sys
from mido import MidiFile, MidiTrack, Message, MetaMessage
f = MidiFile(type=1, ticks_per_beat=480)
f.tracks.append(MidiTrack([MetaMessage('set_tempo', tempo=500000, time=0)]))
melody = [(0, 120, [60, 64]), (1, 120, [62]), (2, 240, [64]), (4, 120, [67]), (5, 120, [65]), (6, 60, [62]), (7, 120, [59])]
events = []
for step, length, pitches in melody:
    for p in pitches:
        events.append((step * 120, 1, Message('note_on', note=p, velocity=100, channel=0)))
        events.append((step * 120 + length, 0, Message('note_off', note=p, velocity=0, channel=0)))
track = MidiTrack([MetaMessage('track_name', name='Melody', time=0)])
now = 0
for tick, _, msg in sorted(events, key=lambda e: (e[0], e[1])):
    track.append(msg.copy(time=tick - now))
    now = tick
f.tracks.append(track)
f.save(sys.argv[1])
EOF

cat >"$settings/Velka.js" <<EOF
if (velka.eventType == E_STARTUP)
    velka.staticInt = velka.midiFile("import", "$settings/tune.mid", 0);
EOF

e2e_start_velka
e2e_wait_whole_frame 5

# The note-ons (velocity above 0) since dump line $1: "frame note".
note_ons_since() {
  tail -n +"$(($1 + 1))" "$dump" | awk '$2 == "90" && $4 != "00" { sub (":", "", $1); print $1, $3 }'
}

start_line=$(wc -l <"$dump")
e2e_tap 72
# One pass and the first step of the next: a second at least; a loaded
# machine may take longer to start.
for i in $(seq 1 50); do
  [ "$(note_ons_since "$start_line" | wc -l)" -ge 9 ] && break
  sleep 0.1
done
e2e_tap 72
sleep 0.3

# Steps 0..7, then the loop back to step 0: the chord's two notes share a
# frame, step 3 is the TIE of step 2 and sounds nothing new.
played=$(note_ons_since "$start_line")
notes=$(echo "$played" | awk '{ printf "%s ", $2 }' | cut -d' ' -f1-9)
[ "$notes" = "3c 40 3e 40 43 41 3e 3b 3c" ] || e2e_fail "played $notes (expected 3c 40 3e 40 43 41 3e 3b 3c): $played"
# Frames of the note-ons in sixteenths from the first: the steps they play.
sixteenths=$(echo "$played" | head -9 | awk 'NR == 1 { first = $1 } { printf "%.2f ", ($1 - first) / 6000 }')
[ "$sixteenths" = "0.00 0.00 1.00 2.00 4.00 5.00 6.00 7.00 8.00 " ] || e2e_fail "note-ons at sixteenths $sixteenths"

e2e_quit
echo "midi_file_import: the imported melody played $notes at sixteenths $sixteenths"
