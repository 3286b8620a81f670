#!/usr/bin/env python3
"""Draws the materials screens' marks and glyphs into resources/ at 1x, 2x and 3x.

Our own artwork, drawn with the helpers of artwork.py. info_button and av_play are
black shapes on clear that the screens tint with the key colour; the cloud, the partly-viewed dot
and the drill-down chevron keep their own colours (the full dot, the explicit mark and the small
type icons are the course views' artwork).
Run it again after changing a drawing: python3 scripts/make-lib-materials-artwork.py
"""


import artwork as art
from artwork import BLACK, CLEAR, in_circle, in_polygon, on_polyline, on_ring

BLUE = (0, 122, 255, 255)
GREY = (90, 90, 96, 255)



def info_button(x, y, w, h):
    cx, cy = w / 2.0, h / 2.0
    if on_ring(x, y, cx, cy, w / 2.0 - 1, 1.2):
        return BLACK
    if in_circle(x, y, cx, cy - 4.5, 1.3):
        return BLACK
    if abs(x - cx) <= 0.9 and cy - 2 <= y <= cy + 6:
        return BLACK
    return CLEAR


def cloud(x, y, w, h):
    body = (in_circle(x, y, 9, 11, 5.5) or in_circle(x, y, 15.5, 9.5, 6.5) or in_circle(x, y, 21, 12.5, 4.5)
            or (5 <= x <= 22 and 11 <= y <= 17))
    arrow = (abs(x - 14) <= 1.0 and 8 <= y <= 19) or on_polyline(x, y, [(10.5, 16), (14, 19.5), (17.5, 16)], 2.0)
    ring = on_ring(x, y, 9, 11, 5.5, 1.4) or on_ring(x, y, 15.5, 9.5, 6.5, 1.4) or on_ring(x, y, 21, 12.5, 4.5, 1.4)
    if arrow and 7 <= y <= 20:
        return BLUE
    if body:
        inner = (in_circle(x, y, 9, 11, 4.8) or in_circle(x, y, 15.5, 9.5, 5.8) or in_circle(x, y, 21, 12.5, 3.8)
                 or (5.7 <= x <= 21.3 and 11 <= y <= 16.3))
        return CLEAR if inner else BLUE
    return BLUE if ring and y <= 17.5 else CLEAR


def dot(fill):
    def shade(x, y, w, h):
        cx, cy, r = w / 2.0, h / 2.0, w / 2.0 - 0.5
        if not in_circle(x, y, cx, cy, r):
            return CLEAR
        if fill or x <= cx:
            return BLUE
        return BLUE if on_ring(x, y, cx, cy, r - 0.5, 1.0) else CLEAR
    return shade




def play(x, y, w, h):
    return BLACK if in_polygon(x, y, [(9, 3), (9, 21), (25, 12)]) else CLEAR


def chevron_drill(x, y, w, h):
    return (199, 199, 204, 255) if on_polyline(x, y, [(1.5, 1.5), (6.5, 6.5), (1.5, 11.5)], 1.8) else CLEAR




def main():
    images = [
        ("info_button", info_button, 22, 22),
        ("glyph_download_cloud", cloud, 28, 22),
        ("unviewed_partial", dot(False), 10, 10),
        ("av_play", play, 33, 24),
        ("glyph_chevron_drill", chevron_drill, 8, 13),
    ]
    for name, shade, w, h in images:
        art.render(name, w, h, shade)
        print(name)


if __name__ == "__main__":
    main()
