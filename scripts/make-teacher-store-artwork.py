#!/usr/bin/env python3
"""Draws the store hits' rating stars into resources/ at 1x, 2x and 3x.

Three stars per size and state: <size>StarEmpty<state> (a five-pointed outline),
<size>StarFull<state> (filled) and <size>StarHalf<state> (left half filled, right half outlined),
for the sizes "Small" (12 points), "Large" (20) and none (16), each plain and "Selected" (a
heavier outline). The app tints them orange, so only their shape (alpha) counts.
Run it again after changing a drawing: python3 scripts/make-teacher-store-artwork.py
"""

import math

import artwork as art

INK = (0, 0, 0, 255)
CLEAR = (0, 0, 0, 0)


def star_points(w, h):
    cx, cy = w / 2.0, h * 0.53
    outer, inner = w * 0.48, w * 0.19
    points = []
    for i in range(10):
        r = outer if i % 2 == 0 else inner
        a = -math.pi / 2 + i * math.pi / 5
        points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return points


def star(fill, outline):
    """fill: "none", "full" or "half"; outline: the rim width in points."""

    def shade(x, y, w, h):
        points = star_points(w, h)
        inside = art.in_polygon(x, y, points)
        if inside and (fill == "full" or (fill == "half" and x <= w / 2.0)):
            return INK
        if art.on_polyline(x, y, points + [points[0]], outline):
            return INK
        return CLEAR

    return shade


for size_word, side in (("Small", 12), ("Large", 20), ("", 16)):
    for state_word, rim in (("", max(0.9, side / 14.0)), ("Selected", max(1.4, side / 9.0))):
        for star_word, fill in (("Empty", "none"), ("Full", "full"), ("Half", "half")):
            art.render("%sStar%s%s" % (size_word, star_word, state_word), side, side, star(fill, rim))
