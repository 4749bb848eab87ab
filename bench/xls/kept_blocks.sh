#!/bin/bash
# bench/xls/kept_blocks.sh [BUILD] -- pasting kept items block after block into an .xls sheet.
#   NS="250 500 1000 1800"  blocks (36 rows apart: 1,820 fill the format's 65,536 rows)
#   RUNS=3                  runs per size; the median counts
# tally_xls_bench blocks: what the first sheet of lo_monthly_extras.xls keeps in A1:M8 (notes
# with their boxes, a link, validations, conditional formats, a picture) pasted N times, then
# the book written; xlrd opens the file before a time counts. Flat microseconds per block
# mean pastes do not grow with the blocks before them.
set -u
. "$(dirname "$(readlink -f "$0")")/../common/preamble.sh"
NS="${NS:-250 500 1000 1800}"
RUNS="${RUNS:-3}"
BENCH="$BUILD/bin/tally_xls_bench"
needs tally_xls_bench
scratch xls-blocks
printf '| blocks | paste s | µs per block | write s | peak MB |\n|---:|---:|---:|---:|---:|\n'
for N in $NS; do
  pastes="" writes="" peaks=""
  for _ in $(seq "$RUNS"); do
    line=$("$BENCH" blocks "$ROOT/tests/spreadsheet/xls/fixtures/lo_monthly_extras.xls" "$WORK/b.xls" "$N") || exit 1
    /usr/bin/python3 -c 'import sys, xlrd; xlrd.open_workbook(sys.argv[1])' "$WORK/b.xls" || exit 1
    pastes+="$(field "$line" paste_seconds)"$'\n'
    writes+="$(field "$line" write_seconds)"$'\n'
    peaks+="$(field "$line" maxrss_mb)"$'\n'
  done
  p=$(printf '%s' "$pastes" | median) w=$(printf '%s' "$writes" | median) m=$(printf '%s' "$peaks" | median)
  awk -v n="$N" -v p="$p" -v w="$w" -v m="$m" 'BEGIN { printf "| %d | %.3f | %.1f | %.3f | %.1f |\n", n, p, p * 1e6 / n, w, m }'
done
