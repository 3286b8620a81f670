#!/usr/bin/env python3
"""Draws the teacher dashboard's pictures into resources/ at 1x, 2x and 3x.

- plus_large: a thin plus, 40 x 40 points, black (the Create row draws it as a template, in its
  tint colour).
- request_approve: the hand-off sheets' confirmation mark, 64 x 64 points: a green ring holding a
  check mark.
Run it again after changing a drawing: python3 scripts/make-teacher-dashboard-artwork.py
"""

import artwork as art

GREEN = (46, 160, 80, 255)


def plus(x, y, w, h):
    cx, cy, half, arm = w / 2.0, h / 2.0, 1.0, 16.0
    return (abs(x - cx) <= half and abs(y - cy) <= arm) or (abs(y - cy) <= half and abs(x - cx) <= arm)


def approve(x, y, w, h):
    if art.on_ring(x, y, w / 2.0, h / 2.0, 29.0, 3.0):
        return True
    return art.on_polyline(x, y, [(18.0, 33.0), (28.0, 43.0), (46.0, 22.0)], 4.0)


art.render("plus_large", 40, 40, art.glyph(plus))
art.render("request_approve", 64, 64, art.glyph(approve, GREEN))
