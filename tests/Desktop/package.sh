#!/usr/bin/env bash
# Makes the Debian package of the build with CPack (from the programs already built) and
# checks it: it depends on the libraries its programs link, with versions, and on the run-time
# packages of the list scripts/setup installs, recommends that list's recommended ones, holds
# the installed tree with a manual page for each program, and Debian's policy checker, lintian,
# finds no error and no warning in it.
# usage: package.sh BUILD PACKAGE-LIST APPID MAINTAINER
# Without a maintainer the build makes no package: the check says why and exits with 77, which
# CTest counts as a skip.
set -euo pipefail
build=$1 list=$2 id=$3 maintainer=${4-}
if [ -z "$maintainer" ]; then
  echo "SKIPPED: this build names no maintainer for the Debian package, so it makes none: configure it with" \
    "-DQX_PACKAGE_MAINTAINER=\"Name <address>\" (or with DEBFULLNAME and DEBEMAIL set) to check the package"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Compressed as a package a trader gets is: Debian's tools, lintian among them, take no zstd.
# dpkg-shlibdeps reads each program's dynamic relocations from objdump, and a sanitized program
# has over a million relative ones (the sanitizers' and the fuzzers' tables of addresses): its
# parser spent some 50 CPU-s on lines that name no symbol, so it never reads them for the
# Depends it writes. The objdump it finds first leaves them out; every other line is objdump's.
mkdir "$work/tools"
cat >"$work/tools/objdump" <<TOOL
#!/usr/bin/env bash
set -o pipefail
$(command -v objdump) "\$@" | { grep -v '^[0-9a-f]* R_X86_64_RELATIVE ' || true; }
TOOL
chmod +x "$work/tools/objdump"
begin=$SECONDS
PATH="$work/tools:$PATH" cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
echo "cpack took $((SECONDS - begin)) s"
debs=("$work"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single package: ${debs[*]}"
deb=${debs[0]}

[ "$(dpkg-deb -f "$deb" Package)" = "quarvenix" ] || fail "the package's name"
listed() { awk -v purpose="$1" '!/^[[:space:]]*(#|$)/ && $2 == purpose { gsub(/\|/, " | ", $1); print $1 }' "$list"; }
depends=$(dpkg-deb -f "$deb" Depends)
# The libraries, read from the programs: the C library and the toolkit with their versions.
for library in libc6 libqt6core6 libqt6widgets6 libssl3 libcurl4; do
  grep -qE "(^|, )$library \(>= [^)]+\)" <<<"$depends" || fail "Depends names no version of $library: $depends"
done
for package in $(listed run); do
  grep -qE "(^|, )$package(,|$)" <<<"$depends" || fail "Depends lacks $package of the list: $depends"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
expected=$(listed recommends | paste -sd, - | sed 's/,/, /g')
[ "$recommends" = "$expected" ] || fail "Recommends is \"$recommends\", the list says \"$expected\""
# Every package named is one this machine knows (the list names real packages).
for package in $(listed run) $(listed recommends | tr -d '|'); do
  apt-cache show "$package" >/dev/null 2>&1 || fail "no package $package is known here"
done

dpkg-deb -c "$deb" | awk '{ print $6 }' >"$work/contents"
for path in usr/bin/Quarvenix usr/bin/quarvenix-intents usr/bin/quarvenix-widgets usr/bin/quarvenix-cli \
  usr/libexec/quarvenix-host \
  usr/share/Quarvenix/Info.json "usr/share/applications/$id.desktop" "usr/share/applications/$id.intents.desktop" \
  "usr/share/metainfo/$id.metainfo.xml" "usr/share/icons/hicolor/scalable/apps/$id.svg" \
  "usr/share/icons/hicolor/48x48/apps/$id.png" "usr/share/icons/hicolor/512x512/apps/$id.png" \
  usr/share/doc/quarvenix/copyright usr/share/doc/quarvenix/changelog.gz; do
  grep -qx "\./$path" "$work/contents" || fail "the package lacks /$path"
done
# A manual page for every program, under its name.
for program in $(grep -E '^\./usr/(bin|libexec)/.' "$work/contents" | xargs -n1 basename); do
  grep -qx "\./usr/share/man/man1/$program.1.gz" "$work/contents" || fail "no manual page for $program"
done
grep -q '^\./usr/share/Quarvenix/Quarvenix_QuarvenixCore.bundle/.' "$work/contents" || fail "the package lacks the resource bundle"
# Nothing of the build's own folders goes in.
outside=$(grep -v '^\./$' "$work/contents" | grep -v '^\./usr/' | head -3 || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"
# Each entry is read whole before it is searched: a search that stops at its first match would
# close the pipe on tar while it still writes, and the pipeline would fail with the entry right.
packaged() { dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "./usr/share/applications/$1"; }
grep -q '^Exec="/usr/bin/quarvenix-intents"' <<<"$(packaged "$id.intents.desktop")" ||
  fail "the intents' entry does not name the packaged program"
grep -q '^Exec=/usr/bin/Quarvenix %u$' <<<"$(packaged "$id.desktop")" || fail "the entry does not name the packaged program"
echo "the package holds $(wc -l <"$work/contents") entries"

# Debian's policy: no error and no warning (its notes, pedantic and informational tags pass).
# The spelling check of the programs' strings is left out: its only tag is informational, so it
# could never fail the package, and over the sanitized programs it took a third of lintian's time.
begin=$SECONDS
if ! lintian --fail-on error,warning --dont-check-part binaries/spelling "$deb" >"$work/lintian.log" 2>&1; then
  cat "$work/lintian.log"; fail "lintian"
fi
grep -E '^[EW]: ' "$work/lintian.log" && fail "lintian reports errors or warnings"
echo "lintian took $((SECONDS - begin)) s: no error, no warning"
