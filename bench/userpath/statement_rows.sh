#!/usr/bin/env bash
# The monthly .xlsx run of two builds side by side (before and after a change to how the
# statement's rows are held): whole process, median of REPEAT runs, on every core and on two.
#   bash bench/userpath/statement_rows.sh BEFORE_BUILD AFTER_BUILD   # NS="1000 10000" REPEAT=3
set -euo pipefail
if [[ $# -ne 2 || $1 == --help || $1 == -h ]]; then
  echo "usage: $0 BEFORE_BUILD AFTER_BUILD   (env: NS, REPEAT, WORK)" >&2
  exit 2
fi
before=$1 after=$2
ns=${NS:-"1000 10000"} repeat=${REPEAT:-3}
# A folder given in WORK is the user's and stays; one made here goes at the end.
work=${WORK:-}
. "$(dirname "$(readlink -f "$0")")/../common/preamble.sh"
if [ -z "$work" ]; then
  scratch statement-rows
  work=$WORK
fi

# seconds and peak RSS MB of one run, from /usr/bin/time
run_once() {
  local build=$1 app=$2 out=$3
  shift 3
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" "$build/bin/tally_userpath_generator" monthly \
    "$app" "$app/Model/考勤月報表.xlsx" "$out" 2024-01-26 2024-02-25 2024 2 >/dev/null
  awk '{printf "%s %.0f\n", $1, $2 / 1024}' "$work/time"
}

echo "| employees | cores | before s | after s | after/before | before MB | after MB |"
echo "|---:|---|---:|---:|---:|---:|---:|"
for n in $ns; do
  app="$work/app$n"
  "$after/bin/tallyhost" sample "$app" --employees "$n" --no-register >/dev/null
  for cores in all 0,1; do
    pin=()
    [[ $cores != all ]] && pin=(taskset -c "$cores")
    for side in before after; do
      build=${!side}
      : >"$work/$side.runs"
      for ((i = 0; i < repeat; i++)); do
        run_once "$build" "$app" "$work/$side.xlsx" "${pin[@]}" >>"$work/$side.runs"
      done
    done
    # Both builds must write the same report (read by openpyxl) before their times count.
    if [[ $cores == all ]]; then
      /usr/bin/python3 "$(dirname "$0")/check_report.py" "$work/before.xlsx" >"$work/before.check"
      /usr/bin/python3 "$(dirname "$0")/check_report.py" "$work/after.xlsx" >"$work/after.check"
      cmp -s "$work/before.check" "$work/after.check" || { echo "reports differ" >&2; exit 1; }
    fi
    bs=$(cut -d' ' -f1 "$work/before.runs" | median) as=$(cut -d' ' -f1 "$work/after.runs" | median)
    bm=$(cut -d' ' -f2 "$work/before.runs" | median) am=$(cut -d' ' -f2 "$work/after.runs" | median)
    printf "| %s | %s | %s | %s | %.2f | %s | %s |\n" "$n" "$cores" "$bs" "$as" \
      "$(echo "$as / $bs" | bc -l)" "$bm" "$am"
  done
done
