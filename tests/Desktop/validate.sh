#!/usr/bin/env bash
# The desktop's checks of the application's entry, the intents' entry and the AppStream
# metainfo: desktop-file-validate and appstreamcli (without the network). Any error or
# warning fails; hints pass.
# usage: validate.sh APP.desktop APP.metainfo.xml INTENTS.desktop
set -euo pipefail
entry=$1 metainfo=$2 intents=$3
status=0
for file in "$entry" "$intents"; do
  if ! out=$(desktop-file-validate "$file" 2>&1) || grep -qE '(error|warning):' <<<"$out"; then
    echo "desktop-file-validate $file:"; echo "$out"; status=1
  fi
done
if ! appstreamcli validate --no-net --explain "$metainfo"; then status=1; fi
# The entry hands links of the scheme to the program, which the window's class names.
grep -qx 'MimeType=x-scheme-handler/quarvenix;' "$entry" || { echo "no scheme handler in $entry"; status=1; }
grep -qx 'StartupWMClass=Vornacle' "$entry" || { echo "no window class in $entry"; status=1; }
exit $status
