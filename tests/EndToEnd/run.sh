#!/usr/bin/env bash
# A trader's desktop of its own, and the installed programs driven on it as a person drives
# them: an X server with a window manager, a private session bus with an unlocked keyring, a
# notification server and the accessibility bus, a private home with its own XDG folders,
# and (for the run "tray") a tray host. The steps are day.py's, which starts the program
# from PREFIX and reads the window through the accessibility tree.
# The run "offline" has a network of its own (a user and network namespace): only the loopback
# device, no route out and no resolver that answers, until its steps add a default route.
# usage: run.sh PREFIX APPID WORLD RUN [SCREEN]      RUN: day | tray | offline | windows
#   APPID is the program's identifier (its name on the session bus), WORLD the fixture-world
#   program, which day.py starts and whose environment (QUARVENIX_*_URL) it gives every program.
#   SCREEN is the screen's size in pixels, a laptop's 1366x768 unless given.
set -uo pipefail
prefix=$1 app_id=$2 world=$3 run=$4 screen=${5:-1366x768}
here=$(cd "$(dirname "$0")" && pwd)
if [ "$run" = offline ] && [ -z "${QX_E2E_OWN_NETWORK:-}" ]; then
  for program in unshare ip; do
    command -v "$program" >/dev/null || { echo "FAIL: $program is not installed (scripts/setup)"; exit 1; }
  done
  # A machine that lends no user namespace to a user cannot give this run a network of its own.
  unshare --user --map-root-user --net true 2>/dev/null ||
    { echo "SKIP: this machine gives no user namespace to a user, which the offline run needs"; exit 77; }
  exec unshare --user --map-root-user --net env QX_E2E_OWN_NETWORK=1 bash "$0" "$@"
fi
if [ -n "${QX_E2E_OWN_NETWORK:-}" ]; then
  ip link set lo up || { echo "FAIL: the loopback device of the run's network did not come up"; exit 1; }
  # No system bus either: what the program knows of the network comes from the kernel's routes,
  # as on a desktop without a network manager.
  export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/system_bus_socket
fi
for program in Xvfb openbox dbus-daemon gnome-keyring-daemon dunst dunstctl xclip xwininfo xprop wmctrl xdotool /usr/libexec/at-spi-bus-launcher; do
  command -v "$program" >/dev/null || { echo "FAIL: $program is not installed (scripts/setup)"; exit 1; }
done
[ "$run" = tray ] && { command -v trayer >/dev/null || { echo "FAIL: trayer is not installed (scripts/setup)"; exit 1; }; }
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "FAIL: python3-pyatspi is not installed (scripts/setup)"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quarvenix-e2e.XXXXXX")
pids=()
cleanup() {
  # Every program this run started, by the id it left, last first.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  [ -s "$work/bus.pid" ] && kill "$(cat "$work/bus.pid")" 2>/dev/null
  wait 2>/dev/null
  if [ "${QX_E2E_KEEP:-}" = 1 ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
# Waits up to $1 seconds for the command after it to succeed.
until_true() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until "$@" 2>/dev/null; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.1
  done
}

# The private home: nothing of the machine's desktop is read or written.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION WAYLAND_DISPLAY XDG_SESSION_TYPE SESSION_MANAGER GNOME_KEYRING_CONTROL
unset ETHERSCAN_API_KEY SOLANA_RPC_URL

# The session bus: its address and id come back on descriptors, no fixed name or port.
dbus-daemon --session --fork --nopidfile --print-address=3 --print-pid=4 3>"$work/bus.address" 4>"$work/bus.pid" ||
  { echo "FAIL: no session bus"; exit 1; }
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus.address")

# The X server on a display of its choosing, its screen a laptop's; its screen is also a file
# (Xvfb_screen0, XWD), from which a failing step leaves a picture.
Xvfb -displayfd 5 -screen 0 "${screen}x24" -fbdir "$work" -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
until_true 20 test -s "$work/display" || { echo "FAIL: the X server did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(cat "$work/display")"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)

# The keyring, its login keyring made and unlocked with an empty password, as a desktop's
# login unlocks it.
printf '' | gnome-keyring-daemon --unlock --components=secrets >"$work/keyring.log" 2>&1 ||
  { echo "FAIL: the keyring did not start"; cat "$work/keyring.log"; exit 1; }
bus_pid() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID "string:$1" 2>/dev/null | sed -n 's/^ *uint32 //p'
}
keyring_pid=$(bus_pid org.freedesktop.secrets)
[ -n "$keyring_pid" ] && pids+=("$keyring_pid")

# The notification server. Notifications stay until acted on or closed: on a loaded machine a
# step can take longer than a server's usual ten seconds.
printf '[global]\n    history_length = 50\n[urgency_low]\n    timeout = 0\n[urgency_normal]\n    timeout = 0\n[urgency_critical]\n    timeout = 0\n' >"$work/dunstrc"
dunst -config "$work/dunstrc" >"$work/dunst.log" 2>&1 &
pids+=($!)
until_true 20 sh -c "dunstctl is-paused >/dev/null" || { echo "FAIL: the notification server did not start"; cat "$work/dunst.log"; exit 1; }

# The accessibility bus, through which the steps read and press the window's controls.
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/atspi.log" 2>&1 &
pids+=($!)
until_true 20 sh -c 'dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus | grep -q true' ||
  { echo "FAIL: the accessibility bus did not start"; cat "$work/atspi.log"; exit 1; }

if [ "$run" = tray ]; then
  trayer --edge top --align right --widthtype request --height 32 >"$work/trayer.log" 2>&1 &
  pids+=($!)
fi

export QX_E2E_WORK="$work" QX_E2E_PREFIX="$prefix" QX_E2E_APP_ID="$app_id" QX_E2E_WORLD="$world"
# The window manager manages the screen before the program's first window maps.
until_true 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window' || { echo "FAIL: openbox did not start"; cat "$work/openbox.log"; exit 1; }
/usr/bin/python3 "$here/day.py" "$run"
status=$?
if [ $status -ne 0 ]; then
  for log in app.log dunst.log world.log; do
    [ -s "$work/$log" ] && { echo "--- $log"; tail -40 "$work/$log"; }
  done
fi
exit $status
