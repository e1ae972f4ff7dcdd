#!/usr/bin/env bash
# Times whole processes, alternately: our parser of a 10 MB semicolon-separated
# file against Python's csv module with delimiter ";" on the same file, and
# our dBase parser on a 100,000-record table against dbfread. Prints for
# each side the median wall time, processor time (user and system: less
# moved by other load than wall time) and peak memory, each with its lowest
# and highest, and the ratios ours / theirs of each (median of the rounds,
# lowest-highest).
#
# Usage: bench/text_parsers.sh [rounds]   (default 5; needs the benchmarks
# built, see README; ORV_BENCH_BUILD names the build, default build/bench)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ours="$(bench_program klx_text_parse)"
rounds="${1:-5}"

# The Debian interpreter, where python3-dbfread is installed.
py=/usr/bin/python3

"$py" - "$work" <<'PY'
import random, struct, sys, datetime
work = sys.argv[1]
rnd = random.Random(7)
words = ["Anna", "Bob", "Kunde", "Lager", "Rechnung", "offen", "bezahlt", "Berlin", "M\u00fcnchen", "x y z"]
lines, size = [], 0
while size < 10 * 1024 * 1024:
    fields = [str(rnd.randint(1, 99999)), rnd.choice(words), "%.2f" % (rnd.random() * 1000),
              rnd.choice(words) + " " + rnd.choice(words), "", "2024-%02d-%02d" % (rnd.randint(1, 12), rnd.randint(1, 28))]
    line = ";".join(fields) + "\r\n"
    lines.append(line)
    size += 2 * len(line)
open(work + "/data.csv", "wb").write("".join(lines).encode("utf-16-le"))

# A dBase III table written byte by byte: C(20), N(10,2), D, L, C(30).
fields = [(b"NAME", b"C", 20, 0), (b"AMOUNT", b"N", 10, 2), (b"DUE", b"D", 8, 0), (b"PAID", b"L", 1, 0),
          (b"CITY", b"C", 30, 0)]
count = 100000
recsize = 1 + sum(f[2] for f in fields)
header = struct.pack("<BBBBIHH20x", 3, 124, 1, 15, count, 32 + 32 * len(fields) + 1, recsize)
for name, typ, length, dec in fields:
    header += struct.pack("<11sc4xBB14x", name, typ, length, dec)
header += b"\r"
body = bytearray()
for i in range(count):
    body += b"*" if i % 50 == 0 else b" "
    body += ("%s %d" % (rnd.choice(words), i)).encode("cp1252").ljust(20)[:20]
    body += ("%.2f" % (rnd.random() * 10000)).encode().rjust(10)
    d = datetime.date(2000, 1, 1) + datetime.timedelta(days=rnd.randint(0, 9000))
    body += d.strftime("%Y%m%d").encode()
    body += bytes([rnd.choice(b"TFY?")])
    body += rnd.choice(words).encode("cp1252").ljust(30)
open(work + "/data.dbf", "wb").write(header + body + b"\x1a")
PY

# Wall time and processor time in seconds and peak memory in MB of a
# command, on one line.
measure() {
  local out
  out=$( { /usr/bin/time -f "%e %U %S %M" "$@" >/dev/null; } 2>&1 | tail -n 1)
  awk '{printf "%s %.2f %.0f\n", $1, $2 + $3, $4 / 1024}' <<<"$out"
}

# Runs both sides alternately (A B, then B A), rounds times, and prints the
# medians with the spread (lowest and highest) of the times, the processor
# times, the peak memories and the per-round ratios.
compare() {
  local label="$1" ourcmd="$2" theircmd="$3" a=() b=() r=() ca=() cb=() cr=() ma=() mb=() mr=() ta tb pa pb am bm
  for ((i = 0; i < rounds; i++)); do
    if ((i % 2 == 0)); then
      read -r ta pa am < <(measure bash -c "$ourcmd")
      read -r tb pb bm < <(measure bash -c "$theircmd")
    else
      read -r tb pb bm < <(measure bash -c "$theircmd")
      read -r ta pa am < <(measure bash -c "$ourcmd")
    fi
    a+=("$ta") b+=("$tb") r+=("$(echo "$ta / $tb" | bc -l)")
    ca+=("$pa") cb+=("$pb") cr+=("$(echo "$pa / $pb" | bc -l)")
    ma+=("$am") mb+=("$bm") mr+=("$(echo "$am / $bm" | bc -l)")
  done
  printf '%s\n  time:        ours %s s   theirs %s s   ratio %s\n' "$label" "$(spread %.2f "${a[@]}")" \
    "$(spread %.2f "${b[@]}")" "$(spread %.2f "${r[@]}")"
  printf '  cpu time:    ours %s s   theirs %s s   ratio %s\n' "$(spread %.2f "${ca[@]}")" "$(spread %.2f "${cb[@]}")" \
    "$(spread %.2f "${cr[@]}")"
  printf '  peak memory: ours %s MB   theirs %s MB   ratio %s\n' "$(spread %.2f "${ma[@]}")" "$(spread %.2f "${mb[@]}")" \
    "$(spread %.2f "${mr[@]}")"
}

compare "10 MB semicolon-separated" "'$ours' csv '$work/data.csv'" \
  "$py -c \"import csv; rows = list(csv.reader(open('$work/data.csv', encoding='utf-16-le', newline=''), delimiter=';')); print(len(rows))\""
compare "100,000-record dBase table" "'$ours' dbf '$work/data.dbf'" \
  "$py -c \"import dbfread; rows = list(dbfread.DBF('$work/data.dbf', encoding='cp1252')); print(len(rows))\""
