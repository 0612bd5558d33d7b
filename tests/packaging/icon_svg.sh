#!/usr/bin/env bash
# The scalable icon in the source tree is the logo the program draws now:
# after a change of the logo, `velka_icon_files svg packaging/icons/velka.svg`
# writes it again.
set -euo pipefail
tool=$1
committed=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$tool" svg "$tmp/velka.svg"
diff -u "$committed" "$tmp/velka.svg" || { echo "FAIL: $committed is not the program's logo; write it again with $tool svg" >&2; exit 1; }
echo "icon_svg: the scalable icon is the program's logo"
