#!/usr/bin/python3
# The peer of the grid's text export in bench_kf_grid_export: every row of a
# table of an SQLite file written by csv.writer, a title line first.
#
#   kfexport_csv_peer.py DATABASE TABLE OUTPUT
import csv
import sqlite3
import sys

db, table, output = sys.argv[1:4]
con = sqlite3.connect(db)
cur = con.execute(f'SELECT * FROM "{table}"')
with open(output, "w", encoding="utf-8-sig", newline="") as f:
    w = csv.writer(f)
    w.writerow([d[0] for d in cur.description])
    w.writerows(cur)
