#!/bin/bash
# bench/servers/run.sh [BUILD] -- the monthly report of every sample employee over SQLite,
# PostgreSQL and MariaDB in one run, on private server instances started (and stopped) here.
#   N=1000    employees of the sample
#   RUNS=5    runs per database and template; the median is shown
# With TALLY_BENCH_STATEMENTS=1 every run also lists its statements' times on standard error.
# Each database runs the sample template as it is, and a copy without exchanged-rest marks
# (whose look-up is one statement per empty day row).
set -euo pipefail
. "$(dirname "$(readlink -f "$0")")/../common/preamble.sh"
N="${N:-1000}"
RUNS="${RUNS:-5}"
BENCH="$BUILD/bin/tally_server_bench"
HOST="$BUILD/bin/tallyhost"
needs tally_server_bench tallyhost

scratch server-bench
at_exit 'bash "$ROOT/scripts/test-servers.sh" stop "$WORK/servers"'
bash "$ROOT/scripts/test-servers.sh" start "$WORK/servers"
while IFS='=' read -r key value; do
  case $key in
    TALLY_TEST_POSTGRES) TALLY_TEST_POSTGRES=$value ;;
    TALLY_TEST_MARIADB) TALLY_TEST_MARIADB=$value ;;
  esac
done <"$WORK/servers/connections.env"
export TALLY_REGISTRY="$WORK/registry.reg"
# The test servers are made small; a server that holds 10,000 employees' attendance (190 MB
# at N=10000) in 64 MB of buffer pool reads it from disk on every run, which is no office's
# setup. PostgreSQL reads through the system's page cache and needs nothing.
maria_port=$(sed -n 's/.*Port=\([0-9]*\).*/\1/p' <<<"$TALLY_TEST_MARIADB")
MYSQL_PWD=$(sed -n 's/.*Pwd=\([^;]*\).*/\1/p' <<<"$TALLY_TEST_MARIADB") \
  mariadb --no-defaults -h 127.0.0.1 -P "$maria_port" -u tally \
  -e "SET GLOBAL innodb_buffer_pool_size = 536870912" >/dev/null

"$HOST" sample "$WORK/pg" --employees "$N" --no-register --db "odbc:$TALLY_TEST_POSTGRES" > /dev/null
"$HOST" sample "$WORK/maria" --employees "$N" --no-register --db "odbc:$TALLY_TEST_MARIADB" > /dev/null

TEMPLATE="$ROOT/samples/templates/考勤月報表.xlsx"
/usr/bin/python3 - "$TEMPLATE" "$WORK/no_exchange.xlsx" <<'PY'
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
book.active["B13"] = None  # exchanged rest days: off
book.save(sys.argv[2])
PY

SQLITE_ODBC=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so
for template in "$TEMPLATE" "$WORK/no_exchange.xlsx"; do
  echo "== $(basename "$template"), $RUNS runs each, median seconds"
  for db in "sqlite:$WORK/pg/host.db" "odbc:Driver=$SQLITE_ODBC;Database=$WORK/pg/host.db;" \
            "odbc:$TALLY_TEST_POSTGRES" "odbc:$TALLY_TEST_MARIADB"; do
    for _ in $(seq 1 "$RUNS"); do "$BENCH" "$db" "$template" "$WORK/out.xlsx"; done |
      /usr/bin/python3 -c '
import json, statistics, sys
runs = [json.loads(line) for line in sys.stdin]
last = runs[-1]
print("%-10s %-40.40s median %.3f s (min %.3f, max %.3f), in the database %.3f s, "
      "statements %d, blocks %d" % (
    last["dialect"], last["database"], statistics.median(r["seconds"] for r in runs),
    min(r["seconds"] for r in runs), max(r["seconds"] for r in runs),
    statistics.median(r["database_seconds"] for r in runs), last["statements"],
    last["blocks"]))'
  done
done
