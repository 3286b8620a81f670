#!/usr/bin/env python3
"""Draws the notes screens' artwork into resources/ at 1x, 2x and 3x.

Our own artwork, drawn with the helpers of artwork.py. mat-thumb_ipad_course is the picture of a
course note in the tablet's notes list: a pale ruled sheet with a red margin line and a folded
lower-right corner, on clear. media_note (all notes) and media_course (course notes) are the notes
browse list's grey row icons beside the materials' ones: a ruled sheet, and a sheet with a pencil
across it. glyph_bookmark is the ribbon of a bookmark row: a red band with a notched foot.
Run it again after changing a drawing: python3 scripts/make-notes-artwork.py
"""

import artwork as art
from artwork import in_polygon

CLEAR = (0, 0, 0, 0)
PAPER = (255, 252, 236, 255)
EDGE = (170, 160, 120, 255)
RULE = (150, 185, 220, 255)
MARGIN = (220, 110, 100, 255)
FOLD = (230, 222, 190, 255)


def course_note(x, y, w, h):
    left, top, right, bottom, fold = 14.0, 8.0, 58.0, 64.0, 12.0
    sheet = [(left, top), (right, top), (right, bottom - fold), (right - fold, bottom), (left, bottom)]
    corner = [(right, bottom - fold), (right - fold, bottom - fold), (right - fold, bottom)]
    if in_polygon(x, y, corner):
        return FOLD
    if not in_polygon(x, y, sheet):
        return CLEAR
    if x - left < 1.0 or right - x < 1.0 or y - top < 1.0 or bottom - y < 1.0:
        return EDGE
    if abs(x - (left + 8)) <= 0.5:
        return MARGIN
    if y > top + 10 and (y - top - 10) % 7 < 0.8:
        return RULE
    return PAPER


GREY = (112, 112, 118, 255)


def sheet_outline(x, y, lined):
    left, top, right, bottom = 7.0, 4.0, 23.0, 26.0
    inside = left <= x <= right and top <= y <= bottom
    if not inside:
        return False
    if x - left < 2 or right - x < 2 or y - top < 2 or bottom - y < 2:
        return True
    return lined and 10 <= x <= 20 and any(abs(y - ly) <= 0.6 for ly in (10, 14, 18, 22))


def media_note(x, y, w, h):
    return GREY if sheet_outline(x, y, True) else CLEAR


def media_course(x, y, w, h):
    pencil = [(12, 22), (24, 10), (27, 13), (15, 25), (11, 26)]
    if in_polygon(x, y, pencil):
        return GREY
    near_pencil = in_polygon(x, y, [(10, 22), (24, 8), (29, 13), (15, 27), (9, 28)])
    if sheet_outline(x - 2, y, False) and not near_pencil:
        return GREY
    return CLEAR


RIBBON = (200, 50, 45, 255)


def glyph_bookmark(x, y, w, h):
    return RIBBON if in_polygon(x, y, [(1, 0), (11, 0), (11, 16), (6, 12), (1, 16)]) else CLEAR


def main():
    art.render("mat-thumb_ipad_course", 72, 72, course_note)
    art.render("media_note", 30, 30, media_note)
    art.render("media_course", 30, 30, media_course)
    art.render("glyph_bookmark", 12, 16, glyph_bookmark)


if __name__ == "__main__":
    main()
