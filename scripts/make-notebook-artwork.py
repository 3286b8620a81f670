#!/usr/bin/env python3
"""Draws the notebook's tab images, the book list's bar pictures and the profile placeholder into
resources/ at 1x, 2x and 3x.

Our own artwork, drawn with the helpers of artwork.py. The tab images (tab_*_off, tab_*_on) are
black shapes on clear that the tab bar shows as templates in its tint: "off" is drawn in outline,
"on" filled. list-header-background is a light bar the toolbar stretches; list-bottom-nav-shadow a
soft shadow the bottom bar casts upward; placeholder_profile_sq a grey square with a head and
shoulders, the author picture while none is known.
Run it again after changing a drawing: python3 scripts/make-notebook-artwork.py
"""

import artwork as art
from artwork import glyph, in_circle, in_polygon, on_polyline, on_ring

SIZE = 30
STROKE = 1.6


def info(filled):
    def test(x, y, w, h):
        cx, cy, r = w / 2.0, h / 2.0, 12.0
        dot = in_circle(x, y, cx, cy - 5.5, 1.7)
        stem = abs(x - cx) <= 1.3 and cy - 2 <= y <= cy + 7
        if filled:
            return in_circle(x, y, cx, cy, r) and not (dot or stem)
        return on_ring(x, y, cx, cy, r - STROKE / 2, STROKE) or dot or stem

    return glyph(test)


def materials(filled):
    """Two sheets, one behind the other, the front one with a folded corner."""
    back = [(8, 4), (21, 4), (21, 7), (11, 7), (11, 24), (8, 24), (8, 4)]
    front = [(11, 7), (20, 7), (25, 12), (25, 27), (11, 27), (11, 7)]
    fold = [(20, 7), (20, 12), (25, 12)]

    def test(x, y, w, h):
        if filled:
            lines = any(abs(y - ly) <= 0.7 and 14 <= x <= 22 for ly in (16, 19.5, 23))
            return (in_polygon(x, y, front) and not lines and not on_polyline(x, y, fold, 1.0)) or \
                in_polygon(x, y, [(8, 4), (21, 4), (21, 6), (10, 6), (10, 24), (8, 24)])
        return on_polyline(x, y, back, STROKE) or on_polyline(x, y, front, STROKE) or \
            on_polyline(x, y, fold, STROKE)

    return glyph(test)


def posts(filled):
    """A speech bubble: a rounded box with a tail at its lower left."""
    left, top, right, bottom, radius = 3.5, 5.5, 26.5, 21.5, 5.0
    tail = [(8, 20), (7, 27), (14, 20.5)]

    def test(x, y, w, h):
        if filled:
            return art.inside_round_rect(x, y, left, top, right, bottom, radius) or in_polygon(x, y, tail)
        outer = art.inside_round_rect(x, y, left - STROKE / 2, top - STROKE / 2, right + STROKE / 2,
                                      bottom + STROKE / 2, radius + STROKE / 2)
        inner = art.inside_round_rect(x, y, left + STROKE / 2, top + STROKE / 2, right - STROKE / 2,
                                      bottom - STROKE / 2, radius - STROKE / 2)
        tail_edge = on_polyline(x, y, tail, STROKE) and not inner
        return (outer and not inner and not (in_polygon(x, y, tail) and y > bottom - 1)) or tail_edge

    return glyph(test)


def notes(filled):
    """A ruled pad with rings along its top."""
    left, top, right, bottom = 6.0, 6.0, 24.0, 27.0

    def test(x, y, w, h):
        rings = any(on_ring(x, y, rx, top, 1.8, 1.2) and y <= top + 0.6 for rx in (10, 15, 20))
        rule = any(abs(y - ly) <= 0.7 and left + 3 <= x <= right - 3 for ly in (13, 17, 21))
        if filled:
            body = art.inside_round_rect(x, y, left, top, right, bottom, 1.5)
            return (body and not rule) or rings
        outer = art.inside_round_rect(x, y, left - STROKE / 2, top - STROKE / 2, right + STROKE / 2,
                                      bottom + STROKE / 2, 2.0)
        inner = art.inside_round_rect(x, y, left + STROKE / 2, top + STROKE / 2, right - STROKE / 2,
                                      bottom - STROKE / 2, 1.0)
        return (outer and not inner) or rule or rings

    return glyph(test)


def header_background(x, y, w, h):
    """A light bar: a soft vertical gradient with a dark line at its foot."""
    if y >= h - 1:
        return (150, 150, 156, 255)
    return art.mix((250, 250, 251, 255), (226, 226, 230, 255), y / (h - 1))


def bottom_shadow(x, y, w, h):
    """Clear at the top, darker towards the bar below."""
    t = y / h
    return (0, 0, 0, 70 * t * t)


def profile_placeholder(x, y, w, h):
    head = in_circle(x, y, w / 2.0, h * 0.38, w * 0.19)
    shoulders = in_circle(x, y, w / 2.0, h * 1.02, w * 0.40)
    if head or shoulders:
        return (250, 250, 252, 255)
    return art.mix((200, 202, 208, 255), (176, 178, 186, 255), y / h)


def main():
    for kind, draw in (("info", info), ("materials", materials), ("posts", posts), ("notes", notes)):
        art.render("tab_%s_off" % kind, SIZE, SIZE, draw(False))
        art.render("tab_%s_on" % kind, SIZE, SIZE, draw(True))
    art.render("list-header-background", 16, 44, header_background)
    art.render("list-bottom-nav-shadow", 4, 4, bottom_shadow)
    art.render("placeholder_profile_sq", 28, 28, profile_placeholder)


if __name__ == "__main__":
    main()
