#!/usr/bin/env python3
"""The dBASE tables and the peer's edits the local-table benches share.

    local_dbf.py make FOLDER COUNT...   writes FOLDER/t<COUNT>.dbf for each COUNT
    local_dbf.py edit TABLE EDITS       python3-dbf makes EDITS edits of TABLE

make: dBase III tables written byte by byte, the records in the order of
their IDs: ID N(9,0), NAME C(30), AMOUNT N(12,2), DUE D; code page 1252.
The values come from one random sequence (seed 11) over the tables in the
order given.

edit: each edit changes a record's NAME and AMOUNT, as the engine's bench
program does; prints the first edit's wall and CPU seconds, the later
edits' wall and CPU seconds and a 0 (no locates), on one line.
"""
import datetime
import random
import struct
import sys
import time


def make(folder, counts):
    rnd = random.Random(11)
    words = ["Anna", "Kunde", "Lager", "Rechnung", "offen", "bezahlt", "Berlin", "M\u00fcnchen"]
    fields = [(b"ID", b"N", 9, 0), (b"NAME", b"C", 30, 0), (b"AMOUNT", b"N", 12, 2), (b"DUE", b"D", 8, 0)]
    recsize = 1 + sum(f[2] for f in fields)
    for count in counts:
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
        with open("%s/t%d.dbf" % (folder, count), "wb") as f:
            f.write(header + body + b"\x1a")


def edit(path, edits):
    import dbf
    t = dbf.Table(path, codepage="cp1252")
    t.open(dbf.READ_WRITE)
    count = len(t)
    wall, cpu = time.perf_counter(), time.process_time()
    first_wall = first_cpu = 0.0
    for i in range(edits):
        r = t[(i * 7919 + 13) % count]
        with r:
            r.name = "Ge\u00e4ndert %d" % i
            r.amount = i * 1.25
        if i == 0:
            first_wall, first_cpu = time.perf_counter() - wall, time.process_time() - cpu
    wall, cpu = time.perf_counter() - wall, time.process_time() - cpu
    print("%.6f %.6f %.6f %.6f 0" % (first_wall, first_cpu, wall - first_wall, cpu - first_cpu))
    t.close()


if __name__ == "__main__":
    if len(sys.argv) >= 4 and sys.argv[1] == "make":
        make(sys.argv[2], [int(c) for c in sys.argv[3:]])
    elif len(sys.argv) == 4 and sys.argv[1] == "edit":
        edit(sys.argv[2], int(sys.argv[3]))
    else:
        sys.exit(__doc__)
