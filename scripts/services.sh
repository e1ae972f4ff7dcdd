# Starts and stops the local services the tests use. Sourced by scripts/test.sh.
# Every service listens on loopback only and keeps its state under
# build/services; the variables exported here tell the tests where to find them.
#
#   ORV_TEST_MYSQL_HOST/PORT/USER/PASSWORD/DATABASE  the MariaDB server
#   ORV_TEST_PG_HOST/PORT/USER/PASSWORD/DATABASE/SOCKET  the PostgreSQL server
#                        (trust on loopback; SOCKET is the folder of its socket)
#   ORV_TEST_ODBCSYSINI  a folder with odbcinst.ini registering the MariaDB
#                        driver as "MariaDB" and "MySQL ODBC 3.51 Driver", and
#                        the PostgreSQL driver as "PostgreSQL Unicode"
#                        (tests point ODBCSYSINI at a copy of it)
#   ORV_TEST_SMB_HOST/PORT  an SMB server with the guest shares "daten" and
#                        "archiv" (a private configuration under build/services)

orv_services_root="${orv_services_root:-$(pwd)/build/services}"

orv_free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

# A MariaDB server in a folder of its own. orv_mariadb_init makes its data
# folder, orv_mariadb_exec runs it there in the foreground (a test that stops
# and starts a server of its own runs it so), orv_mariadb_wait waits until it
# answers and orv_mariadb_setup makes the test database and logins.
orv_mariadbd() { command -v mariadbd || echo /usr/sbin/mariadbd; }
orv_mariadb_user() { [[ $(id -u) -ne 0 ]] || echo --user=root; }

orv_mariadb_init() {
  local dir=$1
  rm -rf "$dir"
  mkdir -p "$dir/data" "$dir/tmp"
  # shellcheck disable=SC2046
  mariadb-install-db --no-defaults $(orv_mariadb_user) --datadir="$dir/data" --auth-root-authentication-method=normal \
    --skip-test-db >"$dir/install.log" 2>&1 || { cat "$dir/install.log" >&2; return 1; }
}

orv_mariadb_exec() {
  local dir=$1 port=$2
  # shellcheck disable=SC2046
  exec "$(orv_mariadbd)" --no-defaults $(orv_mariadb_user) --datadir="$dir/data" --socket="$dir/mysqld.sock" \
    --pid-file="$dir/mysqld.pid" --tmpdir="$dir/tmp" --bind-address=127.0.0.1 --port="$port" \
    --skip-name-resolve --innodb-buffer-pool-size=32M --log-error="$dir/error.log"
}

orv_mariadb_wait() {
  local dir=$1 i
  for i in $(seq 1 150); do
    mariadb --no-defaults --socket="$dir/mysqld.sock" -uroot -e 'SELECT 1' >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  cat "$dir/error.log" >&2
  return 1
}

orv_mariadb_setup() {
  local dir=$1
  orv_mariadb_wait "$dir" || return 1
  mariadb --no-defaults --socket="$dir/mysqld.sock" -uroot <<SQL || return 1
CREATE DATABASE IF NOT EXISTS orvane;
CREATE USER IF NOT EXISTS 'orvane'@'127.0.0.1' IDENTIFIED BY 'Geheim-123';
CREATE USER IF NOT EXISTS 'orvane'@'localhost' IDENTIFIED BY 'Geheim-123';
GRANT ALL ON orvane.* TO 'orvane'@'127.0.0.1';
GRANT ALL ON orvane.* TO 'orvane'@'localhost';
-- a login whose password holds the separators of a connection string
CREATE USER IF NOT EXISTS 'orvane_sep'@'127.0.0.1' IDENTIFIED BY 'Ge;heim}=1';
GRANT SELECT ON orvane.* TO 'orvane_sep'@'127.0.0.1';
FLUSH PRIVILEGES;
SQL
}

orv_mariadb_start() {
  local dir="$orv_services_root/mariadb"
  if [[ ! -x "$(orv_mariadbd)" ]]; then
    echo "services: no MariaDB server installed; database tests skip (and fail under CI=true)" >&2
    return 0
  fi
  orv_mariadb_init "$dir" || return 1
  local port
  port=$(orv_free_port)
  (orv_mariadb_exec "$dir" "$port") >"$dir/server.out" 2>&1 &
  ORV_MARIADB_PID=$!
  orv_mariadb_setup "$dir" || return 1
  export ORV_TEST_MYSQL_HOST=127.0.0.1 ORV_TEST_MYSQL_PORT="$port" ORV_TEST_MYSQL_USER=orvane \
    ORV_TEST_MYSQL_PASSWORD=Geheim-123 ORV_TEST_MYSQL_DATABASE=orvane ORV_TEST_MYSQL_SOCKET="$dir/mysqld.sock"
}

# PostgreSQL refuses to run as root: there its server runs as the user the
# package made for it, with the folder of its data handed over.
orv_postgres_start() {
  local dir="$orv_services_root/postgres"
  local bin
  bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)
  if [[ -z "$bin" || ! -x "$bin/initdb" ]]; then
    echo "services: no PostgreSQL server installed; its database tests skip (and fail under CI=true)" >&2
    return 0
  fi
  rm -rf "$dir"
  mkdir -p "$dir"
  local as=()
  if [[ $(id -u) -eq 0 ]]; then
    id postgres >/dev/null 2>&1 || { echo "services: no user postgres to run PostgreSQL as" >&2; return 1; }
    as=(setpriv --reuid=postgres --regid=postgres --init-groups)
    # A checkout that user cannot reach (under /root) keeps the server's folder in /tmp.
    if ! "${as[@]}" test -x "$dir"; then
      rm -rf "$dir"
      dir=$(mktemp -d /tmp/orv-postgres.XXXXXX)
      ORV_POSTGRES_TMP="$dir"
    fi
    chown postgres: "$dir"
  fi
  # Made once a run; nothing the tests write needs to survive a crash.
  "${as[@]}" "$bin/initdb" -D "$dir/data" -A trust -U postgres -E UTF8 --locale=C.UTF-8 --no-sync \
    >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; return 1; }
  local port
  port=$(orv_free_port)
  "${as[@]}" "$bin/postgres" -D "$dir/data" -p "$port" -c listen_addresses=127.0.0.1 \
    -c unix_socket_directories="$dir" -c fsync=off -c synchronous_commit=off -c full_page_writes=off \
    -c shared_buffers=16MB -c max_connections=60 -c logging_collector=off >"$dir/server.log" 2>&1 &
  ORV_POSTGRES_PID=$!
  local i
  for i in $(seq 1 100); do
    "$bin/pg_isready" -q -h "$dir" -p "$port" && break
    sleep 0.2
  done
  "$bin/pg_isready" -q -h "$dir" -p "$port" || { cat "$dir/server.log" >&2; return 1; }
  "$bin/psql" -q -v ON_ERROR_STOP=1 -h "$dir" -p "$port" -U postgres -d postgres >/dev/null <<SQL || return 1
CREATE USER orvane PASSWORD 'Geheim-123';
CREATE DATABASE orvane OWNER orvane ENCODING 'UTF8';
SQL
  export ORV_TEST_PG_HOST=127.0.0.1 ORV_TEST_PG_PORT="$port" ORV_TEST_PG_USER=orvane \
    ORV_TEST_PG_PASSWORD=Geheim-123 ORV_TEST_PG_DATABASE=orvane ORV_TEST_PG_SOCKET="$dir"
}

orv_postgres_stop() {
  if [[ -n "${ORV_POSTGRES_PID:-}" ]]; then
    # The server's fast shutdown: it ends its sessions and stops.
    kill -INT "$ORV_POSTGRES_PID" 2>/dev/null || true
    wait "$ORV_POSTGRES_PID" 2>/dev/null || true
    ORV_POSTGRES_PID=""
  fi
  if [[ -n "${ORV_POSTGRES_TMP:-}" ]]; then
    rm -rf "$ORV_POSTGRES_TMP"
    ORV_POSTGRES_TMP=""
  fi
  unset ORV_TEST_PG_HOST ORV_TEST_PG_PORT ORV_TEST_PG_USER ORV_TEST_PG_PASSWORD ORV_TEST_PG_DATABASE ORV_TEST_PG_SOCKET
}

orv_odbc_prepare() {
  local dir="$orv_services_root/odbc"
  mkdir -p "$dir"
  local maodbc
  maodbc=$(ls /usr/lib/*/odbc/libmaodbc.so 2>/dev/null | head -n1)
  local tds
  tds=$(ls /usr/lib/*/odbc/libtdsodbc.so 2>/dev/null | head -n1)
  local psqlodbc
  psqlodbc=$(ls /usr/lib/*/odbc/psqlodbcw.so 2>/dev/null | head -n1)
  {
    if [[ -n "$maodbc" ]]; then
      printf '[MariaDB]\nDescription=MariaDB Connector/ODBC\nDriver=%s\n\n' "$maodbc"
      printf '[MySQL ODBC 3.51 Driver]\nDescription=MariaDB Connector/ODBC\nDriver=%s\n\n' "$maodbc"
    fi
    if [[ -n "$psqlodbc" ]]; then
      printf '[PostgreSQL Unicode]\nDescription=PostgreSQL ODBC driver (Unicode)\nDriver=%s\n\n' "$psqlodbc"
    fi
    if [[ -n "$tds" ]]; then
      printf '[FreeTDS]\nDescription=FreeTDS\nDriver=%s\n\n' "$tds"
    fi
  } >"$dir/odbcinst.ini"
  : >"$dir/odbc.ini"
  export ORV_TEST_ODBCSYSINI="$dir"
}

orv_samba_start() {
  local dir="$orv_services_root/samba"
  local smbd
  smbd=$(command -v smbd || echo /usr/sbin/smbd)
  if [[ ! -x "$smbd" ]] || ! command -v smbclient >/dev/null; then
    echo "services: no SMB server installed; SMB browsing tests skip (and fail under CI=true)" >&2
    return 0
  fi
  rm -rf "$dir"
  mkdir -p "$dir"/{run,lock,state,cache,private,ncalrpc,log,daten,archiv}
  echo "Orvane" >"$dir/daten/liesmich.txt"
  local port
  port=$(orv_free_port)
  cat >"$dir/smb.conf" <<CONF
[global]
  workgroup = ORVTEST
  netbios name = ORVTESTSRV
  server string = Orvane test server
  server role = standalone server
  interfaces = 127.0.0.1
  bind interfaces only = yes
  smb ports = $port
  disable netbios = yes
  map to guest = Bad User
  guest account = nobody
  pid directory = $dir/run
  lock directory = $dir/lock
  state directory = $dir/state
  cache directory = $dir/cache
  private dir = $dir/private
  ncalrpc dir = $dir/ncalrpc
  log file = $dir/log/smbd.log
  load printers = no
  printcap name = /dev/null
  disable spoolss = yes
[daten]
  path = $dir/daten
  comment = Daten
  guest ok = yes
  read only = yes
[archiv]
  path = $dir/archiv
  comment = Archiv
  guest ok = yes
  read only = yes
CONF
  # In a session of its own: when it ends, the server signals its whole
  # process group, which must not be the test run's.
  setsid "$smbd" --foreground --no-process-group --configfile="$dir/smb.conf" >"$dir/server.out" 2>&1 &
  ORV_SAMBA_PID=$!
  local i
  for i in $(seq 1 100); do
    smbclient -s "$dir/smb.conf" -N -g -L 127.0.0.1 -p "$port" >/dev/null 2>&1 && break
    sleep 0.2
  done
  if ! smbclient -s "$dir/smb.conf" -N -g -L 127.0.0.1 -p "$port" >/dev/null 2>&1; then
    echo "services: the SMB server did not start; SMB browsing tests skip (and fail under CI=true)" >&2
    orv_samba_stop
    return 0
  fi
  export ORV_TEST_SMB_HOST=127.0.0.1 ORV_TEST_SMB_PORT="$port" ORV_TEST_SMB_CONF="$dir/smb.conf"
}

orv_samba_stop() {
  if [[ -n "${ORV_SAMBA_PID:-}" ]]; then
    kill "$ORV_SAMBA_PID" 2>/dev/null || true
    wait "$ORV_SAMBA_PID" 2>/dev/null || true
    ORV_SAMBA_PID=""
  fi
  unset ORV_TEST_SMB_HOST ORV_TEST_SMB_PORT ORV_TEST_SMB_CONF
}

orv_services_start() {
  mkdir -p "$orv_services_root"
  orv_odbc_prepare
  orv_mariadb_start
  orv_postgres_start
  orv_samba_start
}

orv_services_stop() {
  orv_samba_stop
  orv_postgres_stop
  if [[ -n "${ORV_MARIADB_PID:-}" ]]; then
    kill "$ORV_MARIADB_PID" 2>/dev/null || true
    wait "$ORV_MARIADB_PID" 2>/dev/null || true
    ORV_MARIADB_PID=""
  fi
}
