#!/bin/bash
# bench/monthly/run.sh [BUILD] -- the monthly generator beside the peers of ../shared/peers.
#   NS="100 1000 5000"   sizes (our generator to .xlsx; to .xls up to XLS_MAX_N)
#   XLS_MAX_N=1000       .xls runs above this are skipped (the format's rows end at 65,536)
#   PEERS=/work/shared/peers   the peers' folder (copied, they write beside themselves)
#   PEER_NS="100 1000 5000"    sizes the peers run at; UNO_MAX_N=100 for the automation peer
# Prints a table of whole-process seconds and peak memory (/usr/bin/time), and our generator's
# own time per employee. Every output is read back before its time counts: ours with openpyxl
# or xlrd (bench/userpath/check_report.py: the sheet opens, 12 sums a block in .xlsx), the
# peers' with their own verify.py; the script exits 1 when one fails.
set -u
. "$(dirname "$(readlink -f "$0")")/../common/preamble.sh"
BENCH="$BUILD/bin/tally_monthly_bench"
NS="${NS:-100 1000 5000}"
PEER_NS="${PEER_NS:-$NS}"
XLS_MAX_N="${XLS_MAX_N:-1000}"
UNO_MAX_N="${UNO_MAX_N:-100}"
# ../shared/peers beside the project (a worktree stands one folder deeper).
PEERS="${PEERS:-$HERE/../../../shared/peers}"
[ -d "$PEERS" ] || PEERS="$HERE/../../../../shared/peers"
PY=/usr/bin/python3
needs tally_monthly_bench

scratch monthly-bench kept
cp -r "$PEERS" "$WORK/peers"
gcc -O2 -o "$WORK/peers/limit_xlsxwriter" "$WORK/peers/limit_xlsxwriter.c" -lxlsxwriter -lsqlite3 || exit 1
RES="$WORK/results.tsv"
printf 'N\tcells\trun\tseconds\tms_per_employee\tmaxRSS_MB\n' > "$RES"
CHECKS="$WORK/checks.txt"
: > "$CHECKS"
FAILED=0
# checked LABEL N COMMAND...: records whether the command (a reader of the last output) passed
checked() {
  local label=$1 n=$2; shift 2
  local said
  if said=$("$@" 2>&1); then
    said=$(echo "$said" | tail -n 1)
    echo "$n $label: checked: $said" >> "$CHECKS"
  else
    said=$(echo "$said" | tail -n 1)
    echo "$n $label: CHECK FAILED: $said" >> "$CHECKS"
    FAILED=1
  fi
}
# ours_sums N FILE: the report opens in openpyxl/xlrd and, for .xlsx, holds 12 sums a block
ours_sums() {
  local out; out=$($PY "$HERE/../userpath/check_report.py" "$2") || { echo "$out"; return 1; }
  echo "$out"
  case "$2" in *.xlsx) echo "$out" | $PY -c 'import json,sys; sys.exit(json.load(sys.stdin)["formulas"] != int(sys.argv[1]) * 12)' "$1" ;; esac
}

timed() {  # label N cells command...
  local label=$1 n=$2 cells=$3; shift 3
  /usr/bin/time -o "$WORK/time.txt" -f '%e %M' "$@" > "$WORK/last.out" 2> "$WORK/last.err"
  local rc=$?
  read -r secs rss < <(tail -n 1 "$WORK/time.txt")
  if [ $rc -ne 0 ]; then
    printf '%s\t%s\t%s\tFAILED rc=%s\t-\t-\n' "$n" "$cells" "$label" "$rc" >> "$RES"
    sed 's/^/    /' "$WORK/last.err" | tail -5 >&2
    return
  fi
  local per; per=$(awk -v s="$secs" -v n="$n" 'BEGIN{ printf "%.3f", s * 1000 / n }')
  printf '%s\t%s\t%s\t%s\t%s\t%.1f\n' "$n" "$cells" "$label" "$secs" "$per" "$(echo "$rss / 1024" | bc -l)" >> "$RES"
}

for N in $NS; do
  CELLS=$((N * 419))
  $PY "$HERE/make_bench_workload.py" "$N" "$WORK/ours_$N" "$WORK/peers" > /dev/null || exit 1
  timed "tally .xlsx" "$N" "$CELLS" "$BENCH" "$WORK/ours_$N" "$N" xlsx
  cat "$WORK/last.out"
  checked "tally .xlsx" "$N" ours_sums "$N" "$WORK/ours_$N/ours_$N.xlsx"
  if [ "$N" -le "$XLS_MAX_N" ]; then
    timed "tally .xls" "$N" "$CELLS" "$BENCH" "$WORK/ours_$N" "$N" xls
    cat "$WORK/last.out"
    checked "tally .xls" "$N" ours_sums "$N" "$WORK/ours_$N/ours_$N.xls"
  fi
done

cd "$WORK/peers" || exit 1
mkdir -p out logs
for N in $PEER_NS; do
  CELLS=$((N * 419))
  $PY make_workload.py "$N" > /dev/null 2>&1 || { echo "make_workload $N failed"; exit 1; }
  timed "limit_xlsxwriter" "$N" "$CELLS" ./limit_xlsxwriter "$N"
  checked "limit_xlsxwriter" "$N" $PY verify.py "$N" "out/xlsxwriter_$N.xlsx"
  timed "peer_openpyxl" "$N" "$CELLS" $PY peer_openpyxl.py "$N"
  checked "peer_openpyxl" "$N" $PY verify.py "$N" "out/openpyxl_$N.xlsx"
  if [ "$N" -le "$UNO_MAX_N" ]; then
    timed "peer_uno (automation)" "$N" "$CELLS" timeout 600 $PY peer_uno.py "$N"
    checked "peer_uno (automation)" "$N" $PY verify.py "$N" "out/uno_$N.xls"
  fi
done
echo "== whole-process results (seconds and max RSS from /usr/bin/time)"
column -t -s $'\t' "$RES"
echo "== outputs read back"
cat "$CHECKS"
echo "(files in $WORK)"
exit $FAILED
