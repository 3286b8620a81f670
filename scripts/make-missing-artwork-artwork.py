#!/usr/bin/env python3
"""Draws the picture shown for audio that has no artwork and no course cover into
resources/Lumora-missing-768.jpg: a slate square with a pale ring and two beamed notes. Our own
artwork, written with the JPEG helper of artwork.py. Run it again after changing the drawing:
python3 scripts/make-missing-artwork-artwork.py
"""

import math
import os

from artwork import OUT, write_jpeg

W = H = 768


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def inside_notes(x, y):
    # Two note heads (tilted ellipses), their stems and the beam joining them.
    for hx, hy in ((300, 500), (480, 460)):
        dx, dy = x - hx, y - hy
        c, s = math.cos(-0.45), math.sin(-0.45)
        u, v = dx * c - dy * s, dx * s + dy * c
        if (u / 46) ** 2 + (v / 32) ** 2 <= 1:
            return True
        if hx + 30 <= x <= hx + 44 and hy - 250 <= y <= hy - 8:
            return True
    # The beam, from the top of one stem to the other.
    t = (x - 330) / (524 - 330)
    if 0 <= t <= 1:
        top = 250 + (210 - 250) * t
        if top <= y <= top + 40:
            return True
    return False


def picture():
    top, bottom, ring, ink = (70, 82, 98), (38, 46, 58), (150, 164, 182), (226, 232, 240)
    cx, cy = W / 2, H / 2
    pixels = []
    for y in range(H):
        for x in range(W):
            px = mix(top, bottom, y / H)
            r = math.hypot(x - cx, y - cy)
            if 300 <= r <= 312:
                px = ring
            if inside_notes(x, y):
                px = ink
            pixels.append(px)
    return pixels


def main():
    write_jpeg(os.path.join(OUT, "Lumora-missing-768.jpg"), W, H, picture())
    print("Lumora-missing-768.jpg")


if __name__ == "__main__":
    main()
