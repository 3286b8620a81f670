#!/usr/bin/env python3
"""Draws the media picker's pictures into resources/ at 1x, 2x and 3x.

- glyph_videocam_wht: the grid's video mark, 22 x 12 points, white: a rounded camera body with a
  lens wedge to its right.
- Browser-ErrorLoading: a video item's placeholder, 60 x 60 points: a grey frame with a grey cross.
Run it again after changing a drawing: python3 scripts/make-media-picker-artwork.py
"""

import artwork as art

WHITE = (255, 255, 255, 255)


def videocam(x, y, w, h):
    if art.inside_round_rect(x, y, 0.5, 1.0, 14.5, 11.0, 2.0):
        return True
    return art.in_polygon(x, y, [(15.5, 6.0), (21.5, 1.5), (21.5, 10.5)])


GREY = (150, 150, 150, 255)


def placeholder(x, y, w, h):
    if art.inside_round_rect(x, y, 2.0, 2.0, w - 2.0, h - 2.0, 4.0) and not art.inside_round_rect(
            x, y, 5.0, 5.0, w - 5.0, h - 5.0, 2.0):
        return True
    return art.on_polyline(x, y, [(18.0, 18.0), (42.0, 42.0)], 3.0) or art.on_polyline(
        x, y, [(42.0, 18.0), (18.0, 42.0)], 3.0)


art.render("Browser-ErrorLoading", 60, 60, art.glyph(placeholder, GREY))
art.render("glyph_videocam_wht", 22, 12, art.glyph(videocam, WHITE))
