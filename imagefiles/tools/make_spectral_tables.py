#!/usr/bin/env python3
"""Writes imagefiles/SpectralTables.cpp from the CIE colorimetric tables.

Usage: make_spectral_tables.py <folder with the CIE csv files> <output .cpp>

Input files (plain CSV, header line, one row per wavelength in 5 nm steps):
  observer_2deg_1931.csv, observer_10deg_1964.csv   (nm,x,y,z)
  illuminant_A.csv, illuminant_B.csv, illuminant_C.csv, illuminant_D50.csv,
  illuminant_D55.csv, illuminant_D65.csv, illuminant_D75.csv,
  illuminant_F2.csv, illuminant_F11.csv, illuminant_LED_B3.csv   (nm,value)

Every number is copied as text, so the compiled tables hold exactly the
published values. The script checks each table's range, step and scale
before it writes anything, and fails on any mismatch.
"""

import csv
import os
import sys

# name, file, first nm, last nm of the compiled table
ILLUMINANTS = [
    ("A", "illuminant_A.csv", 300, 830),
    ("B", "illuminant_B.csv", 320, 780),
    ("C", "illuminant_C.csv", 300, 830),
    ("D50", "illuminant_D50.csv", 300, 830),
    ("D55", "illuminant_D55.csv", 300, 830),
    ("D65", "illuminant_D65.csv", 300, 830),
    ("D75", "illuminant_D75.csv", 320, 780),
    ("F2", "illuminant_F2.csv", 380, 780),
    ("F11", "illuminant_F11.csv", 380, 780),
    ("LED_B3", "illuminant_LED_B3.csv", 380, 780),
]

OBSERVERS = [
    ("2", "observer_2deg_1931.csv", "Observer2"),
    ("10", "observer_10deg_1964.csv", "Observer10"),
]

# Tables published in the scale "100 at 560 nm".
NORMALISED_AT_560 = {"A", "D50", "D55", "D65", "D75"}

STEP = 5


def fail(message):
    sys.stderr.write("make_spectral_tables: " + message + "\n")
    sys.exit(1)


def read_rows(path, columns):
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    if not rows or rows[0][0] != "nm" or len(rows[0]) != columns + 1:
        fail(path + ": unexpected header " + repr(rows[:1]))
    out = []
    for row in rows[1:]:
        if len(row) != columns + 1:
            fail(path + ": bad row " + repr(row))
        for text in row[1:]:
            float(text)  # must parse; NaN or blanks are refused below
            if text.strip().lower() in ("nan", "", "inf", "-inf"):
                fail(path + ": value " + repr(text))
        out.append((int(row[0]), row[1:]))
    for (a, _), (b, _) in zip(out, out[1:]):
        if b - a != STEP:
            fail(path + ": wavelengths %d and %d are not %d nm apart" % (a, b, STEP))
    return out


def literal(text):
    text = text.strip()
    if "." not in text and "e" not in text.lower():
        text += ".0"
    return text + "f"


def format_values(values, per_line=8):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join(values[i:i + per_line]) + ",")
    return "\n".join(lines)


def main():
    if len(sys.argv) != 3:
        fail("usage: make_spectral_tables.py <csv folder> <output.cpp>")
    folder, output = sys.argv[1], sys.argv[2]

    parts = []
    notes = []
    for name, file_name, first, last in ILLUMINANTS:
        rows = read_rows(os.path.join(folder, file_name), 1)
        by_nm = {nm: vals[0] for nm, vals in rows}
        csv_first, csv_last = rows[0][0], rows[-1][0]
        if csv_first > first:
            fail("%s starts at %d nm, the table needs %d nm" % (file_name, csv_first, first))
        if name in NORMALISED_AT_560 and float(by_nm[560]) != 100.0:
            fail("%s is not 100 at 560 nm" % file_name)
        values = []
        for nm in range(first, last + 1, STEP):
            if nm in by_nm:
                values.append(literal(by_nm[nm]))
            elif nm > csv_last:
                # Held at the last published value, as the module's own
                # extension of a spectrum does.
                values.append(literal(by_nm[csv_last]))
            else:
                fail("%s has no value at %d nm" % (file_name, nm))
        if csv_last < last:
            notes.append("// %s is published up to %d nm only; %d-%d nm repeat its %d nm value."
                         % (name, csv_last, csv_last + STEP, last, csv_last))
        count = (last - first) // STEP + 1
        assert len(values) == count
        ident = "illuminant" + name.replace("_", "")
        parts.append("const float %sValues[%d] = {\n%s\n};\n" % (ident, count, format_values(values)))
        parts.append("const IlluminantTable spectralTable%s = {\"%s\", %d, %d, %d, %sValues};\n"
                     % (name.replace("_", ""), name, first, last, STEP, ident))

    for name, file_name, ident in OBSERVERS:
        rows = read_rows(os.path.join(folder, file_name), 3)
        if rows[0][0] != 360 or rows[-1][0] != 780:
            fail("%s must cover 360-780 nm" % file_name)
        triples = ["{%s, %s, %s}" % tuple(literal(v) for v in vals) for _, vals in rows]
        parts.append("const float %sValues[%d][3] = {\n%s\n};\n"
                     % (ident.lower()[0] + ident[1:], len(rows), format_values(triples, 2)))
        parts.append("const ObserverTable spectralTable%s = {\"%s\", 360, 780, %d, %sValues};\n"
                     % (ident, name, STEP, ident.lower()[0] + ident[1:]))

    header = """// Generated by imagefiles/tools/make_spectral_tables.py; do not edit.
//
// CIE colorimetric tables at 5 nm, in the scale the CIE publishes them (A and
// the D series 100 at 560 nm), compiled from the CSV files
// observer_2deg_1931.csv, observer_10deg_1964.csv, illuminant_A.csv,
// illuminant_B.csv, illuminant_C.csv, illuminant_D50.csv, illuminant_D55.csv,
// illuminant_D65.csv, illuminant_D75.csv, illuminant_F2.csv,
// illuminant_F11.csv and illuminant_LED_B3.csv.
// Data: Commission Internationale de l'Eclairage (CIE), licensed under
// Creative Commons Attribution-ShareAlike 4.0 International (CC BY-SA 4.0).
// This file holds that data only.
"""
    body = header + "\n".join(notes) + ("\n" if notes else "") + \
        "\n#include \"SpectralTables.h\"\n\n" + "\n".join(parts)
    with open(output, "w", newline="\n") as f:
        f.write(body)


if __name__ == "__main__":
    main()
