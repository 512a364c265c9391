#!/usr/bin/env bash
# Runs the application's Wayland tests natively under a headless Wayland compositor
# (weston's headless backend), inside a private session bus and private XDG folders.
# usage: wayland.sh TEST_APP GTEST_FILTER
set -euo pipefail
program=$1 filter=$2
work=$(mktemp -d)
weston_pid=""
cleanup() {
  if [ -n "$weston_pid" ]; then kill "$weston_pid" 2>/dev/null || true; wait "$weston_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$work/run" HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_CACHE_HOME="$work/cache"
mkdir -p "$XDG_RUNTIME_DIR" "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY XDG_CURRENT_DESKTOP
socket=quarvenix-test
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 --width=1600 --height=1200 \
  >"$work/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 1 100); do [ -S "$XDG_RUNTIME_DIR/$socket" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/$socket" ] || { cat "$work/weston.log"; echo "FAIL: weston did not start"; exit 1; }
export WAYLAND_DISPLAY=$socket XDG_SESSION_TYPE=wayland QT_QPA_PLATFORM=wayland
# Native Wayland only: no fallback to another platform.
unset QT_QPA_PLATFORMTHEME
# The Wayland client library and the toolkit's Wayland plugins (loaded and unloaded at run
# time, so the leak checker cannot name them) keep allocations past the end; the same code of
# ours runs with the leak check in the offscreen entries.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
status=0
dbus-run-session --config-file="$(dirname "$0")/bus.conf" -- "$program" --gtest_brief=1 --gtest_filter="$filter" \
  >"$work/out" 2>&1 || status=$?
cat "$work/out"
# A test that skipped did not run on Wayland at all.
if grep -q 'SKIPPED' "$work/out"; then echo "FAIL: a test skipped under the compositor"; exit 1; fi
exit $status
