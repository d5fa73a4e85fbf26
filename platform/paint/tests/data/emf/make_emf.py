#!/usr/bin/env python3
"""Writes the small enhanced metafiles the picture tests read (run it from anywhere; the
files land beside it). Every shape sits at a known place so that a test can check its
pixels: the pictures are 192 by 144 pixels at 96 dots per inch on a reference device of
96 dots per inch, so one logical unit is one pixel unless a file maps it otherwise.

The plus_*.emf files draw with EMF+ records (the GDI+ records that office programs write
inside comments); plus_dual.emf also carries the same picture as plain records."""

import math
import os
import struct
import zlib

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

    def extpen(self, index, style, width, rgb):
        """A geometric pen (EXTCREATEPEN) of a solid brush."""
        return self.rec(95, struct.pack("<IIIIIIIIIII", index, 0, 0, 0, 0, 0x10000 | style, width, 0, colorref(rgb),
                                        0, 0)).select(index)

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

    def comment(self, plus):
        return self.rec(70, plus.bytes())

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


# ---- EMF+ records, written inside comment records.

PLUS_VERSION = 0xDBC01002


def argb(rgb, alpha=255):
    r, g, b = rgb
    return (alpha << 24) | (r << 16) | (g << 8) | b


def pad4(data):
    return data + b"\0" * ((4 - len(data) % 4) % 4)


class Plus:
    """A list of EMF+ records that becomes one comment record."""

    def __init__(self):
        self.records = []

    def rec(self, kind, flags=0, data=b""):
        data = pad4(data)
        self.records.append(struct.pack("<HHII", kind, flags, 12 + len(data), len(data)) + data)
        return self

    def header(self, dual=True, dpi=96):
        return self.rec(0x4001, 1 if dual else 0, struct.pack("<IIII", PLUS_VERSION, 1, dpi, dpi))

    def obj(self, kind, index, data, continued_total=None):
        flags = (kind << 8) | index
        if continued_total is not None:
            flags |= 0x8000
            data = struct.pack("<I", continued_total) + data
        return self.rec(0x4008, flags, data)

    def solid(self, index, rgb, alpha=255):
        return self.obj(1, index, solid_brush(rgb, alpha))

    def pen(self, index, width, rgb, flags=0, extra=b""):
        data = struct.pack("<IIIIf", PLUS_VERSION, 0, flags, 0, width) + extra + solid_brush(rgb)
        return self.obj(2, index, data)

    def path(self, index, points, types, compressed=False):
        data = struct.pack("<III", PLUS_VERSION, len(points), 0x4000 if compressed else 0)
        fmt = "<hh" if compressed else "<ff"
        data += b"".join(struct.pack(fmt, x, y) for x, y in points) + pad4(bytes(types))
        return self.obj(3, index, data)

    def font(self, index, size, family="DejaVu Sans", unit=2, style=0):
        name = family.encode("utf-16-le")
        return self.obj(6, index, struct.pack("<IfIiII", PLUS_VERSION, size, unit, style, 0, len(family)) + name)

    def string_format(self, index, align=0, line_align=0, flags=0):
        data = struct.pack("<IIIIIIIfIfffIII", PLUS_VERSION, flags, 0, align, line_align, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)
        return self.obj(7, index, data)

    def rects(self, kind, brush_or_pen, rects, color=False):
        """FillRects (kind 0x400A, brush id or colour) or DrawRects (0x400B, pen id)."""
        data = b"".join(struct.pack("<ffff", *r) for r in rects)
        if kind == 0x400A:
            return self.rec(kind, 0x8000 if color else 0, struct.pack("<II", brush_or_pen, len(rects)) + data)
        return self.rec(kind, brush_or_pen, struct.pack("<I", len(rects)) + data)

    def fill_ellipse(self, brush, rect):
        return self.rec(0x400E, 0, struct.pack("<Iffff", brush, *rect))

    def fill_polygon(self, brush, points):
        return self.rec(0x400C, 0, struct.pack("<II", brush, len(points)) +
                        b"".join(struct.pack("<ff", x, y) for x, y in points))

    def draw_lines(self, pen, points, closed=False):
        return self.rec(0x400D, pen | (0x2000 if closed else 0), struct.pack("<I", len(points)) +
                        b"".join(struct.pack("<ff", x, y) for x, y in points))

    def fill_pie(self, brush, start, sweep, rect):
        return self.rec(0x4010, 0, struct.pack("<Iffffff", brush, start, sweep, *rect))

    def fill_path(self, path, brush):
        return self.rec(0x4014, path, struct.pack("<I", brush))

    def draw_path(self, path, pen):
        return self.rec(0x4015, path, struct.pack("<I", pen))

    def transform(self, kind, values, after=False):
        return self.rec(kind, 0x2000 if after else 0, struct.pack("<%df" % len(values), *values))

    def u32(self, kind, value, flags=0):
        return self.rec(kind, flags, struct.pack("<I", value))

    def clip_rect(self, mode, rect):
        return self.rec(0x4032, mode << 8, struct.pack("<ffff", *rect))

    def draw_string(self, font, brush_rgb, fmt, rect, text):
        chars = text.encode("utf-16-le")
        data = struct.pack("<IIIffff", argb(brush_rgb), fmt, len(text), *rect) + chars
        return self.rec(0x401C, 0x8000 | font, data)

    def draw_image(self, image, src, dst):
        return self.rec(0x401A, image, struct.pack("<Ii4f4f", 0, 2, *src, *dst))

    def draw_image_points(self, image, src, points):
        data = struct.pack("<Ii4fI", 0, 2, *src, 3) + b"".join(struct.pack("<ff", x, y) for x, y in points)
        return self.rec(0x401B, image, data)

    def bytes(self):
        data = b"".join(self.records)
        return struct.pack("<II", 4 + len(data), 0x2B464D45) + data


def solid_brush(rgb, alpha=255):
    return struct.pack("<III", PLUS_VERSION, 0, argb(rgb, alpha))


def bitmap_image(pixels):
    """An EMF+ image of 32-bit ARGB pixels, rows from the top."""
    height, width = len(pixels), len(pixels[0])
    data = struct.pack("<IIiiiII", PLUS_VERSION, 1, width, height, width * 4, 0x0026200A, 0)
    for row in pixels:
        data += b"".join(struct.pack("<I", argb(p)) for p in row)
    return data


def png_image(pixels):
    """An EMF+ image holding a PNG file."""
    height, width = len(pixels), len(pixels[0])
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in pixels)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
    return struct.pack("<IIiiiII", PLUS_VERSION, 1, width, height, 0, 0, 1) + png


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


def plus_dual():
    """Every kind of EMF+ figure, each comment of EMF+ records followed by the plain records
    that draw the same (a dual file, as GDI+ writes it): a player that draws both draws
    every shape twice; one that draws the EMF+ records draws the picture the plain records
    draw alone. Text and stretched bitmaps are left out, as players draw them each their own
    way (plus_only.emf places those)."""
    e = Emf(handles=16)
    e.u32(18, 1)  # transparent background
    e.comment(Plus().header(dual=True).rec(0x4030, 2, struct.pack("<f", 1.0)))
    # A rectangle filled with a colour given in the record.
    e.comment(Plus().rects(0x400A, argb((220, 0, 0)), [(10, 10, 50, 40)], color=True))
    e.select(0x80000008).brush(1, 0, (220, 0, 0)).box(43, 10, 10, 60, 50)
    # An ellipse filled with a brush object.
    e.comment(Plus().solid(0, (0, 0, 220)).fill_ellipse(0, (70, 10, 50, 40)))
    e.brush(2, 0, (0, 0, 220)).box(42, 70, 10, 120, 50)
    # A polygon.
    triangle = [(130, 50), (180, 50), (155, 10)]
    e.comment(Plus().solid(1, (0, 170, 0)).fill_polygon(1, triangle))
    e.brush(3, 0, (0, 170, 0)).poly(3, triangle, wide=False)
    # A wide line with flat ends and mitred joins.
    caps = struct.pack("<iiI", 0, 0, 0)  # start cap, end cap, join
    e.comment(Plus().pen(2, 5, (200, 0, 200), flags=0x0E, extra=caps).draw_lines(2, [(10, 70), (60, 70), (60, 85)]))
    e.extpen(4, 0x2200, 5, (200, 0, 200)).poly(4, [(10, 70), (60, 70), (60, 85)], wide=False)
    # A pie, its upper right quarter: angles run clockwise from the x axis.
    e.comment(Plus().solid(3, (230, 200, 0)).fill_pie(3, -90, 90, (70, 60, 50, 50)))
    e.select(0x80000008).brush(5, 0, (230, 200, 0)).box(47, 70, 60, 120, 110, 120, 85, 95, 60)
    # A path with a curve, filled.
    points = [(130, 60), (180, 60), (195, 75), (195, 95), (180, 110), (130, 110)]
    e.comment(Plus().solid(4, (0, 200, 200)).path(5, points, [0, 1, 3, 3, 3, 0x81]).fill_path(5, 4))
    e.brush(6, 0, (0, 200, 200))
    e.rec(59).pair(27, 130, 60).pair(54, 180, 60).poly(5, points[2:5], wide=False).pair(54, 130, 110).rec(61).rec(60)
    e.rec(62, struct.pack("<iiii", 130, 60, 195, 110))
    # A rectangle turned by 30 degrees about 150, 120: translated, then turned before it.
    c, s_ = math.cos(math.radians(30)), math.sin(math.radians(30))
    e.comment(Plus().solid(6, (255, 128, 0)).transform(0x402D, [150, 120]).transform(0x402F, [30])
              .rects(0x400A, 6, [(-15, -8, 30, 16)]).rec(0x402B))
    e.brush(7, 0, (255, 128, 0)).xform(35, c, s_, -s_, c, 150, 120).box(43, -15, -8, 15, 8)
    e.xform(36, 0, 0, 0, 0, 0, 0, mode=1)
    # A rectangle clipped to its left half inside a saved state.
    e.comment(Plus().u32(0x4025, 7).clip_rect(1, (10, 90, 25, 40)).rects(0x400A, argb((120, 0, 160)), [(10, 90, 50, 40)],
                                                                          color=True).u32(0x4026, 7))
    e.rec(33).box(30, 10, 90, 35, 130).brush(8, 0, (120, 0, 160)).box(43, 10, 90, 60, 130).rec(34, struct.pack("<i", -1))
    # An outline of a rectangle drawn with a pen two pixels wide.
    e.comment(Plus().pen(7, 2, (0, 0, 0)).rects(0x400B, 7, [(75, 118, 40, 20)]))
    e.extpen(9, 0, 2, (0, 0, 0)).select(0x80000005).box(43, 75, 118, 115, 138)
    e.comment(Plus().rec(0x4002))
    for i in range(1, 10):
        e.delete(i)
    return e.bytes()


def linear_gradient(rect, start, end):
    return struct.pack("<IIIi4fIIII", PLUS_VERSION, 4, 0, 4, *rect, argb(start), argb(end), 0, 0)


def region_exclude(outer, hole):
    """A region: `outer` less `hole`, both rectangles."""
    return struct.pack("<III", PLUS_VERSION, 2, 4) + struct.pack("<I4f", 0x10000000, *outer) + \
        struct.pack("<I4f", 0x10000000, *hole)


def relative(value):
    """One coordinate relative to the one before: in one byte when it fits in 7 bits."""
    if -64 <= value < 64:
        return bytes((value & 0x7F,))
    return struct.pack(">H", 0x8000 | (value & 0x7FFF))


def plus_only():
    """A picture drawn only with EMF+ records (no dual copy): units of a page, a gradient,
    text, bitmaps (pixels continued over two records, and a PNG placed by three points),
    a path of relative points and runs of types, a region as clip, and letters placed
    one by one."""
    e = Emf(handles=1)
    p = Plus().header(dual=False)
    # Millimetres: 2 to 12 mm is 7.6 to 45.4 pixels.
    p.rec(0x4030, 6, struct.pack("<f", 1.0)).rects(0x400A, argb((0, 150, 0)), [(2, 2, 10, 10)], color=True)
    p.rec(0x4030, 2, struct.pack("<f", 1.0))
    # Black to white from left to right.
    p.obj(1, 0, linear_gradient((60, 5, 60, 40), (0, 0, 0), (255, 255, 255))).rects(0x400A, 0, [(60, 5, 60, 40)])
    # Text in a box.
    p.font(1, 20).string_format(2, align=0).draw_string(1, (0, 0, 0), 2, (130, 5, 60, 30), "Plus")
    # A bitmap of two by two pixels, its object in two parts, stretched over 40 by 40.
    image = bitmap_image([[(255, 0, 0), (0, 255, 0)], [(0, 0, 255), (255, 255, 0)]])
    p.obj(5, 3, image[:20], continued_total=len(image)).obj(5, 3, image[20:], continued_total=len(image))
    p.draw_image(3, (0, 0, 2, 2), (10, 60, 40, 40))
    # A PNG placed by three points that mirror it left to right.
    p.obj(5, 4, png_image([[(0, 255, 255), (255, 0, 255)], [(0, 255, 255), (255, 0, 255)]]))
    p.draw_image_points(4, (0, 0, 2, 2), [(110, 60), (70, 60), (110, 100)])
    # A triangle of relative points whose types are given as runs.
    points = [(130, 60), (180, 60), (155, 100)]
    data = struct.pack("<III", PLUS_VERSION, 3, 0x1000 | 0x0800)
    last = (0, 0)
    for x, y in points:
        data += relative(x - last[0]) + relative(y - last[1])
        last = (x, y)
    data += bytes((1, 0, 1, 1, 1, 0x81))
    p.obj(3, 5, data).solid(6, (255, 140, 0)).fill_path(5, 6)
    # A clip of a region with a hole, then everything below filled.
    p.obj(4, 7, region_exclude((10, 108, 80, 30), (30, 108, 20, 30)))
    p.rec(0x4034, (0 << 8) | 7).rects(0x400A, argb((120, 0, 160)), [(0, 104, 100, 40)], color=True).rec(0x4031)
    # Letters placed one by one.
    letters = "Ok"
    glyphs = b"".join(struct.pack("<H", ord(ch)) for ch in letters)
    places = struct.pack("<ffff", 130, 130, 146, 130)
    p.font(8, 18)
    p.rec(0x4036, 0x8000 | 8, struct.pack("<IIII", argb((0, 0, 200)), 1, 0, len(letters)) + glyphs + places)
    p.rec(0x4002)
    e.comment(p)
    return e.bytes()


def plus_getdc():
    """A dual file whose EMF+ records fill a half-transparent blue square (the plain copy
    fills it red); then plain records after a GetDC record draw a green square (as GDI+
    writes drawing it has no record of its own for); then, after the next EMF+ record,
    plain records of a red square belong to the dual copy again; last, a part written in
    two forms."""
    e = Emf(handles=4)
    e.comment(Plus().header(dual=True).rects(0x400A, argb((0, 0, 255), 128), [(10, 10, 60, 60)], color=True))
    e.select(0x80000008).brush(1, 0, (255, 0, 0)).box(43, 10, 10, 70, 70)
    e.comment(Plus().rec(0x4004))
    e.brush(2, 0, (0, 200, 0)).box(43, 100, 10, 160, 70)
    e.comment(Plus().rec(0x401E, 0))
    e.brush(3, 0, (255, 0, 0)).box(43, 100, 80, 160, 130)
    # A part in two forms: the first is drawn, the second (red) is for other players.
    e.comment(Plus().rec(0x4005).rects(0x400A, argb((0, 120, 200)), [(10, 80, 60, 50)], color=True).rec(0x4006)
              .rects(0x400A, argb((255, 0, 0)), [(10, 80, 60, 50)], color=True).rec(0x4007))
    e.comment(Plus().rec(0x4002))
    return e.bytes()


def plus_label():
    """The label of label() drawn with EMF+ records alone: world units of 2000 by 1000 scaled
    onto the picture's 192 by 96 pixels, a red square and the words in a font of 100 units."""
    e = Emf(handles=1)
    p = Plus().header(dual=False).transform(0x402A, [0.096, 0, 0, 0.096, 0, 0])
    p.rects(0x400A, argb((200, 30, 30)), [(0, 0, 1000, 1000)], color=True)
    p.font(0, 100, unit=0).draw_string(0, (0, 0, 0), 0xFFFFFFFF, (1050, 500, 0, 0), "Harbour Road 12").rec(0x4002)
    e.comment(p)
    return e.bytes(192, 96)


if __name__ == "__main__":
    for name, data in (("shapes.emf", shapes()), ("plain.emf", shapes(plain=True)), ("mapping.emf", mapping()),
                       ("label.emf", label()), ("plus_dual.emf", plus_dual()), ("plus_only.emf", plus_only()),
                       ("plus_getdc.emf", plus_getdc()), ("plus_label.emf", plus_label())):
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)
