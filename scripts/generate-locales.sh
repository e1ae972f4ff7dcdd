#!/usr/bin/env bash
# Generates the glibc locales the system reads its German and US settings
# from (package locales): de_DE.UTF-8 and en_US.UTF-8. Idempotent: a locale
# that `locale -a` lists already is left alone. Run by install-deps.sh.
set -euo pipefail
command -v localedef >/dev/null || { echo "localedef is not installed; locales not generated" >&2; exit 0; }
sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
have=$(locale -a 2>/dev/null | tr 'A-Z' 'a-z' | sed 's/utf-8/utf8/')
for name in de_DE en_US; do
  lower=$(echo "$name.utf8" | tr 'A-Z' 'a-z')
  if ! grep -qx "$lower" <<<"$have"; then
    echo "Generating $name.UTF-8"
    $sudo localedef -i "$name" -f UTF-8 "$name.UTF-8"
  fi
done
