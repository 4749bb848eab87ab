#!/usr/bin/env bash
# bench/memory/run.sh [BUILD] -- peak memory of whole runs (/usr/bin/time %M, maximum resident
# set): the monthly report at NS employees on the sample template, and the sample template
# with four million empty styled cells added below its block (make_blank_template.py).
#   NS="1000 5000 10000"   employees
#   BLANK_ROWS=4000 BLANK_COLUMNS=1000
# Each report is opened by openpyxl (bench/userpath/check_report.py) before its figure counts.
set -u
. "$(dirname "$(readlink -f "$0")")/../common/preamble.sh"
HOST="$BUILD/bin/tallyhost"
GEN="$BUILD/bin/tally_userpath_generator"
NS="${NS:-1000 5000 10000}"
PY=/usr/bin/python3
needs tallyhost tally_userpath_generator
export TALLY_VIEWER=none
scratch memory
FAILED=0

# run NAME APP TEMPLATE N: one generator run; prints a table row
run() {
  local name=$1 app=$2 template=$3 n=$4 out="$WORK/$1.xlsx" peak verdict
  /usr/bin/time -o "$WORK/$name.time" -f '%M %e' "$GEN" monthly "$app" "$template" "$out" \
    2024-01-26 2024-02-25 2024 2 > "$WORK/$name.out" 2> "$WORK/$name.err"
  read -r peak secs < <(tail -n 1 "$WORK/$name.time")
  verdict=$($PY "$HERE/../userpath/check_report.py" "$out" 2>&1) || { verdict="unreadable"; FAILED=1; }
  printf '%s\t%s\t%.0f\t%.1f\t%s\t%s\n' "$name" "$n" "$(awk -v k="$peak" 'BEGIN{print k/1024}')" \
    "$(awk -v k="$peak" -v n="$n" 'BEGIN{print k/n}')" "$secs" "$verdict"
}

printf 'case\temployees\tpeak MB\tKB per employee\ts\tchecked\n' > "$WORK/table.tsv"
for n in $NS; do
  "$HOST" sample "$WORK/app_$n" --employees "$n" --no-register > /dev/null || exit 1
  run "monthly_$n" "$WORK/app_$n" "$WORK/app_$n/Model/考勤月報表.xlsx" "$n" >> "$WORK/table.tsv"
done
first=${NS%% *}
$PY "$HERE/make_blank_template.py" "$WORK/app_$first/Model/考勤月報表.xlsx" "$WORK/blank.xlsx" \
  "${BLANK_ROWS:-4000}" "${BLANK_COLUMNS:-1000}" > /dev/null || exit 1
run "blank_cells_$first" "$WORK/app_$first" "$WORK/blank.xlsx" "$first" >> "$WORK/table.tsv"
column -t -s $'\t' "$WORK/table.tsv"
exit $FAILED
