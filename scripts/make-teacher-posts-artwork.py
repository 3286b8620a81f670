#!/usr/bin/env python3
"""Draws the teacher post editor's pictures into resources/ at 1x, 2x and 3x.

- edit_remove: 23 x 23 points, the attached material's delete button: a red disc with a white bar.
Run it again after changing a drawing: python3 scripts/make-teacher-posts-artwork.py
"""

import artwork as art

RED = (215, 45, 45, 255)
WHITE = (255, 255, 255, 255)


def remove(x, y, w, h):
    if not art.in_circle(x, y, w / 2.0, h / 2.0, 10.5):
        return art.CLEAR
    if abs(y - h / 2.0) <= 1.5 and abs(x - w / 2.0) <= 6.0:
        return WHITE
    return RED


art.render("edit_remove", 23, 23, remove)
