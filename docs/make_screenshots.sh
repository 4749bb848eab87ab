#!/usr/bin/env bash
# Takes the pictures of the selection windows shown in the README, under Xvfb, over the
# sample database: the monthly window with its tree open, a department's employees listed
# and three of them selected (status text in the status bar), the same window during an
# export of the whole tree (progress bar beside the status text), a message box with the
# interface's standard buttons, and the summary window.
#
#   bash docs/make_screenshots.sh [BUILD-FOLDER]     (default: ./build, configured already)
#
# Needs xvfb-run and a CJK font (fonts-noto-cjk); both are in scripts/install-deps.sh.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)

targets=(tally_window_screenshot Tallymonth tally_frame_test_month)
if grep -q 'Tallysum' "$build/Makefile" "$build/build.ninja" 2>/dev/null; then targets+=(Tallysum); fi
jobs=$(nproc); [ "$jobs" -gt 8 ] && jobs=8
cmake --build "$build" --target "${targets[@]}" -j "$jobs"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The X11 and D-Bus libraries keep allocations of their own until exit.
export ASAN_OPTIONS=detect_leaks=0
export LANG=zh_TW.UTF-8
# The finished report of the export picture opens nowhere.
export TALLY_VIEWER=none

shot() {
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bin/tally_window_screenshot" "$@"
}

monthly=(--user admin --title 考勤月報表 --table AttenResult --date 2024-02-01 --lang 1028
         --node Root.0.0 --select "0 2 3" --out "$root/docs/monthly_window.png")
if ! shot --app "$work/month" --plugin "$build/lib/libTallymonth.so" --progid Tallymonth.KQ \
     "${monthly[@]}"; then
  # The same window from the frame alone, should the plug-in library not load.
  echo "make_screenshots: Tallymonth did not load; taking the frame's monthly window" >&2
  shot --app "$work/frame" --plugin "$build/lib/libtally_frame_test_month.so" \
       --progid FrameTest.Month "${monthly[@]}"
fi

shot --app "$work/export" --plugin "$build/lib/libTallymonth.so" --progid Tallymonth.KQ \
     --user admin --title 考勤月報表 --table AttenResult --date 2024-02-01 --lang 1028 \
     --node Root --out "$work/export_start.png" --templates "$root/samples/templates" \
     --export-shot "$root/docs/monthly_export.png" --msgbox-shot "$root/docs/message_box.png" ||
  echo "make_screenshots: the export pictures could not be taken" >&2

if [ -f "$build/lib/libTallysum.so" ]; then
  shot --app "$work/sum" --plugin "$build/lib/libTallysum.so" --progid Tallysum.KQ \
       --user admin --title 工資明細報表 --table PayDetail --date 2024-03-01 --lang 1028 \
       --wagetype 月薪 --node Root.0 --out "$root/docs/summary_window.png" ||
    echo "make_screenshots: the summary window could not be taken" >&2
fi
ls -l "$root"/docs/*.png
