#!/usr/bin/env python3
"""Draws the library frame's view-switch glyphs, the kit's search bar artwork and the table quick
scroller's track and dots into resources/ at 1x, 2x and 3x.

Our own artwork, drawn with the helpers of artwork.py. Run it
again after changing a drawing: python3 scripts/make-kit2-frame-artwork.py
"""

import math

import artwork as art

CLEAR = (0, 0, 0, 0)


def grid_cells(x, y, w, h):
    """Four rounded squares in a 2 x 2 grid, centred."""
    size, gap = 6, 2
    left, top = (w - 2 * size - gap) / 2, (h - 2 * size - gap) / 2
    for row in range(2):
        for col in range(2):
            cx, cy = left + col * (size + gap), top + row * (size + gap)
            if art.inside_round_rect(x, y, cx, cy, cx + size, cy + size, 1):
                return True
    return False


def list_rows(x, y, w, h):
    """A bullet and a line for each of three rows, centred."""
    rows, height, gap = 3, 3, 2
    top = (h - rows * height - (rows - 1) * gap) / 2
    left, right = (w - 16) / 2, (w + 16) / 2
    for row in range(rows):
        ry = top + row * (height + gap)
        if art.inside_round_rect(x, y, left, ry, left + height, ry + height, 0.5):
            return True
        if art.inside_round_rect(x, y, left + height + 2, ry, right, ry + height, 0.5):
            return True
    return False


def etched(shape):
    """A light glyph pressed into the wood: a dark line under it."""
    def shade(x, y, w, h):
        if shape(x, y, w, h):
            return (255, 247, 232, 235)
        if shape(x, y - 1, w, h):
            return (60, 26, 4, 150)
        return CLEAR

    return shade


def solid(shape, colour):
    def shade(x, y, w, h):
        return colour if shape(x, y, w, h) else CLEAR

    return shade


def dot(colour):
    def shade(x, y, w, h):
        r = min(w, h) / 2
        return colour if math.hypot(x - w / 2, y - h / 2) <= r else CLEAR

    return shade


def track(x, y, w, h):
    """A rounded, dark, translucent groove, stretchable between top and bottom caps of 13."""
    if not art.inside_round_rect(x, y, 0.5, 0.5, w - 0.5, h - 0.5, w / 2 - 0.5):
        return CLEAR
    return (40, 40, 44, 110)


def main():
    for name, w, h, shade in [
        ("QVLibraryViewSwitchGridEtched", 20, 16, etched(grid_cells)),
        ("QVLibraryViewSwitchListEtched", 20, 16, etched(list_rows)),
        ("QVLibraryViewSwitchGridSolid", 20, 16, solid(grid_cells, (255, 255, 255, 255))),
        ("QVLibraryViewSwitchListSolid", 20, 16, solid(list_rows, (255, 255, 255, 255))),
        ("SearchIcon", 14, 14, art.magnifier((120, 120, 126, 255))),
        ("SearchBackground", 30, 31, art.field((255, 255, 255, 255), (240, 240, 242, 255),
                                                   (168, 168, 174, 255))),
        ("quickScroll-track", 23, 40, track),
        ("quickScroll-dot-large", 6, 6, dot((90, 90, 96, 255))),
        ("quickScroll-dot-small", 4, 4, dot((130, 130, 136, 230))),
    ]:
        art.render(name, w, h, shade)
        print(name)


if __name__ == "__main__":
    main()
