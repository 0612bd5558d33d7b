#!/usr/bin/env bash
# --help, --version and wrong command lines: each gives its text on its
# stream and its exit status without starting the program. No display is
# offered, and the settings folder named in VELKA_SETTINGS_DIR (which a
# started program creates) must not appear.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
settings="$tmp/settings"
usage_line='^Usage: velka \[--settings-dir DIR\] \[--no-gui\] \[PATH/NAME.velka\]$'

# args | exit status | stream that has the text | a line it must have
cases=(
  "--help|0|out|$usage_line"
  "--version|0|out|^Velka ${E2E_VERSION//./\\.}\$"
  "--settings-dir $tmp/other --version|0|out|^Velka "
  "--bogus|2|err|^velka: unknown option '--bogus'\$"
  "--help --bogus|2|err|^velka: unknown option '--bogus'\$"
  "--settings-dir|2|err|^velka: --settings-dir needs a folder\$"
  "song.dat|2|err|^velka: unexpected argument 'song.dat'\$"
)

for c in "${cases[@]}"; do
  IFS='|' read -r args status stream line <<<"$c"
  read -ra argv <<<"$args"
  set +e
  env -u DISPLAY -u WAYLAND_DISPLAY VELKA_SETTINGS_DIR="$settings" \
    timeout 20 "$E2E_VELKA" "${argv[@]}" >"$tmp/out" 2>"$tmp/err"
  got=$?
  set -e
  [ "$got" = "$status" ] || e2e_fail "velka $args: exit status $got, expected $status"
  other=$([ "$stream" = out ] && echo err || echo out)
  [ ! -s "$tmp/$other" ] || e2e_fail "velka $args wrote to std$other: $(cat "$tmp/$other")"
  grep -q -- "$line" "$tmp/$stream" || e2e_fail "velka $args: no line '$line' in: $(cat "$tmp/$stream")"
  if [ "$status" != 0 ] || [ "$args" = --help ]; then
    grep -q -- "$usage_line" "$tmp/$stream" || e2e_fail "velka $args did not print the usage"
  fi
  [ ! -e "$settings" ] && [ ! -e "$tmp/other" ] || e2e_fail "velka $args started the program (settings folder created)"
done
echo "command_line: every command line answered with its text and status, nothing started"
