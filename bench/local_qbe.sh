#!/usr/bin/env bash
# Times a QBE query over two local dBASE tables (100,000 customers and
# 1,000,000 orders, joined, with a selection on each) run by the Keyflow
# table as a form runs it (bench/LocalQbeQuery.cpp: open the database and
# the table with the query, walk the answer reading every field) against the
# sqlite3 program running the same SQL (the engine's translation of the
# query) on a SQLite database of the same rows, read from the dBASE files by
# dbfread. Neither side has an index: the dBASE files come without index
# files, and the SQLite tables are plain tables. Whole processes, in turns.
# First both answers are compared row by row. The cases: the first query on
# a new file set (the engine's cache emptied before each of its rounds: it
# reads every record of both files); the tables as an earlier query left
# them (the engine starts from its mirror image); and
# the first query after another program changed the orders: three records
# edited by python3-dbf, a hundred appended by python3-dbf, or the file
# rewritten whole (a record taken out as a pack takes it, the others moved
# up), the same change made to the SQLite database by sqlite3 before its
# turn. Where the engine reads the files whole (a new file set, the orders
# rewritten), a plain C program (bench/qbe_reread_peer.c) that reads both files into SQLite and runs the
# same SQL is timed too: the least any program answering from the files
# does. For the first query on a new file set, a plain C program that imports
# nothing (bench/qbe_vtab_peer.c: both files SQLite virtual tables read where
# they lie, a join answered by a hash the table makes on its first use) is
# timed as well: the least a program that answers before reading the files
# into a mirror does. Prints for each side the median of the rounds with the lowest and
# highest, of the wall time, the CPU time (user and system) and the peak
# memory, the ratio ours / theirs of each round's wall and CPU time, and the
# machine's load (uptime's last minute) before and after each case; that the queries wrote none of the tables' files; and that
# both answers are still the same after the changes.
#
# The tables (written by python3-dbf) and the SQLite database are kept in
# ORV_BENCH_CACHE (default ~/.cache/orv-bench/local_qbe) between runs; each
# run works on copies of them in the cache (run/ and run.db), so that the
# changes start from the same tables every time.
#
# Usage: bench/local_qbe.sh [rounds]   (default 7; needs the benchmarks
# built, see README; ORV_BENCH_BUILD names the build, default build/bench)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ours="$(bench_program local_qbe_query)"
floor="$(bench_program qbe_reread_peer)"
vfloor="$(bench_program qbe_vtab_peer)"
rounds="${1:-7}"
cache="${ORV_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orv-bench/local_qbe}"
mkdir -p "$cache/tables" "$cache/xdg"
# The engine's mirror images go into the bench's own cache.
export XDG_CACHE_HOME="$cache/xdg"

# The Debian interpreter, where python3-dbf and dbfread are installed.
py=/usr/bin/python3

if [[ ! -s "$cache/tables/orders.dbf" ]]; then
  echo "writing the tables with python3-dbf (once; kept in $cache)" >&2
  rm -f "$cache/tables/"*.dbf "$cache/same.db"
  "$py" - "$cache/tables" <<'PY'
import datetime, random, sys, dbf
where = sys.argv[1]
rnd = random.Random(11)
cities = ["Berlin", "M\u00fcnchen", "Hamburg", "K\u00f6ln", "Frankfurt", "Stuttgart", "D\u00fcsseldorf", "Leipzig",
          "Dortmund", "Essen", "Bremen", "Dresden", "Hannover", "N\u00fcrnberg", "Duisburg", "Bochum", "Wuppertal",
          "Bielefeld", "Bonn", "M\u00fcnster"]
names = ["Adler", "Bauer", "Fischer", "G\u00f6rres", "Hoffmann", "Kr\u00e4mer", "Lange", "M\u00fcller", "Schulz", "Wei\u00df"]
start = datetime.date(2010, 1, 1)
t = dbf.Table(where + "/customers.dbf", "ID N(9,0); NAME C(30); CITY C(20); SINCE D", dbf_type="db3", codepage="cp1252")
t.open(dbf.READ_WRITE)
for i in range(100000):
    t.append((i + 1, "%s %d" % (rnd.choice(names), rnd.randint(1, 999)), rnd.choice(cities),
              start + datetime.timedelta(days=rnd.randint(0, 4000))))
t.close()
t = dbf.Table(where + "/orders.dbf", "ORDERNO N(9,0); CUSTID N(9,0); AMOUNT N(12,2); ODATE D; STATUS C(10)",
              dbf_type="db3", codepage="cp1252")
t.open(dbf.READ_WRITE)
for i in range(1000000):
    t.append((i + 1, rnd.randint(1, 100000), round(rnd.random() * 10000, 2),
              start + datetime.timedelta(days=rnd.randint(0, 5000)), rnd.choice(["offen", "bezahlt", "storniert"])))
t.close()
PY
fi

# Each run changes copies of the tables, under the same path every time (the
# engine's image of them stays in the cache: the first query brings it up to date).
run="$cache/run"
mkdir -p "$run"
cp "$cache/tables/customers.dbf" "$cache/tables/orders.dbf" "$run/"

# The customers of one city with their large orders: each customer's name
# (sorted, without duplicates), each order's number and date.
cat >"$work/query.qbe" <<'QBE'
Query

customers.dbf | ID | NAME  | CITY   |
              | _c | Check | Berlin |

orders.dbf | ORDERNO | CUSTID | AMOUNT  | ODATE |
           | Check   | _c     | >= 9500 | Check |

EndQuery
QBE
"$ours" "$cache/tables" "$work/query.qbe" --sql >"$work/query.sql"

if [[ ! -s "$cache/same.db" ]]; then
  echo "reading the tables into SQLite with dbfread (once)" >&2
  "$py" - "$cache/tables" "$cache/same.db.new" <<'PY'
import sqlite3, sys, dbfread
where, target = sys.argv[1], sys.argv[2]
db = sqlite3.connect(target)
for name, decl in (("customers", "ID INTEGER, NAME VARCHAR(30), CITY VARCHAR(20), SINCE DATE"),
                   ("orders", "ORDERNO INTEGER, CUSTID INTEGER, AMOUNT DOUBLE, ODATE DATE, STATUS VARCHAR(10)")):
    db.execute("DROP TABLE IF EXISTS %s" % name)
    db.execute("CREATE TABLE %s (%s)" % (name, decl))
    table = dbfread.DBF("%s/%s.dbf" % (where, name), encoding="cp1252")
    cols = table.field_names
    rows = ([v.isoformat() if hasattr(v, "isoformat") else v for v in (r[c] for c in cols)] for r in table)
    db.executemany("INSERT INTO %s VALUES (%s)" % (name, ", ".join("?" * len(cols))), rows)
db.commit()
db.close()
PY
  mv "$cache/same.db.new" "$cache/same.db"
fi
cp "$cache/same.db" "$cache/run.db"

# Both answers, row by row (numbers compared as numbers).
compare_answers() {
"$ours" "$run" "$work/query.qbe" --rows >"$work/ours.txt"
sqlite3 -tabs "$cache/run.db" <"$work/query.sql" >"$work/theirs.txt"
"$floor" "$work/query.sql" "$run/customers.dbf" "$run/orders.dbf" >"$work/floor.txt"
cmp -s "$work/floor.txt" "$work/theirs.txt" || { echo "the plain C program's answer differs from sqlite3's" >&2; exit 1; }
"$vfloor" "$work/query.sql" "$run/customers.dbf" "$run/orders.dbf" >"$work/vfloor.txt"
cmp -s "$work/vfloor.txt" "$work/theirs.txt" || { echo "the virtual tables' answer differs from sqlite3's" >&2; exit 1; }
"$py" - "$work/ours.txt" "$work/theirs.txt" <<'PY'
import sys
a, b = (open(p, encoding="utf-8").read().splitlines() for p in sys.argv[1:3])
def same(x, y):
    if x == y: return True
    try: return abs(float(x) - float(y)) <= 1e-9 * max(1.0, abs(float(y)))
    except ValueError: return False
if len(a) != len(b) or not len(a):
    sys.exit("the answers differ: %d rows against %d" % (len(a), len(b)))
for n, (x, y) in enumerate(zip(a, b), 1):
    xs, ys = x.split("\t"), y.split("\t")
    if len(xs) != len(ys) or not all(same(p, q) for p, q in zip(xs, ys)):
        sys.exit("the answers differ in row %d:\n  ours   %s\n  theirs %s" % (n, x, y))
print("same answer: %d rows" % len(a))
PY
}
compare_answers

# Wall time, peak memory in MB and CPU time (user + system).
measure() {
  local out
  out=$( { /usr/bin/time -f "TIME %e %M %U %S" "$@" >/dev/null; } 2>&1)
  awk '/^TIME/ {printf "%s %.0f %.2f\n", $2, $3 / 1024, $4 + $5}' <<<"$out"
}

# The machine's load over the last minute.
load() { awk '{print $1}' /proc/loadavg; }


# The tables' files as the queries found them.
files() { (cd "$run" && ls -A && md5sum ./*); }

# Another program's change of the orders, and the same change of the SQLite
# database: prints the SQL that makes it there.
change() {
  "$py" - "$run/orders.dbf" "$1" <<'PY'
import datetime, os, random, struct, sys, dbf
path, kind = sys.argv[1], sys.argv[2]
rnd = random.Random()
if kind == "edit":
    t = dbf.Table(path)
    t.open(dbf.READ_WRITE)
    for _ in range(3):
        r = t[rnd.randrange(len(t))]
        amount = round(rnd.random() * 10000, 2)
        with r:
            r.amount = amount
        print("UPDATE orders SET AMOUNT = %r WHERE ORDERNO = %d;" % (amount, r.orderno))
    t.close()
elif kind == "append":
    t = dbf.Table(path)
    t.open(dbf.READ_WRITE)
    for _ in range(100):
        row = (rnd.randrange(10**7, 10**9), rnd.randint(1, 100000), round(rnd.random() * 10000, 2),
               datetime.date(2010, 1, 1) + datetime.timedelta(days=rnd.randint(0, 5000)), "offen")
        t.append(row)
        print("INSERT INTO orders VALUES (%d, %d, %r, '%s', '%s');" % (row[0], row[1], row[2], row[3].isoformat(), row[4]))
    t.close()
else:
    # Rewritten whole into a new file, one record fewer, as a pack leaves it.
    data = bytearray(open(path, "rb").read())
    count, = struct.unpack_from("<I", data, 4)
    head, size = struct.unpack_from("<HH", data, 8)
    at = head + rnd.randrange(count // 10) * size
    orderno = int(data[at + 1:at + 10])
    del data[at:at + size]
    struct.pack_into("<I", data, 4, count - 1)
    with open(path + ".new", "wb") as out:
        out.write(data)
    os.replace(path + ".new", path)
    print("DELETE FROM orders WHERE ORDERNO = %d;" % orderno)
PY
}

# One case: "new" (no mirror image: the engine's cache emptied before each
# round), "warm" (the files as the last query left them), or a change of
# the orders before each round: "edit", "append" or "rewrite".
run_case() {
  local label="$1" kind="$2"
  wa=() wb=() wr=() ma=() mb=() wf=() mf=() rf=() rs=() ca=() cb=() cr=() cf=()
  wv=() mv=() cv=() rv=()
  local load_before
  load_before="$(load)"
  for ((i = 0; i < rounds; i++)); do
    if [[ "$kind" != warm ]]; then
      change "$kind" >"$work/change.sql"
      sqlite3 "$cache/run.db" <"$work/change.sql"
      # A stamp taken within the clock's step of a write is not trusted (and no image kept).
      sleep 0.2
    fi
    [[ "$kind" == new ]] && rm -rf "${XDG_CACHE_HOME:?}/"*
    before="$(files)"
    if ((i % 2 == 0)); then
      read -r w1 m1 c1 < <(measure "$ours" "$run" "$work/query.qbe")
      read -r w2 m2 c2 < <(measure sqlite3 "$cache/run.db" ".read $work/query.sql")
    else
      read -r w2 m2 c2 < <(measure sqlite3 "$cache/run.db" ".read $work/query.sql")
      read -r w1 m1 c1 < <(measure "$ours" "$run" "$work/query.qbe")
    fi
    # Where the files are read whole, the least any program answering from
    # the files does: read them into SQLite and run the query (its turn
    # after the two, whose order alternates).
    if [[ "$kind" == rewrite || "$kind" == new ]]; then
      read -r w3 m3 c3 < <(measure "$floor" "$work/query.sql" "$run/customers.dbf" "$run/orders.dbf")
      wf+=("$w3") mf+=("$m3") cf+=("$c3") rf+=("$(echo "$w1 / $w3" | bc -l)") rs+=("$(echo "$w3 / $w2" | bc -l)")
    fi
    # A new file set: the least a program answering without an import does.
    if [[ "$kind" == new ]]; then
      read -r w4 m4 c4 < <(measure "$vfloor" "$work/query.sql" "$run/customers.dbf" "$run/orders.dbf")
      wv+=("$w4") mv+=("$m4") cv+=("$c4") rv+=("$(echo "$w4 / $w2" | bc -l)")
    fi
    if [[ "$(files)" != "$before" ]]; then
      echo "THE TABLES' FILES CHANGED" >&2
      exit 1
    fi
    wa+=("$w1") wb+=("$w2") wr+=("$(echo "$w1 / $w2" | bc -l)") ma+=("$m1") mb+=("$m2")
    # A CPU time below the clock's step counts as the step.
    ca+=("$c1") cb+=("$c2") cr+=("$(awk -v a="$c1" -v b="$c2" 'BEGIN {print a / (b < 0.01 ? 0.01 : b)}')")
  done
  printf '%s (load %s before, %s after)\n' "$label" "$load_before" "$(load)"
  printf '  wall:         ours %s s   sqlite3 %s s   ratio %s\n' "$(spread %.3f "${wa[@]}")" "$(spread %.3f "${wb[@]}")" "$(spread %.3f "${wr[@]}")"
  printf '  CPU:          ours %s s   sqlite3 %s s   ratio %s\n' "$(spread %.2f "${ca[@]}")" "$(spread %.2f "${cb[@]}")" "$(spread %.3f "${cr[@]}")"
  printf '  peak memory:  ours %s MB   sqlite3 %s MB\n' "$(spread %.3f "${ma[@]}")" "$(spread %.3f "${mb[@]}")"
  if ((${#wf[@]})); then
    printf '  plain C reading the files into SQLite: wall %s s, CPU %s s, %s MB; ours / it (wall) %s; it / sqlite3 (wall) %s\n' \
      "$(spread %.3f "${wf[@]}")" "$(spread %.2f "${cf[@]}")" "$(spread %.3f "${mf[@]}")" "$(spread %.3f "${rf[@]}")" \
      "$(spread %.3f "${rs[@]}")"
  fi
  if ((${#wv[@]})); then
    printf '  plain C reading the files in place as virtual tables: wall %s s, CPU %s s, %s MB; it / sqlite3 (wall) %s\n' \
      "$(spread %.3f "${wv[@]}")" "$(spread %.2f "${cv[@]}")" "$(spread %.3f "${mv[@]}")" "$(spread %.3f "${rv[@]}")"
  fi
}

printf 'QBE over 100,000 + 1,000,000 dBASE records, %d rounds each\n' "$rounds"
run_case "the first query on a new file set (no mirror image)" new
run_case "the files as the last query left them" warm
run_case "the first query after another program edited 3 orders" edit
run_case "the first query after another program appended 100 orders" append
run_case "the first query after another program rewrote the orders whole, one fewer" rewrite
echo "the queries wrote none of the tables' files"
compare_answers
