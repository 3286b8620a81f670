#!/usr/bin/env python3
"""Draws the start-up screen's launch images and the welcome page's tile icons into resources/.

Our own artwork, written as PNG with the helpers of artwork.py:
- LaunchImage-*: the welcome page's blue gradient, top to bottom, with a white open-book mark a
  third of the way down; one file per device and orientation, named as the start-up screen asks
  for them (the scale is part of the name).
- icon_moviebook, icon_courses, icon_buildcourses: white line drawings on clear, 70 points square,
  at 1x, 2x and 3x (3 x 3 supersampled).
Run it again after changing a drawing: python3 scripts/make-shell-root-artwork.py
"""

import math
import os

from artwork import OUT, on_polyline, write_png_rows

TOP = (67, 81, 136)
MID = (91, 112, 167)
BOTTOM = (115, 143, 198)


def gradient(t):
    if t < 0.6:
        a, b, u = TOP, MID, t / 0.6
    else:
        a, b, u = MID, BOTTOM, (t - 0.6) / 0.4
    return tuple(int(round(a[i] + (b[i] - a[i]) * u)) for i in range(3))


def book_mark(x, y):
    """The open book in a unit box: two pages meeting at a spine, as strokes."""
    left = [(0.5, 0.25), (0.3, 0.15), (0.05, 0.2), (0.05, 0.8), (0.3, 0.75), (0.5, 0.85)]
    right = [(0.5, 0.25), (0.7, 0.15), (0.95, 0.2), (0.95, 0.8), (0.7, 0.75), (0.5, 0.85)]
    spine = [(0.5, 0.25), (0.5, 0.85)]
    return on_polyline(x, y, left, 0.06) or on_polyline(x, y, right, 0.06) or on_polyline(x, y, spine, 0.05)


def launch_image(name, width, height, scale):
    mark = int(min(width, height) * 0.22)
    mx = (width - mark) // 2
    my = height // 3 - mark // 2
    rows = []
    for y in range(height):
        base = gradient(y / max(1, height - 1))
        row = bytearray(bytes(base) * width)
        if my <= y < my + mark:
            for x in range(mx, mx + mark):
                hits = 0
                for sy in range(3):
                    for sx in range(3):
                        if book_mark((x - mx + (sx + 0.5) / 3) / mark, (y - my + (sy + 0.5) / 3) / mark):
                            hits += 1
                if hits:
                    t = hits / 9.0
                    row[x * 3:x * 3 + 3] = bytes(int(round(base[i] + (255 - base[i]) * t)) for i in range(3))
        rows.append(bytes(row))
    write_png_rows(os.path.join(OUT, name + ".png"), width, height, rows, False)
    del scale


def film_book(x, y):
    frame = on_polyline(x, y, [(8, 14), (62, 14), (62, 46), (8, 46), (8, 14)], 3)
    holes = any(abs(x - hx) <= 2 and abs(y - hy) <= 2 for hx in (16, 28, 40, 52) for hy in (20, 40))
    pages = on_polyline(x, y, [(35, 52), (20, 48), (10, 50), (10, 62), (20, 60), (35, 64), (50, 60), (60, 62),
                               (60, 50), (50, 48), (35, 52), (35, 64)], 2.5)
    return frame or holes or pages


def courses(x, y):
    cap = on_polyline(x, y, [(6, 26), (35, 12), (64, 26), (35, 40), (6, 26)], 3)
    body = on_polyline(x, y, [(18, 32), (18, 48), (35, 56), (52, 48), (52, 32)], 3)
    tassel = on_polyline(x, y, [(64, 26), (64, 46)], 2.5) or math.hypot(x - 64, y - 49) <= 3
    return cap or body or tassel


def build(x, y):
    page = on_polyline(x, y, [(10, 8), (44, 8), (52, 16), (52, 62), (10, 62), (10, 8)], 3)
    lines = any(on_polyline(x, y, [(18, ly), (40, ly)], 2.5) for ly in (22, 32, 42))
    pencil = on_polyline(x, y, [(38, 58), (64, 32)], 6) and not on_polyline(x, y, [(39, 57), (63, 33)], 2)
    tip = on_polyline(x, y, [(34, 62), (38, 58)], 3)
    return page or lines or pencil or tip


def icon(name, test, size=70):
    for scale in (1, 2, 3):
        side = size * scale
        rows = []
        for py in range(side):
            row = bytearray()
            for px in range(side):
                hits = 0
                for sy in range(3):
                    for sx in range(3):
                        if test((px + (sx + 0.5) / 3) / scale, (py + (sy + 0.5) / 3) / scale):
                            hits += 1
                row.extend((255, 255, 255, int(round(255 * hits / 9.0))))
            rows.append(bytes(row))
        suffix = "" if scale == 1 else "@%dx" % scale
        write_png_rows(os.path.join(OUT, name + suffix + ".png"), side, side, rows, True)


def main():
    launch = [
        ("LaunchImage-700-Portrait@2x~ipad", 1536, 2048, 2),
        ("LaunchImage-700-Landscape@2x~ipad", 2048, 1536, 2),
        ("LaunchImage-700-Portrait~ipad", 768, 1024, 1),
        ("LaunchImage-700-Landscape~ipad", 1024, 768, 1),
        ("LaunchImage-800-Portrait-736h@3x", 1242, 2208, 3),
        ("LaunchImage-800-Landscape-736h@3x", 2208, 1242, 3),
        ("LaunchImage-800-667h@2x", 750, 1334, 2),
        ("LaunchImage-700-568h@2x", 640, 1136, 2),
        ("LaunchImage-700@2x", 640, 960, 2),
    ]
    for name, width, height, scale in launch:
        launch_image(name, width, height, scale)
    icon("icon_moviebook", film_book)
    icon("icon_courses", courses)
    icon("icon_buildcourses", build)


if __name__ == "__main__":
    main()
