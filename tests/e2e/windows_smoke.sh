#!/usr/bin/env bash
# Velka.exe under wine on Xvfb, with its settings folder given as a Windows
# path: the main window appears with its icon, a second start on the same
# folder (its path spelt with a lower-case drive letter) ends at once, "EXIT"
# ends the program with 0, Velka.xml and a 7244-byte Velka.dat are written,
# and a second run reads both back. Without --settings-dir the files go to %APPDATA%\Velka.
set -euo pipefail
exe=$1
artifacts=$2
prefix=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
wine_run=("$here/../../scripts/wine-run" "$prefix")

e2e_setup
# A Velka.exe left running (a failed check) goes with every wine process of
# the prefix.
trap '[ -z "${E2E_APP_PID:-}" ] || WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true; e2e_cleanup' EXIT
mkdir -p "$artifacts"

settings="$E2E_TMP/settings"
mkdir -p "$settings"
cat >"$settings/Velka.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="BPM Max" val="200"/>
  <VALUE name="BPM" val="150"/>
  <VALUE name="Sync Offset" val="-200"/>
</PROPERTIES>
XML
winSettings=$("${wine_run[@]}" winepath -w "$settings" | tr -d '\r')
case "$winSettings" in
  [A-Z]:\\*) ;;
  *) e2e_fail "winepath gave '$winSettings'" ;;
esac

# Prints the main window's id once the same visible window has stood for two
# seconds: wine may replace the first window it shows.
stable_window() {
  local id previous="" i
  for i in $(seq 1 45); do
    id=$(e2e_wait_window Velka 1) || id=""
    if [ -n "$id" ] && [ "$id" = "$previous" ]; then
      echo "$id"
      return 0
    fi
    previous=$id
    sleep 2
  done
  return 1
}

# Starts Velka.exe with arguments $@ and waits for its main window.
start_velka() {
  "${wine_run[@]}" "$exe" "$@" >>"$E2E_TMP/app.log" 2>&1 &
  E2E_APP_PID=$!
  VELKA_WINDOW=$(stable_window) || { cat "$E2E_TMP/app.log"; show_screen; e2e_fail "main window did not appear"; }
}

# What the screen held when no main window came: the names of the visible
# windows, the wine processes, and a picture in the artefacts.
show_screen() {
  local id
  echo "visible windows:"
  for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    echo "  $id '$(xdotool getwindowname "$id" 2>/dev/null || true)'"
  done
  echo "wine processes:"
  pgrep -a -f '\.exe' | sed 's/^/  /' || true
  import -window root "$artifacts/windows-no-main-window.png" 2>/dev/null || true
}

# Leaves through EXIT, at (2B + 30, H - 34) with B = 103 in the 350 x 205 window.
exit_velka() {
  xdotool mousemove --window "$VELKA_WINDOW" 287 183 click 1
  e2e_wait_exit "$E2E_APP_PID" 60 || e2e_fail "EXIT did not end the program"
  E2E_APP_PID=
  [ "$E2E_EXIT_CODE" = "0" ] || { cat "$E2E_TMP/app.log"; e2e_fail "exit code $E2E_EXIT_CODE"; }
}

value() { sed -n "s/.*<VALUE name=\"$1\" val=\"\([^\"]*\)\".*/\1/p" "$settings/Velka.xml"; }
byte_at() { od -An -tu1 -j "$1" -N1 "$settings/Velka.dat" | tr -d ' '; }

start_velka --settings-dir "$winSettings"
geometry=$(xdotool getwindowgeometry "$VELKA_WINDOW" | awk '/Geometry/ {print $2}')
[ "$geometry" = "350x205" ] || e2e_fail "window is $geometry, expected 350x205"
e2e_wait_icon "$VELKA_WINDOW" || e2e_fail "the window has no 128 x 128 icon"
import -window root "$artifacts/windows_startup.png"

sameFolder="$(printf '%s' "${winSettings:0:1}" | tr 'A-Z' 'a-z')${winSettings:1}"
"${wine_run[@]}" "$exe" --settings-dir "$sameFolder" >/dev/null 2>&1 &
second=$!
# It shows why in a box that closes by itself after 30 s, and ends with 1.
e2e_wait_exit "$second" 60 || e2e_fail "second instance on $sameFolder did not end"
[ "$E2E_EXIT_CODE" = "1" ] || e2e_fail "second instance exited $E2E_EXIT_CODE"
kill -0 "$E2E_APP_PID" || e2e_fail "first instance ended"

exit_velka

[ "$(value 'BPM')" = "150" ] || e2e_fail "BPM is '$(value 'BPM')'"
[ "$(value 'Sync Offset')" = "0" ] || e2e_fail "Sync Offset is '$(value 'Sync Offset')'"
[ "$(value 'Time Base Export')" = "480" ] || e2e_fail "missing keys were not written"
size=$(stat -c %s "$settings/Velka.dat" 2>/dev/null || echo none)
[ "$size" = "7244" ] || e2e_fail "Velka.dat is $size bytes"

# Track 1 to channel 10 (byte 7208) and channel 1 volume 77 (byte 7212): a
# second run must read them and write them back.
printf '\011' | dd of="$settings/Velka.dat" bs=1 seek=7208 conv=notrunc status=none
printf '\115' | dd of="$settings/Velka.dat" bs=1 seek=7212 conv=notrunc status=none
start_velka --settings-dir "$winSettings"
exit_velka

[ "$(value 'BPM')" = "150" ] || e2e_fail "second run: BPM is '$(value 'BPM')'"
[ "$(stat -c %s "$settings/Velka.dat")" = "7244" ] || e2e_fail "second run: Velka.dat is not 7244 bytes"
[ "$(byte_at 7208)" = "9" ] && [ "$(byte_at 7212)" = "77" ] \
  || e2e_fail "second run lost the resume file: channel byte $(byte_at 7208), volume byte $(byte_at 7212)"
leftovers=$(ls "$settings" | grep -v -x -e Velka.xml -e Velka.dat -e Velka.dat.ext -e Velka.js || true)
[ -z "$leftovers" ] || e2e_fail "left behind: $leftovers"

# Without --settings-dir both files go to %APPDATA%\Velka.
appdata=$("${wine_run[@]}" cmd /c 'echo %APPDATA%' | tr -d '\r')
defaultFolder=$("${wine_run[@]}" winepath -u "$appdata\\Velka" | tr -d '\r')
[ -n "$appdata" ] && [ -n "$defaultFolder" ] || e2e_fail "no %APPDATA% folder in the wine prefix"
rm -rf "$defaultFolder"
start_velka
exit_velka
[ -s "$defaultFolder/Velka.xml" ] || e2e_fail "no Velka.xml in $appdata\\Velka"
[ "$(stat -c %s "$defaultFolder/Velka.dat" 2>/dev/null || echo none)" = "7244" ] || e2e_fail "no 7244-byte Velka.dat in $appdata\\Velka"

echo "windows_smoke: window $geometry, second instance ended, EXIT code 0 on every run, BPM 150 kept, Velka.dat $size bytes read back, both files in %APPDATA%\\Velka by default"
