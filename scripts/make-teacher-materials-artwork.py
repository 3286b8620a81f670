#!/usr/bin/env python3
"""Draws the teacher materials lists' pictures into resources/ at 1x, 2x and 3x.

- circle_checkmark: the mark on a material already in the course, 22 x 22 points: a ring with a
  check inside, in black on clear (the row tints it as a template).
Run it again after changing a drawing: python3 scripts/make-teacher-materials-artwork.py
"""

import artwork as art


def checked_ring(x, y, w, h):
    c = w / 2.0
    return art.on_ring(x, y, c, c, c - 1.2, 1.8) or art.on_polyline(
        x, y, [(w * 0.28, h * 0.52), (w * 0.44, h * 0.68), (w * 0.73, h * 0.34)], 2.0)


art.render("circle_checkmark", 22, 22, art.glyph(checked_ring))
