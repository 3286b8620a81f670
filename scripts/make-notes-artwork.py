#!/usr/bin/env python3
"""Draws the notes screens' artwork into resources/ at 1x, 2x and 3x.

Our own artwork, drawn with the helpers of artwork.py. mat-thumb_ipad_course is the picture of a
course note in the tablet's notes list: a pale ruled sheet with a red margin line and a folded
lower-right corner, on clear.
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


def main():
    art.render("mat-thumb_ipad_course", 72, 72, course_note)


if __name__ == "__main__":
    main()
