#!/usr/bin/env bash
# Runs a command with a private D-Bus bus as its system bus, on which python3-dbusmock plays
# systemd-logind (so sleep inhibitor locks can be taken and listed without touching the
# machine's own logind). Both daemons end with the command. Listing a test program's tests
# (--gtest_list_tests) needs no bus and starts none.
#
#   with-mock-logind.sh <command> [args...]
set -euo pipefail

for arg in "$@"; do
  if [ "$arg" = "--gtest_list_tests" ]; then exec "$@"; fi
done

python=/usr/bin/python3
work=$(mktemp -d /tmp/trelm-mock-logind-XXXXXX)
bus_pid=""
mock_pid=""
cleanup() {
  [ -n "$mock_pid" ] && kill "$mock_pid" 2>/dev/null || true
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

dbus-daemon --session --nofork --print-address=3 3>"$work/address" 2>"$work/bus.log" &
bus_pid=$!
for _ in $(seq 100); do
  [ -s "$work/address" ] && break
  sleep 0.05
done
if [ ! -s "$work/address" ]; then
  echo "with-mock-logind: the private bus did not start" >&2
  exit 1
fi
address=$(head -n1 "$work/address")
export DBUS_SYSTEM_BUS_ADDRESS="$address"

"$python" -m dbusmock --system --template logind >"$work/mock.log" 2>&1 &
mock_pid=$!
ready=0
for _ in $(seq 200); do
  if dbus-send --bus="$address" --print-reply --dest=org.freedesktop.DBus / \
       org.freedesktop.DBus.GetNameOwner string:org.freedesktop.login1 >/dev/null 2>&1; then
    ready=1
    break
  fi
  if ! kill -0 "$mock_pid" 2>/dev/null; then
    echo "with-mock-logind: python3-dbusmock did not start:" >&2
    cat "$work/mock.log" >&2
    exit 1
  fi
  sleep 0.05
done
if [ $ready -ne 1 ]; then
  echo "with-mock-logind: the mock logind did not appear on the private bus" >&2
  exit 1
fi

set +e
"$@"
status=$?
set -e
exit $status
