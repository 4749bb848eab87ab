#!/usr/bin/env bash
# Runs the stale-temporary case table in ROUNDS fresh processes on two cores, where a file
# written just after the process started is most likely to be taken for a dead run's:
#   tests/automation/stale_temporaries_loop.sh TESTS_BINARY [ROUNDS]      (default 200)
set -euo pipefail
binary=$1
rounds=${2:-200}
pin=()
# Two cores as on CI, where the machine lets this process use cores 0 and 1.
if command -v taskset >/dev/null && taskset -c 0,1 true 2>/dev/null; then pin=(taskset -c 0,1); fi
filter=AtomicFile.TheNextWriteRemovesOnlyDeadWritersTemporaries
failed=0
for ((round = 1; round <= rounds; round++)); do
  if ! out=$("${pin[@]}" "$binary" --gtest_filter="$filter" --gtest_brief=1 2>&1); then
    failed=$((failed + 1))
    printf 'round %d failed:\n%s\n' "$round" "$out"
  fi
done
echo "$((rounds - failed)) of $rounds rounds passed ${pin[*]:+under ${pin[*]}}"
[ "$failed" -eq 0 ]
