#!/usr/bin/env python3
"""Draws the search sheet's pictures into resources/ at 1x, 2x and 3x.

Our own artwork, drawn with the helpers of artwork.py: glyph_searchbox is the grey magnifier the
search field shows at its left; greyplaceholder the light grey square a result row shows while a
cover or picture is on its way.
Run it again after changing a drawing: python3 scripts/make-search-artwork.py
"""

import artwork as art


def placeholder(x, y, w, h):
    if not art.inside_round_rect(x, y, 0, 0, w, h, 3):
        return (0, 0, 0, 0)
    return art.mix((226, 227, 230, 255), (212, 213, 217, 255), y / h)


def main():
    art.render("glyph_searchbox", 22, 16, art.magnifier((142, 142, 147, 255)))
    art.render("greyplaceholder", 60, 60, placeholder)


if __name__ == "__main__":
    main()
