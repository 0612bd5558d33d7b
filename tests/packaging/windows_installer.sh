#!/usr/bin/env bash
# Builds the Windows installer and runs it under wine, in the wine prefix of
# the build: /S installs silently into Program Files with a Start-menu entry
# and an "Apps & features" entry; the installed Velka.exe answers --version
# and a wrong option on its console; the uninstaller, silent as well,
# removes the program folder, the Start-menu entry and the registry entry
# and leaves the user's %APPDATA%\Velka alone.
#   windows_installer.sh BUILD_FOLDER INSTALLER WINE_PREFIX VERSION
set -euo pipefail
build=$1
installer=$2
prefix=$3
version=$4
here=$(cd "$(dirname "$0")" && pwd)
wine_run=("$here/../../scripts/wine-run" "$prefix")
fail() { echo "FAIL: $*" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
finish() { WINEPREFIX="$prefix" wineserver -w 2>/dev/null || true; }
unix_path() { "${wine_run[@]}" winepath -u "$1" | tr -d '\r'; }
windows_variable() { "${wine_run[@]}" cmd /c "echo %$1%" | tr -d '\r'; }
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velka'

rm -f "$installer"
cmake --build "$build" --target velka_installer >/dev/null
[ -s "$installer" ] || fail "no installer $installer"

program_files=$(windows_variable ProgramW6432)
program_folder=$(unix_path "$program_files\\Velka")
shortcut=$(unix_path "$(windows_variable ProgramData)\\Microsoft\\Windows\\Start Menu\\Programs\\Velka.lnk")
user_folder=$(unix_path "$(windows_variable APPDATA)\\Velka")
[ -n "$program_folder" ] && [ -n "$shortcut" ] && [ -n "$user_folder" ] || fail "no Windows folders in the wine prefix"
# What an earlier, failed run may have left behind.
rm -rf "$program_folder" "$shortcut"
"${wine_run[@]}" reg delete "$uninstall_key" /f >/dev/null 2>&1 || true

"${wine_run[@]}" "$installer" /S
finish
for file in Velka.exe Uninstall.exe README.md LICENSE.txt; do
  [ -s "$program_folder/$file" ] || fail "$program_files\\Velka\\$file was not installed"
done
[ -s "$shortcut" ] || fail "no Start-menu entry"
"${wine_run[@]}" reg query "$uninstall_key" /v DisplayVersion | tr -d '\r' | grep -q "REG_SZ *$version\$" \
  || fail "no uninstall entry for version $version"

answer=$("${wine_run[@]}" "$program_folder/Velka.exe" --version | tr -d '\r')
[ "$answer" = "Velka $version" ] || fail "installed Velka.exe --version says '$answer'"
set +e
"${wine_run[@]}" "$program_folder/Velka.exe" --bogus >/dev/null 2>"$tmp/err"
status=$?
set -e
[ "$status" = 2 ] || fail "Velka.exe --bogus ended with $status"
grep -q '^Usage: Velka.exe \[--settings-dir DIR\]' "$tmp/err" || fail "Velka.exe --bogus did not print the usage: $(cat "$tmp/err")"

mkdir -p "$user_folder"
echo kept >"$user_folder/uninstall-test.txt"
"${wine_run[@]}" "$program_folder/Uninstall.exe" /S
finish
[ ! -e "$program_folder" ] || fail "the uninstaller left $(ls -A "$program_folder")"
[ ! -e "$shortcut" ] || fail "the uninstaller left the Start-menu entry"
! "${wine_run[@]}" reg query "$uninstall_key" >/dev/null 2>&1 || fail "the uninstaller left the uninstall entry"
[ "$(cat "$user_folder/uninstall-test.txt")" = kept ] || fail "the uninstaller touched %APPDATA%\\Velka"
rm -f "$user_folder/uninstall-test.txt"
echo "windows_installer: $(basename "$installer") installed silently, Velka.exe says '$answer', the uninstaller removed the program and its Start-menu entry and kept %APPDATA%\\Velka"
