#!/bin/bash
# bench/monthly/kept_items.sh [BUILD] -- what carrying kept items costs as the report grows.
#   NS="1000 4000 8000 20000"  employees (one block each, 997 of every 1,000 have attendance)
#   RUNS=3                     runs per size and template; the median counts
#   PLAIN=, RICH=              other templates than the sample and the fixture
# For each size, the monthly .xlsx run with the sample template and with
# tests/monthly/fixtures/kept_items.xlsx (a picture, notes, links, validations and conditional
# formats in the block), and the ratio of the two medians, measured in the same session.
# Every output is opened with openpyxl (bench/userpath/check_report.py) before its time counts.
set -u
. "$(dirname "$(readlink -f "$0")")/../common/preamble.sh"
BENCH="$BUILD/bin/tally_kept_items_bench"
NS="${NS:-1000 4000 8000 20000}"
RUNS="${RUNS:-3}"
PLAIN="${PLAIN:-$ROOT/samples/templates/考勤月報表.xlsx}"
RICH="${RICH:-$ROOT/tests/monthly/fixtures/kept_items.xlsx}"
needs tally_kept_items_bench
scratch kept-items
FAILED=0
# run TEMPLATE N: prints "seconds peak_mb" medians over RUNS runs
run() {
  local template=$1 n=$2 secs="" rss="" line
  for _ in $(seq "$RUNS"); do
    line=$("$BENCH" "$n" "$template" "$WORK/out.xlsx") || { echo "FAILED"; FAILED=1; return; }
    /usr/bin/python3 "$ROOT/bench/userpath/check_report.py" "$WORK/out.xlsx" > /dev/null ||
      { echo "CHECK-FAILED"; FAILED=1; return; }
    secs+="$(field "$line" seconds)"$'\n'
    rss+="$(field "$line" peak_rss_mb)"$'\n'
    blocks=$(field "$line" blocks)
  done
  echo "$(printf '%s' "$secs" | median) $(printf '%s' "$rss" | median) $blocks"
}
printf '| blocks | sample s | kept items s | ratio | sample MB | kept items MB |\n'
printf '|---:|---:|---:|---:|---:|---:|\n'
for N in $NS; do
  read -r ps pm blocks < <(run "$PLAIN" "$N")
  read -r ks km _ < <(run "$RICH" "$N")
  ratio=$(awk -v a="$ks" -v b="$ps" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
  printf '| %s | %s | %s | %s | %s | %s |\n' "$blocks" "$ps" "$ks" "$ratio" "$pm" "$km"
done
exit $FAILED
