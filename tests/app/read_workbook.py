"""Reads a workbook with openpyxl, for the C++ tests, one tab-separated record a line.

  read_workbook.py dump BOOK
      cell SHEET ROW COL TYPE VALUE  (TYPE: n number, s text, d date YYYY-MM-DD, f formula)
      sheet SHEET freeze=CELL filter=RANGE rules=N charts=N
      series SHEET NAME X-RANGE Y-RANGE line|points  (each series of each chart)
  read_workbook.py values BOOK
      cell SHEET ROW COL TYPE VALUE  for the values a program stored (a formula's cached result;
      TYPE n or s; a formula without one is "none")
  read_workbook.py copy BOOK OUT [SHEET!CELL=NUMBER ...]
      saves a copy with the cells changed; openpyxl keeps the formulas and drops their cached
      results, so a program that opens the copy has to compute them itself.
  read_workbook.py same BOOK OTHER
      exit status 0 when both hold the same parts byte for byte, but the time each was made
      (docProps/core.xml); 1, naming the first part that differs, otherwise.
"""
import datetime
import re
import sys
import zipfile

import openpyxl


def clean(text):
    return str(text).replace("\t", " ").replace("\n", " ")


def typed(value):
    if isinstance(value, datetime.datetime):
        return "d", value.date().isoformat()
    if isinstance(value, (int, float)):
        return "n", repr(float(value))
    return "s", clean(value)


def dump(path):
    book = openpyxl.load_workbook(path)
    for sheet in book.worksheets:
        rules = sum(len(r.rules) for r in sheet.conditional_formatting)
        print("\t".join(["sheet", sheet.title, f"freeze={sheet.freeze_panes}",
                         f"filter={sheet.auto_filter.ref}", f"rules={rules}",
                         f"charts={len(sheet._charts)}"]))
        for chart in sheet._charts:
            for series in chart.series:
                hidden = series.spPr is not None and series.spPr.ln is not None and \
                    series.spPr.ln.noFill
                print("\t".join(["series", sheet.title, clean(series.tx.v),
                                 series.xVal.numRef.f, series.yVal.numRef.f,
                                 "points" if hidden else "line"]))
        for row in sheet.iter_rows():
            for cell in row:
                value = cell.value
                if value is None:
                    continue
                if cell.data_type == "f":
                    kind, text = "f", str(getattr(value, "text", value))
                else:
                    kind, text = typed(value)
                print("\t".join(["cell", sheet.title, str(cell.row), str(cell.column), kind,
                                 clean(text)]))


def values(path):
    formulas = openpyxl.load_workbook(path)
    book = openpyxl.load_workbook(path, data_only=True)
    for sheet in book.worksheets:
        for row in formulas[sheet.title].iter_rows():
            for cell in row:
                if cell.value is None:
                    continue
                value = sheet.cell(row=cell.row, column=cell.column).value
                kind, text = ("none", "") if value is None else typed(value)
                print("\t".join(["cell", sheet.title, str(cell.row), str(cell.column), kind,
                                 text]))


def copy(path, out, changes):
    book = openpyxl.load_workbook(path)
    for change in changes:
        place, value = change.split("=", 1)
        sheet, cell = place.split("!")
        book[sheet][cell] = float(value)
    book.save(out)


def parts(path):
    with zipfile.ZipFile(path) as book:
        return {name: re.sub(rb"<dcterms:(created|modified)[^<]*</dcterms:\1>", b"",
                             book.read(name))
                for name in book.namelist()}


def same(path, other):
    mine, theirs = parts(path), parts(other)
    for name in sorted(set(mine) | set(theirs)):
        if mine.get(name) != theirs.get(name):
            print(f"differ: {name}")
            return 1
    return 0


if __name__ == "__main__":
    if sys.argv[1] == "dump":
        dump(sys.argv[2])
    elif sys.argv[1] == "values":
        values(sys.argv[2])
    elif sys.argv[1] == "copy":
        copy(sys.argv[2], sys.argv[3], sys.argv[4:])
    elif sys.argv[1] == "same":
        sys.exit(same(sys.argv[2], sys.argv[3]))
    else:
        sys.exit("usage: read_workbook.py dump BOOK | values BOOK | "
                 "copy BOOK OUT [SHEET!CELL=NUMBER ...]")
