#!/usr/bin/env bash
# Private PostgreSQL and MariaDB instances for the tests: data under DIR, loopback only, on
# ports that were free when they started, unix sockets inside DIR.
#   test-servers.sh start DIR   starts both and writes DIR/connections.env
#   test-servers.sh stop DIR    stops whatever DIR holds running
# Other builds on the same machine start their own instances: nothing here is fixed.
set -euo pipefail

action=${1:-}
dir=${2:-}
if [ "$action" = --help ] || [ "$action" = -h ]; then
  sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
if [ -z "$action" ] || [ -z "$dir" ]; then
  echo "usage: $0 start|stop DIR" >&2
  exit 2
fi
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
chmod 755 "$dir"
pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
# The data live in DIR when the servers' users can reach it and its path is short enough for
# unix sockets, else in a folder of their own under /tmp that DIR/elsewhere names.
base=$dir
if [ -f "$dir/elsewhere" ]; then base=$(cat "$dir/elsewhere"); fi
password=tally-test-pw

# A port nobody listens on now; the server gets it a moment later.
free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# The servers refuse to run as root: they run as their system users, which must reach DIR.
as_user() {
  local user=$1
  shift
  if [ "$(id -u)" -eq 0 ]; then runuser -u "$user" -- "$@"; else "$@"; fi
}

owner_of() {
  if [ "$(id -u)" -eq 0 ]; then echo "$1"; else id -un; fi
}

start_postgres() {
  local root=$base/postgres user
  user=$(owner_of postgres)
  rm -rf "$root"
  mkdir -p "$root/sock"
  printf '%s\n' "$password" >"$root/pwfile"
  chown -R "$user" "$root"
  chmod 700 "$root"
  as_user "$user" "$pg_bin/initdb" -D "$root/data" -U tally --pwfile="$root/pwfile" \
    --auth-host=scram-sha-256 --auth-local=trust -E UTF8 --locale=C.UTF-8 >"$root/initdb.log" 2>&1 ||
    { echo "test-servers: initdb failed, see $root/initdb.log" >&2; return 1; }
  local port attempt
  for attempt in 1 2 3 4 5; do
    port=$(free_port)
    if as_user "$user" "$pg_bin/pg_ctl" -D "$root/data" -l "$root/server.log" -w -t 60 \
      -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$root/sock" \
      start >/dev/null; then
      echo "$port" >"$root/port"
      as_user "$user" "$pg_bin/psql" -h "$root/sock" -p "$port" -U tally -d postgres -q \
        -c "CREATE DATABASE tally" >/dev/null
      return 0
    fi
  done
  echo "test-servers: PostgreSQL did not start, see $root/server.log" >&2
  return 1
}

start_mariadb() {
  local root=$base/mariadb user
  user=$(owner_of mysql)
  rm -rf "$root"
  mkdir -p "$root/data" "$root/sock"
  chown -R "$user" "$root"
  chmod 700 "$root"
  mariadb-install-db --no-defaults --datadir="$root/data" --user="$user" \
    --auth-root-authentication-method=normal --skip-test-db >"$root/install.log" 2>&1 ||
    { echo "test-servers: mariadb-install-db failed, see $root/install.log" >&2; return 1; }
  local port attempt
  for attempt in 1 2 3 4 5; do
    port=$(free_port)
    mariadbd --no-defaults --datadir="$root/data" --user="$user" --bind-address=127.0.0.1 \
      --port="$port" --socket="$root/sock/mysqld.sock" --pid-file="$root/mysqld.pid" \
      --log-error="$root/server.log" --skip-name-resolve --character-set-server=utf8mb4 \
      --collation-server=utf8mb4_unicode_ci --innodb-buffer-pool-size=64M \
      --innodb-flush-log-at-trx-commit=2 --skip-log-bin >/dev/null 2>&1 &
    local waited
    for waited in $(seq 1 120); do
      if mariadb-admin --no-defaults --socket="$root/sock/mysqld.sock" -uroot ping >/dev/null 2>&1; then
        echo "$port" >"$root/port"
        mariadb --no-defaults --socket="$root/sock/mysqld.sock" -uroot -e "
          CREATE DATABASE tally CHARACTER SET utf8mb4;
          CREATE USER 'tally'@'127.0.0.1' IDENTIFIED BY '$password';
          GRANT ALL ON *.* TO 'tally'@'127.0.0.1' WITH GRANT OPTION;"
        return 0
      fi
      if [ ! -f "$root/mysqld.pid" ] && ! kill -0 $! 2>/dev/null; then break; fi
      sleep 0.5
    done
    stop_mariadb
  done
  echo "test-servers: MariaDB did not start, see $root/server.log" >&2
  return 1
}

stop_postgres() {
  local root=$base/postgres
  [ -f "$root/data/postmaster.pid" ] || return 0
  # A test that stops the server (SIGSTOP) may have ended before it let it go on.
  kill -CONT "$(head -1 "$root/data/postmaster.pid")" 2>/dev/null || true
  as_user "$(owner_of postgres)" "$pg_bin/pg_ctl" -D "$root/data" -m fast -w stop >/dev/null 2>&1 || true
}

stop_mariadb() {
  local root=$base/mariadb pid
  [ -f "$root/mysqld.pid" ] || return 0
  pid=$(cat "$root/mysqld.pid")
  kill -CONT "$pid" 2>/dev/null || true
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 120); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
  done
  rm -f "$root/mysqld.pid"
}

case $action in
  start)
    # Instances left by an earlier run that was cut short go first.
    stop_postgres
    stop_mariadb
    rm -f "$dir/connections.env"
    if [ "$base" != "$dir" ]; then rm -rf "$base"; fi
    rm -f "$dir/elsewhere"
    base=$dir
    # Unix socket paths end at 107 bytes: a deep build folder keeps its data under /tmp too.
    if [ ${#dir} -gt 60 ] || { [ "$(id -u)" -eq 0 ] && ! runuser -u postgres -- test -x "$dir"; }; then
      base=$(mktemp -d /tmp/tally-test-servers.XXXXXX)
      chmod 755 "$base"
      echo "$base" >"$dir/elsewhere"
    fi
    start_postgres
    start_mariadb
    {
      echo "TALLY_TEST_POSTGRES=Driver=PostgreSQL Unicode;Server=127.0.0.1;Port=$(cat "$base/postgres/port");Database=tally;Uid=tally;Pwd=$password;"
      echo "TALLY_TEST_MARIADB=Driver=MariaDB Unicode;Server=127.0.0.1;Port=$(cat "$base/mariadb/port");Database=tally;Uid=tally;Pwd=$password;"
    } >"$dir/connections.env"
    ;;
  stop)
    stop_postgres
    stop_mariadb
    rm -f "$dir/connections.env"
    if [ "$base" != "$dir" ]; then rm -rf "$base"; fi
    rm -f "$dir/elsewhere"
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
