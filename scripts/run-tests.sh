#!/usr/bin/env bash
# Runs every test of a configured and built tree: CTest with the sanitizers' options set.
set -euo pipefail
build=${1:-build-test}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# Tests that hand a report over set their own stand-in viewer; nothing else opens anything.
export TALLY_VIEWER=${TALLY_VIEWER:-none}
# Tests keep their files in per-test folders under this one. A folder of our own (about a
# gigabyte) goes when the run passes and stays for a look when it fails.
own_tmp=
if [ -z "${TALLY_TEST_TMP:-}" ]; then
  own_tmp=$(mktemp -d /tmp/tally-tests.XXXXXX)
  export TALLY_TEST_TMP=$own_tmp
fi
# The exports the tests make are logged there too, not in the user's own state folder.
export XDG_STATE_HOME=$TALLY_TEST_TMP/state
# CTest starts the test servers (servers_start) and stops them (servers_stop); should the run
# itself be cut short, they stop here.
trap 'for d in test-servers frozen-servers; do
        bash "$(dirname "$0")/test-servers.sh" stop "$build/$d" || true
      done' EXIT
status=0
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" || status=$?
if [ -n "$own_tmp" ]; then
  if [ "$status" -eq 0 ]; then
    rm -rf "$own_tmp"
  else
    echo "run-tests: the tests' files are kept in $own_tmp" >&2
  fi
fi
exit "$status"
