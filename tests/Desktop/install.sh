#!/usr/bin/env bash
# Installs the build into a temporary prefix, as a per-user install into ~/.local would be,
# checks the tree, and starts the installed program from there as the desktop would: a link of
# the program's scheme opened with xdg-open, whose entry is found in a temporary XDG_DATA_HOME.
# The prefix's bin/ is not on PATH (Debian adds ~/.local/bin only when it existed at login):
# the entry names the program by its absolute path. The first link starts the
# program and reaches it; a second link, opened while it runs, reaches it through its
# single-instance socket (the second copy hands it over and ends). The running program also
# points the browsers' manifest at the installed host.
# usage: install.sh BUILD APPID
set -euo pipefail
build=$1 id=$2
work=$(mktemp -d)
started=""
cleanup() {
  if [ -n "$started" ]; then kill -- -"$started" 2>/dev/null || true; wait "$started" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$work/first.log" ] && { echo "--- the program's output:"; cat "$work/first.log"; }; exit 1; }

# 1. The tree.
# Stripped, as a package installs them: the test build's programs are large.
tree="$work/prefix"
cmake --install "$build" --prefix "$tree" --strip >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }
expected=(bin/Quarvenix bin/quarvenix-intents bin/quarvenix-widgets bin/quarvenix-cli libexec/quarvenix-host
  share/Quarvenix/Info.json share/Quarvenix/Quarvenix_QuarvenixCore.bundle
  "share/applications/$id.desktop" "share/applications/$id.intents.desktop" "share/metainfo/$id.metainfo.xml"
  "share/icons/hicolor/scalable/apps/$id.svg" share/man/man1/Quarvenix.1.gz share/man/man1/quarvenix-widgets.1.gz
  share/man/man1/quarvenix-host.1.gz share/man/man1/quarvenix-intents.1.gz share/man/man1/quarvenix-cli.1.gz
  share/doc/quarvenix/copyright)
for size in 16 22 24 32 48 64 128 256 512; do expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png"); done
for path in "${expected[@]}"; do [ -e "$tree/$path" ] || fail "not installed: $path"; done
[ -z "$(ls -A "$tree/share/Quarvenix/Quarvenix_QuarvenixCore.bundle")" ] && fail "the resource bundle is empty"
# Both entries name their program where it is installed, not where the build left it.
grep -qxF "Exec=\"$tree/bin/quarvenix-intents\" --dialog can-i-trade" "$tree/share/applications/$id.intents.desktop" ||
  fail "the intents' entry does not name the installed program"
grep -qxF "Exec=$tree/bin/Quarvenix %u" "$tree/share/applications/$id.desktop" ||
  fail "the entry does not name the installed program: $(grep '^Exec=' "$tree/share/applications/$id.desktop" | head -1)"
grep -qxF "TryExec=$tree/bin/Quarvenix" "$tree/share/applications/$id.desktop" || fail "the entry's TryExec"

# The vault tool the firewall's settings name runs from the tree.
# Its help read whole before it is searched, as the package's entries are.
grep -q -- '--firewall create evm --rpc URL --chain NAME' <<<"$("$tree/bin/quarvenix-cli" --help)" || fail "quarvenix-cli --help"

# 2. A private desktop: its own folders, its own session bus, no display.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export XDG_RUNTIME_DIR="$work/run" XDG_DATA_DIRS="$work/none"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/applications" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_DIRS"
chmod 700 "$XDG_RUNTIME_DIR"
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID BROWSER WAYLAND_DISPLAY XDG_SESSION_TYPE
# xdg-open hands links to a handler only where it believes a display runs; Qt draws offscreen.
export DISPLAY=":quarvenix-none" QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="qx.desktop.info=true"
command -v Quarvenix >/dev/null && fail "a Quarvenix on PATH would hide what the entry names"
cp "$tree/share/applications/$id.desktop" "$XDG_DATA_HOME/applications/"
update-desktop-database "$XDG_DATA_HOME/applications"
[ "$(xdg-mime query default x-scheme-handler/quarvenix)" = "$id.desktop" ] || fail "the entry does not handle the scheme"

# A manifest as an earlier build left it, naming another host.
# A test build keeps the browsers' folders apart, beside its data folder.
if [[ $id == *.test ]]; then browsers="$XDG_DATA_HOME/Quarvenix-test/browsers"; else browsers="$XDG_CONFIG_HOME"; fi
manifest="$browsers/chromium/NativeMessagingHosts/app.quarvenix.host.json"
mkdir -p "$(dirname "$manifest")"
echo '{"name": "app.quarvenix.host", "path": "/nowhere/quarvenix-host", "type": "stdio"}' >"$manifest"

wait_for() {  # wait_for SECONDS TEXT FILE
  local until=$((SECONDS + $1))
  while [ $SECONDS -lt $until ]; do grep -qF -- "$2" "$3" 2>/dev/null && return 0; sleep 0.2; done
  return 1
}

dbus-daemon --config-file="$(dirname "$0")/bus.conf" --fork --print-address=3 --print-pid=4 3>"$work/bus" 4>"$work/bus.pid"
export DBUS_SESSION_BUS_ADDRESS=$(cat "$work/bus")
trap 'kill "$(cat "$work/bus.pid")" 2>/dev/null || true; cleanup' EXIT

# 3. The first link starts the program.
begin=$SECONDS
setsid xdg-open "quarvenix://positions" >"$work/first.log" 2>&1 &
started=$!
wait_for 90 "following a positions link" "$work/first.log" || fail "the first link did not reach the started program"
echo "the started program followed the link after $((SECONDS - begin)) s"
wait_for 30 "$tree/libexec/quarvenix-host" "$manifest" || fail "the manifest does not name the installed host: $(cat "$manifest")"
[ -S "$XDG_RUNTIME_DIR/quarvenix-$id.sock" ] || fail "the program does not listen on its socket"

# 4. A second link reaches the running program through its socket.
xdg-open "quarvenix://rule/abc" >"$work/second.log" 2>&1 || { cat "$work/second.log"; fail "the second xdg-open"; }
wait_for 20 "following a rule link" "$work/first.log" || fail "the second link did not reach the running program"
grep -q "following" "$work/second.log" && fail "the second copy followed the link itself"
kill -0 "$started" 2>/dev/null || fail "the program ended"
echo "both links arrived"
