#!/usr/bin/env bash
# Installs, on Debian, the packages the build and a run need (`install-deps.sh run`), or those
# and the ones the tests and benchmarks need (`install-deps.sh test`, the default).
# Runs as root; does nothing for packages that are already there.
set -euo pipefail

# What building and running need (`make demo`, `make build`, the Debian package's build).
run_packages=(
  build-essential cmake pkg-config
  libsqlite3-dev unixodbc-dev unixodbc odbcinst libsqliteodbc libpq-dev
  libzip-dev libdeflate-dev libpugixml-dev libexpat1-dev zlib1g-dev
  qt6-base-dev libgl-dev qt6-translations-l10n xdg-utils fonts-noto-cjk
)

# What the tests and benchmarks add (`make test`).
test_packages=(
  git libgtest-dev libgmock-dev libbenchmark-dev sqlite3
  postgresql odbc-postgresql mariadb-server odbc-mariadb
  python3 python3-openpyxl python3-xlrd python3-xlwt python3-pil
  gnumeric nodejs npm
  libreoffice-calc-nogui python3-uno xvfb xauth x11-utils
  libxlsxwriter-dev
  clang libclang-rt-14-dev clang-format
  poppler-utils bash-completion man-db debootstrap
)

case "${1:-test}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: install-deps.sh [run|test]   (run: build and run; test: also the tests)" >&2
    exit 2
    ;;
esac

# Node.js may come from elsewhere than Debian (with its own npm, which Debian's npm package
# would clash with): the commands count as the packages.
declare -A provided_by=([nodejs]=node [npm]=npm)

missing=()
for p in "${packages[@]}"; do
  if [ -n "${provided_by[$p]:-}" ] && command -v "${provided_by[$p]}" >/dev/null 2>&1; then
    continue
  fi
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]}; run as root or install them" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
# The tests start private PostgreSQL and MariaDB instances: the packages must not start the
# system's own services, so service starts are refused while they install.
policy=/usr/sbin/policy-rc.d
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' >"$policy"
  chmod 755 "$policy"
  trap 'rm -f "$policy"' EXIT
fi
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
