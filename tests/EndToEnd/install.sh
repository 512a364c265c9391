#!/usr/bin/env bash
# Installs the build under test into PREFIX, as a trader's install would lay it out, for the
# end-to-end runs that start the programs from there. Stripped, as a package installs them:
# the test build's programs are large, and the runs need no debugging information.
# usage: install.sh BUILD PREFIX
set -euo pipefail
build=$1 prefix=$2
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
log="$(dirname "$prefix")/install.log"
if ! cmake --install "$build" --prefix "$prefix" --strip >"$log" 2>&1; then
  cat "$log"
  echo "FAIL: cmake --install"
  exit 1
fi
for program in bin/Quarvenix bin/quarvenix-intents libexec/quarvenix-host share/Quarvenix/Info.json; do
  [ -e "$prefix/$program" ] || { echo "FAIL: not installed: $program"; exit 1; }
done
echo "installed into $prefix"
