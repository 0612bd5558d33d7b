#!/usr/bin/env bash
# The real Velka on a private dummy JACK server with no audio device saved:
# its audio ports "Velka:out_1" and "out_2" play into the server's system playback
# ports, a plug-in slot saved in the settings is restored at start-up and
# written back at exit with its state, and no device set-up is saved since
# none was chosen.
set -euo pipefail
plugin=$E2E_TEST_PLUGIN
source "$(dirname "$0")/lib.sh"
e2e_setup
settings=$E2E_SETTINGS
cat >"$settings/Velka.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="Routing Tr1" val="4"/>
  <VALUE name="Plug-in 2 File" val="$plugin"/>
  <VALUE name="Plug-in 2 Format" val="VST3"/>
  <VALUE name="Plug-in 2 Index" val="0"/>
  <VALUE name="Plug-in 2 State" val=""/>
</PROPERTIES>
XML

e2e_start_velka
win=$E2E_WINDOW

connected=no
for i in $(seq 1 100); do
  if e2e_jack_ports -c 'Velka:out_1' | grep -q 'system:playback_1' \
     && e2e_jack_ports -c 'Velka:out_2' | grep -q 'system:playback_2'; then
    connected=yes; break
  fi
  sleep 0.1
done
[ "$connected" = yes ] || { e2e_jack_ports -c; e2e_fail "Velka:out_1/2 are not connected to the system playback ports"; }

# EXIT sits at (2B + 30, H - 34) with B = 103: click its middle once the
# window takes clicks.
sleep 1.5
e2e_click_exit "$win"

grep -q "name=\"Plug-in 2 File\" val=\"$plugin\"" "$settings/Velka.xml" || e2e_fail "the plug-in file was not kept"
grep -q 'name="Plug-in 2 Format" val="VST3"' "$settings/Velka.xml" || e2e_fail "the plug-in format was not kept"
grep -q 'name="Plug-in 2 Index" val="0"' "$settings/Velka.xml" || e2e_fail "the plug-in index was not kept"
grep -q 'name="Plug-in 2 State" val="[^"]\+"' "$settings/Velka.xml" || e2e_fail "the restored plug-in's state was not saved"
grep -q 'name="Plug-in 1 File" val=""' "$settings/Velka.xml" || e2e_fail "an empty slot saved a file"
if grep -q 'DEVICESETUP' "$settings/Velka.xml"; then e2e_fail "a device set-up was saved though none was chosen"; fi
echo "audio_out: Velka:out_1/2 connected to system playback, plug-in slot 2 restored and saved with its state"
