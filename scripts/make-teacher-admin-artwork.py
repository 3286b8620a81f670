#!/usr/bin/env python3
"""Draws the teacher Admin tab's pictures into resources/ at 1x, 2x and 3x.

- tab_admin_off / tab_admin_on: the Admin tab's icon, 30 x 30 points: a gear-like ring with
  spokes, outlined when off and filled when on (the tab bar tints them).
- glyph_warning: 16 x 16 points, a triangle with an exclamation mark cut out (drawn as a template).
- tmp_course_full: 16 x 16 points, a filled circle with a bar cut out (drawn as a template).
- glyph_mail: 20 x 14 points, an envelope outline (drawn as a template).
- plus_small: 14 x 14 points, a plus (drawn as a template).
- request_block: the roster's block mark, 64 x 64 points beside the dashboard's request_approve:
  a red ring crossed by a bar.
- placeholder_profile: 28 x 28 points, a grey head and shoulders on light grey, for a student
  without a picture.
- tmp_large_placeholder_profile: 90 x 90 points, the same head and shoulders, for the instructors'
  contributor card and rows without a picture.
Run it again after changing a drawing: python3 scripts/make-teacher-admin-artwork.py
"""

import math

import artwork as art

GREY = (150, 150, 150, 255)
LIGHT = (225, 225, 225, 255)


def gear(filled):
    def test(x, y, w, h):
        cx, cy = w / 2.0, h / 2.0
        r = math.hypot(x - cx, y - cy)
        angle = math.atan2(y - cy, x - cx)
        tooth = (math.cos(angle * 8) > 0.3) and 9.0 <= r <= 13.0
        if filled:
            return (r <= 10.0 and r >= 3.5) or tooth
        return art.on_ring(x, y, cx, cy, 9.0, 2.0) or art.on_ring(x, y, cx, cy, 4.0, 2.0) or tooth

    return test


def warning(x, y, w, h):
    inside = art.in_polygon(x, y, [(8.0, 1.0), (15.5, 15.0), (0.5, 15.0)])
    bar = abs(x - 8.0) <= 1.0 and 5.0 <= y <= 10.5
    dot = art.in_circle(x, y, 8.0, 12.8, 1.1)
    return inside and not (bar or dot)


def full(x, y, w, h):
    return art.in_circle(x, y, 8.0, 8.0, 7.5) and not (abs(y - 8.0) <= 1.2 and abs(x - 8.0) <= 4.5)


def mail(x, y, w, h):
    edge = (abs(x - 1.0) <= 0.75 or abs(x - 19.0) <= 0.75) and 1.0 <= y <= 13.0
    edge = edge or ((abs(y - 1.0) <= 0.75 or abs(y - 13.0) <= 0.75) and 1.0 <= x <= 19.0)
    return edge or art.on_polyline(x, y, [(1.0, 1.0), (10.0, 8.0), (19.0, 1.0)], 1.5)


def plus(x, y, w, h):
    return (abs(x - 7.0) <= 1.0 and 1.0 <= y <= 13.0) or (abs(y - 7.0) <= 1.0 and 1.0 <= x <= 13.0)


def profile(x, y, w, h):
    if art.in_circle(x, y, 14.0, 10.5, 5.0):
        return GREY
    if y >= 17.0 and ((x - 14.0) / 10.0) ** 2 + ((y - 28.0) / 10.0) ** 2 <= 1.0:
        return GREY
    return LIGHT


art.render("tab_admin_off", 30, 30, art.glyph(gear(False)))
art.render("tab_admin_on", 30, 30, art.glyph(gear(True)))
art.render("glyph_warning", 16, 16, art.glyph(warning))
art.render("tmp_course_full", 16, 16, art.glyph(full))
art.render("glyph_mail", 20, 14, art.glyph(mail))
art.render("plus_small", 14, 14, art.glyph(plus))
RED = (205, 50, 50, 255)


def block(x, y, w, h):
    if art.on_ring(x, y, w / 2.0, h / 2.0, 29.0, 3.0):
        return True
    return art.on_polyline(x, y, [(21.0, 21.0), (43.0, 43.0)], 4.0) or art.on_polyline(x, y, [(43.0, 21.0), (21.0, 43.0)], 4.0)


art.render("request_block", 64, 64, art.glyph(block, RED))
art.render("placeholder_profile", 28, 28, profile)
art.render("tmp_large_placeholder_profile", 90, 90, lambda x, y, w, h: profile(x * 28.0 / w, y * 28.0 / h, 28, 28))
