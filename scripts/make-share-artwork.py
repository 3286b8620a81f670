#!/usr/bin/env python3
"""Draws the share mail's artwork into resources/ at 1x, 2x and 3x.

Our own artwork, drawn with the helpers of artwork.py. gray-line is the notes mail's lower rule:
a pale grey line that fades out towards both ends. gray-line-with-diddlydo is its upper rule: the
same line broken in the middle by a small grey diamond between two dots. HTML-ZelvarLogo is the
acknowledgement mark of a printed page: a rounded slate tile with a white open book on it.
Run it again after changing a drawing: python3 scripts/make-share-artwork.py
"""

import artwork as art
from artwork import in_circle, in_polygon, inside_round_rect

CLEAR = (0, 0, 0, 0)
LINE = (205, 205, 205)
SLATE = (70, 96, 128, 255)
WHITE = (255, 255, 255, 255)


def faded(x, w):
    # Full strength in the middle half, fading to nothing at the ends.
    edge = min(x, w - x) / (w * 0.25)
    return max(0.0, min(1.0, edge))


def rule(x, y, w, h, ornament):
    if ornament:
        cx, cy = w / 2.0, h / 2.0
        if in_polygon(x, y, [(cx, cy - 5), (cx + 5, cy), (cx, cy + 5), (cx - 5, cy)]):
            return LINE + (255,)
        if in_circle(x, y, cx - 11, cy, 1.6) or in_circle(x, y, cx + 11, cy, 1.6):
            return LINE + (255,)
        if abs(x - cx) < 16:
            return CLEAR
    if abs(y - h / 2.0) <= 0.6:
        return LINE + (int(255 * faded(x, w)),)
    return CLEAR


def gray_line(x, y, w, h):
    return rule(x, y, w, h, False)


def gray_line_with_diddlydo(x, y, w, h):
    return rule(x, y, w, h, True)


def logo(x, y, w, h):
    if not inside_round_rect(x, y, 0, 2, 32, 34, 6):
        return CLEAR
    left_page = [(6, 11), (15.5, 13), (15.5, 26), (6, 24)]
    right_page = [(16.5, 13), (26, 11), (26, 24), (16.5, 26)]
    if in_polygon(x, y, left_page) or in_polygon(x, y, right_page):
        return WHITE
    return SLATE


def main():
    art.render("gray-line", 508, 15, gray_line)
    art.render("gray-line-with-diddlydo", 508, 15, gray_line_with_diddlydo)
    art.render("HTML-ZelvarLogo", 32, 36, logo)


if __name__ == "__main__":
    main()
