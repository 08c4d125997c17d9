#!/bin/sh
# The shortened reply timeout is never silent: with TRELM_TEST_TIMEOUT_MS set the tool says so,
# with the value, in exactly one line on standard error (with --verbose too, where the log is
# standard error); a value it cannot use is named as ignored; unset, nothing is said of it.
# Usage (inside an X display, e.g. under xvfb-run): test_timeout_note.sh TOOL
set -u
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# Starts the tool with the given environment setting ("-" for none) and options, waits until
# its standard error holds a line matching the pattern (at most 30 s), lets it run one second
# more, ends it and leaves its standard error in $work/err.
run() {
  setting=$1 pattern=$2
  shift 2
  if [ "$setting" = - ]; then
    env -u TRELM_TEST_TIMEOUT_MS XDG_CONFIG_HOME="$work" "$tool" "$@" 2>"$work/err" >/dev/null &
  else
    env "$setting" XDG_CONFIG_HOME="$work" "$tool" "$@" 2>"$work/err" >/dev/null &
  fi
  pid=$!
  i=0
  while [ $i -lt 300 ] && ! grep -q -e "$pattern" "$work/err" && kill -0 $pid 2>/dev/null; do
    sleep 0.1
    i=$((i + 1))
  done
  sleep 1
  kill $pid 2>/dev/null
  wait $pid 2>/dev/null
}

# Expects exactly `count` lines of $work/err to match the pattern.
expect() {
  count=$1 pattern=$2 case=$3
  got=$(grep -c -e "$pattern" "$work/err")
  if [ "$got" -ne "$count" ]; then
    echo "FAILED: $case: $got lines match '$pattern', expected $count; standard error was:"
    sed 's/^/  | /' "$work/err"
    failed=1
  fi
}

set_note='TRELM_TEST_TIMEOUT_MS=1500: every reply timeout is 1500 ms instead of 20000 ms'

run TRELM_TEST_TIMEOUT_MS=1500 "$set_note"
expect 1 "$set_note" "set"
expect 1 "TRELM_TEST_TIMEOUT_MS" "set, nothing else about it"

run TRELM_TEST_TIMEOUT_MS=1500 "CImageTransferFrame:" --verbose
expect 1 "$set_note" "set, with --verbose"
expect 1 "TRELM_TEST_TIMEOUT_MS" "set, with --verbose, nothing else about it"

run TRELM_TEST_TIMEOUT_MS=soon "ignored"
expect 1 'TRELM_TEST_TIMEOUT_MS="soon" ignored: .*reply timeouts stay 20000 ms' "a value that is no number"

run TRELM_TEST_TIMEOUT_MS=60000 "ignored"
expect 1 'TRELM_TEST_TIMEOUT_MS="60000" ignored' "a value above the product's timeout"

run - "CImageTransferFrame:" --verbose
if ! grep -q "CImageTransferFrame:" "$work/err"; then
  echo "FAILED: unset: the tool did not start its window within 30 s"
  failed=1
fi
expect 0 "TRELM_TEST_TIMEOUT_MS" "unset"

exit $failed
