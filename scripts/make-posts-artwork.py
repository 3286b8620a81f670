#!/usr/bin/env python3
"""Draws the assignment and post rows' pictures into resources/ at 1x, 2x and 3x.

Our own artwork, drawn with the helpers of artwork.py. All are black shapes on clear that the rows
show as templates in their tint: checkbox_off is a round-cornered square outline, checkbox_on the
same square filled with a tick cut out of it, chevron_button a ring around a forward chevron (the
tablet row's way to the assignment's post), glyph_assignment a clipboard with a tick (a post's
assignment count), glyph_discuss_black two overlapping speech bubbles (its discussions). Also
instructor_placeholder_mini, a grey head and shoulders in a circle, shown at low opacity while a
post's author has no picture. The Posts sidebar's row glyphs, 22 points: sidebar_posts a page
with lines of text, sidebar_assignment and sidebar_discussions the clipboard and the bubbles above,
drawn larger.
Run it again after changing a drawing: python3 scripts/make-posts-artwork.py
"""

import artwork as art
from artwork import glyph, in_circle, in_polygon, on_polyline, on_ring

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


def assignment_glyph(x, y, w, h):
    board = art.inside_round_rect(x, y, 2.5, 2.5, 13.5, 15.0, 1.5)
    inner = art.inside_round_rect(x, y, 4.0, 4.0, 12.0, 13.5, 0.8)
    clip = art.inside_round_rect(x, y, 5.5, 1.0, 10.5, 4.0, 1.0)
    tick = on_polyline(x, y, [(5.2, 8.8), (7.3, 10.9), (10.8, 6.6)], 1.4)
    return art.BLACK if (board and not inner) or clip or tick else art.CLEAR


def discuss_glyph(x, y, w, h):
    back = art.inside_round_rect(x, y, 1.0, 1.5, 10.5, 8.5, 2.5) or in_polygon(x, y, [(3, 8), (2.5, 11), (6, 8)])
    front_outer = art.inside_round_rect(x, y, 5.0, 5.5, 15.0, 12.5, 2.5) or \
        in_polygon(x, y, [(12, 12), (13.5, 15), (9.5, 12)])
    front_gap = art.inside_round_rect(x, y, 4.0, 4.5, 16.0, 13.5, 3.0)
    if front_outer:
        return art.BLACK
    if back and not front_gap:
        return art.BLACK
    return art.CLEAR


def instructor_placeholder(x, y, w, h):
    cx = w / 2.0
    if not in_circle(x, y, cx, h / 2.0, w / 2.0):
        return art.CLEAR
    if in_circle(x, y, cx, h * 0.38, w * 0.18) or in_circle(x, y, cx, h * 1.0, w * 0.36):
        return (250, 250, 252, 255)
    return (150, 152, 160, 255)


def sidebar_posts(x, y, w, h):
    outer = art.inside_round_rect(x, y, 4.0, 2.5, 18.0, 19.5, 2.0)
    inner = art.inside_round_rect(x, y, 5.5, 4.0, 16.5, 18.0, 1.0)
    lines = any(on_polyline(x, y, [(7.5, ly), (14.5, ly)], 1.2) for ly in (7.5, 11.0, 14.5))
    return art.BLACK if (outer and not inner) or lines else art.CLEAR


def scaled(draw, size):
    # A 16-point drawing at another size.
    return lambda x, y, w, h: draw(x * 16.0 / size, y * 16.0 / size, 16, 16)


def main():
    art.render("checkbox_off", BOX, BOX, checkbox(False))
    art.render("checkbox_on", BOX, BOX, checkbox(True))
    art.render("chevron_button", 22, 22, chevron_button)
    art.render("glyph_assignment", 16, 16, assignment_glyph)
    art.render("glyph_discuss_black", 16, 16, discuss_glyph)
    art.render("instructor_placeholder_mini", 28, 28, instructor_placeholder)
    art.render("sidebar_posts", 22, 22, sidebar_posts)
    art.render("sidebar_assignment", 22, 22, scaled(assignment_glyph, 22))
    art.render("sidebar_discussions", 22, 22, scaled(discuss_glyph, 22))


if __name__ == "__main__":
    main()
