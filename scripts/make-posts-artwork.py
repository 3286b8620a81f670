#!/usr/bin/env python3
"""Draws the assignment rows' pictures into resources/ at 1x, 2x and 3x.

Our own artwork, drawn with the helpers of artwork.py. All are black shapes on clear that the rows
show as templates in their tint: checkbox_off is a round-cornered square outline, checkbox_on the
same square filled with a tick cut out of it, chevron_button a ring around a forward chevron (the
tablet row's way to the assignment's post).
Run it again after changing a drawing: python3 scripts/make-posts-artwork.py
"""

import artwork as art
from artwork import glyph, on_polyline, on_ring

BOX = 23
STROKE = 1.5
TICK = [(6.5, 11.8), (10.0, 15.3), (16.8, 7.8)]


def checkbox(ticked):
    left, top, right, bottom, radius = 3.0, 3.0, 20.0, 20.0, 3.5

    def test(x, y, w, h):
        if ticked:
            return art.inside_round_rect(x, y, left - STROKE / 2, top - STROKE / 2, right + STROKE / 2,
                                         bottom + STROKE / 2, radius + STROKE / 2) and \
                not on_polyline(x, y, TICK, 2.2)
        outer = art.inside_round_rect(x, y, left - STROKE / 2, top - STROKE / 2, right + STROKE / 2,
                                      bottom + STROKE / 2, radius + STROKE / 2)
        inner = art.inside_round_rect(x, y, left + STROKE / 2, top + STROKE / 2, right - STROKE / 2,
                                      bottom - STROKE / 2, radius - STROKE / 2)
        return outer and not inner

    return glyph(test)


def chevron_button(x, y, w, h):
    cx, cy = w / 2.0, h / 2.0
    chevron = [(cx - 2.0, cy - 5.0), (cx + 3.0, cy), (cx - 2.0, cy + 5.0)]
    if on_ring(x, y, cx, cy, 9.5, STROKE) or on_polyline(x, y, chevron, 1.8):
        return art.BLACK
    return art.CLEAR


def main():
    art.render("checkbox_off", BOX, BOX, checkbox(False))
    art.render("checkbox_on", BOX, BOX, checkbox(True))
    art.render("chevron_button", 22, 22, chevron_button)


if __name__ == "__main__":
    main()
