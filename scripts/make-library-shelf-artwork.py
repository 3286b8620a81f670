#!/usr/bin/env python3
"""Draws the student library's bar glyphs, the avatar silhouette, the edit-mode circle and the
default course covers of the shelf, the list and the course header into resources/ at 1x, 2x and 3x.

Our own artwork, drawn with the helpers of artwork.py. Run it again after changing a
drawing: python3 scripts/make-library-shelf-artwork.py
"""

import math

import artwork as art

INK = (0, 0, 0, 255)
CLEAR = (0, 0, 0, 0)


def grid_glyph(x, y, w, h):
    """Four tiles: the shelf."""
    for left in (3, 12):
        for top in (3, 12):
            if art.inside_round_rect(x, y, left, top, left + 7, top + 7, 1.2):
                return INK
    return CLEAR


def list_glyph(x, y, w, h):
    """Three rows with their dots: the list."""
    for top in (5, 10.5, 16):
        if math.hypot(x - 4.5, y - top) <= 1.4:
            return INK
        if 8 <= x <= 19.5 and top - 0.8 <= y <= top + 0.8:
            return INK
    return CLEAR


def search_glyph(x, y, w, h):
    cx, cy, r = 9.5, 9.5, 5.6
    if abs(math.hypot(x - cx, y - cy) - r) <= 0.9:
        return INK
    t = ((x - cx) + (y - cy)) / math.sqrt(2)
    n = abs((x - cx) - (y - cy)) / math.sqrt(2)
    if r <= t <= r + 6 and n <= 1.1:
        return INK
    return CLEAR


def notepad_glyph(x, y, w, h):
    """A pad with a bound top edge and ruled lines."""
    inside = art.inside_round_rect(x, y, 4, 3, 18, 20, 1.5)
    inner = art.inside_round_rect(x, y, 5.2, 4.2, 16.8, 18.8, 0.8)
    if inside and not inner:
        return INK
    if 4 <= x <= 18 and 3 <= y <= 6:
        return INK
    for line in (9.5, 12.5, 15.5):
        if 7 <= x <= 15 and line - 0.5 <= y <= line + 0.5:
            return INK
    return CLEAR


def silhouette(x, y, w, h):
    """A head and shoulders in a grey disc."""
    c = w / 2
    if math.hypot(x - c, y - c) > c - 0.3:
        return CLEAR
    head = math.hypot(x - c, y - h * 0.38) <= w * 0.19
    shoulders = math.hypot((x - c) / 1.25, y - h * 0.92) <= w * 0.34
    return (250, 250, 250, 255) if head or shoulders else (178, 180, 186, 255)


def hollow_circle(x, y, w, h):
    d = math.hypot(x - w / 2, y - h / 2)
    return (199, 199, 204, 255) if abs(d - (w / 2 - 2)) <= 0.75 else CLEAR


def cover(x, y, w, h):
    """A quiet slate cover with a mortarboard mark."""
    base = art.mix((96, 110, 128, 255), (62, 74, 92, 255), y / h)
    cx, cy, s = w / 2, h * 0.46, w * 0.28
    # The board: a diamond.
    if abs(x - cx) / s + abs(y - cy) / (s * 0.45) <= 1:
        return (236, 238, 242, 255)
    # The cap under it.
    if abs(x - cx) <= s * 0.5 and cy <= y <= cy + s * 0.55:
        return (214, 218, 226, 255)
    # The tassel.
    if abs(x - (cx + s * 0.78)) <= 0.8 and cy <= y <= cy + s * 0.7:
        return (236, 238, 242, 255)
    return base


def main():
    for name, w, h, shade in [
        ("glyph_viewswitch_grid", 22, 22, grid_glyph),
        ("glyph_viewswitch_list", 22, 22, list_glyph),
        ("glyph_search_shelf", 22, 22, search_glyph),
        ("glyph_notepad", 22, 22, notepad_glyph),
        ("silhouette_small", 28, 28, silhouette),
        ("hollow_circle_icon", 29, 29, hollow_circle),
        ("defaultCourseCoverShelf", 135, 175, cover),
        ("defaultCourseCoverList", 88, 88, cover),
        ("defaultCourseCoverInside", 140, 140, cover),
    ]:
        art.render(name, w, h, shade)
        print(name)


if __name__ == "__main__":
    main()
