#!/bin/bash
# bench/summary/run.sh [BUILD] -- the summary generator from SQLite to .xlsx and .xls.
#   NS="1000 10000 30000"   rows (20 field columns each) to .xlsx
#   XLS_NS="30000"          rows to .xls
# Prints the generator's own time (GenerateSummaryReport: open, scan, query, fill, save), the
# time per row and the peak memory, one line per run, then a table.
set -u
. "$(dirname "$(readlink -f "$0")")/../common/preamble.sh"
BENCH="$BUILD/bin/tally_summary_bench"
NS="${NS:-1000 10000 30000}"
XLS_NS="${XLS_NS:-30000}"
PY=/usr/bin/python3
needs tally_summary_bench

scratch summary-bench kept
RES="$WORK/results.tsv"
printf 'rows\tformat\tseconds\tus_per_row\tmaxRSS_MB\tfile_KB\n' > "$RES"
run() {  # N FORMAT
  local line
  line=$("$BENCH" "$WORK/w_$1" "$1" "$2") || { echo "run $1 $2 failed: $line" >&2; return; }
  echo "$line"
  $PY - "$line" >> "$RES" <<'PYEOF'
import json, sys
r = json.loads(sys.argv[1])
print("%d\t%s\t%.3f\t%.2f\t%.1f\t%d" % (r["rows"], r["format"], r["seconds"], r["us_per_row"],
                                        r["maxrss_mb"], r["bytes"] // 1024))
PYEOF
}
for N in $(echo $NS $XLS_NS | tr ' ' '\n' | sort -nu); do
  $PY "$HERE/make_bench_workload.py" "$N" "$WORK/w_$N" > /dev/null || exit 1
done
for N in $NS; do run "$N" xlsx; done
for N in $XLS_NS; do run "$N" xls; done
echo "== summary generator (target: 30,000 rows in under 3 s)"
column -t -s $'\t' "$RES"
echo "(files in $WORK)"
