#!/usr/bin/env bash
# A simulated Launchpad MK2 taps a tempo into the real Velka: Property mode,
# "General", "- BPM (Tempo)", four taps of pad 56 half a second apart. The
# tempo changes, the MIDI clock on the sync output runs at it, and after
# quitting the settings file holds it.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup
e2e_start_monitor midi-monitor -a
dump="$E2E_TMP/midi-monitor.txt"
e2e_start_controller mk2
settings=$E2E_SETTINGS
e2e_write_settings 'Controller Type=1' 'Sync MIDI Out=midi-monitor:input' 'Sync On=1' 'BPM=90'
e2e_start_velka
e2e_wait_received '^recv f0 00 20 29 02 18 22 00 f7$' 5 || e2e_fail "the controller was not set up"
connected=no
for i in $(seq 1 50); do
  if e2e_jack_ports -c 'Velka:Sync MIDI Out' | grep -q 'midi-monitor:input'; then connected=yes; break; fi
  sleep 0.1
done
[ "$connected" = yes ] || e2e_fail "the sync output was not opened"

tap() { e2e_tap "$1"; }

tap 75 # Mode: Property mode
sleep 0.3
tap 47 # General
tap 46 # - BPM (Tempo)
sleep 0.3
for i in 1 2 3 4; do
  tap 56
  sleep 0.45
done
sleep 0.3

# Play, let the clock run, stop.
tap 72
sleep 3
tap 72
sleep 0.5

e2e_quit

saved=$(sed -n 's/.*name="BPM" val="\([0-9]*\)".*/\1/p' "$settings/Velka.xml")
[ -n "$saved" ] || e2e_fail "no BPM in the settings file"
# Taps 500 ms apart give 120; the machine may delay a tap by a little.
[ "$saved" -ge 105 ] && [ "$saved" -le 135 ] || e2e_fail "the tapped tempo is $saved"

# The clock: 24 ticks per beat. Its rate over the run, from the first to the
# last tick, in beats per minute.
awk -v saved="$saved" '
  / f8$/ { t = $1 + 0; if (n == 0) first = t; last = t; ++n }
  END {
    if (n < 48) { print "only " n " clock ticks"; exit 1 }
    rate = (n - 1) / 24 * 60 / ((last - first) / 48000)
    if (rate < saved * 0.95 || rate > saved * 1.05) { printf "clock at %.1f bpm, tempo %d\n", rate, saved; exit 1 }
    printf "%d clock ticks at %.1f bpm\n", n, rate
  }' "$dump" >"$E2E_TMP/clock.txt" || e2e_fail "$(cat "$E2E_TMP/clock.txt")"

echo "tap_tempo: tapped $saved bpm, saved in Velka.xml; $(cat "$E2E_TMP/clock.txt")"
