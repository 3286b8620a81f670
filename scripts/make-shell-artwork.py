#!/usr/bin/env python3
"""Draws the application shell's buttons, segments, badges and glyphs into resources/ at 1x, 2x and 3x.

Our own artwork, drawn with the helpers of artwork.py. Glyphs are black shapes on
clear: the screens show them as template images in their tint. The rest is drawn in its own
colours, sized so that the caps the screens stretch them with fall on plain rows and columns:
- toolbarButton*: 5-point caps (4 and 0 for the search button); notepadSegment*: 4-point caps;
  postUnreadBubble: an 11-point left cap; badgeGrey: 8-point caps.
Run it again after changing a drawing: python3 scripts/make-shell-artwork.py
"""

import math

import artwork as art
from artwork import BLACK, CLEAR, glyph, in_circle, in_polygon, on_polyline, on_ring


# Bar buttons and segments: light rounded frames that the screens stretch.

def toolbar_button(top, bottom, border, height):
    return art.button(top, bottom, border, radius=4.5, highlight=(255, 255, 255, 150)), 11, height


def segment(fill_top, fill_bottom, border):
    """A segment background: a frame on top and bottom, rounded ends, plain middle rows."""
    return art.button(fill_top, fill_bottom, border, radius=4), 9, 30


def segment_divider(border):
    def shade(x, y, w, h):
        return border

    return shade


# Glyphs (black template shapes).

def chevron(points, width, colour=BLACK):
    return glyph(lambda x, y, w, h: on_polyline(x, y, points, width), colour)


def cog():
    teeth = 8

    def test(x, y, w, h):
        cx, cy = w / 2, h / 2
        r = math.hypot(x - cx, y - cy)
        angle = math.atan2(y - cy, x - cx)
        # A tooth wherever the angle is within a tooth's half-width of one of the spokes.
        phase = (angle * teeth / (2 * math.pi)) % 1.0
        outer = 10.0 if (phase < 0.22 or phase > 0.78) else 7.8
        return 3.4 <= r <= outer

    return glyph(test)


def search():
    def test(x, y, w, h):
        return on_ring(x, y, 8.5, 8.5, 6.2, 1.8) or on_polyline(x, y, [(13.2, 13.2), (19, 19)], 2.2)

    return glyph(test)


def add_note():
    """A page with a folded corner and a plus."""

    def test(x, y, w, h):
        page = on_polyline(x, y, [(15, 2), (4, 2), (4, 20), (18, 20), (18, 9)], 1.5)
        fold = on_polyline(x, y, [(13, 1.5), (19, 7.5)], 1.5)
        plus = on_polyline(x, y, [(11, 7.5), (11, 15.5)], 1.6) or on_polyline(x, y, [(7, 11.5), (15, 11.5)], 1.6)
        return page or fold or plus

    return glyph(test)


def share():
    """An open box with an arrow up out of it."""

    def test(x, y, w, h):
        box = on_polyline(x, y, [(7, 10), (2.5, 10), (2.5, 24.5), (17.5, 24.5), (17.5, 10), (13, 10)], 1.5)
        shaft = on_polyline(x, y, [(10, 2), (10, 17)], 1.5)
        head = on_polyline(x, y, [(5.5, 6.5), (10, 2), (14.5, 6.5)], 1.5)
        return box or shaft or head

    return glyph(test)


def trash():
    def test(x, y, w, h):
        lid = on_polyline(x, y, [(1.5, 5), (18.5, 5)], 1.5)
        handle = on_polyline(x, y, [(7, 5), (7, 2), (13, 2), (13, 5)], 1.5)
        can = on_polyline(x, y, [(3.5, 5), (4.5, 22.5), (15.5, 22.5), (16.5, 5)], 1.5)
        ribs = any(on_polyline(x, y, [(cx, 9), (cx, 19)], 1.2) for cx in (7.5, 10, 12.5))
        return lid or handle or can or ribs

    return glyph(test)


def compose():
    """A square with a pencil across its top right corner."""

    def test(x, y, w, h):
        square = on_polyline(x, y, [(11, 4), (2.5, 4), (2.5, 19.5), (18, 19.5), (18, 11)], 1.5)
        pencil = on_polyline(x, y, [(9, 13), (20, 2)], 2.6)
        tip = in_polygon(x, y, [(7.5, 14.5), (8.2, 11.8), (10.2, 13.8)])
        return square or pencil or tip

    return glyph(test)


def list_view():
    def test(x, y, w, h):
        for cy in (3.5, 9, 14.5):
            if in_circle(x, y, 3, cy, 1.5) or on_polyline(x, y, [(7, cy), (20, cy)], 1.6):
                return True
        return False

    return glyph(test)


def calendar_view():
    def test(x, y, w, h):
        frame = art.inside_round_rect(x, y, 1, 2, 21, 17, 2) and not art.inside_round_rect(x, y, 2.4, 6, 19.6, 15.6, 1)
        rings = on_polyline(x, y, [(6, 0.5), (6, 3.5)], 1.4) or on_polyline(x, y, [(16, 0.5), (16, 3.5)], 1.4)
        days = any(in_circle(x, y, cx, cy, 1.1) for cx in (6, 11, 16) for cy in (9, 12.8))
        return frame or rings or days

    return glyph(test)


def checkmark(width):
    return chevron([(1.5, 6), (5, 9.5), (12.5, 1.5)], width)


def current_track():
    """Three bars of a level meter."""

    def test(x, y, w, h):
        for left, top in ((1, 5), (5, 1), (9, 7)):
            if left <= x <= left + 2.6 and top <= y <= 12:
                return True
        return False

    return glyph(test)


# Badges and pictures in their own colours.

def bubble(colour):
    """A round-ended pill; the straight middle column stretches."""

    def shade(x, y, w, h):
        return colour if art.inside_round_rect(x, y, 0, 0, w, h, h / 2) else CLEAR

    return shade


def grey_badge():
    def shade(x, y, w, h):
        if not art.inside_round_rect(x, y, 0, 0, w, h, 7.5):
            return CLEAR
        return art.mix((196, 196, 200, 255), (170, 170, 176, 255), y / h)

    return shade


def red_badge():
    def shade(x, y, w, h):
        if not in_circle(x, y, w / 2, h / 2, w / 2):
            return CLEAR
        if not in_circle(x, y, w / 2, h / 2, w / 2 - 1.5):
            return (255, 255, 255, 255)
        return art.mix((255, 80, 70, 255), (214, 28, 24, 255), y / h)

    return shade


def triangle():
    return glyph(lambda x, y, w, h: in_polygon(x, y, [(0.5, 0.5), (w - 0.5, 0.5), (w / 2, h - 0.5)]),
                 (122, 122, 122, 255))


def placeholder_portrait():
    """A square of light grey with a person's head and shoulders."""

    def shade(x, y, w, h):
        head = in_circle(x, y, w / 2, h * 0.38, w * 0.17)
        shoulders = in_circle(x, y, w / 2, h * 1.02, w * 0.36)
        if head or shoulders:
            return (250, 250, 252, 255)
        return art.mix((206, 210, 216, 255), (182, 188, 196, 255), y / h)

    return shade


def lock():
    def shade(x, y, w, h):
        colour = (142, 142, 147, 255)
        shackle = on_ring(x, y, w / 2, 26, 14, 5) and y <= 26
        legs = on_polyline(x, y, [(w / 2 - 14, 26), (w / 2 - 14, 36)], 5) or \
            on_polyline(x, y, [(w / 2 + 14, 26), (w / 2 + 14, 36)], 5)
        body = art.inside_round_rect(x, y, 4, 34, w - 4, h - 2, 5)
        hole = in_circle(x, y, w / 2, 50, 4) or on_polyline(x, y, [(w / 2, 50), (w / 2, 60)], 3.5)
        if body and not hole:
            return colour
        if (shackle or legs) and not body:
            return colour
        return CLEAR

    return shade


def main():
    images = [
        # Bar buttons and segments.
        ("toolbarButton",) + toolbar_button((252, 252, 252, 255), (236, 236, 238, 255), (176, 176, 180, 255), 30),
        ("toolbarButtonPressed",) + toolbar_button((214, 214, 218, 255), (198, 198, 202, 255), (150, 150, 156, 255),
                                                   30),
        ("toolbarButtonLandscape",) + toolbar_button((252, 252, 252, 255), (236, 236, 238, 255),
                                                     (176, 176, 180, 255), 24),
        ("toolbarButtonLandscapePressed",) + toolbar_button((214, 214, 218, 255), (198, 198, 202, 255),
                                                            (150, 150, 156, 255), 24),
        ("notepadSegmentOff",) + segment((250, 250, 250, 255), (238, 238, 240, 255), (186, 186, 190, 255)),
        ("notepadSegmentOn",) + segment((206, 206, 210, 255), (222, 222, 226, 255), (160, 160, 166, 255)),
        ("notepadSegmentDivider", segment_divider((186, 186, 190, 255)), 1, 30),
        # Glyphs.
        ("chevron_back", chevron([(10.5, 2), (2.5, 10.5), (10.5, 19)], 2.6), 13, 21),
        ("chevron_page-up", chevron([(2, 9), (9, 2), (16, 9)], 2.2), 18, 11),
        ("chevron_page-down", chevron([(2, 2), (9, 9), (16, 2)], 2.2), 18, 11),
        ("glyph_cog", cog(), 22, 22),
        ("glyph_search", search(), 20, 20),
        ("vnIconAddNote", add_note(), 22, 22),
        ("glyph_share", share(), 20, 26),
        ("glyph_trash", trash(), 20, 24),
        ("glyph_compose", compose(), 22, 22),
        ("glyph_listview", list_view(), 22, 18),
        ("glyph_calendarview", calendar_view(), 22, 18),
        ("blue_checkmark", checkmark(2.2), 14, 11),
        ("index_checkmark", checkmark(1.8), 14, 11),
        ("np_current_track", current_track(), 13, 13),
        # The drill-down chevron is always drawn in its own colours: a light grey.
        ("glyph_chevron-drill", chevron([(1.5, 1.5), (6.5, 6.5), (1.5, 11.5)], 1.8, (199, 199, 204, 255)), 8, 13),
        # Badges and pictures.
        ("postUnreadBubble", bubble((0, 122, 252, 255)), 23, 22),
        ("badgeGrey", grey_badge(), 17, 17),
        ("badge_red", red_badge(), 22, 22),
        ("iconTriangle", triangle(), 9, 6),
        ("placeholder_instr-image_sq", placeholder_portrait(), 60, 60),
        ("UIAccessDeniedViewLock", lock(), 60, 76),
    ]
    for name, shade, w, h in images:
        art.render(name, w, h, shade)
        print(name)


if __name__ == "__main__":
    main()
