#!/usr/bin/env bash
# Times the first open of a local dBASE table after another program replaced
# a large table of the engine's mirror image by a small one (the same
# fields), against the same open with an empty cache: the table engine
# (bench/LocalTableEdit.cpp: open the database and the table, one edit) as a
# whole process, in pairs, alternately. Before each pair the large table
# (500,000 records) is read by a connection, which writes its image to the
# cache, and then replaced by a file of 5,000 records (a new file renamed
# over it, as a program that rewrites a table does); the other side opens
# a copy of the small table with a cache of its own, empty. Prints for each
# side the median of the rounds with the lowest and highest, of the wall
# time, the CPU time (user and system) and the peak memory of the process,
# the ratio of the wall times of each pair, and the load (uptime's last
# minute) before and after.
#
# Usage: bench/local_replaced.sh [rounds]   (default 5; needs the benchmarks
# built, see README; ORV_BENCH_BUILD names the build, default build/bench)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ours="$(bench_program local_table_edit)"
rounds="${1:-5}"

# The tables (bench/local_dbf.py).
python3 "$root/bench/local_dbf.py" make "$work" 5000 500000

# Wall seconds, CPU seconds (user + system) and peak memory in MB of a run.
measure() {
  local out
  out=$( { /usr/bin/time -f "TIME %e %U %S %M" "$@" >/dev/null; } 2>&1)
  awk '/^TIME/ {printf "%s %.2f %.0f\n", $2, $3 + $4, $5 / 1024}' <<<"$out"
}
load() { awk '{print $1}' /proc/loadavg; }
# A file's times a second back, as after a while: the engine trusts its stamp (and keeps an image).
settle() { touch -d "@$(($(date +%s) - 1))" "$1"; }

wa=() ca=() ma=() wb=() cb=() mb=() wr=()
load_before="$(load)"
for ((i = 0; i < rounds; i++)); do
  rm -rf "$work/a" "$work/b" "$work/cache-a" "$work/cache-b"
  mkdir -p "$work/a" "$work/b" "$work/cache-a" "$work/cache-b"
  cp "$work/t500000.dbf" "$work/a/t.dbf"
  settle "$work/a/t.dbf"
  XDG_CACHE_HOME="$work/cache-a" "$ours" "$work/a" t 1 >/dev/null
  cp "$work/t5000.dbf" "$work/a/t.new"
  mv "$work/a/t.new" "$work/a/t.dbf"
  settle "$work/a/t.dbf"
  cp "$work/t5000.dbf" "$work/b/t.dbf"
  settle "$work/b/t.dbf"
  if ((i % 2 == 0)); then
    read -r w1 c1 m1 < <(XDG_CACHE_HOME="$work/cache-a" measure "$ours" "$work/a" t 1)
    read -r w2 c2 m2 < <(XDG_CACHE_HOME="$work/cache-b" measure "$ours" "$work/b" t 1)
  else
    read -r w2 c2 m2 < <(XDG_CACHE_HOME="$work/cache-b" measure "$ours" "$work/b" t 1)
    read -r w1 c1 m1 < <(XDG_CACHE_HOME="$work/cache-a" measure "$ours" "$work/a" t 1)
  fi
  wa+=("$w1") ca+=("$c1") ma+=("$m1") wb+=("$w2") cb+=("$c2") mb+=("$m2")
  wr+=("$(awk -v a="$w1" -v b="$w2" 'BEGIN {print a / (b < 0.01 ? 0.01 : b)}')")
done
printf 'the first open of 5,000 records after another program replaced 500,000 of the image, %d rounds (load %s before, %s after)\n' \
  "$rounds" "$load_before" "$(load)"
printf '  wall:         after the replacement %s s   empty cache %s s   ratio %s\n' \
  "$(spread %.3f "${wa[@]}")" "$(spread %.3f "${wb[@]}")" "$(spread %.2f "${wr[@]}")"
printf '  CPU:          after the replacement %s s   empty cache %s s\n' "$(spread %.2f "${ca[@]}")" "$(spread %.2f "${cb[@]}")"
printf '  peak memory:  after the replacement %s MB   empty cache %s MB\n' "$(spread %.0f "${ma[@]}")" "$(spread %.0f "${mb[@]}")"
