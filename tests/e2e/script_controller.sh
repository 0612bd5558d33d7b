#!/usr/bin/env bash
# The script-controlled controller type: Velka sends the controller nothing
# of its own (no set-up, no LED frame, no clean-up); a Velka.js that asks for
# controller messages answers each press with a red pad through
# velka.midiOut ("Ctrl", ...), using the bytes from velka.getMsgArray.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup
e2e_start_controller general
e2e_write_settings 'Controller Type=5'
cat >"$E2E_SETTINGS/Velka.js" <<'JS'
if (velka.eventType == E_STARTUP) {
    velka.regEvents = E_MIDIIN_CTRL;
} else if (velka.eventType == E_MIDIIN_CTRL) {
    var m = velka.getMsgArray(E_MIDIIN_CTRL);
    if (m[0] == 0x90 && m[2] > 0)
        velka.midiOut("Ctrl", 0x90, m[1], 5);
}
JS
e2e_start_velka
sleep 2

# A press of pad 21 (note 21 on this controller) comes back as note 21 in red.
e2e_tap 21
e2e_wait_received '^recv 90 15 05$' 10 || e2e_fail "the script did not light pad 21: $(grep -c '^recv' "$E2E_PADS") messages received"
e2e_tap 42
e2e_wait_received '^recv 90 2a 05$' 10 || e2e_fail "the script did not light pad 42"
lit=$(e2e_pads 21 42 0)
[ "$lit" = "5 5 0" ] || e2e_fail "pads 21, 42 and 0 show $lit"

e2e_click_exit "$E2E_WINDOW"
e2e_stop_controller
received=$(grep '^recv' "$E2E_PADS" | tr '\n' ';')
[ "$received" = "recv 90 15 05;recv 90 2a 05;" ] || e2e_fail "the controller received $received"
echo "script_controller: the script lit pads 21 and 42 red through velka.midiOut; nothing else reached the controller"
