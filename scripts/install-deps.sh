#!/usr/bin/env bash
# Installs, on Debian, every package the build, the tests and the benchmarks need.
# Runs as root; does nothing for packages that are already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3 unixodbc-dev unixodbc odbcinst libsqliteodbc
  postgresql odbc-postgresql mariadb-server odbc-mariadb
  libzip-dev libdeflate-dev libpugixml-dev libexpat1-dev zlib1g-dev
  qt6-base-dev libgl-dev qt6-translations-l10n xdg-utils
  python3 python3-openpyxl python3-xlrd python3-xlwt python3-pil
  gnumeric nodejs npm
  libreoffice-calc-nogui python3-uno fonts-noto-cjk xvfb xauth
  libxlsxwriter-dev
  clang libclang-rt-14-dev clang-format
)

missing=()
for p in "${packages[@]}"; do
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
