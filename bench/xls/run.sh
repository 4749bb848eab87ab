#!/bin/bash
# bench/xls/run.sh [BUILD] -- writes, reads and copies a ROWS-row .xls (default 60,000 rows of
# 12 cells: numbers, texts, two formulas per row) with the codec; xlrd reads the same file
# for comparison. Each phase runs in its own process so its peak memory is its own.
set -eu
. "$(dirname "$(readlink -f "$0")")/../common/preamble.sh"
BENCH="$BUILD/bin/tally_xls_bench"
ROWS="${ROWS:-60000}"
needs tally_xls_bench
scratch xls-bench kept
"$BENCH" write "$HERE/../../tests/spreadsheet/xls/fixtures/xlwt_template.xls" "$WORK/big.xls" "$ROWS"
"$BENCH" read "$WORK/big.xls"
"$BENCH" copy "$WORK/big.xls" "$WORK/copy.xls"
for n in 100 1100; do
  "$BENCH" blocks "$HERE/../../tests/spreadsheet/xls/fixtures/lo_monthly_extras.xls" "$WORK/blocks.xls" "$n"
done
/usr/bin/python3 - "$WORK/big.xls" <<'PYEOF'
import resource, sys, time, xlrd
t = time.perf_counter()
b = xlrd.open_workbook(sys.argv[1])
print('{"phase":"xlrd read","rows":%d,"seconds":%.3f,"maxrss_mb":%.1f}' % (
    sum(s.nrows for s in b.sheets()), time.perf_counter() - t,
    resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024))
PYEOF
echo "file: $(du -k "$WORK/big.xls" | cut -f1) KB ($WORK)"
