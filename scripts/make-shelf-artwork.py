#!/usr/bin/env python3
"""Draws the classic bookshelf art's source pictures into resources/: the wood tile of the
background, the logo plaque, the side shadings and the shelf boards.

Our own artwork, drawn with the helpers of artwork.py (PNG at 1x, 2x and 3x, and JPEG). Run it again after changing a drawing:
python3 scripts/make-shelf-artwork.py
"""

import math
import os

import artwork as art


def side_shading(strength):
    """Dark at the left edge, fading to nothing; mirrored for the right edge when drawn."""

    def shade(x, y, w, h):
        t = 1 - x / w
        return (20, 10, 4, 255 * strength * t * t)

    return shade


def board():
    """A shelf board seen from the front: the lit top face, the front edge with grain along it,
    and a soft shadow cast below."""

    def shade(x, y, w, h):
        grain = 0.5 + 0.5 * math.sin(y * 2.3 + math.sin(x * 0.21) * 1.6 + math.sin(x * 0.05) * 2.5)
        if y < 9:
            return art.mix((196, 142, 88, 255), (170, 116, 66, 255), y / 9 * 0.6 + 0.4 * grain)
        if y < 10:
            return (232, 190, 140, 255)
        if y < 25:
            return art.mix(art.mix((150, 98, 52, 255), (112, 70, 34, 255), (y - 10) / 15), (96, 58, 28, 255),
                           0.3 * grain)
        if y < 26:
            return (60, 34, 14, 255)
        t = (y - 26) / (h - 26)
        return (20, 10, 4, 170 * (1 - t) ** 2)

    return shade


def logo():
    """A brass plaque with a rim and three upright books."""

    def shade(x, y, w, h):
        if not art.inside_round_rect(x, y, 0.5, 0.5, w - 0.5, h - 0.5, 8):
            return (0, 0, 0, 0)
        if not art.inside_round_rect(x, y, 3, 3, w - 3, h - 3, 6):
            return (122, 88, 40, 255)
        for i, (left, top) in enumerate([(0.36, 0.26), (0.46, 0.2), (0.56, 0.3)]):
            if left * w <= x <= left * w + 0.08 * w and top * h <= y <= h * 0.8:
                return ((236, 222, 190, 255), (214, 196, 150, 255), (226, 208, 168, 255))[i]
        if y > h * 0.8 and y < h * 0.84 and 0.3 * w <= x <= 0.7 * w:
            return (236, 222, 190, 255)
        return art.mix((206, 168, 92, 255), (160, 120, 58, 255), y / h)

    return shade


def main():
    art.write_jpeg(os.path.join(art.OUT, "WoodTile.jpg"), 64, 64, art.wood_grain(64, 64))
    print("WoodTile.jpg")
    for name, w, h, shade in [
        ("zelvarlogo", 120, 44, logo()),
        ("topshelf side shading-iPad", 48, 8, side_shading(0.6)),
        ("topshelf side shading-iPhone", 28, 8, side_shading(0.6)),
        ("Side Shading-iPad", 32, 8, side_shading(0.45)),
        ("Side Shading-iPhone", 18, 8, side_shading(0.45)),
        ("Shelf", 64, 36, board()),
        ("Shelf-Landscape", 64, 36, board()),
        ("Shelf-Landscape-568h", 64, 36, board()),
    ]:
        art.render(name, w, h, shade)
        print(name)


if __name__ == "__main__":
    main()
