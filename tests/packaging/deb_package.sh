#!/usr/bin/env bash
# `cmake --install` into a prefix of its own, then the Debian package as a
# user's machine sees it: lintian finds no error, the control fields are
# right, every file is where it belongs (nothing missing, nothing extra),
# the desktop entry, the song file type and the AppStream metainfo validate,
# each icon has the
# size its folder names, and the installed velka answers --version.
#   deb_package.sh BUILD_FOLDER DEB VERSION SOURCE_FOLDER
set -euo pipefail
build=$1
deb=$2
version=$3
source=$4
fail() { echo "FAIL: $*" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

icon_sizes=(16 22 24 32 48 64 128 256 512)
desktop=share/applications/velka.desktop
metainfo=share/metainfo/org.example.velka.metainfo.xml
mimetype=share/mime/packages/velka-song.xml
shared_files=(
  "$desktop" "$metainfo" "$mimetype"
  share/icons/hicolor/scalable/apps/velka.svg
  share/doc/velka/README.md
)
for size in "${icon_sizes[@]}"; do shared_files+=("share/icons/hicolor/${size}x${size}/apps/velka.png"); done

# The files under folder $1 are exactly $3..., each with the prefix $2.
check_files() {
  local root=$1 prefix=$2
  shift 2
  diff <(printf "$prefix%s\n" "$@" | sort) <(cd "$root" && find . -type f -printf '%P\n' | sort) \
    || fail "the files under $root are not the expected ones (<: missing, >: not expected)"
}

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
check_files "$tmp/prefix" "" bin/velka share/doc/velka/LICENSE "${shared_files[@]}"
cmp "$source/LICENSE" "$tmp/prefix/share/doc/velka/LICENSE" || fail "installed LICENSE differs"

rm -f "$deb"
cmake --build "$build" --target velka_deb >/dev/null
[ -s "$deb" ] || fail "no package $deb"

lintian --fail-on error "$deb" >"$tmp/lintian.txt" 2>&1 || { cat "$tmp/lintian.txt"; fail "lintian reports errors"; }
! grep '^E:' "$tmp/lintian.txt" || fail "lintian reports errors"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package) $(field Version) $(field Architecture)" = "velka $version amd64" ] \
  || fail "package is '$(field Package) $(field Version) $(field Architecture)'"
[ "$(field Recommends)" = "jackd2 | pipewire-jack" ] || fail "Recommends is '$(field Recommends)'"
[ "$(field Description | wc -l)" -gt 3 ] || fail "no long description"
depends=$(field Depends)
for package in libc6 libasound2 libjack-jackd2-0 libfreetype6 libx11-6 libxext6 fontconfig-config; do
  grep -Eq "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done
# Each dependency's first choice is a package of this machine, where the program runs.
IFS=',' read -ra groups <<<"$depends"
for group in "${groups[@]}"; do
  name=$(awk '{print $1}' <<<"$group")
  dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed' || fail "dependency $name is not an installed package"
done

root="$tmp/root"
dpkg -x "$deb" "$root"
check_files "$root" usr/ bin/velka share/doc/velka/copyright share/doc/velka/changelog.gz "${shared_files[@]}"
usr="$root/usr"

validation=$(desktop-file-validate "$usr/$desktop" 2>&1) && [ -z "$validation" ] || fail "desktop entry: $validation"
for line in 'Exec=velka %f' 'MimeType=application/x-velka-song;' 'Icon=velka' 'Categories=AudioVideo;Audio;Midi;Sequencer;' 'X-NSM-Capable=true' 'X-NSM-Exec=velka'; do
  grep -qx "$line" "$usr/$desktop" || fail "desktop entry lacks '$line'"
done
# The song type as the desktop's database takes it in: a *.velka file, or a
# file that starts as a song, is application/x-velka-song.
mkdir -p "$tmp/mime/packages"
cp "$usr/$mimetype" "$tmp/mime/packages/"
update-mime-database "$tmp/mime" || fail "update-mime-database refuses $mimetype"
grep -q 'x-velka-song' "$tmp/mime/globs2" && grep -q '\*\.velka' "$tmp/mime/globs2" || fail "*.velka is not in the type database"
appstreamcli validate --no-net "$usr/$metainfo" >"$tmp/appstream.txt" 2>&1 || { cat "$tmp/appstream.txt"; fail "metainfo does not validate"; }
grep -q "<release version=\"$version\" date=\"[0-9-]*\"/>" "$usr/$metainfo" || fail "metainfo has no release $version"

for size in "${icon_sizes[@]}"; do
  got=$(identify -format '%wx%h' "$usr/share/icons/hicolor/${size}x${size}/apps/velka.png")
  [ "$got" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $got"
done
cmp "$source/packaging/icons/velka.svg" "$usr/share/icons/hicolor/scalable/apps/velka.svg" || fail "scalable icon differs"
cmp "$source/README.md" "$usr/share/doc/velka/README.md" || fail "README differs"
grep -q '/usr/share/common-licenses/GPL-3' "$usr/share/doc/velka/copyright" || fail "copyright does not name the licence"
[ "$(zcat "$usr/share/doc/velka/changelog.gz" | head -1 | cut -d' ' -f1-2)" = "velka ($version)" ] || fail "changelog does not start with $version"

answer=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$usr/bin/velka" --version)
[ "$answer" = "Velka $version" ] || fail "installed velka --version says '$answer'"
echo "deb_package: $(basename "$deb") built, lintian without errors ($(grep -c '^[WI]:' "$tmp/lintian.txt" || true) warnings and notes), every file in place and valid, installed velka says '$answer'"
