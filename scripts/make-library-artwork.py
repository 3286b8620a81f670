#!/usr/bin/env python3
"""Draws the library's search fields and their magnifier glyphs into resources/ at 1x, 2x and 3x.

Our own artwork, drawn with the helpers of make-theme-artwork.py. Run it again after changing a
drawing: python3 scripts/make-library-artwork.py
"""

import importlib.util
import math
import os

_spec = importlib.util.spec_from_file_location(
    "theme_artwork", os.path.join(os.path.dirname(os.path.abspath(__file__)), "make-theme-artwork.py"))
art = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(art)


def field(fill_top, fill_bottom, rim):
    """A rounded field, stretchable between caps of 14, with a one-point rim."""
    def shade(x, y, w, h):
        r = h / 2 - 0.5
        if not art.inside_round_rect(x, y, 0.5, 0.5, w - 0.5, h - 0.5, r):
            return (0, 0, 0, 0)
        if not art.inside_round_rect(x, y, 1.5, 1.5, w - 1.5, h - 1.5, r - 1):
            return rim
        return art.mix(fill_top, fill_bottom, y / h)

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


def main():
    for name, w, h, shade in [
        ("wood-search-field", 29, 31, field((84, 52, 30, 235), (110, 72, 44, 235), (58, 34, 18, 255))),
        ("wood-search-glyph", 14, 14, magnifier((255, 255, 255, 200))),
        ("list-view-search-field-iphone", 29, 31, field((255, 255, 255, 255), (246, 246, 246, 255),
                                                        (190, 190, 194, 255))),
        ("UISearchFieldIcon", 14, 14, magnifier((142, 142, 147, 255))),
    ]:
        art.render(name, w, h, shade)
        print(name)


if __name__ == "__main__":
    main()
