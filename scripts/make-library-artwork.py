#!/usr/bin/env python3
"""Draws the library's search fields and their magnifier glyphs into resources/ at 1x, 2x and 3x.

Our own artwork, drawn with the helpers of artwork.py. Run it again after changing a
drawing: python3 scripts/make-library-artwork.py
"""

import artwork as art
from artwork import field, magnifier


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
