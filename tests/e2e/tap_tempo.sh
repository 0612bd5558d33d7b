#!/usr/bin/env bash
# A simulated Launchpad MK2 taps a tempo into the real Velka: Property mode,
# "General", "- BPM (Tempo)", four taps of pad 56 half a second apart. The
# tempo changes, the MIDI clock on the sync output runs at it, and after
# quitting the settings file holds it.
set -euo pipefail
velka=$1
launchpad=$2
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
jack_midi_dump -a >"$dump" 2>&1 &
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
cat >"$settings/Velka.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="Controller Type" val="1"/>
  <VALUE name="Controller MIDI In" val="launchpad-mk2:out"/>
  <VALUE name="Controller MIDI Out" val="launchpad-mk2:in"/>
  <VALUE name="Sync MIDI Out" val="midi-monitor:input"/>
  <VALUE name="Sync On" val="1"/>
  <VALUE name="BPM" val="90"/>
</PROPERTIES>
XML

"$velka" --settings-dir "$settings" >"$E2E_TMP/app.log" 2>&1 &
E2E_APP_PID=$!
e2e_wait_window Velka 20 >/dev/null || e2e_fail "main window did not appear"

ready=no
for i in $(seq 1 50); do
  grep -q '^recv f0 00 20 29 02 18 22 00 f7$' "$pads" && { ready=yes; break; }
  sleep 0.1
done
[ "$ready" = yes ] || e2e_fail "the controller was not set up"
connected=no
for i in $(seq 1 50); do
  if jack_lsp -c 'Velka:Sync MIDI Out' 2>/dev/null | grep -q 'midi-monitor:input'; then connected=yes; break; fi
  sleep 0.1
done
[ "$connected" = yes ] || e2e_fail "the sync output was not opened"

tap() {
  echo "press $1" >&3
  sleep 0.05
  echo "release $1" >&3
}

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

echo "press 39" >&3
sleep 0.3
echo "press 79" >&3
e2e_wait_exit "$E2E_APP_PID" 30 || e2e_fail "pad 39 with [F4] did not end the program"
E2E_APP_PID=
[ "$E2E_EXIT_CODE" = "0" ] || { cat "$E2E_TMP/app.log"; e2e_fail "exit code $E2E_EXIT_CODE"; }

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
