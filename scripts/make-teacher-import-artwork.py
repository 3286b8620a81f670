#!/usr/bin/env python3
"""Draws the material import screens' pictures into resources/ at 1x, 2x and 3x.

- feed_icon_large: the feed subscription's mark, 60 x 60 points: an orange rounded square holding
  a white dot and two quarter arcs spreading from the lower left corner.
- feed_icon_sidebar: the same mark at 24 x 24 points, for the web-link form's feed row.
- feed_icon_small: the same mark at 12 x 13 points, for a feed material's row.
Run it again after changing a drawing: python3 scripts/make-teacher-import-artwork.py
"""

import math

import artwork as art

ORANGE = (242, 132, 30, 255)
WHITE = (255, 255, 255, 255)
CLEAR = (0, 0, 0, 0)


def feed(x, y, w, h):
    if not art.inside_round_rect(x, y, 0, 0, w, h, w * 0.18):
        return CLEAR
    # Coordinates from the lower left corner of the inner square, in units of the side.
    u, v = (x - w * 0.22) / w, (h * 0.78 - y) / h
    if art.in_circle(u, v, 0.06, 0.06, 0.075):
        return WHITE
    if u >= -0.02 and v >= -0.02:
        r = math.hypot(u, v)
        if abs(r - 0.33) <= 0.065 or abs(r - 0.56) <= 0.065:
            return WHITE
    return ORANGE


art.render("feed_icon_large", 60, 60, feed)
art.render("feed_icon_sidebar", 24, 24, feed)
art.render("feed_icon_small", 12, 13, feed)
