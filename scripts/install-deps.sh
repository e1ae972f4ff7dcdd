#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt that are missing, then
# registers the MariaDB ODBC driver under the name the wizard uses for MySQL
# and generates the German and US locales.
# Idempotent: does nothing (and needs no network) when all is in place.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mapfile -t wanted < <(grep -vE '^\s*(#|$)' "$here/packages.txt")

# One query for all of them (one each took seconds): the installed ones are
# listed with "ii", unknown ones not at all.
declare -A installed=()
while IFS=$'\t' read -r pkg status; do
  [[ "$status" == ii* ]] && installed["${pkg%%:*}"]=1
done < <(dpkg-query -W -f='${Package}\t${db:Status-Abbrev}\n' "${wanted[@]}" 2>/dev/null || true)
missing=()
for pkg in "${wanted[@]}"; do
  [[ -n "${installed[${pkg%%:*}]:-}" ]] || missing+=("$pkg")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

"$here/register-mysql-driver.sh"
"$here/generate-locales.sh"
