#!/bin/bash
# bench/spreadsheet/reading.sh [BUILD] -- memory of reading an .xlsx, over the unpacked bytes
# of its sheet XML: reading alone (tally_read_peak: the workbook into the model) and
# `tallyhost sheet dump` (reading, then the calculation and the JSON it prints).
#   FILES="a.xlsx ..."  workbooks to read; default a 10,000-employee monthly report made with
#                       the sample application, and a sheet of 4 million empty styled cells
#   BEFORE="DIR ..."    other builds (their bin/) measured in the same run, e.g. the one
#                       before a change, named by their source folder; RUNS=3 runs each,
#                       the median counts
set -u
. "$(dirname "$(readlink -f "$0")")/../common/preamble.sh"
RUNS="${RUNS:-3}"
BEFORE="${BEFORE:-}"
needs tally_read_peak tallyhost tally_userpath_generator
scratch reading
if [ -z "${FILES:-}" ]; then
  "$BUILD/bin/tallyhost" sample "$WORK/app" --employees 10000 --no-register > /dev/null || exit 1
  "$BUILD/bin/tally_userpath_generator" monthly "$WORK/app" "$WORK/app/Model/考勤月報表.xlsx" \
    "$WORK/monthly-10000.xlsx" 2024-01-26 2024-02-25 2024 2 > /dev/null || exit 1
  /usr/bin/python3 "$HERE/make_empty_cells.py" "$WORK/empty-4M.xlsx" || exit 1
  FILES="$WORK/monthly-10000.xlsx $WORK/empty-4M.xlsx"
fi
peak() {  # peak() BIN ARGS...: median peak RSS in KB over RUNS runs; seconds in $WORK/secs
  local peaks="" secs=""
  for _ in $(seq "$RUNS"); do
    /usr/bin/time -o "$WORK/time.txt" -f '%M %e' "$@" > "$WORK/out.txt" || return 1
    peaks+="$(tail -n 1 "$WORK/time.txt" | cut -d' ' -f1)"$'\n'
    secs+="$(tail -n 1 "$WORK/time.txt" | cut -d' ' -f2)"$'\n'
  done
  printf '%s' "$secs" | median > "$WORK/secs"
  printf '%s' "$peaks" | median
}
printf '| build | file | packed MB | sheet XML MB | cells | read s | read peak MB | bytes per unpacked byte | dump s | dump peak MB | dump bytes per unpacked byte |\n'
printf '|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n'
for F in $FILES; do
  sizes=$(/usr/bin/python3 -c 'import os, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print(os.path.getsize(sys.argv[1]), sum(i.file_size for i in z.infolist()
      if i.filename.startswith("xl/worksheets/sheet")))' "$F")
  packed=${sizes% *} xml=${sizes#* }
  for B in $BEFORE "$BUILD"; do
    label=this; [ "$B" = "$BUILD" ] || label="before: $(basename "$(dirname "$(readlink -f "$B")")")"
    cells=$(field "$("$B/bin/tally_read_peak" "$F")" cells)
    read=$(peak "$B/bin/tally_read_peak" "$F") || exit 1
    reads=$(cat "$WORK/secs")
    dump=$(peak "$B/bin/tallyhost" sheet dump "$F") || exit 1
    dumps=$(cat "$WORK/secs")
    awk -v l="$label" -v f="$(basename "$F")" -v p="$packed" -v x="$xml" -v c="$cells" \
      -v r="$read" -v rs="$reads" -v d="$dump" -v ds="$dumps" 'BEGIN {
      printf "| %s | %s | %.1f | %.1f | %d | %.2f | %.0f | %.2f | %.2f | %.0f | %.2f |\n", l, f,
        p / 1048576, x / 1048576, c, rs, r / 1024, r * 1024 / x, ds, d / 1024, d * 1024 / x }'
  done
done
