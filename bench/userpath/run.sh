#!/usr/bin/env bash
# bench/userpath/run.sh [BUILD] -- the user's path: `tallyhost run` end to end (window logic,
# template choice, export, save) on sample application folders and the sample templates,
# beside the generator alone on the same folder, template, employees and period, and beside
# the peers (our generator on the lighter bench template, libxlsxwriter on the same cells).
#   NS="100 1000 5000 10000"   monthly sizes (.xlsx)
#   XLS_NS="100 1000 5000"     monthly sizes (.xls; 5,000 employees exceed the format's rows)
#   SUM_NS="30000"             summary rows
#   PEER_NS="1000 5000"        sizes of the bench-template and libxlsxwriter runs
#   REPEAT=5                   runs of each command; the best time counts (shared machines)
# Every output is opened with openpyxl or xlrd and its cells counted and summed; the user's
# report must match the generator's, and the blocks the database, before a time counts.
set -u
. "$(dirname "$(readlink -f "$0")")/../common/preamble.sh"
HOST="$BUILD/bin/tallyhost"
GEN="$BUILD/bin/tally_userpath_generator"
MONTHLY_BENCH="$BUILD/bin/tally_monthly_bench"
NS="${NS:-100 1000 5000 10000}"
XLS_NS="${XLS_NS:-100 1000 5000}"
SUM_NS="${SUM_NS:-30000}"
PEER_NS="${PEER_NS:-1000 5000}"
# ../shared/peers beside the project (a worktree stands one folder deeper).
PEERS="${PEERS:-$HERE/../../../shared/peers}"
[ -d "$PEERS" ] || PEERS="$HERE/../../../../shared/peers"
PY=/usr/bin/python3
needs tallyhost tally_userpath_generator tally_monthly_bench
export TALLY_VIEWER=none

# The sample folders and reports take about a gigabyte: kept only when asked for.
scratch userpath
RES="$WORK/results.tsv"
printf 'case\tN\tformat\tuser path s (cpu)\tgenerator s (cpu)\tratio (cpu)\tms/employee (cpu)\tfile MB\tRSS MB\tprogress events\tchecked\n' > "$RES"
FAILED=0

# timed OUT_PREFIX command...: runs it REPEAT times (the first also warms the file cache),
# leaves the last run's OUT_PREFIX.out/.err, prints "best-seconds rssMB rc" (rc of any failure)
REPEAT="${REPEAT:-5}"
# On a loaded machine the processor time (user + system) says more than the wall time, so
# both are given: "best-wall rssMB rc best-cpu".
timed() {
  local prefix=$1; shift
  local best="" cpu="" rss=0 rc=0 i secs peak u sy c
  for ((i = 0; i < REPEAT; i++)); do
    /usr/bin/time -o "$prefix.time" -f '%e %M %U %S' "$@" > "$prefix.out" 2> "$prefix.err" || rc=$?
    read -r secs peak u sy < <(tail -n 1 "$prefix.time")
    c=$(awk -v u="$u" -v s="$sy" 'BEGIN{printf "%.2f", u + s}')
    if [ -z "$best" ] || awk -v a="$secs" -v b="$best" 'BEGIN{exit !(a < b)}'; then best=$secs; fi
    if [ -z "$cpu" ] || awk -v a="$c" -v b="$cpu" 'BEGIN{exit !(a < b)}'; then cpu=$c; fi
    [ "$peak" -gt "$rss" ] && rss=$peak
  done
  echo "$best $(awk -v r="$rss" 'BEGIN{printf "%.0f", r/1024}') $rc $cpu"
}

json() {  # json FILE KEY: the key of the last JSON line holding it
  $PY -c 'import json,sys
v=None
for line in open(sys.argv[1], encoding="utf-8"):
    try: o=json.loads(line)
    except ValueError: continue
    if sys.argv[2] in o: v=o[sys.argv[2]]
print("" if v is None else v)' "$1" "$2"
}

sample() {  # sample N: a sample folder of N employees (once)
  local app="$WORK/app_$1"
  [ -d "$app" ] || "$HOST" sample "$app" --employees "$1" --no-register > /dev/null || exit 1
  echo "$app"
}

# check USER_REPORT GENERATOR_REPORT EXPECTED_BLOCKS RESULT: "ok" or why not
check() {
  local a b
  a=$($PY "$HERE/check_report.py" "$1") || { echo "user report does not open: $a"; return; }
  b=$($PY "$HERE/check_report.py" "$2") || { echo "generator report does not open: $b"; return; }
  [ "$a" = "$b" ] || { echo "reports differ: $a / $b"; return; }
  [ "$3" = "$4" ] || { echo "result $4, the database has $3"; return; }
  echo "ok $a"
}

# record CASE: the user's report checked against the generator's and the database, and the
# results row of the case. Reads what the caller (monthly or summary) holds: n, format, prefix,
# expected, the user's run (path, result, events, usecs, ucpu, urss, urc) and the generator's
# (gsecs, gcpu, grc).
record() {
  local verdict; verdict=$(check "$path" "$prefix.gen.$format" "$expected" "$result")
  [ "$urc" = 0 ] && [ "$grc" = 0 ] || verdict="exit codes $urc/$grc: $verdict"
  case "$verdict" in ok*) ;; *) FAILED=1 ;; esac
  printf '%s\t%s\t.%s\t%s (%s)\t%s (%s)\t%s (%s)\t%s (%s)\t%s\t%s\t%s\t%s\n' "$1" "$n" "$format" \
    "$usecs" "$ucpu" "$gsecs" "$gcpu" \
    "$(awk -v u="$usecs" -v g="$gsecs" 'BEGIN{printf "%.2f", u/g}')" \
    "$(awk -v u="$ucpu" -v g="$gcpu" 'BEGIN{printf "%.2f", (g > 0 ? u / g : 0)}')" \
    "$(awk -v u="$usecs" -v n="$n" 'BEGIN{printf "%.3f", u*1000/n}')" \
    "$(awk -v u="$ucpu" -v n="$n" 'BEGIN{printf "%.3f", u*1000/n}')" \
    "$(awk -v b="$(stat -c %s "$path")" 'BEGIN{printf "%.2f", b/1048576}')" "$urss" "$events" \
    "$verdict" >> "$RES"
}

monthly() {  # monthly N FORMAT
  local n=$1 format=$2 app index prefix expected
  app=$(sample "$n")
  index=0; [ "$format" = xlsx ] && index=1  # the choice lists 考勤月報表.xls, then .xlsx
  prefix="$WORK/month_${n}_$format"
  rm -rf "$app/Excel"
  printf 'node Root\nanswer %s\nconfirm\n' "$index" > "$prefix.script"
  read -r usecs urss urc ucpu < <(timed "$prefix.user" "$HOST" run Tallymonth.KQ --app "$app" \
      --user admin --title 考勤月報表 --table AttenResult --date 2024-02-01 --script "$prefix.script")
  local path result events
  path=$(json "$prefix.user.out" path); result=$(json "$prefix.user.out" result)
  events=$(grep -c '"event":"progress"' "$prefix.user.out")
  read -r gsecs grss grc gcpu < <(timed "$prefix.gen" "$GEN" monthly "$app" \
      "$app/Model/考勤月報表.$format" "$prefix.gen.$format" 2024-01-26 2024-02-25 2024 2)
  if [ "$result" = "-1" ] && grep -q '65536' "$prefix.user.out"; then
    printf 'monthly\t%s\t.%s\trefused: more than 65,536 rows (message box)\t-\t-\t-\t-\t%s\t%s\tok\n' \
      "$n" "$format" "$urss" "$events" >> "$RES"
    return
  fi
  # The sample settings give February 2024 the period 26 January to 25 February.
  expected=$(sqlite3 "$app/host.db" "select count(distinct EmpID) from AttenResult where WkDate \
    between '2024-01-26' and '2024-02-25' and EmpID in (select EmpID from PersInfo)")
  record monthly
}

summary() {  # summary N FORMAT
  local n=$1 format=$2 app index prefix expected
  app=$(sample "$n")
  index=0; [ "$format" = xlsx ] && index=1
  prefix="$WORK/sum_${n}_$format"
  rm -rf "$app/Excel"
  printf 'node Root\nanswer %s\nconfirm\n' "$index" > "$prefix.script"
  read -r usecs urss urc ucpu < <(timed "$prefix.user" "$HOST" run Tallysum.KQ --app "$app" \
      --user admin --title 考勤匯總報表 --table AttenSum --date 2024-03-01 --script "$prefix.script")
  local path result events
  path=$(json "$prefix.user.out" path); result=$(json "$prefix.user.out" result)
  events=$(grep -c '"event":"progress"' "$prefix.user.out")
  read -r gsecs grss grc gcpu < <(timed "$prefix.gen" "$GEN" summary "$app" \
      "$app/Model/考勤匯總報表.$format" "$prefix.gen.$format" 2024 3 考勤匯總報表 AttenSum)
  expected=$(sqlite3 "$app/host.db" "select count(*) from AttenSum where Yea = '2024' and \
    Mon = '03' and EmpID in (select EmpID from PersInfo)")
  record summary
}

for n in $NS; do monthly "$n" xlsx; done
for n in $XLS_NS; do monthly "$n" xls; done
for n in $SUM_NS; do summary "$n" xlsx; summary "$n" xls; done

# The peers' cells: our generator on the lighter bench template and libxlsxwriter, same data.
PEER_RES="$WORK/peers.tsv"
printf 'N\tcells\ttally generator s\ttally file MB\tlibxlsxwriter s\tlibxlsxwriter file MB\tchecked\n' > "$PEER_RES"
cp -r "$PEERS" "$WORK/peers"
gcc -O2 -o "$WORK/peers/limit_xlsxwriter" "$WORK/peers/limit_xlsxwriter.c" -lxlsxwriter -lsqlite3 || exit 1
for n in $PEER_NS; do
  $PY "$HERE/../monthly/make_bench_workload.py" "$n" "$WORK/bench_$n" "$WORK/peers" > /dev/null || exit 1
  read -r tsecs _ trc _ < <(timed "$WORK/bench_$n/ours" "$MONTHLY_BENCH" "$WORK/bench_$n" "$n" xlsx)
  ours="$WORK/bench_$n/ours_$n.xlsx"
  (cd "$WORK/peers" && $PY make_workload.py "$n" > /dev/null 2>&1 && mkdir -p out) || exit 1
  read -r lsecs _ lrc _ < <(cd "$WORK/peers" && timed "$WORK/peers/lxw_$n" ./limit_xlsxwriter "$n")
  theirs="$WORK/peers/out/xlsxwriter_$n.xlsx"
  a=$($PY "$HERE/check_report.py" "$ours"); b=$($PY "$HERE/check_report.py" "$theirs")
  verdict="ok"
  [ "$trc" = 0 ] && [ "$lrc" = 0 ] || verdict="exit codes $trc/$lrc"
  # Zero values stay empty in our report, so the cells differ; the sums and formulas agree.
  key() { echo "$1" | $PY -c 'import json,sys; o=json.load(sys.stdin); print(o["sum"], o["formulas"])'; }
  [ "$(key "$a")" = "$(key "$b")" ] || verdict="sums or formulas differ: $a / $b"
  case "$verdict" in ok*) ;; *) FAILED=1 ;; esac
  verdict="$verdict $(key "$a")"
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$n" "$((n * 419))" "$tsecs" \
    "$(awk -v b="$(stat -c %s "$ours")" 'BEGIN{printf "%.2f", b/1048576}')" "$lsecs" \
    "$(awk -v b="$(stat -c %s "$theirs")" 'BEGIN{printf "%.2f", b/1048576}')" "$verdict" >> "$PEER_RES"
done

echo "== the user's path beside the generator alone (whole-process seconds, /usr/bin/time)"
column -t -s $'\t' "$RES"
echo "== the peers' cells: our generator on the bench template, libxlsxwriter"
column -t -s $'\t' "$PEER_RES"
[ -n "${TALLY_BENCH_KEEP:-}" ] && echo "(files in $WORK)"
exit $FAILED
