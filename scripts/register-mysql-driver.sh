#!/usr/bin/env bash
# Registers the MariaDB ODBC driver (package odbc-mariadb, libmaodbc.so) under
# the name the wizard's MySQL connection test asks for, "MySQL ODBC 3.51
# Driver", in the driver manager's system odbcinst.ini (the one `odbcinst -j`
# names; $ODBCSYSINI moves it). Idempotent: a driver of that name that exists
# already is left as it is, whatever library it names. Run by install-deps.sh.
set -euo pipefail
name="MySQL ODBC 3.51 Driver"

command -v odbcinst >/dev/null || { echo "odbcinst is not installed; \"$name\" not registered" >&2; exit 0; }
if odbcinst -q -d -n "$name" >/dev/null 2>&1; then exit 0; fi
library=$(ls /usr/lib/*/odbc/libmaodbc.so /usr/lib/odbc/libmaodbc.so 2>/dev/null | head -n1 || true)
if [[ -z "$library" ]]; then
  echo "the MariaDB ODBC driver (libmaodbc.so) is not installed; \"$name\" not registered" >&2
  exit 0
fi

drivers=$(odbcinst -j | sed -n 's/^DRIVERS\.*: *//p')
folder=$(dirname "$drivers")
template=$(mktemp)
trap 'rm -f "$template"' EXIT
printf '[%s]\nDescription=MariaDB Connector/ODBC\nDriver=%s\n' "$name" "$library" >"$template"
chmod 644 "$template"

# The system file belongs to root; the folder is passed on explicitly, as sudo
# drops the environment.
sudo=()
if [[ -e "$drivers" && ! -w "$drivers" ]] || [[ ! -e "$drivers" && ! -w "$folder" ]]; then
  [[ $(id -u) -ne 0 ]] && sudo=(sudo)
fi
"${sudo[@]}" env ODBCSYSINI="$folder" odbcinst -i -d -f "$template" >/dev/null
echo "Registered the ODBC driver \"$name\" ($library) in $drivers"
