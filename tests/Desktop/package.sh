#!/usr/bin/env bash
# Makes the Debian package of the build with CPack (from the programs already built) and
# checks it: its dependencies are exactly the run-time packages of the list scripts/setup
# installs, and it holds the installed tree.
# usage: package.sh BUILD PACKAGE-LIST APPID
set -euo pipefail
build=$1 list=$2 id=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# zstd: the test checks what the package holds, not how small it is, and the test build's
# programs are large.
begin=$SECONDS
cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" -D CPACK_DEBIAN_COMPRESSION_TYPE=zstd >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
echo "cpack took $((SECONDS - begin)) s"
debs=("$work"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single package: ${debs[*]}"
deb=${debs[0]}

[ "$(dpkg-deb -f "$deb" Package)" = "quarvenix" ] || fail "the package's name"
expected=$(awk '!/^[[:space:]]*(#|$)/ && $2 == "run" { print $1 }' "$list" | paste -sd, - | sed 's/,/, /g')
[ -n "$expected" ] || fail "the list names no run-time package"
depends=$(dpkg-deb -f "$deb" Depends)
[ "$depends" = "$expected" ] || fail "Depends is \"$depends\", the list says \"$expected\""
# Every dependency is a package this machine knows (the list names real run-time packages).
for package in ${expected//,/ }; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || fail "$package is not installed here"
done

dpkg-deb -c "$deb" | awk '{ print $6 }' >"$work/contents"
for path in usr/bin/Quarvenix usr/bin/quarvenix-intents usr/bin/quarvenix-widgets usr/bin/quarvenix-cli \
  usr/share/man/man1/quarvenix-cli.1 usr/libexec/quarvenix-host \
  usr/share/Quarvenix/Info.json "usr/share/applications/$id.desktop" "usr/share/applications/$id.intents.desktop" \
  "usr/share/metainfo/$id.metainfo.xml" "usr/share/icons/hicolor/scalable/apps/$id.svg" \
  "usr/share/icons/hicolor/48x48/apps/$id.png" "usr/share/icons/hicolor/512x512/apps/$id.png"; do
  grep -qx "\./$path" "$work/contents" || fail "the package lacks /$path"
done
grep -q '^\./usr/share/Quarvenix/Quarvenix_QuarvenixCore.bundle/.' "$work/contents" || fail "the package lacks the resource bundle"
# Nothing of the build's own folders goes in.
outside=$(grep -v '^\./$' "$work/contents" | grep -v '^\./usr/' | head -3 || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "./usr/share/applications/$id.intents.desktop" |
  grep -q '^Exec="/usr/bin/quarvenix-intents"' || fail "the intents' entry does not name the packaged program"
echo "the package holds $(wc -l <"$work/contents") entries"
