#!/usr/bin/env python3
"""Draws the course screens' artwork into resources/: the shelf cell's selection mark, the empty
library picture and the empty shelf card's cap, the viewed dot, the explicit-content flag, the material type icons, and the
generic book covers' pictures (leather, paperboard, the plain book, its binding strip and the
leather's foil frame).

Our own artwork, drawn with the helpers of artwork.py (PNG with the standard library
only) and, for the one large cover picture, a small baseline JPEG writer below. The cover pictures
are red (leather) and beige (paperboard): the covers recolour them by hue, saturation and
brightness. Their file names carry fixed pixel sizes ("-iphone", "-ipad@2x", ...), not scales.
Run it again after changing a drawing: python3 scripts/make-course-views-artwork.py
(--small-only skips the cover pictures, whose JPEG takes a few minutes)
"""

import math
import os
import random
import struct

import artwork as art
from artwork import in_circle, in_polygon, on_polyline

OUT = art.OUT
CLEAR = (0, 0, 0, 0)


# ---- small pictures at 1x, 2x and 3x

def edit_select():
    """A white check in a blue disc with a white ring: the selected course while editing."""
    def shade(x, y, w, h):
        if on_polyline(x, y, [(8, 15), (12.5, 19.5), (21, 10)], 2.8):
            return (255, 255, 255, 255)
        if in_circle(x, y, 14.5, 14.5, 12.5):
            return (0, 122, 252, 255)
        if in_circle(x, y, 14.5, 14.5, 14.3):
            return (255, 255, 255, 255)
        return CLEAR
    return shade


def unviewed_dot():
    def shade(x, y, w, h):
        return (0, 122, 252, 255) if in_circle(x, y, 5, 5, 4.5) else CLEAR
    return shade


def explicit_flag():
    """A red rounded square with a white E made of bars."""
    def shade(x, y, w, h):
        if not art.inside_round_rect(x, y, 0.3, 0.3, w - 0.3, h - 0.3, 1.8):
            return CLEAR
        bars = (3 <= x <= 4.4 and 2.2 <= y <= 7.8) or (3 <= x <= 7.2 and (2.2 <= y <= 3.4 or 6.6 <= y <= 7.8)) \
            or (3 <= x <= 6.4 and 4.4 <= y <= 5.6)
        return (255, 255, 255, 255) if bars else (214, 36, 36, 255)
    return shade


def mortarboard(scale_w):
    """The empty library's picture: a graduation cap over an open book, in soft greys."""
    def shade(x, y, w, h):
        u, v = x / w, y / h
        board = in_polygon(u, v, [(0.5, 0.08), (0.95, 0.26), (0.5, 0.44), (0.05, 0.26)])
        cap = in_polygon(u, v, [(0.24, 0.34), (0.76, 0.34), (0.74, 0.52), (0.5, 0.58), (0.26, 0.52)])
        tassel = on_polyline(u * w, v * h, [(0.5 * w, 0.26 * h), (0.86 * w, 0.33 * h), (0.86 * w, 0.5 * h)],
                             scale_w * 0.018)
        book = in_polygon(u, v, [(0.1, 0.7), (0.5, 0.78), (0.9, 0.7), (0.9, 0.95), (0.5, 1.0), (0.1, 0.95)])
        spine = abs(u - 0.5) < 0.006 and v > 0.76
        if tassel:
            return (196, 160, 60, 255)
        if board:
            return (120, 124, 132, 255)
        if cap:
            return (96, 100, 108, 255)
        if spine:
            return (150, 150, 156, 255)
        if book:
            return (236, 236, 238, 255) if u < 0.5 else (226, 226, 230, 255)
        return CLEAR
    return shade


def type_icon(kind, size):
    """Material type glyphs in grey: book, video, audio, app, document, link, image, all."""
    grey = (110, 110, 118, 255)

    def shade(x, y, w, h):
        u, v = x / w, y / h
        s = 1.0 / w
        if kind == "book":
            hit = art.inside_round_rect(u, v, 0.2, 0.1, 0.8, 0.9, 0.06) and not (0.3 < u < 0.72 and 0.2 < v < 0.8 and
                                                                               abs(u - 0.34) > 0.04)
        elif kind == "video":
            hit = art.inside_round_rect(u, v, 0.08, 0.22, 0.7, 0.78, 0.08) or \
                in_polygon(u, v, [(0.72, 0.5), (0.94, 0.28), (0.94, 0.72)])
        elif kind == "audio":
            hit = in_circle(u, v, 0.32, 0.74, 0.14) or (0.42 <= u <= 0.48 and 0.16 <= v <= 0.74) or \
                on_polyline(u, v, [(0.45, 0.17), (0.78, 0.3)], 0.08)
        elif kind == "app":
            hit = any(art.inside_round_rect(u, v, cx, cy, cx + 0.34, cy + 0.34, 0.07)
                      for cx in (0.12, 0.54) for cy in (0.12, 0.54))
        elif kind == "doc":
            outline = on_polyline(u, v, [(0.62, 0.08), (0.2, 0.08), (0.2, 0.92), (0.8, 0.92), (0.8, 0.26),
                                         (0.62, 0.08)], 0.08)
            lines = any(abs(v - ly) < 0.035 and 0.32 < u < 0.68 for ly in (0.45, 0.6, 0.75))
            hit = outline or lines
        elif kind == "link":
            hit = on_polyline(u, v, [(0.18, 0.62), (0.42, 0.38)], 0.2) and not on_polyline(
                u, v, [(0.18, 0.62), (0.42, 0.38)], 0.08) or \
                on_polyline(u, v, [(0.58, 0.62), (0.82, 0.38)], 0.2) and not on_polyline(
                    u, v, [(0.58, 0.62), (0.82, 0.38)], 0.08) or on_polyline(u, v, [(0.36, 0.5), (0.64, 0.5)], 0.08)
        elif kind == "image":
            frame = art.inside_round_rect(u, v, 0.08, 0.18, 0.92, 0.82, 0.06)
            inner = art.inside_round_rect(u, v, 0.16, 0.26, 0.84, 0.74, 0.02)
            hill = in_polygon(u, v, [(0.16, 0.74), (0.42, 0.44), (0.6, 0.6), (0.7, 0.52), (0.84, 0.66), (0.84, 0.74)])
            hit = (frame and not inner) or hill or in_circle(u, v, 0.68, 0.38, 0.07)
        else:  # all: a stack of three cards
            hit = any(art.inside_round_rect(u, v, 0.12 + d, 0.14 + d, 0.7 + d, 0.66 + d, 0.05) and
                      not art.inside_round_rect(u, v, 0.12 + d + 0.06, 0.14 + d + 0.06, 0.7 + d - 0.06,
                                                0.66 + d - 0.06, 0.02)
                      for d in (0.0, 0.1, 0.2))
        del s
        return grey if hit else CLEAR
    return shade


# ---- cover pictures at fixed pixel sizes

def cover_pixels(kind, w, h):
    """Leather (red, grained, with a darker spine band) or paperboard (beige, speckled) or the
    plain generic book (a bluish cloth cover with a lighter page edge)."""
    rnd = random.Random(7 + w)
    pixels = []
    for y in range(h):
        for x in range(w):
            u, v = x / w, y / h
            grain = rnd.random()
            if kind == "leather":
                base = (150, 34, 30)
                shade = 1.0 - 0.25 * max(0.0, 0.1 - u) / 0.1 - 0.08 * grain
                edge = min(u, 1 - u, v, 1 - v)
                shade *= 0.8 + 0.2 * min(1.0, edge * 25)
                c = tuple(int(max(0, min(255, b * shade))) for b in base)
            elif kind == "paperboard":
                base = (205, 176, 140)
                speck = 0.85 if grain > 0.97 else 1.0
                shade = (0.92 + 0.08 * math.sin(v * 40 + u * 3)) * speck
                if u < 0.08:
                    base, shade = (120, 40, 34), 1.0 - 0.1 * grain
                c = tuple(int(max(0, min(255, b * shade))) for b in base)
            else:
                if u > 0.94:
                    c = (238, 232, 214) if (y % 3) else (214, 206, 186)
                else:
                    shade = 0.95 + 0.05 * grain
                    c = tuple(int(b * shade) for b in (176, 186, 196))
            pixels.append(bytes(c + (255,)))
    return pixels


def binding_pixels(w, h):
    pixels = []
    for y in range(h):
        for x in range(w):
            t = x / max(1, w - 1)
            level = int(60 + 90 * math.sin(t * math.pi))
            pixels.append(bytes((level, level, level + 6, 200)))
    return pixels


def foil_pixels(size):
    """A gold frame line in a square whose middle row and column stretch."""
    pixels = []
    for y in range(size):
        for x in range(size):
            d = min(x, y, size - 1 - x, size - 1 - y)
            if size * 0.18 <= d <= size * 0.26:
                pixels.append(bytes((222, 184, 104, 230)))
            else:
                pixels.append(bytes((0, 0, 0, 0)))
    return pixels


# ---- a small baseline JPEG writer (4:4:4, standard tables)

_QL = [16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69, 56, 14, 17, 22, 29,
       51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92, 49, 64, 78, 87, 103, 121,
       120, 101, 72, 92, 95, 98, 112, 100, 103, 99]
_QC = [17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99,
       99, 99, 99, 99] + [99] * 32
def write_jpeg(path, w, h, pixels, quality=85):
    scale = 5000 / quality if quality < 50 else 200 - quality * 2
    ql = [max(1, min(255, (q * scale + 50) // 100)) for q in _QL]
    qc = [max(1, min(255, (q * scale + 50) // 100)) for q in _QC]
    dcl, dcc, acl, acc = art.huffman_codes(art.DC_LUMA), art.huffman_codes(art.DC_CHROMA), art.huffman_codes(art.AC_LUMA), art.huffman_codes(art.AC_CHROMA)
    cos = [[math.cos((2 * x + 1) * u * math.pi / 16) for x in range(8)] for u in range(8)]
    out = bytearray()
    bits = [0, 0]  # buffer, count

    def put(code, length):
        for i in range(length - 1, -1, -1):
            bits[0] = (bits[0] << 1) | ((code >> i) & 1)
            bits[1] += 1
            if bits[1] == 8:
                out.append(bits[0])
                if bits[0] == 0xFF:
                    out.append(0)
                bits[0], bits[1] = 0, 0

    def magnitude(v):
        n = abs(v).bit_length()
        return n, (v if v >= 0 else v + (1 << n) - 1)

    def block(samples, q, dc_codes, ac_codes, previous):
        coeffs = [0.0] * 64
        for u in range(8):
            for v in range(8):
                s = 0.0
                for y in range(8):
                    row = samples[y * 8:(y + 1) * 8]
                    cv = cos[v][y]
                    for x in range(8):
                        s += row[x] * cos[u][x] * cv
                cu = math.sqrt(0.5) if u == 0 else 1.0
                cvv = math.sqrt(0.5) if v == 0 else 1.0
                coeffs[v * 8 + u] = 0.25 * cu * cvv * s
        quant = [int(round(coeffs[art.ZIGZAG[i]] / q[art.ZIGZAG[i]])) for i in range(64)]
        diff = quant[0] - previous
        n, m = magnitude(diff)
        put(*dc_codes[n])
        if n:
            put(m, n)
        run = 0
        for i in range(1, 64):
            if quant[i] == 0:
                run += 1
                continue
            while run > 15:
                put(*ac_codes[0xF0])
                run -= 16
            n, m = magnitude(quant[i])
            put(*ac_codes[(run << 4) | n])
            put(m, n)
            run = 0
        if run:
            put(*ac_codes[0x00])
        return quant[0]

    ycc = []
    for p in pixels:
        r, g, b = p[0], p[1], p[2]
        ycc.append((0.299 * r + 0.587 * g + 0.114 * b - 128, -0.1687 * r - 0.3313 * g + 0.5 * b,
                    0.5 * r - 0.4187 * g - 0.0813 * b))
    prev = [0, 0, 0]
    for by in range(0, h, 8):
        for bx in range(0, w, 8):
            for c in range(3):
                samples = []
                for y in range(8):
                    for x in range(8):
                        samples.append(ycc[min(h - 1, by + y) * w + min(w - 1, bx + x)][c])
                prev[c] = block(samples, ql if c == 0 else qc, dcl if c == 0 else dcc, acl if c == 0 else acc,
                                prev[c])
    if bits[1]:
        put((1 << (8 - bits[1])) - 1, 8 - bits[1])

    def segment(marker, data):
        return struct.pack(">BBH", 0xFF, marker, len(data) + 2) + data

    head = bytearray(b"\xff\xd8")
    head += segment(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
    head += segment(0xDB, bytes([0]) + bytes(ql[art.ZIGZAG[i]] for i in range(64)) +
                    bytes([1]) + bytes(qc[art.ZIGZAG[i]] for i in range(64)))
    head += segment(0xC0, struct.pack(">BHHB", 8, h, w, 3) + bytes([1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1]))
    for cls_id, table in ((0x00, art.DC_LUMA), (0x10, art.AC_LUMA), (0x01, art.DC_CHROMA), (0x11, art.AC_CHROMA)):
        head += segment(0xC4, bytes([cls_id]) + bytes(table[0]) + bytes(table[1]))
    head += segment(0xDA, bytes([3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0]))
    with open(path, "wb") as f:
        f.write(bytes(head) + bytes(out) + b"\xff\xd9")


def main(small_only=False):
    small = [
        ("glyph_editselect", edit_select(), 29, 29),
        ("unviewed_full", unviewed_dot(), 10, 10),
        ("ExplicitRed", explicit_flag(), 10, 10),
        ("empty_library_ipad", mortarboard(220), 220, 170),
        ("empty_library_iphone", mortarboard(150), 150, 116),
        ("emptyshelf_cap", mortarboard(44), 44, 34),
    ]
    for name, kind in (("book", "book"), ("video", "video"), ("audio", "audio"), ("app", "app"), ("doc", "doc"),
                       ("link", "link"), ("image", "image")):
        small.append(("media_mini_" + name, type_icon(kind, 14), 14, 14))
    for name, kind in (("iconMaterials", "all"), ("iconMedApps", "app"), ("iconMedAudio", "audio"),
                       ("iconMedBooks", "book"), ("iconMedDocs", "doc"), ("iconMedImages", "image"),
                       ("iconMedLinks", "link"), ("iconMedVideo", "video")):
        small.append((name, type_icon(kind, 30), 30, 30))
    for name, shade, w, h in small:
        art.render(name, w, h, shade)
    if small_only:
        return

    sizes = {"iphone": (60, 90), "ipad": (96, 144), "iphone@2x": (120, 180), "ipad@2x": (192, 288)}
    for kind in ("leather", "paperboard"):
        for suffix, (w, h) in sizes.items():
            art.write_png(os.path.join(OUT, "BookCover-%s-%s.png" % (kind, suffix)), w, h, cover_pixels(kind, w, h))
        write_jpeg(os.path.join(OUT, "BookCover-%s-large.jpg" % kind), 320, 480, cover_pixels(kind, 320, 480))
    art.write_png(os.path.join(OUT, "GenericBook.png"), 100, 150, cover_pixels("generic", 100, 150))
    art.write_png(os.path.join(OUT, "GenericBook@2x.png"), 200, 300, cover_pixels("generic", 200, 300))
    art.write_png(os.path.join(OUT, "bookshelf_book_binding.png"), 6, 16, binding_pixels(6, 16))
    art.write_png(os.path.join(OUT, "bookshelf_book_binding@2x.png"), 12, 32, binding_pixels(12, 32))
    for name, size in (("BookCover-foil.png", 24), ("BookCover-foil@2x.png", 48), ("BookCover-foil-large.png", 96)):
        art.write_png(os.path.join(OUT, name), size, size, foil_pixels(size))


if __name__ == "__main__":
    import sys
    main(small_only="--small-only" in sys.argv)
