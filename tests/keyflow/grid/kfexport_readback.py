#!/usr/bin/python3
# Reads the grid's exports back as other programs do and compares them with
# the values the grid holds ("<locale>.json" beside the exports, written by
# kfexportReadBackTest.cpp). Prints every difference; exits 1 when there is one.
#
#   kfexport_readback.py text|html|sylk|xml|clipboard|sqlite|blanks DIR
#
# "sqlite" compares the exports of a table the sqlite3 client made with what
# `sqlite3 -csv` reads of it ("sqlite3.csv").
import csv
import datetime
import io
import json
import os
import re
import subprocess
import sys

FORMAT, DIR = sys.argv[1], sys.argv[2]
LOCALES = ["de", "en"]
FIELDS = ["NAME", "QTY", "PRICE", "AMOUNT", "STAMP", "DAY"]
EPOCH = datetime.datetime(1899, 12, 30)
CALC_CSV = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false"
faults = []


def fault(where, what):
    faults.append(f"{where}: {what}")


def expected(locale):
    with open(os.path.join(DIR, locale + ".json"), encoding="ascii") as f:
        return json.load(f)


def path(name):
    return os.path.join(DIR, name)


def raw(name):
    with open(path(name), "rb") as f:
        return f.read()


def same(where, got, want):
    if got != want:
        fault(where, f"read {got!r}, expected {want!r}")


def check_bom(name, bom):
    same(name + " byte-order mark", raw(name)[: len(bom)], bom)


def run(args, env=None):
    r = subprocess.run(args, capture_output=True, env=env, timeout=300)
    return r.returncode, r.stdout.decode("utf-8", "replace") + r.stderr.decode("utf-8", "replace")


def csv_rows(text, delimiter=","):
    return list(csv.reader(io.StringIO(text, newline=""), delimiter=delimiter))


def calc(names, infilter, outdir):
    """One LibreOffice run for a batch of files; their sheets as CSV rows by file name."""
    env = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8", HOME=path("lo-home"))
    # A profile of its own (the test program's copy of the profile the tests
    # share): a LibreOffice the user runs meanwhile is not asked.
    profile = os.environ.get("ORV_OFFICE_PROFILE") or path("lo-profile")
    args = ["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--norestore"]
    if infilter:
        args.append("--infilter=" + infilter)
    args += ["--convert-to", CALC_CSV, "--outdir", path(outdir)] + [path(n) for n in names]
    code, out = run(args, env)
    sheets = {}
    for n in names:
        csv_name = path(os.path.join(outdir, os.path.splitext(n)[0] + ".csv"))
        if not os.path.exists(csv_name):
            fault(n, "LibreOffice wrote nothing: " + out.strip())
            continue
        with open(csv_name, encoding="utf-8", newline="") as f:
            sheets[n] = csv_rows(f.read())
    return sheets


def gnumeric(name):
    """Gnumeric's reading of a file as CSV rows, every field quoted (Gnumeric
    leaves a field with a bare carriage return unquoted otherwise)."""
    out_name = path(name + ".gnumeric.csv")
    code, out = run(["ssconvert", "--export-type=Gnumeric_stf:stf_assistant", "-O", "format=raw quoting-mode=always",
                     path(name), out_name])
    if not os.path.exists(out_name):
        fault(name, "ssconvert wrote nothing: " + out.strip())
        return []
    with open(out_name, encoding="utf-8", newline="") as f:
        return csv_rows(f.read())


def serial_of(text):
    """A date or date-time cell as Calc writes it, in days since 1899-12-30."""
    for pattern in ("%m/%d/%Y %H:%M:%S", "%m/%d/%Y"):
        try:
            return (datetime.datetime.strptime(text, pattern) - EPOCH).total_seconds() / 86400
        except ValueError:
            pass
    return float(text)


def compare_typed(where, rows, want, name_of=lambda s: s, date_only=False):
    """Sheet rows (title row first) against the grid's typed values."""
    if not rows:
        return
    same(where + " titles", rows[0][: len(FIELDS)], FIELDS)
    data = [r for r in rows[1:] if any(c.strip() for c in r)]
    same(where + " rows", len(data), len(want["rows"]))
    for i, (row, rec) in enumerate(zip(data, want["rows"])):
        row = row + [""] * (len(FIELDS) - len(row))
        at = f"{where} row {i + 1}"
        same(at + " NAME", row[0], name_of(rec["NAME"] or ""))
        for col, field in enumerate(FIELDS[1:], 1):
            value, cell = rec[field], row[col].strip()
            if value is None:
                same(at + " " + field, cell, "")
                continue
            try:
                got = serial_of(cell) if field in ("STAMP", "DAY") else float(cell)
            except ValueError:
                fault(at + " " + field, f"not a number: {cell!r}")
                continue
            if date_only and field == "STAMP" and ":" not in cell:
                value = float(int(value))
            if abs(got - value) > 1e-5 * max(1.0, abs(value)):
                fault(at + " " + field, f"read {got!r}, expected {value!r}")


# ---- delimited text


def check_text():
    for loc in LOCALES:
        want = expected(loc)
        header = want["labels"]
        display = [r["display"] for r in want["rows"]]
        cases = [
            (loc + ".csv", b"\xef\xbb\xbf", "utf-8-sig", ","),
            (loc + "16.csv", b"\xff\xfe", "utf-16", ";" if loc == "de" else ","),
            (loc + "be.csv", b"\xfe\xff", "utf-16", ","),
            (loc + "7.csv", b"", "utf-7", "\t"),
        ]
        for name, bom, codec, delimiter in cases:
            if bom:
                check_bom(name, bom)
            elif raw(name)[:2] in (b"\xff\xfe", b"\xfe\xff", b"\xef\xbb"):
                fault(name, "a byte-order mark where none belongs")
            rows = csv_rows(raw(name).decode(codec), delimiter)
            same(name + " titles", rows[0], header)
            same(name + " records", rows[1:-1], display)
            same(name + " last line", rows[-1:], [[]])


# ---- HTML


def cell_text(td):
    parts = []

    def walk(e):
        if e.tag == "br":
            parts.append("\n")
        elif e.tag == "input":
            parts.append("[x]" if "checked" in e.attrib else "[ ]")
        if e.text:
            parts.append(e.text)
        for child in e:
            walk(child)
            if child.tail:
                parts.append(child.tail)

    walk(td)
    return "".join(parts)


def html_cells(data):
    import html5lib

    doc = html5lib.parse(data, treebuilder="etree", namespaceHTMLElements=False)
    body_rows = [[cell_text(td) for td in tr.findall("td")] for tr in doc.iter("tbody") for tr in tr.findall("tr")]
    head_rows = [[cell_text(td) for td in tr.findall("td")] for th in doc.iter("thead") for tr in th.findall("tr")]
    return head_rows, body_rows


def html_expected(value):
    """A cell as an HTML parser reads it: the text exactly, an empty one as a no-break space."""
    return value if value else "\xa0"


def squeeze(s):
    return re.sub(r"\s+", "", s.replace("\xa0", ""))


def check_html():
    for loc in LOCALES:
        want = expected(loc)
        for name, bom, tidy_enc, record_no in ((loc + ".html", b"\xff\xfe", "-utf16", False),
                                                (loc + "8.html", b"\xef\xbb\xbf", "-utf8", True)):
            check_bom(name, bom)
            code, out = run(["tidy", "-q", "-e", tidy_enc, path(name)])
            errors = [line for line in out.splitlines() if "Error:" in line]
            if errors or code > 1:
                fault(name + " tidy", "; ".join(errors) or out)
            head, body = html_cells(raw(name))
            titles = [c for row in head for c in row if c]
            same(name + " titles", titles, (["#"] if record_no else []) + want["labels"])
            same(name + " rows", len(body), len(want["rows"]))
            for i, (row, rec) in enumerate(zip(body, want["rows"])):
                cells = [html_expected(v) for v in rec["display"]]
                if record_no:
                    cells = [str(i + 1)] + cells
                same(f"{name} row {i + 1}", row, cells)
    names = [loc + ".html" for loc in LOCALES] + [loc + "8.html" for loc in LOCALES]
    sheets = calc(names, "HTML (StarCalc)", "calc-html")
    for name in names:
        loc = name[:2]
        want = [squeeze(r["NAME"] or "") for r in expected(loc)["rows"]]
        for reader, rows in (("Calc", sheets.get(name, [])), ("Gnumeric", gnumeric(name))):
            where = f"{name} by {reader}"
            start = next((i for i, r in enumerate(rows) if "NAME" in r), None)
            if start is None:
                fault(where, "no title row")
                continue
            col = rows[start].index("NAME")
            data = [r for r in rows[start + 1:] if any(c.strip() for c in r)]
            same(where + " NAME column", [squeeze(r[col]) for r in data], want)


# ---- SYLK


def check_sylk():
    for loc in LOCALES:
        want = expected(loc)
        data = raw(loc + ".slk")
        if data[:3] == b"\xef\xbb\xbf" or data[:2] in (b"\xff\xfe", b"\xfe\xff"):
            fault(loc + ".slk", "a byte-order mark")
        # Gnumeric reads the format's 8-bit text as Latin-1: what the code page
        # holds arrives, but the euro sign (0x80) as the control character U+0080.
        latin = lambda s: s.encode("cp1252", "replace").decode("latin-1")
        compare_typed(loc + ".slk by Gnumeric", gnumeric(loc + ".slk"), want,
                      lambda s: latin(s.replace("\r\n", " ")))
    names = [loc + "8.slk" for loc in LOCALES]
    sheets = calc(names, "SYLK", "calc-sylk")
    for name in names:
        compare_typed(name + " by Calc", sheets.get(name, []), expected(name[:2]), lambda s: s.replace("\r\n", " "))


# ---- XML spreadsheet


def check_xml():
    variants = ["", "16", "7", "a", "w"]
    names = [loc + v + ".xml" for loc in LOCALES for v in variants]
    code, out = run(["xmllint", "--noout"] + [path(n) for n in names])
    if code != 0:
        fault("xmllint", out)
    lines = lambda s: s.replace("\r\n", "\n")
    # Opened as a user opens them: Calc tells the kind of file by itself. Its
    # reader then takes a character reference in an 8-bit file for UTF-8
    # bytes in the file's code page; the spreadsheet filter chosen by name
    # reads those files right.
    eight_bit = [n for n in names if n[2:-4] in ("a", "w")]
    sheets = calc([n for n in names if n not in eight_bit], None, "calc-xml")
    sheets.update(calc(eight_bit, "MS Excel 2003 XML", "calc-xml8"))
    for name in names:
        compare_typed(name + " by Calc", [[lines(c) for c in r] for r in sheets.get(name, [])], expected(name[:2]),
                      lines, date_only=True)
    for loc in LOCALES:
        for name in (loc + ".xml", loc + "16.xml"):
            compare_typed(name + " by Gnumeric", [[lines(c) for c in r] for r in gnumeric(name)], expected(loc), lines)


# ---- the clipboard's HTML Format


def check_clipboard():
    for loc in LOCALES:
        want = expected(loc)
        name = loc + ".htmlformat"
        data = raw(name)
        header = dict(re.findall(rb"^(\w+):(\S+)\r$", data.split(b"<!--", 1)[0], re.M))
        try:
            start, end = int(header[b"StartHTML"]), int(header[b"EndHTML"])
            frag, frag_end = int(header[b"StartFragment"]), int(header[b"EndFragment"])
        except (KeyError, ValueError):
            fault(name, f"header {header!r}")
            continue
        same(name + " version", header.get(b"Version"), b"0.9")
        same(name + " EndHTML", end, len(data))
        same(name + " StartHTML", data[start:start + 4], b"<!--")
        same(name + " StartFragment", data[frag:frag + 20], b"<!--StartFragment-->")
        same(name + " EndFragment", data[frag_end:], b"<!--EndFragment-->")
        fragment = data[frag + 20:frag_end].decode("utf-8")
        head, body = html_cells(fragment)
        same(name + " rows", [r for r in body], [[html_expected(v) for v in rec["display"]] for rec in want["rows"]])
        plain = raw(loc + ".plain").decode("utf-8")
        rows = csv_rows(plain)
        same(loc + ".plain titles", rows[0], want["labels"])
        same(loc + ".plain records", rows[1:], [r["display"] for r in want["rows"]])


# ---- a table the sqlite3 client made, every format against sqlite3 -csv


def as_date(text):
    """A date cell in any of the forms the readers write; None when it is none."""
    for pattern in ("%Y-%m-%d", "%m/%d/%Y", "%m/%d/%y", "%Y-%m-%d %H:%M:%S", "%m/%d/%Y %H:%M:%S",
                    "%Y-%m-%dT%H:%M:%S", "%d.%m.%Y"):
        try:
            return datetime.datetime.strptime(text, pattern)
        except ValueError:
            pass
    return None


def as_number(text):
    try:
        return float(text)
    except ValueError:
        return None


def same_cell(got, want):
    """A sheet's cell against sqlite3's: texts as they are (a line break in
    any form), numbers and dates by value, NULL as an empty cell."""
    lines = lambda t: t.replace("\r\n", "\n").replace("\r", "\n")
    got, want = lines(got), lines(want)
    if got == want:
        return True
    n, m = as_number(want), as_number(got.replace(",", ""))
    if n is not None and m is not None:
        return abs(n - m) <= 1e-9 * max(1.0, abs(n))
    d = as_date(want)
    if d is None:
        return False
    # A date cell written raw is its serial number, days since 1899-12-30.
    if m is not None and "-" not in got and "/" not in got:
        return abs((d - EPOCH).total_seconds() / 86400 - m) < 1e-6
    return as_date(got) == d


def compare_sheet(where, rows, want, cell=None):
    """Sheet rows, the titles first, against sqlite3's rows; the sheet may
    carry empty rows and columns around the table (HTML)."""
    cell = cell or (lambda t: t)
    start = next((i for i, r in enumerate(rows) if want[0][0] in r), None)
    if start is None:
        fault(where, f"no title row in {rows[:3]!r}")
        return
    col = rows[start].index(want[0][0])
    data = [r[col:] for r in rows[start:] if any(c.strip() for c in r)]
    same(where + " titles", data[0][: len(want[0])], want[0])
    same(where + " rows", len(data) - 1, len(want) - 1)
    for i, (row, rec) in enumerate(zip(data[1:], want[1:]), 1):
        row = row + [""] * (len(rec) - len(row))
        for j, (got, value) in enumerate(zip(row, rec)):
            if not same_cell(got, cell(value)):
                fault(f"{where} row {i} {want[0][j]}", f"read {got!r}, sqlite3 reads {cell(value)!r}")


def check_sqlite():
    with open(path("sqlite3.csv"), encoding="utf-8", newline="") as f:
        want = csv_rows(f.read())
    # Calc, one run for every file, each kind told by Calc itself.
    # Calc, one run for the files whose kind it tells by itself; a CSV file
    # goes through its text import, where the user names the encoding and
    # separators (a run of its own).
    calc_names = ["grid-sylk.slk", "grid-xml.xml", "grid-html.xls"]
    sheets = calc(calc_names, None, "calc-all")
    sheets.update(calc(["grid-text8.csv"], "Text - txt - csv (StarCalc):44,34,76", "calc-csv"))
    calc_names.append("grid-text8.csv")
    # A SYLK record ends at a line break: a break in a value is written as a blank.
    one_line = lambda t: re.sub(r"\r\n|\r|\n", " ", t)
    # Calc's HTML import reads every tab as a blank, however it is written.
    no_tabs = lambda t: t.replace("\t", " ")
    cells = {"grid-sylk.slk": one_line, "grid-html.xls": no_tabs}
    for name in calc_names:
        compare_sheet(name + " by Calc", sheets.get(name, []), want, cells.get(name))
    # SYLK's 8-bit text is Latin-1 to Gnumeric: beyond the code page the
    # export wrote "?" and said so, and the euro sign arrives as U+0080.
    latin = lambda t: one_line(t).encode("cp1252", "replace").decode("latin-1")
    for name, cell in (("grid-text.csv", None), ("grid.html", None), ("grid-xml.xml", None), ("grid-latin.slk", latin)):
        compare_sheet(name + " by Gnumeric", gnumeric(name), want, cell)


def check_blanks():
    """The HTML export of a table of white space around and within its texts
    ("blanks.html"): an HTML parser reads every cell exactly as sqlite3 does.
    Calc and Gnumeric read it as they read any HTML table, their own exports
    too: both drop white space at the ends of a cell; Calc reads a carriage
    return as a line feed and a tab as a blank, Gnumeric folds blanks that
    follow one another into one and a carriage return with a line feed into
    the return. (Line breaks of every kind count as one there.)"""
    with open(path("sqlite3.csv"), encoding="utf-8", newline="") as f:
        want = csv_rows(f.read())
    head, body = html_cells(raw("blanks.html"))
    same("blanks.html titles", [c for row in head for c in row if c], want[0])
    same("blanks.html rows", body, [[html_expected(v) for v in row] for row in want[1:]])
    by_calc = lambda t: t.strip(" \r\n").replace("\r\n", "\n").replace("\r", "\n").replace("\t", " ")
    by_gnumeric = lambda t: re.sub(" +", " ", t.strip(" \t\r\n")).replace("\r\n", "\r")
    sheets = calc(["blanks.xls"], None, "calc-blanks")
    compare_sheet("blanks.xls by Calc", sheets.get("blanks.xls", []), want, by_calc)
    compare_sheet("blanks.html by Gnumeric", gnumeric("blanks.html"), want, by_gnumeric)


{"text": check_text, "html": check_html, "sylk": check_sylk, "xml": check_xml, "clipboard": check_clipboard,
 "sqlite": check_sqlite, "blanks": check_blanks}[FORMAT]()
for f in faults:
    print(f)
print(f"{FORMAT}: {len(faults)} differences")
sys.exit(1 if faults else 0)
