#!/usr/bin/env python3
"""Writes the small enhanced metafiles the picture tests read (run it from anywhere; the
files land beside it). Every shape sits at a known place so that a test can check its
pixels: the pictures are 192 by 144 pixels at 96 dots per inch on a reference device of
96 dots per inch, so one logical unit is one pixel unless a file maps it otherwise."""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


class Emf:
    def __init__(self, handles):
        self.records = []
        self.handles = handles

    def rec(self, kind, payload=b""):
        while len(payload) % 4:
            payload += b"\0"
        self.records.append(struct.pack("<II", kind, 8 + len(payload)) + payload)
        return self

    # Objects and state.
    def pen(self, index, style, width, rgb):
        return self.rec(38, struct.pack("<IIiiI", index, style, width, 0, colorref(rgb))).select(index)

    def brush(self, index, style, rgb, hatch=0):
        return self.rec(39, struct.pack("<IIII", index, style, colorref(rgb), hatch)).select(index)

    def font(self, index, height, face="DejaVu Sans", weight=700):
        logfont = struct.pack("<iiiiiBBBBBBBB", height, 0, 0, 0, weight, 0, 0, 0, 0, 0, 0, 0, 0)
        logfont += face.encode("utf-16-le").ljust(64, b"\0")
        return self.rec(82, struct.pack("<I", index) + logfont).select(index)

    def select(self, index):
        return self.rec(37, struct.pack("<I", index))

    def delete(self, index):
        return self.rec(40, struct.pack("<I", index))

    def u32(self, kind, value):
        return self.rec(kind, struct.pack("<I", value))

    def pair(self, kind, x, y):
        return self.rec(kind, struct.pack("<ii", x, y))

    def xform(self, kind, m11, m12, m21, m22, dx, dy, mode=None):
        payload = struct.pack("<6f", m11, m12, m21, m22, dx, dy)
        if mode is not None:
            payload += struct.pack("<I", mode)
        return self.rec(kind, payload)

    # Figures.
    def box(self, kind, l, t, r, b, *extra):
        return self.rec(kind, struct.pack("<iiii", l, t, r, b) + struct.pack("<%di" % len(extra), *extra))

    def poly(self, kind, points, wide):
        fmt = "<hh" if wide else "<ii"
        data = b"".join(struct.pack(fmt, x, y) for x, y in points)
        return self.rec(kind, bounds(points) + struct.pack("<I", len(points)) + data)

    def polypoly(self, kind, figures, wide):
        fmt = "<hh" if wide else "<ii"
        allpoints = [p for f in figures for p in f]
        data = struct.pack("<II", len(figures), len(allpoints))
        data += b"".join(struct.pack("<I", len(f)) for f in figures)
        data += b"".join(struct.pack(fmt, x, y) for x, y in allpoints)
        return self.rec(kind, bounds(allpoints) + data)

    def text(self, x, y, string, advances=None):
        advances = advances or [14] * len(string)
        chars = string.encode("utf-16-le")
        off_string = 8 + 68
        off_dx = off_string + len(chars) + (len(chars) % 4)
        payload = struct.pack("<iiii", x, y, x + 100, y + 30) + struct.pack("<Iff", 1, 1.0, 1.0)
        payload += struct.pack("<iiIIIiiiiI", x, y, len(string), off_string, 0, 0, 0, -1, -1, off_dx)
        payload += chars + b"\0" * (len(chars) % 4)
        payload += b"".join(struct.pack("<i", a) for a in advances)
        return self.rec(84, payload)

    def stretchdibits(self, x, y, w, h, width, height, pixels):
        """pixels: rows from the top, each a list of (r, g, b)."""
        bmi = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, 0, 0, 0, 0, 0)
        bits = b""
        for row in reversed(pixels):
            line = b"".join(bytes((b, g, r)) for r, g, b in row)
            bits += line + b"\0" * ((4 - len(line) % 4) % 4)
        off_bmi = 8 + 72
        off_bits = off_bmi + len(bmi)
        payload = struct.pack("<iiii", x, y, x + w, y + h)
        payload += struct.pack("<iiiiiiIIIIIIii", x, y, 0, 0, width, height, off_bmi, len(bmi), off_bits,
                               len(bits), 0, 0x00CC0020, w, h)
        return self.rec(81, payload + bmi + bits)

    def bitblt(self, x, y, width, height, pixels):
        bmi = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, 0, 0, 0, 0, 0)
        bits = b""
        for row in reversed(pixels):
            line = b"".join(bytes((b, g, r)) for r, g, b in row)
            bits += line + b"\0" * ((4 - len(line) % 4) % 4)
        off_bmi = 8 + 92
        off_bits = off_bmi + len(bmi)
        payload = struct.pack("<iiii", x, y, x + width, y + height)
        payload += struct.pack("<iiiiIii", x, y, width, height, 0x00CC0020, 0, 0)
        payload += struct.pack("<6f", 1, 0, 0, 1, 0, 0)
        payload += struct.pack("<IIIIII", 0xFFFFFF, 0, off_bmi, len(bmi), off_bits, len(bits))
        return self.rec(76, payload + bmi + bits)

    def bytes(self, width=192, height=144):
        body = b"".join(self.records) + struct.pack("<IIIII", 14, 20, 0, 0, 20)
        header_size = 88
        total = header_size + len(body)
        count = len(self.records) + 2
        header = struct.pack("<II", 1, header_size)
        header += struct.pack("<iiii", 0, 0, width - 1, height - 1)  # bounds, pixels
        header += struct.pack("<iiii", 0, 0, width * 2540 // 96, height * 2540 // 96)  # frame, 0.01 mm
        header += struct.pack("<IIIIHHIII", 0x464D4520, 0x10000, total, count, self.handles, 0, 0, 0, 0)
        header += struct.pack("<iiii", 960, 960, 254, 254)  # reference device: 96 dpi
        assert len(header) == header_size
        return header + body


def colorref(rgb):
    r, g, b = rgb
    return r | (g << 8) | (b << 16)


def bounds(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return struct.pack("<iiii", min(xs), min(ys), max(xs), max(ys))


def shapes(plain=False):
    """Every kind of figure; `plain` leaves out what players draw each their own way (text
    in their own fonts, smoothed stretched bitmaps) and the wide polyline (whose width some
    players do not follow), for the comparison with another player."""
    e = Emf(handles=16)
    e.u32(18, 1)  # transparent background
    e.pen(1, 0, 1, (0, 0, 0)).brush(2, 0, (220, 0, 0))
    e.box(43, 10, 10, 60, 50)  # rectangle
    e.select(0x80000008).brush(3, 0, (0, 0, 220))  # the stock null pen
    e.box(42, 70, 10, 120, 50)  # ellipse
    e.brush(4, 0, (0, 170, 0))
    e.poly(86, [(130, 50), (180, 50), (155, 10)], wide=True)  # polygon, 16-bit points
    if not plain:
        e.pen(5, 0x2200, 5, (200, 0, 200))  # flat ends, mitred joins
        e.poly(4, [(10, 70), (60, 70)], wide=False)  # polyline, 32-bit points
    e.select(0x80000008).brush(6, 0, (230, 200, 0))
    e.box(47, 70, 60, 120, 110, 120, 85, 95, 60)  # pie: the upper right quarter
    # A path: a square filled in cyan.
    e.brush(7, 0, (0, 200, 200))
    e.rec(59).pair(27, 130, 60).pair(54, 180, 60).pair(54, 180, 110).pair(54, 130, 110).rec(61).rec(60)
    e.rec(62, struct.pack("<iiii", 130, 60, 180, 110))
    # A bitmap of two by two pixels stretched over 40 by 40.
    if not plain:
        e.stretchdibits(10, 90, 40, 40, 2, 2, [[(255, 0, 0), (0, 255, 0)], [(0, 0, 255), (255, 255, 0)]])
    # A rectangle of 20 by 10 drawn through a world transform that moves it to 140, 120.
    e.brush(8, 0, (255, 128, 0))
    e.xform(35, 1, 0, 0, 1, 100, 100)
    e.xform(36, 1, 0, 0, 1, 40, 20, mode=3)  # right multiply: moved further
    e.box(43, 0, 0, 20, 10)
    e.xform(36, 0, 0, 0, 0, 0, 0, mode=1)  # back to identity
    if not plain:
        e.u32(22, 0)  # left, top
        e.u32(24, 0)  # black
        e.font(9, -20)
        e.text(60, 118, "EMF")
    for i in range(1, 10):
        e.delete(i)
    return e.bytes()


def mapping():
    e = Emf(handles=8)
    e.u32(17, 8)  # anisotropic
    e.pair(9, 1000, 1000)  # window extent
    e.pair(11, 192, 144)  # viewport extent
    e.select(0x80000008)
    e.brush(1, 0, (0, 0, 200))
    # A saved state: the red brush chosen inside it is gone after the restore.
    e.rec(33)
    e.brush(2, 0, (200, 0, 0))
    e.u32(34, 0xFFFFFFFF)  # restore the last saved state
    e.box(43, 0, 0, 500, 500)  # the upper left quarter, blue
    # A clip to the right half, then a green rectangle over the whole lower half.
    e.rec(33)
    e.box(30, 500, 0, 1000, 1000)  # intersect clip rectangle
    e.brush(3, 0, (0, 180, 0))
    e.box(43, 0, 500, 1000, 1000)
    e.rec(34, struct.pack("<i", -1))
    # Back to pixels: a bitmap copied at its size, and a chord.
    e.u32(17, 1)
    e.bitblt(10, 100, 4, 4, [[(255, 0, 255)] * 4] * 4)
    e.brush(4, 0, (250, 150, 0))
    e.box(46, 100, 10, 180, 60, 180, 35, 100, 35)  # chord: the upper half
    for i in range(1, 5):
        e.delete(i)
    return e.bytes()


def label():
    """Two inches by one: its left half a red square, its right half the words "Harbour
    Road 12" in black, on a window of 2000 by 1000 units."""
    e = Emf(handles=4)
    e.u32(17, 8)
    e.pair(9, 2000, 1000)
    e.pair(11, 192, 96)
    e.select(0x80000008).brush(1, 0, (200, 30, 30))
    e.box(43, 0, 0, 1000, 1000)
    e.font(2, -100, weight=400)
    # The advances a writer takes from the font: DejaVu Sans's widths (2048 to the em).
    widths = {"H": 1540, "a": 1255, "r": 842, "b": 1300, "o": 1253, "u": 1298, " ": 651, "R": 1423,
              "d": 1300, "1": 1303, "2": 1303}
    string = "Harbour Road 12"
    e.text(1050, 500, string, advances=[round(widths[c] * 100 / 2048) for c in string])
    e.delete(1).delete(2)
    return e.bytes(192, 96)


if __name__ == "__main__":
    for name, data in (("shapes.emf", shapes()), ("plain.emf", shapes(plain=True)), ("mapping.emf", mapping()),
                       ("label.emf", label())):
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)
