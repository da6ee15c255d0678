#!/usr/bin/env python3
"""Writes workbooks whose layout makes a reader spend the most memory for the bytes it reads:
cells scattered over many columns and many row blocks, one very wide row, a sheet full along a
diagonal, an array formula over a large block, a definition for every column, many distinct
formulas, many distinct texts; and a plain survey-like column for comparison.

    bench/memory_layouts.py FOLDER [LAYOUT ...]

Each layout becomes FOLDER/LAYOUT.xlsx (or .csv); with no LAYOUT named, all of them. The files
are minimal packages (content types, relationships, workbook, one sheet), as any spreadsheet
program reads them.
"""
import os
import sys
import zipfile

MAX_ROWS = 1_048_576
MAX_COLUMNS = 16_384


def column_letters(column):
    letters = ""
    while column:
        column, rest = divmod(column - 1, 26)
        letters = chr(65 + rest) + letters
    return letters


def write_xlsx(path, sheet_rows, sheet_extra="", cols=""):
    """sheet_rows: an iterable of (row number, cells XML) in row order."""
    parts = {
        "[Content_Types].xml": (
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/workbook.xml" '
            'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
            '<Override PartName="/xl/worksheets/sheet1.xml" '
            'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
            "</Types>"
        ),
        "_rels/.rels": (
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
            'relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>'
        ),
        "xl/workbook.xml": (
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
            'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
            '<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>'
        ),
        "xl/_rels/workbook.xml.rels": (
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
            'relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>'
        ),
    }
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts.items():
            z.writestr(name, text)
        with z.open("xl/worksheets/sheet1.xml", "w") as sheet:
            sheet.write(
                b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                b'<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
                + cols.encode()
                + b"<sheetData>"
            )
            pending = []
            for row, cells in sheet_rows:
                pending.append(f'<row r="{row}">{cells}</row>')
                if len(pending) >= 4096:
                    sheet.write("".join(pending).encode())
                    pending = []
            sheet.write("".join(pending).encode())
            sheet.write(b"</sheetData>" + sheet_extra.encode() + b"</worksheet>")


def cell(row, column, value):
    return f'<c r="{column_letters(column)}{row}"><v>{value}</v></c>'


def scattered():
    # 15,000 cells, each in a row of its own 69 rows apart (about 250 blocks of 4,096 rows) and
    # spread over every column: the layout that took a block of 4,096 cells per cell.
    for k in range(15_000):
        row = 1 + k * 69
        yield row, cell(row, 1 + (k * 7919) % MAX_COLUMNS, k)


def diagonal():
    # 400,000 cells, one a row, walking across all the columns again and again: rows times
    # columns is 6.5 billion, the cells 400,000.
    for k in range(400_000):
        yield k + 1, cell(k + 1, 1 + k % MAX_COLUMNS, 1)


def wide_rows():
    # 64 rows of all 16,384 columns: a full, dense block of cells.
    for row in range(1, 65):
        yield row, "".join(cell(row, c, 1) for c in range(1, MAX_COLUMNS + 1))


def survey_column():
    # The ordinary case: 1,000,000 numbers down one column.
    for row in range(1, 1_000_001):
        yield row, cell(row, 1, row % 997)


def array_block():
    # One array formula over A1:XFD2000 (about 33 million cells) in a file of a few hundred bytes.
    yield 1, '<c r="A1"><f t="array" ref="A1:XFD2000">1</f><v>1</v></c>'


def every_column():
    # A definition of its own for each of the 16,384 columns, and one cell.
    cols = "<cols>" + "".join(
        f'<col min="{c}" max="{c}" width="{8 + c % 7}" customWidth="1"/>' for c in range(1, MAX_COLUMNS + 1)
    ) + "</cols>"
    return [(1, cell(1, 1, 1))], cols


def distinct_formulas():
    # 200,000 formulas that share nothing (each its own constant) and no cached value.
    for row in range(1, 200_001):
        yield row, f'<c r="A{row}"><f>{row}+B{row}*2</f></c>'


def distinct_texts():
    # 300,000 distinct inline texts of 20 characters.
    for row in range(1, 300_001):
        yield row, f'<c r="A{row}" t="inlineStr"><is><t>point {row:014d}</t></is></c>'


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    layouts = {
        "scattered": lambda p: write_xlsx(p, scattered()),
        "diagonal": lambda p: write_xlsx(p, diagonal()),
        "wide-rows": lambda p: write_xlsx(p, wide_rows()),
        "survey-column": lambda p: write_xlsx(p, survey_column()),
        "array-block": lambda p: write_xlsx(p, array_block()),
        "every-column": lambda p: write_xlsx(p, every_column()[0], cols=every_column()[1]),
        "distinct-formulas": lambda p: write_xlsx(p, distinct_formulas()),
        "distinct-texts": lambda p: write_xlsx(p, distinct_texts()),
    }
    chosen = sys.argv[2:] or list(layouts) + ["wide-row-csv"]
    for name in chosen:
        if name == "wide-row-csv":
            # One row of 16,384 fields: 32 KB.
            with open(os.path.join(folder, name + ".csv"), "w", newline="") as f:
                f.write(",".join("1" for _ in range(MAX_COLUMNS)) + "\r\n")
            continue
        if name not in layouts:
            sys.exit(f"unknown layout {name}; the layouts are {', '.join(layouts)}, wide-row-csv")
        layouts[name](os.path.join(folder, name + ".xlsx"))


if __name__ == "__main__":
    main()
