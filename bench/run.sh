#!/usr/bin/env bash
# Runs the benchmarks of every layer; each owner appends a section.
#   bash bench/run.sh [BUILD_DIR]      (a Release build with -DTALLY_BENCH=ON; default build)
set -euo pipefail
BUILD=${1:-build}
ROOT=$(cd "$(dirname "$0")/.." && pwd)

# Spreadsheet engine: cell writes, inserts under formulas, block copies, 1M-cell .xlsx, and
# the same million cells written by libxlsxwriter and the engine side by side.
cmake --build "$BUILD" --target tally_sheet_bench xlsx_side_by_side
"$BUILD/bin/tally_sheet_bench"
"$BUILD/bin/xlsx_side_by_side" 50000 "${TMPDIR:-/tmp}"

# The .xls codec: a 60,000-row workbook written, read and copied (xlrd beside it).
cmake --build "$BUILD" --target tally_xls_bench
bash "$ROOT/bench/xls/run.sh" "$BUILD"

# The calculation engine: a 10,000-employee monthly report, corpus workbooks beside LibreOffice.
cmake --build "$BUILD" --target tally_calc_bench
bash "$ROOT/bench/calc/run.sh" "$BUILD"

# The generators: the monthly report beside the peers, the summary report at three sizes.
cmake --build "$BUILD" --target tally_monthly_bench tally_summary_bench
bash "$ROOT/bench/monthly/run.sh" "$BUILD"
bash "$ROOT/bench/summary/run.sh" "$BUILD"

# Kept items in the block: rich against plain template as the report grows (.xlsx), and
# pastes per block into an .xls sheet.
cmake --build "$BUILD" --target tally_kept_items_bench tally_xls_bench
bash "$ROOT/bench/monthly/kept_items.sh" "$BUILD"
bash "$ROOT/bench/xls/kept_blocks.sh" "$BUILD"

# The monthly run against the floor of its own save; memory per employee and per byte read.
cmake --build "$BUILD" --target tally_kept_items_bench tally_zip_floor tallyhost
bash "$ROOT/bench/spreadsheet/floor.sh" "$BUILD"

# Peak memory of whole monthly runs per employee, and of a template with four million blanks.
cmake --build "$BUILD" --target tallyhost tally_userpath_generator
bash "$ROOT/bench/memory/run.sh" "$BUILD"

# Reading: peak memory of reading a large report and 4 million empty styled cells, per byte.
cmake --build "$BUILD" --target tally_read_peak tallyhost tally_userpath_generator
bash "$ROOT/bench/spreadsheet/reading.sh" "$BUILD"

# Small packages with huge inflated parts: `sheet dump` time and peak memory.
cmake --build "$BUILD" --target tallyhost
bash "$ROOT/bench/spreadsheet/string_table.sh" "$BUILD"

# The monthly report over SQLite, PostgreSQL and MariaDB (private servers started there).
cmake --build "$BUILD" --target tally_server_bench tallyhost Tallymonth Tallysum
bash "$ROOT/bench/servers/run.sh" "$BUILD"

# The user's path: `tallyhost run` end to end beside the generator alone and the peers.
cmake --build "$BUILD" --target tallyhost tally_userpath_generator tally_monthly_bench Tallymonth Tallysum
bash "$ROOT/bench/userpath/run.sh" "$BUILD"
