#!/usr/bin/env python3
"""Writes shapes.wmf: a placeable 64 x 48 Windows metafile (96 units to the inch) with a
navy-framed green rectangle and an ellipse. shapes.emf is platform/paint's test picture
(made by platform/paint/tests/data/emf/make_emf.py)."""
import struct

records = b''
largest = 0


def record(function, words):
    global records, largest
    params = b''.join(struct.pack('<H', w & 0xFFFF) for w in words)
    size = 3 + len(params) // 2
    records += struct.pack('<IH', size, function) + params
    largest = max(largest, size)


record(0x020B, [0, 0])                        # SetWindowOrg y, x
record(0x020C, [48, 64])                      # SetWindowExt h, w
record(0x02FA, [0, 2, 0, 0x0000, 0x80])       # CreatePenIndirect: solid, width (2, 0), navy
record(0x012D, [0])                           # SelectObject
record(0x02FC, [0, 0xC0 | (0xE0 << 8), 0x40, 0])  # CreateBrushIndirect: solid, colour
record(0x012D, [1])
record(0x041B, [44, 60, 4, 4])                # Rectangle bottom, right, top, left
record(0x0418, [40, 56, 12, 20])              # Ellipse
record(0x01F0, [0])                           # DeleteObject
record(0x01F0, [1])
records += struct.pack('<IH', 3, 0)           # end of file

placeable = struct.pack('<IHhhhhHI', 0x9AC6CDD7, 0, 0, 0, 64, 48, 96, 0)
checksum = 0
for i in range(10):
    checksum ^= struct.unpack_from('<H', placeable, 2 * i)[0]
placeable += struct.pack('<H', checksum)
header = struct.pack('<HHHIHIH', 1, 9, 0x0300, 9 + len(records) // 2, 2, largest, 0)
with open('shapes.wmf', 'wb') as out:
    out.write(placeable + header + records)
