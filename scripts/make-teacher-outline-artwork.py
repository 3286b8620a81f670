#!/usr/bin/env python3
"""Draws the teacher outline editor's pictures into resources/ at 1x, 2x and 3x.

- grabber: the drag handle at a row's right end, 22 x 14 points: three grey bars.
- glyph_outline_indent, glyph_outline_outdent: 26 x 22 points, black (drawn as templates in the
  bar's tint): four text lines, the middle two shifted right, with an arrow pointing right
  (indent) or left (outdent).
- glyph_outline_format: 26 x 22 points, black: three short numbered lines, a dot before each.
Run it again after changing a drawing: python3 scripts/make-teacher-outline-artwork.py
"""

import artwork as art

GREY = (150, 150, 150, 255)


def grabber(x, y, w, h):
    return any(abs(y - cy) <= 1.0 and 2.0 <= x <= w - 2.0 for cy in (3.0, 7.0, 11.0))


def lines(x, y, w):
    if abs(y - 3.0) <= 1.0 or abs(y - 19.0) <= 1.0:
        return 2.0 <= x <= w - 2.0
    if abs(y - 9.0) <= 1.0 or abs(y - 13.0) <= 1.0:
        return 12.0 <= x <= w - 2.0
    return False


def indent(x, y, w, h):
    return lines(x, y, w) or art.on_polyline(x, y, [(2.0, 7.0), (7.0, 11.0), (2.0, 15.0)], 1.6)


def outdent(x, y, w, h):
    return lines(x, y, w) or art.on_polyline(x, y, [(8.0, 7.0), (3.0, 11.0), (8.0, 15.0)], 1.6)


def numbered(x, y, w, h):
    for cy in (4.0, 11.0, 18.0):
        if art.in_circle(x, y, 4.0, cy, 1.8):
            return True
        if abs(y - cy) <= 1.0 and 9.0 <= x <= w - 2.0:
            return True
    return False


art.render("grabber", 22, 14, art.glyph(grabber, GREY))
art.render("glyph_outline_indent", 26, 22, art.glyph(indent))
art.render("glyph_outline_outdent", 26, 22, art.glyph(outdent))
art.render("glyph_outline_format", 26, 22, art.glyph(numbered))
