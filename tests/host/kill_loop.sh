#!/usr/bin/env bash
# Kills monthly exports at random moments and checks what is left in Excel/:
#   tests/host/kill_loop.sh TALLYHOST [KILLS] [EMPLOYEES]      (defaults 20 and 3000)
# Runs alternate between an .xlsx template (EMPLOYEES people) and an .xls template (1,000
# people: the format holds 1,026 page breaks, one per employee block). After every kill (SIGKILL), every report in
# Excel/ must open in a reader we did not write (openpyxl / xlrd, and zipfile's CRC check),
# and the only temporary file left may be the killed run's own once it has written into
# Excel/: the run before it left nothing. A last run that is not killed must leave no
# temporary at all.
# KILL_LATE=1 puts every kill in the last tenth of a run, where the report is saved;
# KILL_AT_SAVE=1 kills each run the moment its save's temporary file shows in Excel/.
set -euo pipefail
tallyhost=$(realpath "$1")
kills=${2:-20}
employees=${3:-3000}
xls_employees=$((employees < 1000 ? employees : 1000))
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TALLY_TEST_TMP:-/tmp}/kill-loop.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TALLY_REGISTRY=$work/components.reg QT_QPA_PLATFORM=offscreen TALLY_UI_LANG=1028
app=$work/app
"$tallyhost" sample "$app" --employees "$employees" >/dev/null
rm -f "$app"/Model/*

script() {  # the export script for one format
  if [ "$1" = xls ]; then
    printf 'year 2024\nmonth 2\nnode Root\nselect %s\nconfirm\nclose\n' "$(seq -s ' ' 0 $((xls_employees - 1)))"
  else
    printf 'year 2024\nmonth 2\nnode Root\nconfirm\nclose\n'
  fi
}

start_run() {  # FORMAT: starts an export in the background, its pid in $run_pid
  rm -f "$app"/Model/*
  cp "$root/samples/templates/考勤月報表.$1" "$app/Model/"
  script "$1" >"$work/script.txt"
  "$tallyhost" run Tallymonth.KQ --app "$app" --user admin --title 考勤月報表 \
    --table AttenResult --date 2024-02-01 --script "$work/script.txt" >"$work/events.txt" 2>&1 &
  run_pid=$!
}

check() {  # RUN_START_NS: every report opens; temporaries only from the run started then
  /usr/bin/python3 - "$app/Excel" "$1" "$root/samples/templates" <<'PY'
import os, sys, warnings, zipfile
warnings.simplefilter("ignore")
import openpyxl, xlrd
folder, started, model = sys.argv[1], int(sys.argv[2]), sys.argv[3]
templates = [open(os.path.join(model, n), "rb").read() for n in os.listdir(model)
             if n.startswith("考勤月報表.")]
bad = []
names = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
# An earlier run's temporary goes when this run first writes into the folder: a run killed
# before that (it wrote nothing here yet) leaves it as it found it.
wrote = any(os.stat(os.path.join(folder, n)).st_mtime_ns >= started for n in names)
for name in names:
    path = os.path.join(folder, name)
    if name.startswith(".tally~"):
        if wrote and os.stat(path).st_mtime_ns < started:
            bad.append("%s: a temporary of an earlier run" % name)
        continue
    try:
        if name.endswith(".xlsx"):
            if zipfile.ZipFile(path).testzip() is not None:
                raise ValueError("CRC error")
            openpyxl.load_workbook(path, read_only=True).sheetnames
        elif name.endswith(".xls"):
            xlrd.open_workbook(path, on_demand=True).sheet_names()
    except Exception as e:  # noqa: BLE001
        bad.append("%s: %s" % (name, e))
def kind(name):
    if name.startswith(".tally~"):
        return name + " (temporary)"
    with open(os.path.join(folder, name), "rb") as f:
        return name + (" (unfilled copy)" if f.read() in templates else " (report)")
print(" ".join(kind(n) for n in names) or "(empty)")
if bad:
    print("\n".join(bad))
    sys.exit(1)
PY
}

# Now on the clock that stamps file times (the kernel's coarse one; the fine clock runs up to a
# tick ahead of it): the time of a file written this moment, so any file written later is not
# older.
file_clock_ns() {
  : >"$work/clock"
  stat -c %.9Y "$work/clock" | tr -d .
}

# How long a whole export of each format takes: the kills fall inside it.
declare -A duration
for format in xlsx xls; do
  begin=$(date +%s%N)
  start_run "$format"
  wait "$run_pid" || { cat "$work/events.txt"; exit 1; }
  duration[$format]=$(( ($(date +%s%N) - begin) / 1000000 ))
  echo "whole $format export: ${duration[$format]} ms; $(grep -o '"result":-\?[0-9]*' "$work/events.txt")"
done

failures=0
for i in $(seq 1 "$kills"); do
  format=$([ $((i % 2)) -eq 1 ] && echo xlsx || echo xls)
  if [ "${KILL_LATE:-0}" = 1 ]; then
    delay=$(( duration[$format] * 9 / 10 + RANDOM * duration[$format] / 327680 ))
  else
    delay=$(( RANDOM * duration[$format] / 32768 ))
  fi
  begin=$(file_clock_ns)
  start_run "$format"
  if [ "${KILL_AT_SAVE:-0}" = 1 ]; then
    # This run's copy is in place and a temporary of this run beside it: the filled report
    # is being written. Watched and killed from one process, so the moment is not missed.
    /usr/bin/python3 - "$app/Excel" "$begin" "$run_pid" <<'PY'
import os, signal, sys, time
folder, started, pid = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
while True:
    try:
        os.kill(pid, 0)
        entries = list(os.scandir(folder)) if os.path.isdir(folder) else []
    except (ProcessLookupError, FileNotFoundError):
        break
    new = []
    for e in entries:
        try:  # the run removes an earlier run's temporary while we look
            if e.stat(follow_symlinks=False).st_mtime_ns >= started:
                new.append(e.name)
        except FileNotFoundError:
            pass
    if any(n.startswith("考勤月報表_") for n in new) and any(n.startswith(".tally~") for n in new):
        os.kill(pid, signal.SIGKILL)
        break
    time.sleep(0.0005)
PY
    delay=$(( ($(date +%s%N) - begin) / 1000000 ))
  else
    sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
  fi
  kill -KILL "$run_pid" 2>/dev/null || true
  wait "$run_pid" 2>/dev/null || true
  if listing=$(check "$begin"); then verdict=ok; else verdict=FAIL; failures=$((failures + 1)); fi
  echo "kill $i ($format after ${delay} ms): $verdict: $listing"
done

begin=$(file_clock_ns)
start_run xlsx
wait "$run_pid" || failures=$((failures + 1))
listing=$(check "$begin") || failures=$((failures + 1))
if ls -A "$app/Excel" | grep -q '^\.tally~'; then
  echo "a temporary file is left after a whole run"
  failures=$((failures + 1))
fi
echo "after a whole run: $listing"
echo "kill loop: $kills kills, $failures failures"
[ "$failures" -eq 0 ]
