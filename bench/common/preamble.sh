# shellcheck shell=bash
# What every benchmark script begins with. Source it first, before any cd:
#   . "$(dirname "$(readlink -f "$0")")/../common/preamble.sh"
# It sets HERE (the script's folder), ROOT (the source tree) and BUILD (the script's first
# argument, by default ROOT/build; absolute when it exists), and brings in stats.sh.
HERE="$(cd "$(dirname "$(readlink -f "$0")")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
BUILD="${1:-$ROOT/build}"
if [ -d "$BUILD" ]; then BUILD="$(cd "$BUILD" && pwd)"; fi
. "$ROOT/bench/common/stats.sh"

# at_exit COMMAND: runs COMMAND when the script ends; the last one added runs first.
_tally_at_exit=""
at_exit() {
  _tally_at_exit="$1; $_tally_at_exit"
  # shellcheck disable=SC2064  # the commands as they stand now, each expanding at the end
  trap "$_tally_at_exit" EXIT
}

# needs PROGRAM...: ends the script unless each program is built in BUILD/bin.
needs() {
  local program
  for program in "$@"; do
    [ -x "$BUILD/bin/$program" ] ||
      { echo "build $BUILD/bin/$program first (cmake --build $BUILD --target $program)"; exit 1; }
  done
}

# scratch NAME [kept]: WORK, a new folder tally-NAME.XXXXXX in TMPDIR (default /tmp). It goes
# when the script ends, unless kept is given (the script names it) or TALLY_BENCH_KEEP is set.
scratch() {
  # shellcheck disable=SC2034  # the caller's
  WORK="$(mktemp -d "${TMPDIR:-/tmp}/tally-$1.XXXXXX")"
  if [ "${2:-}" != kept ] && [ -z "${TALLY_BENCH_KEEP:-}" ]; then
    # shellcheck disable=SC2016  # expands at the end
    at_exit 'rm -rf "$WORK"'
  fi
}
