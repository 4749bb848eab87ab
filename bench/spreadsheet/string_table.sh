#!/usr/bin/env bash
# Time and peak memory of `tallyhost sheet dump` on small packages with huge inflated parts.
#   bash bench/spreadsheet/string_table.sh [BUILD_DIR]
set -euo pipefail
. "$(dirname "$(readlink -f "$0")")/../common/preamble.sh"
needs tallyhost
scratch string-table
printf '| file | packed (KB) | largest part inflated (MB) | seconds | peak RSS (MB) | outcome |\n'
printf '|---|---:|---:|---:|---:|---|\n'
for mode in bomb limit declared cells; do
  file=$WORK/$mode.xlsx
  /usr/bin/python3 "$HERE/make_string_table.py" "$file" "$mode"
  inflated=$(/usr/bin/python3 -c 'import sys, zipfile
print(max(i.file_size for i in zipfile.ZipFile(sys.argv[1]).infolist()))' "$file")
  if /usr/bin/time -f '%e %M' -o "$WORK/time" "$BUILD/bin/tallyhost" sheet dump "$file" \
      >/dev/null 2>"$WORK/err"; then
    outcome=dumped
  else
    outcome="refused: $(sed 's/.*: entry/entry/' "$WORK/err" | head -1)"
  fi
  read -r seconds kb < <(tail -1 "$WORK/time")
  printf '| %s | %d | %.1f | %s | %.1f | %s |\n' "$mode" $(( $(stat -c %s "$file") / 1024 )) \
    "$(echo "$inflated / 1048576" | bc -l)" "$seconds" "$(echo "$kb / 1024" | bc -l)" "$outcome"
done
