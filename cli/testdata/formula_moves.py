#!/usr/bin/python3
"""Formulas through `lumbrel sort`, as independent programs see them.

  formula_moves.py make INPUT.xlsx
      a raw survey sheet "Points" with formulas beside it (written by openpyxl), a sheet
      "Other" and a defined name 数据K9 that points into it
  formula_moves.py check INPUT.xlsx OUTPUT.xlsx [SOFFICE]
      openpyxl reads the sorted file's formula texts; with SOFFICE, LibreOffice recalculates
      both files and every formula must give after the sort what it gave before.
      Prints what is wrong and exits 1.
"""
import csv
import os
import subprocess
import sys
import tempfile

import openpyxl
from openpyxl.workbook.defined_name import DefinedName

# Stations that group into 1000, 1010 and 1020, four points each: the sort inserts a
# separator row above row 9 and another above row 5, so the 7 in K9 (right of the sorted
# block, moved right by the inserted column) ends in L11.
STATIONS = [1012, 998, 1011, 1001, 1023, 1019, 1002, 1009, 1021, 995, 1013, 1017]

# Column M of rows 1 to 12 before, column N after.
FORMULAS = [
    ("=数据K9*2", "=数据K9*2"),  # a defined name with Chinese letters, not the cell K9
    ("=Points!K9*2", "=Points!L11*2"),  # the sheet's own name
    ("=K9*2", "=L11*2"),
    ("=Other!K9*2", "=Other!K9*2"),  # another sheet's cells stay
    ("='Points'!$K$9+数据K9", "='Points'!$L$11+数据K9"),
    ("=SUM(K:K)", "=SUM(L:L)"),
    ('=IF(K9=7,"seven","no")', '=IF(L11=7,"seven","no")'),
    ('="K9"&K9', '="K9"&L11'),
    ("=SUM(Points!K8:K10)", "=SUM(Points!L9:L12)"),
    ('=数据K9+LEN("K9")', '=数据K9+LEN("K9")'),
    ("=K9数据", "=K9数据"),  # a name nobody defined: #NAME? before and after
    ("=Other!$K$9+K9", "=Other!$K$9+L11"),
]


def new_row(row):
    """Where a row of the sorted block, or of the formulas beside it, is after the separators."""
    return row + (row >= 5) + (row >= 9)


def make(path):
    book = openpyxl.Workbook()
    points = book.active
    points.title = "Points"
    for r, station in enumerate(STATIONS, start=1):
        points.append(["p%d" % r, 10.0 + r, 20.0 + r, 100.0 + r / 4, station, r - 6.5, "=D%d*2" % r])
        points.cell(r, 13).value = FORMULAS[r - 1][0]
    points["K9"] = 7
    other = book.create_sheet("Other")
    other["A1"] = 5
    other["K9"] = 100
    name = DefinedName("数据K9", attr_text="Other!$A$1")
    try:
        book.defined_names.append(name)  # openpyxl 3.0
    except AttributeError:
        book.defined_names[name.name] = name  # openpyxl 3.1
    book.active = 0
    book.save(path)


def recalculated(soffice, paths):
    """Each file's first sheet as LibreOffice computes it on loading, as rows of texts."""
    with tempfile.TemporaryDirectory() as scratch:
        profile = os.path.join(scratch, "profile")
        os.makedirs(os.path.join(profile, "user"))
        with open(os.path.join(profile, "user", "registrymodifications.xcu"), "w") as f:
            # Recalculate every formula of a .xlsx file when it is loaded, never use stored results.
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                    '<oor:items xmlns:oor="http://openoffice.org/2001/registry" '
                    'xmlns:xs="http://www.w3.org/2001/XMLSchema">'
                    '<item oor:path="/org.openoffice.Office.Calc/Formula/Load">'
                    '<prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>'
                    '</oor:items>\n')
        out = os.path.join(scratch, "csv")
        subprocess.run([soffice, "-env:UserInstallation=file://" + profile, "--headless", "--convert-to",
                        "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir", out] + list(paths),
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=240)
        tables = []
        for p in paths:
            name = os.path.splitext(os.path.basename(p))[0] + ".csv"
            with open(os.path.join(out, name), encoding="utf-8", newline="") as f:
                tables.append(list(csv.reader(f)))
        return tables


def cell(table, row, column):
    if row - 1 < len(table) and column - 1 < len(table[row - 1]):
        return table[row - 1][column - 1]
    return ""


def check(before, after, soffice):
    faults = []
    sheet = openpyxl.load_workbook(after)["Points"]
    for r, (_, expected) in enumerate(FORMULAS, start=1):
        got = sheet.cell(new_row(r), 14).value
        if got != expected:
            faults.append("N%d: %r, expected %r" % (new_row(r), got, expected))
    if sheet["L11"].value != 7:
        faults.append("L11: %r, expected the 7 of K9" % sheet["L11"].value)
    for r in range(1, 15):
        if r in (5, 10):
            continue
        if sheet.cell(r, 8).value != "=D%d*2" % r:
            faults.append("H%d: %r, expected the row's own =D%d*2" % (r, sheet.cell(r, 8).value, r))
    if soffice:
        old, new = recalculated(soffice, [before, after])
        for r, (formula, _) in enumerate(FORMULAS, start=1):
            was, now = cell(old, r, 13), cell(new, new_row(r), 14)
            if was != now:
                faults.append("%s gave %r before the sort and %r after it" % (formula, was, now))
        for r in range(1, 15):
            if r in (5, 10):
                continue
            if float(cell(new, r, 8)) != 2 * float(cell(new, r, 4)):
                faults.append("row %d: H %r is not twice D %r" % (r, cell(new, r, 8), cell(new, r, 4)))
    for line in faults:
        print(line)
    return 1 if faults else 0


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
        sys.exit(0)
    sys.exit(check(sys.argv[2], sys.argv[3], sys.argv[4] if len(sys.argv) > 4 else None))
