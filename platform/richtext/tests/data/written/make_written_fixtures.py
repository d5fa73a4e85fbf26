#!/usr/bin/env python3
"""Remakes the rich text fixtures in this folder that other programs WRITE.

The sources are written here first (small, readable, kept beside what they became):

  parcel_rates.fodt   a word processor's own document: a table whose cells have borders of
                      their own (a thick red rule under the heading row, one cell without any),
                      a cell merged across two columns, one merged down two rows, a table
                      nested in a cell, a numbered list that starts at 4, a PNG and a JPEG;
  reading_room.html   the same kinds of content in HTML (colspan, rowspan, a nested table,
                      <ol start="4">, two pictures beside it);
  reading_room.md     a plain Markdown page: a pipe table, a list from 4 and a picture.

Then the word processor converts the first to RTF headless and the document converter the
other two:

  soffice --headless --convert-to rtf parcel_rates.fodt      -> parcel_rates.rtf
  pandoc -s -f html -t rtf reading_room.html                 -> reading_room_html.rtf
  pandoc -s -f markdown -t rtf reading_room.md               -> reading_room_md.rtf

Both programs come from `scripts/install-deps.sh --fixtures`; the tests only read the files
made here and never run either program. The versions used are written to versions.txt.
Run from anywhere: python3 make_written_fixtures.py
"""
import base64
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from make_office_fixtures import JPEG  # noqa: E402  a 16 x 12 blue and gold JPEG made once with Qt


def png(width, height, pixel):
    raw = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


# A green road sign (16 x 12) and a red and white chequer (8 x 8): colours a test can find.
ROAD = png(16, 12, lambda x, y: (30 + x * 12, 90 + y * 10, 60))
CHEQUER = png(8, 8, lambda x, y: (200, 40, 40) if (x + y) % 2 else (250, 250, 250))

NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
      'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
      'xmlns:xlink="http://www.w3.org/1999/xlink" '
      'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"')

THIN = "0.5pt solid #000000"


def cell_style(name, top=THIN, left=THIN, bottom=THIN, right=THIN):
    return (f'<style:style style:name="{name}" style:family="table-cell"><style:table-cell-properties '
            f'fo:padding="0.1cm" fo:border-top="{top}" fo:border-left="{left}" fo:border-bottom="{bottom}" '
            f'fo:border-right="{right}"/></style:style>')


def cell(text, style="Plain", attrs=""):
    return f'<table:table-cell table:style-name="{style}" office:value-type="string"{attrs}><text:p>{text}</text:p></table:table-cell>'


def picture(name, data, width_cm, height_cm):
    return (f'<draw:frame draw:style-name="Picture" draw:name="{name}" text:anchor-type="as-char" '
            f'svg:width="{width_cm}cm" svg:height="{height_cm}cm"><draw:image><office:binary-data>'
            f'{base64.b64encode(data).decode()}</office:binary-data></draw:image></draw:frame>')


def fodt():
    styles = "".join([
        '<style:style style:name="Rates" style:family="table"><style:table-properties style:width="15cm" '
        'table:align="left"/></style:style>',
        '<style:style style:name="Rates.A" style:family="table-column"><style:table-column-properties '
        'style:column-width="5cm"/></style:style>',
        '<style:style style:name="Inner" style:family="table"><style:table-properties style:width="4.6cm" '
        'table:align="left"/></style:style>',
        '<style:style style:name="Inner.A" style:family="table-column"><style:table-column-properties '
        'style:column-width="2.3cm"/></style:style>',
        cell_style("Plain"),
        cell_style("Heading", bottom="2.25pt solid #c0392b"),
        cell_style("Open", top="none", left="none", bottom="none", right="none"),
        cell_style("Blue", left="1.5pt solid #1f4e9a"),
        '<style:style style:name="Picture" style:family="graphic"><style:graphic-properties '
        'style:vertical-pos="top" style:vertical-rel="baseline"/></style:style>',
        '<text:list-style style:name="Steps"><text:list-level-style-number text:level="1" style:num-suffix="." '
        'style:num-format="1"><style:list-level-properties text:list-level-position-and-space-mode='
        '"label-alignment"><style:list-level-label-alignment text:label-followed-by="listtab" '
        'text:list-tab-stop-position="1.27cm" fo:text-indent="-0.635cm" fo:margin-left="1.27cm"/>'
        '</style:list-level-properties></text:list-level-style-number></text:list-style>',
    ])
    inner = ('<table:table table:name="Weights" table:style-name="Inner">'
             '<table:table-column table:style-name="Inner.A" table:number-columns-repeated="2"/>'
             '<table:table-row>' + cell("Under 1 kg") + cell("2.10") + '</table:table-row>'
             '<table:table-row>' + cell("Over 1 kg") + cell("3.35") + '</table:table-row>'
             '</table:table>')
    rows = [
        '<table:table-row>' + cell("Zone", "Heading") + cell("Up to 2 kg", "Heading") + cell("Up to 10 kg", "Heading")
        + '</table:table-row>',
        '<table:table-row>' + cell("Town and suburbs", attrs=' table:number-columns-spanned="2"')
        + '<table:covered-table-cell/>' + cell("6.40") + '</table:table-row>',
        '<table:table-row>' + cell("Islands", "Blue", ' table:number-rows-spanned="2"') + cell("7.80") + cell("15.60")
        + '</table:table-row>',
        '<table:table-row><table:covered-table-cell/>' + cell("by ferry only", "Open") + cell("Tuesdays")
        + '</table:table-row>',
        '<table:table-row>' + cell("Letters by weight") + '<table:table-cell table:style-name="Plain" '
        'office:value-type="string">' + inner + '<text:p>Sealed envelopes</text:p></table:table-cell>'
        + cell("Counter 3") + '</table:table-row>',
    ]
    body = "".join([
        '<text:p>Parcel rates from the Harbour Street depot</text:p>',
        '<table:table table:name="Rates" table:style-name="Rates">'
        '<table:table-column table:style-name="Rates.A" table:number-columns-repeated="3"/>' + "".join(rows)
        + '</table:table>',
        '<text:p>Parcels to the islands leave on Tuesdays.</text:p>',
        '<text:list text:style-name="Steps"><text:list-item text:start-value="4"><text:p>Weigh the parcel at the '
        'counter.</text:p></text:list-item><text:list-item><text:p>Pay at the till; keep the receipt.</text:p>'
        '</text:list-item><text:list-item><text:p>Hand the parcel to the clerk.</text:p></text:list-item></text:list>',
        '<text:p>The depot entrance: ' + picture("Road", ROAD, "0.85", "0.64") + '</text:p>',
        '<text:p>The new waiting room: ' + picture("Room", JPEG, "1.6", "1.2") + '</text:p>',
    ])
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<office:document {NS} office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">\n'
            f'<office:automatic-styles>{styles}</office:automatic-styles>\n'
            f'<office:body><office:text>{body}</office:text></office:body>\n</office:document>\n')


HTML = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Reading room loans</title></head><body>
<p>Reading room loans at the town libraries</p>
<table border="1">
<tr><th>Branch</th><th>Loans</th><th>Returns</th></tr>
<tr><td colspan="2">Millbrook and its mobile van</td><td>396</td></tr>
<tr><td rowspan="2">Quarry Lane</td><td>276</td><td>251</td></tr>
<tr><td>88</td><td>90</td></tr>
<tr><td>Station Road</td><td><table border="1"><tr><td>Adults</td><td>804</td></tr><tr><td>Children</td><td>288</td></tr></table></td><td>1,010</td></tr>
</table>
<ol start="4">
<li>Return books at any branch.</li>
<li>Renew online or by telephone.</li>
</ol>
<p>The new reading room: <img src="shelf.png" width="32" height="24" alt=""></p>
<p>The garden entrance: <img src="lamp.jpg" width="48" height="36" alt=""></p>
</body></html>
"""

MARKDOWN = """Opening hours of the mobile library

| Stop          | Day       | Time  |
|---------------|-----------|-------|
| Church Green  | Monday    | 10:00 |
| Mill Cottages | Wednesday | 14:30 |

4. Bring your own bag.
5. Children's books are on the lower shelves.

The van at Church Green: ![](shelf.png)
"""


def run(args, cwd):
    print("+", " ".join(args))
    subprocess.run(args, cwd=cwd, check=True)


def main():
    sources = {"parcel_rates.fodt": fodt(), "reading_room.html": HTML, "reading_room.md": MARKDOWN}
    for name, text in sources.items():
        with open(os.path.join(HERE, name), "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
    for name, data in (("shelf.png", ROAD), ("lamp.jpg", JPEG)):
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)

    with tempfile.TemporaryDirectory() as work:
        profile = "file://" + os.path.join(work, "profile")
        run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "rtf",
             "--outdir", work, os.path.join(HERE, "parcel_rates.fodt")], HERE)
        shutil.copy(os.path.join(work, "parcel_rates.rtf"), os.path.join(HERE, "parcel_rates.rtf"))
    run(["pandoc", "-s", "-f", "html", "-t", "rtf", "--resource-path", HERE, "-o", "reading_room_html.rtf",
         "reading_room.html"], HERE)
    run(["pandoc", "-s", "-f", "markdown", "-t", "rtf", "--resource-path", HERE, "-o", "reading_room_md.rtf",
         "reading_room.md"], HERE)

    office = subprocess.run(["soffice", "--version"], capture_output=True, text=True).stdout.strip()
    converter = subprocess.run(["pandoc", "--version"], capture_output=True, text=True).stdout.splitlines()[0]
    with open(os.path.join(HERE, "versions.txt"), "w", newline="\n") as f:
        f.write(f"parcel_rates.rtf: {office}\nreading_room_html.rtf, reading_room_md.rtf: {converter}\n")


if __name__ == "__main__":
    main()
