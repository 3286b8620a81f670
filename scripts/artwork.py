"""Drawing helpers every scripts/make-*-artwork.py imports: supersampled PNG rendering at 1x, 2x
and 3x, shape tests, a few shared drawings and a small baseline JPEG writer, all from the
standard library only. The scripts run from this folder, so a plain import finds this module.
"""

import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
SAMPLES = 3
CLEAR = (0, 0, 0, 0)
BLACK = (0, 0, 0, 255)


def write_png_rows(path, width, height, rows, alpha=True):
    """rows: one bytes-like row each, RGBA (alpha) or RGB, written without filtering."""
    raw = bytearray()
    for row in rows:
        raw.append(0)
        raw.extend(row)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        f.write(chunk(b"IEND", b""))


def write_png(path, width, height, pixels):
    """pixels: width * height RGBA colours of 0-255 integers, row by row."""
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            row.extend(pixels[y * width + x])
        rows.append(row)
    write_png_rows(path, width, height, rows)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(4))


def over(top, bottom):
    """Source-over of two straight-alpha colours (0-255 floats)."""
    ta, ba = top[3] / 255.0, bottom[3] / 255.0
    oa = ta + ba * (1 - ta)
    if oa <= 0:
        return (0.0, 0.0, 0.0, 0.0)
    return tuple((top[i] * ta + bottom[i] * ba * (1 - ta)) / oa for i in range(3)) + (oa * 255.0,)


def render(name, width, height, shade):
    """shade(x, y, w, h) -> straight RGBA at a point (in points); written at each scale."""
    for scale in (1, 2, 3):
        pw, ph = width * scale, height * scale
        pixels = []
        for py in range(ph):
            for px in range(pw):
                acc = [0.0, 0.0, 0.0, 0.0]
                for sy in range(SAMPLES):
                    for sx in range(SAMPLES):
                        x = (px + (sx + 0.5) / SAMPLES) / scale
                        y = (py + (sy + 0.5) / SAMPLES) / scale
                        c = shade(x, y, width, height)
                        a = c[3] / 255.0
                        acc[0] += c[0] * a
                        acc[1] += c[1] * a
                        acc[2] += c[2] * a
                        acc[3] += a
                n = SAMPLES * SAMPLES
                alpha = acc[3] / n
                if alpha > 0:
                    rgb = [acc[i] / acc[3] for i in range(3)]
                else:
                    rgb = [0, 0, 0]
                pixels.append(bytes(max(0, min(255, int(round(v)))) for v in rgb + [alpha * 255]))
        suffix = "" if scale == 1 else "@%dx" % scale
        write_png(os.path.join(OUT, name + suffix + ".png"), pw, ph, pixels)


def inside_round_rect(x, y, left, top, right, bottom, radius):
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def button(top, bottom, border, radius=5, highlight=None):
    """A rounded button: a one-point frame around a vertical gradient, a light top line inside."""

    def shade(x, y, w, h):
        if not inside_round_rect(x, y, 0, 0, w, h, radius):
            return (0, 0, 0, 0)
        if not inside_round_rect(x, y, 1, 1, w - 1, h - 1, max(radius - 1, 0.5)):
            return border
        fill = mix(top, bottom, (y - 1) / max(h - 2, 1))
        if highlight and y < 2:
            fill = over(highlight, fill)
        return fill

    return shade



# Shape tests: does a point lie in a shape?

def seg_distance(x, y, ax, ay, bx, by):
    """Distance from (x, y) to the segment a-b."""
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
    px, py = ax + t * dx, ay + t * dy
    return math.hypot(x - px, y - py)


def on_polyline(x, y, points, width):
    half = width / 2.0
    return any(seg_distance(x, y, *points[i], *points[i + 1]) <= half for i in range(len(points) - 1))


def in_polygon(x, y, points):
    inside = False
    j = len(points) - 1
    for i in range(len(points)):
        xi, yi = points[i]
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def in_circle(x, y, cx, cy, r):
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def on_ring(x, y, cx, cy, r, width):
    return abs(math.hypot(x - cx, y - cy) - r) <= width / 2.0


def glyph(test, colour=BLACK):
    """A shape given by a point test, in one colour."""

    def shade(x, y, w, h):
        return colour if test(x, y, w, h) else CLEAR

    return shade



# Drawings more than one script uses.

def field(fill_top, fill_bottom, rim):
    """A rounded field, stretchable between caps of 14, with a one-point rim."""
    def shade(x, y, w, h):
        r = h / 2 - 0.5
        if not inside_round_rect(x, y, 0.5, 0.5, w - 0.5, h - 0.5, r):
            return (0, 0, 0, 0)
        if not inside_round_rect(x, y, 1.5, 1.5, w - 1.5, h - 1.5, r - 1):
            return rim
        return mix(fill_top, fill_bottom, y / h)

    return shade


def magnifier(colour):
    """A lens and its handle."""
    def shade(x, y, w, h):
        cx, cy, r = w * 0.42, h * 0.42, w * 0.27
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) <= 0.9:
            return colour
        # The handle, down and to the right from the lens.
        t = ((x - cx) + (y - cy)) / math.sqrt(2)
        n = abs((x - cx) - (y - cy)) / math.sqrt(2)
        if r <= t <= r + w * 0.3 and n <= 1.1:
            return colour
        return (0, 0, 0, 0)

    return shade



# Baseline JPEG (standard tables, 4:4:4).

ZIGZAG = [0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6, 7,
          14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46,
          53, 60, 61, 54, 47, 55, 62, 63]
LUMA_Q = [16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69, 56, 14, 17, 22,
          29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92, 49, 64, 78, 87, 103,
          121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99]
CHROMA_Q = [17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99,
            99, 99, 99, 99, 99] + [99] * 32
# Quality about 85: the standard tables scaled down.
LUMA_Q = [max(1, round(q * 0.3)) for q in LUMA_Q]
CHROMA_Q = [max(1, round(q * 0.3)) for q in CHROMA_Q]
# Standard Huffman tables: code counts by length 1-16, then the symbols.
DC_LUMA = ([0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0], list(range(12)))
DC_CHROMA = ([0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0], list(range(12)))
AC_LUMA = ([0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D], bytes.fromhex(
    "01020300041105122131410613516107227114328191a1082342b1c11552d1f02433627282090a161718191a25262728292a3435363738"
    "393a434445464748494a535455565758595a636465666768696a737475767778797a838485868788898a92939495969798999aa2a3a4a5"
    "a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9fa"))
AC_CHROMA = ([0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77], bytes.fromhex(
    "000102031104052131061241510761711322328108144291a1b1c109233352f0156272d10a162434e125f11718191a262728292a353637"
    "38393a434445464748494a535455565758595a636465666768696a737475767778797a82838485868788898a92939495969798999aa2a3"
    "a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae2e3e4e5e6e7e8e9eaf2f3f4f5f6f7f8f9fa"))


def huffman_codes(table):
    counts, symbols = table
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(counts[length - 1]):
            codes[symbols[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


class Bits:
    def __init__(self):
        self.out, self.acc, self.n = bytearray(), 0, 0

    def put(self, value, length):
        for i in range(length - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0)
                self.acc, self.n = 0, 0

    def flush(self):
        while self.n:
            self.put(1, 1)


def category(v):
    v = abs(v)
    n = 0
    while v:
        v >>= 1
        n += 1
    return n


COS = [[math.cos((2 * x + 1) * u * math.pi / 16) for x in range(8)] for u in range(8)]


def encode_block(bits, block, quant, previous_dc, dc_codes, ac_codes):
    coeffs = [0] * 64
    for v in range(8):
        for u in range(8):
            s = sum(block[y * 8 + x] * COS[u][x] * COS[v][y] for y in range(8) for x in range(8))
            cu = math.sqrt(0.5) if u == 0 else 1.0
            cv = math.sqrt(0.5) if v == 0 else 1.0
            coeffs[v * 8 + u] = int(round(0.25 * cu * cv * s / quant[v * 8 + u]))
    zz = [coeffs[i] for i in ZIGZAG]
    diff = zz[0] - previous_dc
    size = category(diff)
    bits.put(*dc_codes[size])
    if size:
        bits.put(diff if diff > 0 else diff + (1 << size) - 1, size)
    run = 0
    for k in range(1, 64):
        if zz[k] == 0:
            run += 1
            continue
        while run > 15:
            bits.put(*ac_codes[0xF0])
            run -= 16
        size = category(zz[k])
        bits.put(*ac_codes[(run << 4) | size])
        bits.put(zz[k] if zz[k] > 0 else zz[k] + (1 << size) - 1, size)
        run = 0
    if run:
        bits.put(*ac_codes[0x00])
    return zz[0]


def write_jpeg(path, width, height, rgb):
    def segment(marker, data):
        return bytes([0xFF, marker]) + (len(data) + 2).to_bytes(2, "big") + data

    head = b"\xff\xd8" + segment(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
    head += segment(0xDB, bytes([0]) + bytes(LUMA_Q[i] for i in ZIGZAG) + bytes([1]) + bytes(CHROMA_Q[i] for i in ZIGZAG))
    head += segment(0xC0, bytes([8]) + height.to_bytes(2, "big") + width.to_bytes(2, "big") +
                    bytes([3, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1]))
    for cls_id, table in ((0x00, DC_LUMA), (0x10, AC_LUMA), (0x01, DC_CHROMA), (0x11, AC_CHROMA)):
        head += segment(0xC4, bytes([cls_id]) + bytes(table[0]) + bytes(table[1]))
    head += segment(0xDA, bytes([3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0]))
    codes = [(huffman_codes(DC_LUMA), huffman_codes(AC_LUMA)), (huffman_codes(DC_CHROMA), huffman_codes(AC_CHROMA))]
    bits, dc = Bits(), [0, 0, 0]
    for by in range(0, height, 8):
        for bx in range(0, width, 8):
            planes = [[], [], []]
            for y in range(8):
                for x in range(8):
                    r, g, b = rgb[min(by + y, height - 1) * width + min(bx + x, width - 1)]
                    planes[0].append(0.299 * r + 0.587 * g + 0.114 * b - 128)
                    planes[1].append(-0.168736 * r - 0.331264 * g + 0.5 * b)
                    planes[2].append(0.5 * r - 0.418688 * g - 0.081312 * b)
            for c in range(3):
                dc_codes, ac_codes = codes[0 if c == 0 else 1]
                dc[c] = encode_block(bits, planes[c], LUMA_Q if c == 0 else CHROMA_Q, dc[c], dc_codes, ac_codes)
    bits.flush()
    with open(path, "wb") as f:
        f.write(head + bytes(bits.out) + b"\xff\xd9")


def wood_grain(width, height):
    """Vertical grain that tiles: bands of two browns bent around two knots."""
    dark, light = (92, 54, 28), (160, 104, 58)
    knots = [(0.3 * width, 0.25 * height, 9.0), (0.75 * width, 0.7 * height, 7.0)]
    pixels = []
    for y in range(height):
        for x in range(width):
            bend = 0.0
            for kx, ky, r in knots:
                dx = ((x - kx + width / 2) % width) - width / 2
                dy = ((y - ky + height / 2) % height) - height / 2
                bend += r * r * 6 / (dx * dx + dy * dy + r * r) * (1 if dx >= 0 else -1)
            phase = (x + bend + 3 * math.sin(2 * math.pi * y / height)) * 2 * math.pi / (width / 6)
            t = 0.5 + 0.5 * math.sin(phase) * (0.7 + 0.3 * math.sin(2 * math.pi * 3 * y / height))
            pixels.append(tuple(dark[i] + (light[i] - dark[i]) * t for i in range(3)))
    return pixels

