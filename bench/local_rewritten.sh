#!/usr/bin/env bash
# Times edits of a local dBASE table of 50,000 records through the table
# engine (bench/LocalTableEdit.cpp: Locate by ID, Edit, Post) after four
# kinds of open, against python3-dbf making the same edits:
#   empty      the mirror image cache empty: the table read from its file
#   unchanged  from the image of the file as it is
#   peer       from the image of a file python3-dbf wrote anew (a record
#              deleted and the table packed: every record after it moved)
#   rewritten  from the image of a file another program wrote anew (a new
#              file renamed over it) with 3,000 records changed, fewer than
#              an eighth: the image stays, the changes go beside it
# Each case starts from a fresh copy of the table and a cache of its own
# (its image written by a run of ours beforehand, then the file replaced by
# the changed one, which each program wrote once at the start, and its
# times set a second back); whole processes, each round running the
# cases and the peer one after another, the order turned by one each round.
# Measured inside each process after the table is open: the first edit and
# the edits after it, in CPU (user and system) and wall time. Prints for
# each the median of the rounds with the lowest and highest, the ratios to
# the peer's CPU time, the whole process's wall and CPU time and its peak
# memory, and the load before and after.
#
# Usage: bench/local_rewritten.sh [rounds] [edits]   (default 7 and 20; needs
# the benchmarks built, see README; ORV_BENCH_BUILD names the build, default
# build/bench)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ours="$(bench_program local_table_edit)"
rounds="${1:-7}"
edits="${2:-20}"
py=/usr/bin/python3

# The table (bench/local_dbf.py).
"$py" "$root/bench/local_dbf.py" make "$work" 50000
mv "$work/t50000.dbf" "$work/t.dbf"

# python3-dbf writes the table anew: one record deleted, then packed (which takes minutes: once).
cat >"$work/pack.py" <<'PY'
import sys, dbf
t = dbf.Table(sys.argv[1], codepage="cp1252")
t.open(dbf.READ_WRITE)
dbf.delete(t[99])
t.pack()
t.close()
PY
# Another program writes the table anew into a new file renamed over it, 3,000 names changed.
cat >"$work/rewrite.py" <<'PY'
import os, struct, sys
path = sys.argv[1]
d = bytearray(open(path, "rb").read())
n, h, size = struct.unpack_from("<IHH", d, 4)
for i in range(0, n, n // 3000)[:3000]:
    d[h + i * size + 10:h + i * size + 40] = (b"Umbenannt %d" % i).ljust(30)
open(path + ".new", "wb").write(d)
os.replace(path + ".new", path)
PY

cp "$work/t.dbf" "$work/packed.dbf"
"$py" "$work/pack.py" "$work/packed.dbf"
cp "$work/t.dbf" "$work/rewritten.dbf"
"$py" "$work/rewrite.py" "$work/rewritten.dbf"

settle() { touch -d "@$(($(date +%s) - 1))" "$1"; }
# The program's five figures (first edit's wall and CPU seconds, the later
# edits' wall and CPU seconds, the locates' wall seconds), then the process's
# wall and CPU seconds and its peak memory in MB.
measure() {
  local out
  out=$( { /usr/bin/time -f "TIME %e %U %S %M" "$@"; } 2>&1)
  awk '/^TIME/ {w = $2; c = $3 + $4; m = $5} /^[0-9.]+ [0-9.]+ [0-9.]+ [0-9.]+ [0-9.]+$/ {r = $0}
       END {printf "%s %s %.2f %.0f\n", r, w, c, m / 1024}' <<<"$out"
}
# A case's table and cache made ready in $work/<case>.
prepare() {
  local case="$1" dir="$work/$1"
  rm -rf "$dir"
  mkdir -p "$dir/cache"
  cp "$work/t.dbf" "$dir/t.dbf"
  settle "$dir/t.dbf"
  [[ "$case" == empty || "$case" == theirs ]] && return
  XDG_CACHE_HOME="$dir/cache" "$ours" "$dir" t 0 >/dev/null
  local changed="$work/packed.dbf"
  [[ "$case" == rewritten ]] && changed="$work/rewritten.dbf"
  [[ "$case" == unchanged ]] && changed="$work/t.dbf"
  cp "$changed" "$dir/t.new"
  mv "$dir/t.new" "$dir/t.dbf"
  settle "$dir/t.dbf"
}
cases=(empty unchanged peer rewritten theirs)
declare -A fw fc sw sc wa ca ma
load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
for ((i = 0; i < rounds; i++)); do
  for ((k = 0; k < ${#cases[@]}; k++)); do
    case="${cases[$(((k + i) % ${#cases[@]}))]}"
    prepare "$case"
    if [[ "$case" == theirs ]]; then
      read -r a b c d _ w cpu m < <(measure "$py" "$root/bench/local_dbf.py" edit "$work/$case/t.dbf" "$edits")
    else
      read -r a b c d _ w cpu m < <(XDG_CACHE_HOME="$work/$case/cache" measure "$ours" "$work/$case" t "$edits")
    fi
    fw[$case]+="$a " fc[$case]+="$b " sw[$case]+="$c " sc[$case]+="$d " wa[$case]+="$w " ca[$case]+="$cpu " ma[$case]+="$m "
  done
done
# Milliseconds per edit of seconds for `n` edits.
per_edit() {
  local n="$1"
  shift
  printf '%s\n' "$@" | awk -v n="$n" '{print $1 * 1000 / n}'
}
# The ratios of a case's figures to the peer's, round by round.
ratios() {
  paste -d' ' <(printf '%s\n' $1) <(printf '%s\n' $2) | awk '{print ($2 > 0 ? $1 / $2 : 0)}'
}
printf '50,000 records, %d edits, %d rounds (load %s before, %s after)\n' "$edits" "$rounds" "$load_before" \
  "$(cut -d' ' -f1-3 /proc/loadavg)"
later=$((edits - 1))
for case in "${cases[@]}"; do
  printf '  %s\n' "$case"
  printf '    first edit, ms:   CPU %s wall %s   CPU ratio to theirs %s\n' "$(spread %.3f $(per_edit 1 ${fc[$case]}))" \
    "$(spread %.3f $(per_edit 1 ${fw[$case]}))" "$(spread %.2f $(ratios "${fc[$case]}" "${fc[theirs]}"))"
  printf '    later edits, ms:  CPU %s wall %s   CPU ratio to theirs %s\n' \
    "$(spread %.3f $(per_edit "$later" ${sc[$case]}))" "$(spread %.3f $(per_edit "$later" ${sw[$case]}))" \
    "$(spread %.2f $(ratios "${sc[$case]}" "${sc[theirs]}"))"
  printf '    process:          CPU %s s wall %s s   peak memory %s MB\n' "$(spread %.2f ${ca[$case]})" \
    "$(spread %.2f ${wa[$case]})" "$(spread %.0f ${ma[$case]})"
done
