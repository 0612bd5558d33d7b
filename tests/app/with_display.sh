#!/usr/bin/env bash
# Runs a command on a private Xvfb display with the twm window manager:
# without a window manager a plug-in editor's embedded X window ends the
# process (a property change with a missing window-manager atom). twm places
# windows at once instead of waiting for a click that would hold the display.
set -uo pipefail
source "$(dirname "$0")/../e2e/lib.sh"
e2e_setup
printf 'RandomPlacement\nUsePPosition "on"\n' >"$E2E_TMP/twmrc"
twm -f "$E2E_TMP/twmrc" >/dev/null 2>&1 &
E2E_PEER_PIDS="$!"
sleep 0.5
kill -0 "$E2E_PEER_PIDS" 2>/dev/null || e2e_fail "twm did not start"
"$@"
