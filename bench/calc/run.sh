#!/bin/bash
# bench/calc/run.sh [BUILD] -- the calculation engine: a monthly report of EMPLOYEES
# (default 10,000; 1,800 in .xls) over a template with footer formulas: the save without
# calculation, the calculation and the save with the results; then the largest corpus
# workbooks with formulas recalculated by the engine and by LibreOffice headless (converting
# to .xlsx with recalculation on load, its start-up included).
set -eu
. "$(dirname "$(readlink -f "$0")")/../common/preamble.sh"
BENCH="$BUILD/bin/tally_calc_bench"
EMPLOYEES="${EMPLOYEES:-10000}"
CORPUS="${CORPUS:-$ROOT/../shared/corpus}"
needs tally_calc_bench
scratch calc-bench
echo "monthly report, $EMPLOYEES employees, .xlsx:"
"$BENCH" report "$ROOT/tests/spreadsheet/fixtures/template.xlsx" "$WORK/report.xlsx" "$EMPLOYEES"
# 36 rows an employee: the 65,536 rows of .xls hold 1,800.
XLS_EMPLOYEES="${XLS_EMPLOYEES:-1800}"
echo "monthly report, $XLS_EMPLOYEES employees, .xls:"
"$BENCH" report "$ROOT/tests/spreadsheet/xls/fixtures/xlwt_template.xls" "$WORK/report.xls" "$XLS_EMPLOYEES"
mkdir -p "$WORK/profile/user"
cat > "$WORK/profile/user/registrymodifications.xcu" <<'XCU'
<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
XCU
# Start-up once, so the figures below are each file's own.
soffice --headless "-env:UserInstallation=file://$WORK/profile" --convert-to xlsx --outdir "$WORK/lo" \
  "$ROOT/tests/spreadsheet/fixtures/template.xlsx" > /dev/null 2>&1 || true
for f in xls/poi__StringContinueRecords.xls xls/poi__florida_data.ashx.xls \
         xls/sheetjs_test_files__formula_stress_test.xls xls/calamine__OOM_alloc.xls \
         xlsx/PhpSpreadsheet__sharedformulae.xlsx; do
  [ -f "$CORPUS/$f" ] || continue
  echo "$f:"
  "$BENCH" recalc "$CORPUS/$f"
  start=$(date +%s.%N)
  soffice --headless "-env:UserInstallation=file://$WORK/profile" --convert-to xlsx \
    --outdir "$WORK/lo" "$CORPUS/$f" > /dev/null 2>&1 || true
  end=$(date +%s.%N)
  printf '{"phase":"LibreOffice conversion","seconds":%.3f}\n' "$(echo "$end - $start" | bc)"
done
