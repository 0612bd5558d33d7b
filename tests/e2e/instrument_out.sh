#!/usr/bin/env bash
# The real Velka on a private dummy JACK server: the instrument output is
# reopened by its saved name and gets the channel volume and program of Tr1;
# "PANIC !" sends All Sound Off and All Notes Off on all 16 channels; the
# shut-down panics again and the device name is kept in the settings.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup
e2e_start_monitor midi-monitor
dump="$E2E_TMP/midi-monitor.txt"
settings=$E2E_SETTINGS
cat >"$settings/Velka.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="Instrument MIDI Out" val="midi-monitor:input"/>
  <VALUE name="Routing Tr1" val="2"/>
</PROPERTIES>
XML

e2e_start_velka
win=$E2E_WINDOW

# Counts the lines of the dump that hold the given hex bytes.
count() { grep -c -E "$1" "$dump" || true; }

connected=no
for i in $(seq 1 50); do
  if e2e_jack_ports -c 'Velka:Instrument MIDI Out' | grep -q 'midi-monitor:input'; then connected=yes; break; fi
  sleep 0.1
done
[ "$connected" = yes ] || e2e_fail "the instrument output was not reopened by name"
sleep 0.5
[ "$(count ': b0 07 64')" = 1 ] || e2e_fail "no volume 100 on channel 1 after opening"
[ "$(count ': c0 00')" = 1 ] || e2e_fail "no program 0 on channel 1 after opening"

# "PANIC !" sits at (10, H - 34), 103 wide.
xdotool mousemove --window "$win" 61 183 click 1
sleep 1
[ "$(count ': b[0-9a-f] 78 00')" = 16 ] || e2e_fail "PANIC sent $(count ': b[0-9a-f] 78 00') All Sound Off messages"
[ "$(count ': b[0-9a-f] 7b 00')" = 16 ] || e2e_fail "PANIC sent $(count ': b[0-9a-f] 7b 00') All Notes Off messages"

e2e_click_exit "$win"
sleep 0.5

[ "$(count ': b[0-9a-f] 7b 00')" = 32 ] || e2e_fail "the shut-down did not silence the instrument output"
grep -q 'name="Instrument MIDI Out" val="midi-monitor:input"' "$settings/Velka.xml" || e2e_fail "the device name was not kept"
echo "instrument_out: reopened by name, volume and program sent, PANIC and shut-down each sent 32 silence messages"
