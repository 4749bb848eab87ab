#!/bin/bash
# bench/spreadsheet/floor.sh [BUILD] -- the monthly run against its physical floor, and what
# it holds in memory.
#   NS="1000 10000"  employees; RUNS=3 runs each, the median counts; PLAIN= another template
# For each size: the monthly .xlsx run with the sample template (tally_kept_items_bench:
# seconds and peak memory of the run), the floor on its own report (tally_zip_floor: its
# parts deflated at the engine's level, large ones in parallel chunks, and zipped), their
# ratio, peak memory per employee, and `tallyhost sheet dump` of the report: peak memory per
# unpacked byte of its sheet XML. Beside them: the report's size, and the same parts packed
# whole by libdeflate 6 on one thread (its size and time), the way the engine saved before.
# On 2 cores: taskset -c 0,1 bash bench/spreadsheet/floor.sh build
# The report is opened with openpyxl (bench/userpath/check_report.py) before a time counts.
set -u
. "$(dirname "$(readlink -f "$0")")/../common/preamble.sh"
NS="${NS:-1000 10000}"
RUNS="${RUNS:-3}"
PLAIN="${PLAIN:-$ROOT/samples/templates/考勤月報表.xlsx}"
needs tally_kept_items_bench tally_zip_floor tallyhost
scratch floor
printf '| employees | run s | floor s | run / floor | run peak MB | KB per employee | sheet XML MB | dump peak MB | bytes per unpacked byte | report MB | libdeflate MB | libdeflate s |\n'
printf '|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n'
for N in $NS; do
  runs="" peaks="" floors="" singles=""
  for _ in $(seq "$RUNS"); do
    line=$("$BUILD/bin/tally_kept_items_bench" "$N" "$PLAIN" "$WORK/out.xlsx") || exit 1
    runs+="$(field "$line" seconds)"$'\n'
    peaks+="$(field "$line" peak_rss_mb)"$'\n'
  done
  /usr/bin/python3 "$ROOT/bench/userpath/check_report.py" "$WORK/out.xlsx" > /dev/null || exit 1
  for _ in $(seq "$RUNS"); do
    line=$("$BUILD/bin/tally_zip_floor" "$WORK/out.xlsx" "$WORK/floor.xlsx") || exit 1
    floors+="$(field "$line" seconds)"$'\n'
    singles+="$(field "$line" libdeflate_seconds)"$'\n'
  done
  single=$(printf '%s' "$singles" | median) single_mb=$(field "$line" libdeflate_packed_bytes)
  report_mb=$(stat -c %s "$WORK/out.xlsx")
  run=$(printf '%s' "$runs" | median) peak=$(printf '%s' "$peaks" | median)
  floor=$(printf '%s' "$floors" | median)
  xml=$(/usr/bin/python3 -c 'import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print(sum(i.file_size for i in z.infolist() if i.filename.startswith("xl/worksheets/sheet")))' "$WORK/out.xlsx")
  /usr/bin/time -o "$WORK/time.txt" -f '%M' "$BUILD/bin/tallyhost" sheet dump "$WORK/out.xlsx" > /dev/null || exit 1
  dump=$(tail -n 1 "$WORK/time.txt")
  awk -v n="$N" -v run="$run" -v floor="$floor" -v peak="$peak" -v xml="$xml" -v dump="$dump" \
    -v report="$report_mb" -v single="$single" -v single_mb="$single_mb" 'BEGIN {
    printf "| %d | %.2f | %.2f | %.1f | %.0f | %.1f | %.1f | %.0f | %.1f | %.2f | %.2f | %.2f |\n",
      n, run, floor, run / floor, peak, peak * 1024 / n, xml / 1048576, dump / 1024,
      dump * 1024 / xml, report / 1048576, single_mb / 1048576, single }'
done
