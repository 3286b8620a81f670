#!/usr/bin/env python3
"""Draws the materials screens' marks and glyphs into resources/ at 1x, 2x and 3x.

Our own artwork, drawn with the helpers of make-theme-artwork.py. info_button and av_play are
black shapes on clear that the screens tint with the key colour; the cloud, the viewed dots, the
explicit mark, the drill-down chevron and the seven small type icons keep their own colours.
Run it again after changing a drawing: python3 scripts/make-lib-materials-artwork.py
"""

import importlib.util
import math
import os

_spec = importlib.util.spec_from_file_location(
    "theme_artwork", os.path.join(os.path.dirname(os.path.abspath(__file__)), "make-theme-artwork.py"))
art = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(art)

CLEAR = (0, 0, 0, 0)
BLACK = (0, 0, 0, 255)
BLUE = (0, 122, 255, 255)
GREY = (90, 90, 96, 255)


_shell_spec = importlib.util.spec_from_file_location(
    "shell_artwork", os.path.join(os.path.dirname(os.path.abspath(__file__)), "make-shell-artwork.py"))
shell = importlib.util.module_from_spec(_shell_spec)
_shell_spec.loader.exec_module(shell)
# The shell's shape tests, shared.
seg_distance, on_polyline, in_polygon = shell.seg_distance, shell.on_polyline, shell.in_polygon
in_circle, on_ring = shell.in_circle, shell.on_ring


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


def explicit(x, y, w, h):
    if not (0.5 <= x <= w - 0.5 and 0.5 <= y <= h - 0.5):
        return CLEAR
    e = (3.5 <= x <= 5 and 2.5 <= y <= 9.5) or (3.5 <= x <= 8.5 and (2.5 <= y <= 3.8 or 5.4 <= y <= 6.6 or 8.2 <= y <= 9.5))
    return (255, 255, 255, 255) if e else (214, 40, 40, 255)


def play(x, y, w, h):
    return BLACK if in_polygon(x, y, [(9, 3), (9, 21), (25, 12)]) else CLEAR


def chevron_drill(x, y, w, h):
    return (199, 199, 204, 255) if on_polyline(x, y, [(1.5, 1.5), (6.5, 6.5), (1.5, 11.5)], 1.8) else CLEAR


def mini(kind):
    def shade(x, y, w, h):
        if kind == "book":
            hit = (2 <= x <= 14 and 2 <= y <= 14) and not (4 <= x <= 12 and 4 <= y <= 12) or (7.4 <= x <= 8.6 and 2 <= y <= 14)
        elif kind == "video":
            hit = (1.5 <= x <= 10.5 and 4 <= y <= 12) or in_polygon(x, y, [(11, 8), (15, 4.5), (15, 11.5)])
        elif kind == "audio":
            hit = in_circle(x, y, 5, 12, 2.5) or (6.5 <= x <= 7.7 and 2 <= y <= 12) or on_polyline(x, y, [(7, 2.5), (13, 4.5)], 1.4)
        elif kind == "app":
            hit = 2 <= x <= 14 and 2 <= y <= 14 and not (
                (x < 4.5 and y < 4.5 and not in_circle(x, y, 4.5, 4.5, 2.5)) or (x > 11.5 and y < 4.5 and not in_circle(x, y, 11.5, 4.5, 2.5))
                or (x < 4.5 and y > 11.5 and not in_circle(x, y, 4.5, 11.5, 2.5)) or (x > 11.5 and y > 11.5 and not in_circle(x, y, 11.5, 11.5, 2.5)))
        elif kind == "doc":
            outline = in_polygon(x, y, [(3, 1.5), (10, 1.5), (13, 4.5), (13, 14.5), (3, 14.5)])
            inner = in_polygon(x, y, [(4.2, 2.7), (9.5, 2.7), (11.8, 5), (11.8, 13.3), (4.2, 13.3)])
            lines = 5.5 <= x <= 10.5 and any(abs(y - ly) <= 0.5 for ly in (6.5, 8.5, 10.5))
            hit = (outline and not inner) or lines
        elif kind == "link":
            hit = on_ring(x, y, 5.5, 10.5, 3, 1.4) or on_ring(x, y, 10.5, 5.5, 3, 1.4) or on_polyline(x, y, [(6.5, 9.5), (9.5, 6.5)], 1.4)
        else:  # image
            frame = (1.5 <= x <= 14.5 and 3 <= y <= 13) and not (2.7 <= x <= 13.3 and 4.2 <= y <= 11.8)
            hit = frame or in_polygon(x, y, [(3, 11.8), (7, 7), (10, 10), (11.5, 8.5), (13.3, 11.8)]) or in_circle(x, y, 11, 6.5, 1.2)
        return GREY if hit else CLEAR
    return shade


def main():
    images = [
        ("info_button", info_button, 22, 22),
        ("glyph_download_cloud", cloud, 28, 22),
        ("unviewed_full", dot(True), 10, 10),
        ("unviewed_partial", dot(False), 10, 10),
        ("ExplicitRed", explicit, 12, 12),
        ("av_play", play, 33, 24),
        ("glyph_chevron_drill", chevron_drill, 8, 13),
        ("media_mini_book", mini("book"), 16, 16),
        ("media_mini_video", mini("video"), 16, 16),
        ("media_mini_audio", mini("audio"), 16, 16),
        ("media_mini_app", mini("app"), 16, 16),
        ("media_mini_doc", mini("doc"), 16, 16),
        ("media_mini_link", mini("link"), 16, 16),
        ("media_mini_image", mini("image"), 16, 16),
    ]
    for name, shade, w, h in images:
        art.render(name, w, h, shade)
        print(name)


if __name__ == "__main__":
    main()
