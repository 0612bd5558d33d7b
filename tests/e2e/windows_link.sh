#!/usr/bin/env bash
# Velka.exe and the Link peer of the tests (velka_link_peer.exe), both under
# wine on Xvfb: with "Ableton Link" as the sync source, Velka joins the
# peer's session (the peer sees one peer), follows the peer's tempo changed
# to 133 BPM, and keeps the tempo, source and quantum in Velka.xml at EXIT.
set -euo pipefail
exe=$1
peer_exe=$2
prefix=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
wine_run=("$here/../../scripts/wine-run" "$prefix")

e2e_setup
trap '[ -z "${E2E_APP_PID:-}${peer_pid:-}" ] || WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true; e2e_cleanup' EXIT

settings="$E2E_TMP/settings"
mkdir -p "$settings"
cat >"$settings/Velka.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="BPM" val="100"/>
  <VALUE name="Sync Source" val="3"/>
  <VALUE name="Link Quantum" val="3"/>
</PROPERTIES>
XML
winSettings=$("${wine_run[@]}" winepath -w "$settings" | tr -d '\r')

peer_log="$E2E_TMP/peer.txt"
mkfifo "$E2E_TMP/peer-in"
"${wine_run[@]}" "$peer_exe" --tempo 128 <"$E2E_TMP/peer-in" >"$peer_log" 2>&1 3>&- 4>&- 5>&- &
peer_pid=$!
exec 5>"$E2E_TMP/peer-in"

"${wine_run[@]}" "$exe" --settings-dir "$winSettings" >>"$E2E_TMP/app.log" 2>&1 3>&- 4>&- 5>&- &
E2E_APP_PID=$!
window=$(e2e_wait_window Velka 90) || e2e_fail "main window did not appear"

for i in $(seq 1 300); do
  grep -q '^peers 1' "$peer_log" && break
  sleep 0.2
done
grep -q '^peers 1' "$peer_log" || { cat "$peer_log"; e2e_fail "the peer did not see Velka.exe"; }
echo "tempo 133" >&5
sleep 2

# EXIT, at (2B + 30, H - 34) with B = 103 in the 350 x 205 window.
xdotool mousemove --window "$window" 287 183 click 1
e2e_wait_exit "$E2E_APP_PID" 60 || e2e_fail "EXIT did not end the program"
E2E_APP_PID=
[ "$E2E_EXIT_CODE" = "0" ] || { cat "$E2E_TMP/app.log"; e2e_fail "exit code $E2E_EXIT_CODE"; }
echo quit >&5
exec 5>&-
e2e_wait_exit "$peer_pid" 30 || e2e_fail "the peer did not end"
peer_pid=

value() { sed -n "s/.*<VALUE name=\"$1\" val=\"\([^\"]*\)\".*/\1/p" "$settings/Velka.xml"; }
[ "$(value 'BPM')" = "133" ] || e2e_fail "BPM is '$(value 'BPM')', not the peer's 133"
[ "$(value 'Sync Source')" = "3" ] || e2e_fail "the sync source was not kept"
[ "$(value 'Link Quantum')" = "3" ] || e2e_fail "the quantum was not kept"
echo "windows_link: Velka.exe joined the peer's Link session under wine, followed its 133 BPM and kept it with source and quantum"
