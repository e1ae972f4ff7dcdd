#!/usr/bin/env bash
# Times edits of a local dBASE table: the table engine (bench/LocalTableEdit.cpp:
# Locate by ID, Edit, Post, as a form does) against python3-dbf making the
# same edits (the record taken by its place, the peer's quickest way), on
# tables of 5,000 and 50,000 records. Whole processes, alternately, each on
# a fresh copy of the table. Prints for each side the median of the rounds,
# with the lowest and highest, of the time the edits took (measured inside
# the process, after the table is open: ours the whole edit a user waits
# for, Locate, Edit and Post, and of it the Locates apart; the peer takes
# the record by its place and does not search), the whole process's wall
# time and its peak memory, and the ratios ours / theirs.
#
# Usage: bench/local_tables.sh [rounds] [edits]   (default 5 and 20; needs
# the benchmarks built, see README; ORV_BENCH_BUILD names the build, default
# build/bench)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ours="$(bench_program local_table_edit)"
rounds="${1:-5}"
edits="${2:-20}"

# The Debian interpreter, where python3-dbf is installed.
py=/usr/bin/python3

# dBase III tables written byte by byte, the records in the order of their
# IDs: ID N(9,0), NAME C(30), AMOUNT N(12,2), DUE D; code page 1252.
"$py" - "$work" <<'PY'
import random, struct, sys, datetime
work = sys.argv[1]
rnd = random.Random(11)
words = ["Anna", "Kunde", "Lager", "Rechnung", "offen", "bezahlt", "Berlin", "M\u00fcnchen"]
fields = [(b"ID", b"N", 9, 0), (b"NAME", b"C", 30, 0), (b"AMOUNT", b"N", 12, 2), (b"DUE", b"D", 8, 0)]
recsize = 1 + sum(f[2] for f in fields)
for count in (5000, 50000):
    header = struct.pack("<BBBBIHH17xB2x", 3, 124, 1, 15, count, 32 + 32 * len(fields) + 1, recsize, 0x03)
    for name, typ, length, dec in fields:
        header += struct.pack("<11sc4xBB14x", name, typ, length, dec)
    header += b"\r"
    body = bytearray()
    for i in range(count):
        body += b" " + str(i + 1).encode().rjust(9)
        body += ("%s %s" % (rnd.choice(words), rnd.choice(words))).encode("cp1252").ljust(30)[:30]
        body += ("%.2f" % (rnd.random() * 10000)).encode().rjust(12)
        body += (datetime.date(2000, 1, 1) + datetime.timedelta(days=rnd.randint(0, 9000))).strftime("%Y%m%d").encode()
    open("%s/t%d.dbf" % (work, count), "wb").write(header + body + b"\x1a")
PY

cat >"$work/peer.py" <<'PY'
import sys, time, dbf
path, edits = sys.argv[1], int(sys.argv[2])
t = dbf.Table(path, codepage="cp1252")
t.open(dbf.READ_WRITE)
count = len(t)
start = time.perf_counter()
for i in range(edits):
    r = t[(i * 7919 + 13) % count]
    with r:
        r.name = "Ge\u00e4ndert %d" % i
        r.amount = i * 1.25
print("%.6f" % (time.perf_counter() - start))
t.close()
PY

# The edits' and the locates' seconds (the program's output), wall time and peak memory in MB.
measure() {
  local out
  out=$( { /usr/bin/time -f "TIME %e %M" "$@"; } 2>&1)
  awk '/^TIME/ {w = $2; m = $3} /^[0-9.]+( [0-9.]+)?$/ {e = $1; l = NF > 1 ? $2 : 0} END {printf "%s %s %s %.0f\n", e, l, w, m / 1024}' <<<"$out"
}

for count in 5000 50000; do
  ea=() eb=() er=() la=() wa=() wb=() wr=() ma=() mb=()
  for ((i = 0; i < rounds; i++)); do
    mkdir -p "$work/a" "$work/b"
    cp "$work/t$count.dbf" "$work/a/t.dbf"
    cp "$work/t$count.dbf" "$work/b/t.dbf"
    if ((i % 2 == 0)); then
      read -r e1 l1 w1 m1 < <(measure "$ours" "$work/a" t "$edits")
      read -r e2 l2 w2 m2 < <(measure "$py" "$work/peer.py" "$work/b/t.dbf" "$edits")
    else
      read -r e2 l2 w2 m2 < <(measure "$py" "$work/peer.py" "$work/b/t.dbf" "$edits")
      read -r e1 l1 w1 m1 < <(measure "$ours" "$work/a" t "$edits")
    fi
    e1=$(echo "$e1 + $l1" | bc -l)
    la+=("$l1") ea+=("$e1") eb+=("$e2") er+=("$(echo "$e1 / $e2" | bc -l)")
    wa+=("$w1") wb+=("$w2") wr+=("$(echo "$w1 / $w2" | bc -l)")
    ma+=("$m1") mb+=("$m2")
  done
  printf '%d records, %d edits\n' "$count" "$edits"
  printf '  edits:        ours %s s   theirs %s s   ratio %s\n' "$(spread %.4f "${ea[@]}")" "$(spread %.4f "${eb[@]}")" "$(spread %.2f "${er[@]}")"
  printf '  one edit:     ours %s ms   theirs %s ms\n' \
    "$(spread %.3f $(printf '%s\n' "${ea[@]}" | awk -v n="$edits" '{print $1 * 1000 / n}'))" \
    "$(spread %.3f $(printf '%s\n' "${eb[@]}" | awk -v n="$edits" '{print $1 * 1000 / n}'))"
  printf '  of it locates: ours %s s\n' "$(spread %.4f "${la[@]}")"
  printf '  process:      ours %s s   theirs %s s   ratio %s\n' "$(spread %.2f "${wa[@]}")" "$(spread %.2f "${wb[@]}")" "$(spread %.2f "${wr[@]}")"
  printf '  peak memory:  ours %s MB   theirs %s MB\n' "$(spread %.0f "${ma[@]}")" "$(spread %.0f "${mb[@]}")"
done
