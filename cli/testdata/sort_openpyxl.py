#!/usr/bin/python3
"""An independent reader's view of `lumbrel sort`.

  sort_openpyxl.py make INPUT.xlsx    a raw survey sheet plus a second sheet, written by openpyxl
  sort_openpyxl.py check OUTPUT.xlsx  checks the sorted result; prints what is wrong, exit 1
"""
import sys

import openpyxl
from openpyxl.styles import Font

RAW = [  # id, x, y, elevation, station, offset
    ("p1", 10.0, 20.0, 101.234, 1012.3, -3.5),
    ("p2", 11.0, 21.0, 101.5, 998.7, 0.0),
    ("p3", 12.0, 22.0, 100.9, 1011.0, 3.5),
    ("p4", 13.0, 23.0, 101.1, 1001.2, -3.5),
]


def make(path):
    book = openpyxl.Workbook()
    survey = book.active
    survey.title = "Survey"
    for row in RAW:
        survey.append(row)
    for r in range(1, len(RAW) + 1):
        survey.cell(r, 4).number_format = "0.000"
    survey.column_dimensions["H"].hidden = True  # moves to I with the inserted column
    survey.column_dimensions["A"].width = 14
    notes = book.create_sheet("Notes")
    notes["A1"] = "Surveyed by"
    notes["A1"].font = Font(bold=True, size=14)
    notes["B1"] = "=1+2"
    notes.merge_cells("A3:B4")
    book.active = 0
    book.save(path)


def check(path):
    faults = []
    formulas = openpyxl.load_workbook(path)
    values = openpyxl.load_workbook(path, data_only=True)
    s = values["Survey"]
    expected = [
        ("p2", 998.7, 1000, 0.0),
        ("p4", 1001.2, 1000, -3.5),
        (None, None, None, None),
        ("p1", 1012.3, 1010, -3.5),
        ("p3", 1011.0, 1010, 3.5),
    ]
    for r, (ident, station, grouped, offset) in enumerate(expected, start=1):
        got = (s.cell(r, 1).value, s.cell(r, 5).value, s.cell(r, 6).value, s.cell(r, 7).value)
        if got != (ident, station, grouped, offset):
            faults.append("Survey row %d: %r, expected %r" % (r, got, (ident, station, grouped, offset)))
    f = formulas["Survey"]
    if f["F1"].value != '=IF(E1="","",ROUND(E1/10,0)*10)':
        faults.append("Survey F1 formula: %r" % f["F1"].value)
    if f["F4"].value != '=IF(E4="","",ROUND(E4/10,0)*10)':
        faults.append("Survey F4 formula (moved with its row): %r" % f["F4"].value)
    if f["D1"].number_format != "0.000" or f["D5"].number_format != "0.000":
        faults.append("elevation formats: %r %r" % (f["D1"].number_format, f["D5"].number_format))
    if not f.column_dimensions["I"].hidden:
        faults.append("the hidden column H did not move to I")
    if f.column_dimensions["A"].width != 14:
        faults.append("column A width: %r" % f.column_dimensions["A"].width)
    n = formulas["Notes"]
    if n["A1"].value != "Surveyed by" or not n["A1"].font.b or n["A1"].font.sz != 14:
        faults.append("Notes A1 lost its value or font")
    if n["B1"].value != "=1+2":
        faults.append("Notes B1 formula: %r" % n["B1"].value)
    if [str(m) for m in n.merged_cells.ranges] != ["A3:B4"]:
        faults.append("Notes merged cells: %r" % n.merged_cells.ranges)
    if formulas.sheetnames != ["Survey", "Notes"]:
        faults.append("sheets: %r" % formulas.sheetnames)
    for line in faults:
        print(line)
    return 1 if faults else 0


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
        sys.exit(0)
    sys.exit(check(sys.argv[2]))
