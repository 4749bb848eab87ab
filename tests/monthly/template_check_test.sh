#!/bin/bash
# tallyhost template check on the sample templates and the broken fixtures: what it prints and
# its exit status. Usage: template_check_test.sh TALLYHOST SOURCE_DIR
set -u
HOST=$1
SRC=$2
BASE=${TALLY_TEST_TMP:-/tmp}
WORK=$(mktemp -d "$BASE/template_check.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$HOST" sample "$WORK/app" --employees 12 > /dev/null || { echo "FAIL: tallyhost sample"; exit 1; }
DB="sqlite:$WORK/app/host.db"

check() {  # expected-exit file expected-text... (each must appear in the output)
  local want=$1 file=$2; shift 2
  "$HOST" template check "$file" --db "$DB" --table AttenResult --lang 1028 > "$WORK/out.txt" 2>&1
  local got=$?
  [ "$got" = "$want" ] || fail "$(basename "$file"): exit $got, expected $want"
  for text in "$@"; do
    grep -qF -- "$text" "$WORK/out.txt" || fail "$(basename "$file"): no line with '$text'"
  done
  [ $failures = 0 ] || cat "$WORK/out.txt"
}

for ext in xlsx xls; do
  check 0 "$SRC/samples/templates/考勤月報表.$ext" \
    "column end \"結束\": N1, 13 columns A..M" "row end \"結束\": A9, 8 rows" \
    "report area: A1:M8" "row reference point \"行基準點\": A4" "totals from column: 7" \
    "B11 Saturday text: \"週六\"" "B13 exchanged rest days: yes" "B15 preview after the run: no" \
    "Month cell [月份]: K2" "B2 [工號] -> EmpID" "H2 [部門] -> Dept" \
    "L4 [出勤天數]+[加班天數] -> [AttDays]+[OTDays]  AS M" "[加班天數] -> OTDays" \
    "D8 {J}" "Select list: EmpID,Employee,Dept,[OnDuty1]  AS C" "Result: accepted"
  check 1 "$SRC/tests/monthly/fixtures/no_row_end.$ext" "Result: refused" \
    "模版沒有行結束標誌，無法輸出。" "行結束標誌是：'結束'兩個字"
  check 1 "$SRC/tests/monthly/fixtures/end_in_a1.$ext" \
    "模版沒有行結束標誌，無法輸出。" "模版沒有列結束標誌，無法輸出。"
  check 1 "$SRC/tests/monthly/fixtures/no_field.$ext" "[不存在的欄位] -> not in the catalogue" \
    "模版沒有可用的欄位。" "字段必須以'['、']'括起來。"
  check 1 "$SRC/tests/monthly/fixtures/alias_clash.$ext" "Z3" "AY3"
  check 1 "$SRC/tests/monthly/fixtures/totals_text.$ext" "13:"
  check 1 "$SRC/tests/monthly/fixtures/bad_expression.$ext" "[不存在欄] -> not in the catalogue" \
    "The database rejects the attendance statement" "no such column: 不存在欄" "Result: refused"
  # Templates the run can only fail with are refused, with the generator's own texts.
  check 1 "$SRC/tests/monthly/fixtures/no_reference.$ext" "Result: refused" \
    "模版沒有行基準點標誌，無法輸出。"
  check 1 "$SRC/tests/monthly/fixtures/no_employee_field.$ext" \
    "[員工號碼] -> not in the catalogue" "Result: refused" "模版沒有對應 EmpID 的表頭欄位（例如 [工號]）"
  check 1 "$SRC/tests/monthly/fixtures/total_bad_column.$ext" "C6 {ZZZZ}" "Result: refused" \
    "模版的合計儲存格 C6 {ZZZZ} 沒有指向此格式可用的欄"
done
# A template of either format is told how many blocks get a page break.
for ext in xls xlsx; do
  check 0 "$SRC/samples/templates/考勤月報表.$ext" "a sheet holds 1,026, so from block 1,028 on"
done
# A monthly template read as a summary template, against the summary table: no title cell.
"$HOST" template check "$SRC/samples/templates/考勤月報表.xlsx" --db "$DB" --table AttenSum \
  --summary --lang 1028 > "$WORK/out.txt" 2>&1
[ $? = 1 ] || fail "monthly template checked as a summary one must be refused"
grep -qF "模版沒有標題儲存格 [標題]，無法輸出。" "$WORK/out.txt" || fail "no title-cell refusal"
# A monthly template against the summary table: the attendance statement does not run.
"$HOST" template check "$SRC/samples/templates/考勤月報表.xlsx" --db "$DB" --table AttenSum \
  --lang 1028 > "$WORK/out.txt" 2>&1
[ $? = 1 ] || fail "monthly template against a summary table must be refused"
grep -qF "The database rejects the attendance statement" "$WORK/out.txt" ||
  fail "attendance statement on a summary table not rejected"
grep -qF "(AttenSum lacks EmpID, WkDate: it is no attendance-result table)" "$WORK/out.txt" ||
  fail "the summary table is not named as the wrong kind"
# The marker words follow the message table in effect.
"$HOST" template check "$SRC/samples/templates/考勤月报表.xlsx" --db "$DB" --table AttenResult \
  --lang 2052 > "$WORK/out.txt" 2>&1 || fail "simplified template with --lang 2052: refused"
grep -qF "row end \"结束\": A9" "$WORK/out.txt" || fail "simplified row end not reported"
"$HOST" template check "$SRC/samples/templates/考勤月报表.xlsx" --db "$DB" --table AttenResult \
  --lang 1028 > /dev/null 2>&1
[ $? = 1 ] || fail "simplified template with --lang 1028 must be refused"
"$HOST" template check "$SRC/tests/monthly/fixtures/no_such.xlsx" --db "$DB" --table AttenResult \
  > /dev/null 2>&1
[ $? = 2 ] || fail "a missing file must exit 2"
# A template too large, or one that begins as no workbook, is refused before it is read.
truncate -s 1G "$WORK/zeros.xlsx"
"$HOST" template check "$WORK/zeros.xlsx" --db "$DB" --table AttenResult > "$WORK/out.txt" 2>&1
got=$?
[ $got = 2 ] || fail "1 GB template: exit $got, expected 2"
grep -qF "$WORK/zeros.xlsx: too large for a template: 1024 MiB > 64 MiB" "$WORK/out.txt" ||
  fail "1 GB template not refused by its size: $(cat "$WORK/out.txt")"
rm -f "$WORK/zeros.xlsx"
# A table the database does not have is named with the database's reason, in both scans.
for mode in "" "--summary"; do
  # shellcheck disable=SC2086
  "$HOST" template check "$SRC/samples/templates/考勤月報表.xlsx" --db "$DB" --table NoSuch \
    $mode --lang 1028 > "$WORK/out.txt" 2>&1
  got=$?
  [ $got = 2 ] || fail "unknown table ($mode): exit $got, expected 2"
  grep -qF 'the table "NoSuch" cannot be read: ' "$WORK/out.txt" ||
    fail "unknown table ($mode) not named: $(cat "$WORK/out.txt")"
  grep -qi "no such table" "$WORK/out.txt" || fail "unknown table ($mode): no reason of the database"
  grep -qF "EmpID" "$WORK/out.txt" && fail "unknown table ($mode) blamed on the template"
done
# A database another program keeps locked: exit 2 after one busy timeout, the lock named.
cp "$WORK/app/host.db" "$WORK/locked.db"
/usr/bin/python3 -c '
import sqlite3, sys, time
c = sqlite3.connect(sys.argv[1], isolation_level=None)
c.execute("BEGIN EXCLUSIVE")
print("locked", flush=True)
time.sleep(3600)' "$WORK/locked.db" > "$WORK/lock.txt" &
locker=$!
# Held until killed below, however long the check takes to start on a busy machine.
for _ in $(seq 1200); do grep -q locked "$WORK/lock.txt" && break; sleep 0.1; done
grep -q locked "$WORK/lock.txt" || fail "the lock holder did not start"
"$HOST" template check "$SRC/samples/templates/考勤月報表.xlsx" --db "sqlite:$WORK/locked.db" \
  --table AttenResult --lang 1028 > "$WORK/out.txt" 2>&1
got=$?
kill $locker 2> /dev/null; wait $locker 2> /dev/null
[ $got = 2 ] || fail "locked database: exit $got, expected 2"
grep -qF "database is locked: another connection holds a lock on $WORK/locked.db" "$WORK/out.txt" ||
  { fail "locked database: the lock is not named"; cat "$WORK/out.txt"; }
[ "$(grep -c "database is locked" "$WORK/out.txt")" = 1 ] || fail "locked database: more than one message"
# An .xlsx template under an .xls name is accepted with a warning about the name.
cp "$SRC/samples/templates/考勤月報表.xlsx" "$WORK/考勤月報表.xls"
check 0 "$WORK/考勤月報表.xls" "warning: " "holds .xlsx content under a .xls name" \
  "rename the template to 考勤月報表.xlsx" "Result: accepted"
"$HOST" template --help | grep -q "template check FILE" || fail "--help"
[ $failures = 0 ] && echo "template check: all passed"
exit $((failures > 0))
