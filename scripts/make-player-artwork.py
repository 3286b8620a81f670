#!/usr/bin/env python3
"""Draws the audio/video cover picture into resources/skyrill.jpg: a dusk sky over a hill with a
play mark in the middle. Our own artwork, written with the JPEG helper of
artwork.py. Run it again after changing the drawing:
python3 scripts/make-player-artwork.py
"""

import os

from artwork import OUT, write_jpeg

W, H = 256, 256


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def cover():
    top, horizon, hill = (28, 40, 92), (236, 150, 96), (44, 52, 60)
    pixels = []
    for y in range(H):
        for x in range(W):
            ridge = H * 0.72 - 18 * (1 - ((x - W * 0.4) / (W * 0.6)) ** 2)
            if y > ridge:
                px = hill
            else:
                px = mix(top, horizon, (y / ridge) ** 1.6)
            # A right-pointing triangle, the play mark.
            cx, cy, r = W * 0.5, H * 0.42, W * 0.16
            if cx - r * 0.6 <= x and abs(y - cy) <= (cx + r - x) * 0.62:
                px = mix(px, (250, 248, 240), 0.85)
            pixels.append(px)
    return pixels


def main():
    write_jpeg(os.path.join(OUT, "skyrill.jpg"), W, H, cover())
    print("skyrill.jpg")


if __name__ == "__main__":
    main()
