#!/usr/bin/env bash
# tallyhost sample: help, refused arguments, and a complete sample folder with its plug-ins
# registered in a private component registry.
set -euo pipefail
tallyhost=$1
root=${TALLY_TEST_TMP:-${TMPDIR:-/tmp}}
mkdir -p "$root"
work=$(mktemp -d "$root/sample-command.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TALLY_REGISTRY=$work/components.reg

fail() { echo "FAIL: $*" >&2; exit 1; }

"$tallyhost" sample --help >"$work/help.txt"
grep -q '^Usage: tallyhost sample DIR' "$work/help.txt" || fail "no usage in --help"
grep -q 'admin' "$work/help.txt" || fail "--help does not name the sample users"

for bad in "--employees 0" "--employees 12x" "--employees" "--bogus" ""; do
  set +e
  # shellcheck disable=SC2086
  "$tallyhost" sample $bad >/dev/null 2>"$work/err.txt"
  rc=$?
  set -e
  [ "$rc" = 2 ] || fail "'sample $bad' exited $rc, not 2"
  [ -s "$work/err.txt" ] || fail "'sample $bad' said nothing on standard error"
done

"$tallyhost" sample "$work/app" --employees 36 >"$work/out.txt" 2>"$work/warnings.txt"
for path in host.db system/public.sys plugins Model; do
  [ -e "$work/app/$path" ] || fail "no $path in the sample folder"
done
/usr/bin/python3 - "$work/app/host.db" <<'PY'
import sqlite3, sys
db = sqlite3.connect("file:" + sys.argv[1] + "?mode=ro", uri=True)
people = db.execute("select count(*) from PersInfo").fetchone()[0]
leavers = db.execute("select count(*) from DimissionInfo").fetchone()[0]
assert (people, leavers) == (36, 3), (people, leavers)
days = db.execute("select count(distinct WkDate) from AttenResult").fetchone()[0]
assert days == 122, days
PY
# Every plug-in that was copied is registered, and every one left out is named.
for lib in libTallymonth.so libTallysum.so; do
  if [ -e "$work/app/plugins/$lib" ]; then
    progid=$( [ "$lib" = libTallymonth.so ] && echo Tallymonth.KQ || echo Tallysum.KQ )
    if grep -q "registered $progid" "$work/out.txt"; then
      grep -q "$work/app/plugins/$lib" "$TALLY_REGISTRY" || fail "$progid not in the registry"
    else
      grep -q "$progid not registered" "$work/warnings.txt" || fail "$progid neither registered nor named"
    fi
  else
    grep -q "$lib is not built" "$work/warnings.txt" || fail "missing $lib not named"
  fi
done
# Writing again keeps the settings file as the user left it.
echo "[考勤月報表]" >"$work/app/system/public.sys"
"$tallyhost" sample "$work/app" --employees 5 --no-register >/dev/null 2>&1
[ "$(cat "$work/app/system/public.sys")" = "[考勤月報表]" ] || fail "public.sys was overwritten"
# A registry path that is a folder or a FIFO: the registration names it, and nothing hangs.
mkdir "$work/folder.reg"
mkfifo "$work/fifo.reg"
for reg in "$work/folder.reg" "$work/fifo.reg"; do
  kind=$( [ -d "$reg" ] && echo folder || echo FIFO )
  TALLY_REGISTRY=$reg timeout 120 "$tallyhost" sample "$work/app-$kind" --employees 5 \
    >/dev/null 2>"$work/warnings.txt" || true
  grep -q "the component registry '$reg' is a $kind, not a file" "$work/warnings.txt" \
    || fail "a $kind as the registry is not named: $(cat "$work/warnings.txt")"
  if grep -q "DllRegisterServer returned" "$work/warnings.txt"; then
    fail "a $kind as the registry gives a bare return code"
  fi
done
echo "sample command ok"
