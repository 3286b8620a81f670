#!/usr/bin/env python3
"""Draws the grid cell's badge, check mark and close box into resources/ at 1x, 2x and 3x.

Our own artwork, drawn with the helpers of artwork.py. Run it again after changing a
drawing: python3 scripts/make-grid-artwork.py
"""

import math

import artwork as art


def badge(w, h):
    """A red pill with a white rim; stretchable between its round ends."""
    r = h / 2 - 1

    def shade(x, y, ww, hh):
        if not art.inside_round_rect(x, y, 1, 1, ww - 1, hh - 1, r):
            return (0, 0, 0, 0)
        if not art.inside_round_rect(x, y, 3, 3, ww - 3, hh - 3, r - 2):
            return (255, 255, 255, 255)
        return art.mix((236, 64, 60, 255), (190, 20, 24, 255), y / hh)

    return shade


def near_segment(x, y, a, b, width):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    px, py = ax + t * dx, ay + t * dy
    return math.hypot(x - px, y - py) <= width / 2


def checkmark():
    def shade(x, y, w, h):
        cx, cy, r = w / 2, h / 2, w / 2 - 0.5
        d = math.hypot(x - cx, y - cy)
        if d > r:
            return (0, 0, 0, 0)
        if d > r - 2:
            return (255, 255, 255, 255)
        if near_segment(x, y, (w * 0.28, h * 0.52), (w * 0.44, h * 0.68), 3) or \
                near_segment(x, y, (w * 0.44, h * 0.68), (w * 0.72, h * 0.34), 3):
            return (255, 255, 255, 255)
        return art.mix((60, 140, 250, 255), (0, 96, 220, 255), y / h)

    return shade


def closebox():
    def shade(x, y, w, h):
        cx, cy, r = w / 2, h / 2, w / 2 - 0.5
        d = math.hypot(x - cx, y - cy)
        if d > r:
            return (0, 0, 0, 0)
        if d > r - 2:
            return (255, 255, 255, 255)
        k = w * 0.3
        if near_segment(x, y, (k, k), (w - k, h - k), 2.5) or near_segment(x, y, (w - k, k), (k, h - k), 2.5):
            return (255, 255, 255, 255)
        return (30, 30, 30, 240)

    return shade


def main():
    for name, w, h, shade in [
        ("TVBadge", 31, 31, badge(31, 31)),
        ("blue_circle_checkmark", 29, 29, checkmark()),
        ("closebox", 30, 30, closebox()),
    ]:
        art.render(name, w, h, shade)
        print(name)


if __name__ == "__main__":
    main()
