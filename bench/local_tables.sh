#!/usr/bin/env bash
# Times edits of a local dBASE table: the table engine (bench/LocalTableEdit.cpp:
# Locate by ID, Edit, Post, as a form does) against python3-dbf making the
# same edits (the record taken by its place, the peer's quickest way), on
# tables of 5,000, 50,000 and 500,000 records. Whole processes, alternately,
# each on a fresh copy of the table, with a mirror image cache of its own
# (empty at the start: the first round of a large table writes the image,
# the later rounds start from it, the table's file being another copy).
# Measured inside each process, after the table is open (ours has read it
# into its mirror then): the first edit (what the user waits for after
# opening: ours prepares its statements there, and where it runs right
# after the copy, reads the table again while the file's time is within a
# tick of the clock) and the edits after it, each in wall and CPU time (user
# and system, of the process); ours is the whole edit a user waits for, Locate,
# Edit and Post, of which the Locates are shown apart; the peer takes the
# record by its place and does not search. Prints for each side the median
# of the rounds, with the lowest and highest, of those times per edit, of
# the whole process's wall and CPU time and its peak memory, the ratios
# ours / theirs, and the load when the size's rounds began: for all rounds,
# then for those where ours ran right after the copy and for the others apart.
#
# Each round also runs local_edit_floor (bench/local_edit_floor.c) on a copy
# of its own: a plain C program making the same edits through a SQLite
# mirror built as the engine's, with none of the engine around it; shown by
# its CPU times and their ratios to the peer's.
#
# Usage: bench/local_tables.sh [rounds] [edits]   (default 5 and 20; needs
# the benchmarks built, see README; ORV_BENCH_BUILD names the build, default
# build/bench)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ours="$(bench_program local_table_edit)"
floor="$(bench_program local_edit_floor)"
rounds="${1:-5}"
edits="${2:-20}"

# The Debian interpreter, where python3-dbf is installed.
py=/usr/bin/python3

# The tables (bench/local_dbf.py).
"$py" "$root/bench/local_dbf.py" make "$work" 5000 50000 500000

# The program's five figures (first edit's wall and CPU seconds, the later
# edits' wall and CPU seconds, the locates' wall seconds), then the process's
# wall and CPU seconds and its peak memory in MB.
measure() {
  local out
  out=$( { /usr/bin/time -f "TIME %e %U %S %M" "$@"; } 2>&1)
  awk '/^TIME/ {w = $2; c = $3 + $4; m = $5} /^[0-9.]+ [0-9.]+ [0-9.]+ [0-9.]+ [0-9.]+$/ {r = $0}
       END {printf "%s %s %.2f %.0f\n", r, w, c, m / 1024}' <<<"$out"
}
ratio() { echo "$1 / $2" | bc -l; }
# Milliseconds per edit of a list of seconds for `n` edits.
per_edit() {
  local n="$1"
  shift
  printf '%s\n' "$@" | awk -v n="$n" '{print $1 * 1000 / n}'
}

export XDG_CACHE_HOME="$work/cache"
# The figures of the rounds whose numbers follow (their places in the lists).
report() {
  local title="$1"
  shift
  local -a at=("$@")
  pick() {
    local -n list="$1"
    local i
    for i in "${at[@]}"; do printf '%s\n' "${list[$i]}"; done
  }
  local later=$((edits - 1))
  printf '  %s (%d rounds)\n' "$title" "${#at[@]}"
  printf '    first edit, ms:   wall ours %s theirs %s   CPU ours %s theirs %s   CPU ratio %s\n' \
    "$(spread %.3f $(per_edit 1 $(pick fwa)))" "$(spread %.3f $(per_edit 1 $(pick fwb)))" \
    "$(spread %.3f $(per_edit 1 $(pick fca)))" "$(spread %.3f $(per_edit 1 $(pick fcb)))" "$(spread %.2f $(pick fr))"
  printf '    later edits, ms:  wall ours %s theirs %s   CPU ours %s theirs %s   CPU ratio %s\n' \
    "$(spread %.3f $(per_edit "$later" $(pick swa)))" "$(spread %.3f $(per_edit "$later" $(pick swb)))" \
    "$(spread %.3f $(per_edit "$later" $(pick sca)))" "$(spread %.3f $(per_edit "$later" $(pick scb)))" \
    "$(spread %.2f $(pick sr))"
  printf '    of it locates:    wall ours %s ms a locate\n' "$(spread %.3f $(per_edit "$edits" $(pick la)))"
  printf '    process, s:       wall ours %s theirs %s   CPU ours %s theirs %s   CPU ratio %s\n' \
    "$(spread %.2f $(pick wa))" "$(spread %.2f $(pick wb))" "$(spread %.2f $(pick ca))" "$(spread %.2f $(pick cb))" \
    "$(spread %.2f $(pick cr))"
  printf '    peak memory, MB:  ours %s theirs %s\n' "$(spread %.0f $(pick ma))" "$(spread %.0f $(pick mb))"
  printf '    plain C floor:    CPU first edit %s ms (ratio %s), later edits %s ms (ratio %s)\n' \
    "$(spread %.3f $(per_edit 1 $(pick fcc)))" "$(spread %.2f $(pick frc))" \
    "$(spread %.3f $(per_edit "$later" $(pick scc)))" "$(spread %.2f $(pick src))"
}
for count in 5000 50000 500000; do
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  fwa=() fca=() fwb=() fcb=() fr=() swa=() sca=() swb=() scb=() sr=() la=() wa=() wb=() ca=() cb=() cr=() ma=() mb=()
  fcc=() frc=() scc=() src=()
  first=() paused=()
  for ((i = 0; i < rounds; i++)); do
    mkdir -p "$work/a" "$work/b" "$work/c"
    cp "$work/t$count.dbf" "$work/a/t.dbf"
    cp "$work/t$count.dbf" "$work/b/t.dbf"
    cp "$work/t$count.dbf" "$work/c/t.dbf"
    # In turns ours runs right after the copy (within a tick of the clock:
    # it reads the table again at each statement until its first write) or
    # after the peer's run.
    if ((i % 2 == 0)); then
      read -r fw1 fc1 sw1 sc1 l1 w1 c1 m1 < <(measure "$ours" "$work/a" t "$edits")
      read -r fw2 fc2 sw2 sc2 l2 w2 c2 m2 < <(measure "$py" "$root/bench/local_dbf.py" edit "$work/b/t.dbf" "$edits")
      first+=("$i")
    else
      read -r fw2 fc2 sw2 sc2 l2 w2 c2 m2 < <(measure "$py" "$root/bench/local_dbf.py" edit "$work/b/t.dbf" "$edits")
      read -r fw1 fc1 sw1 sc1 l1 w1 c1 m1 < <(measure "$ours" "$work/a" t "$edits")
      paused+=("$i")
    fi
    fwa+=("$fw1") fca+=("$fc1") fwb+=("$fw2") fcb+=("$fc2") fr+=("$(ratio "$fc1" "$fc2")")
    swa+=("$sw1") sca+=("$sc1") swb+=("$sw2") scb+=("$sc2") sr+=("$(ratio "$sc1" "$sc2")")
    read -r _ fc3 _ sc3 _ _ _ _ < <(measure "$floor" "$work/c" t "$edits")
    fcc+=("$fc3") frc+=("$(ratio "$fc3" "$fc2")") scc+=("$sc3") src+=("$(ratio "$sc3" "$sc2")")
    la+=("$l1") wa+=("$w1") wb+=("$w2") ca+=("$c1") cb+=("$c2") cr+=("$(ratio "$c1" "$c2")") ma+=("$m1") mb+=("$m2")
  done
  printf '%d records, %d edits, load %s\n' "$count" "$edits" "$load"
  report "all rounds" "${first[@]}" "${paused[@]}"
  report "ours right after the copy" "${first[@]}"
  [[ ${#paused[@]} -gt 0 ]] && report "ours after the peer's run" "${paused[@]}"
done
