#!/usr/bin/env bash
# The readers check with its JavaScript readers in place:
#   tests/readers/readers_check.sh TALLYHOST BUILD_DIR [readers_check.py options...]
# Installs ExcelJS and SheetJS at the versions package-lock.json pins into BUILD_DIR/readers-node
# with the machine's npm (again only when the lock file changed), then runs readers_check.py.
set -euo pipefail
tallyhost=$1
build=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
modules=$build/readers-node
for tool in node npm soffice ssconvert; do
  command -v "$tool" >/dev/null || { echo "readers check: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
mkdir -p "$modules"
(
  flock 9
  if ! cmp -s "$here/package-lock.json" "$modules/package-lock.json" ||
    [ ! -d "$modules/node_modules/exceljs" ] || [ ! -d "$modules/node_modules/xlsx" ]; then
    rm -rf "$modules/node_modules" "$modules/package-lock.json"
    cp "$here/package.json" "$here/package-lock.json" "$modules/"
    (cd "$modules" && npm ci --no-audit --no-fund --loglevel=error)
  fi
) 9>"$modules/.lock"
work=$(mktemp -d "${TALLY_TEST_TMP:-/tmp}/readers-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$here/readers_check.py" "$tallyhost" "$source_dir" "$modules/node_modules" \
  "$work/run" "$@"
