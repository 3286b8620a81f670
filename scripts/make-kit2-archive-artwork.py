#!/usr/bin/env python3
"""Draws the pictures that layer animation documents name by placeholder into resources/ at 1x, 2x
and 3x: "badge", a round green badge with a white tick.

Our own artwork, drawn with the helpers of artwork.py.
Run it again after changing a drawing: python3 scripts/make-kit2-archive-artwork.py
"""

import math

import artwork as art


def tick_distance(x, y):
    """Distance from (x, y) to the tick's two strokes, in a 24-point square."""
    def seg(ax, ay, bx, by):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - (ax + t * dx), y - (ay + t * dy))
    return min(seg(7, 12.5, 10.5, 16), seg(10.5, 16, 17, 8.5))


def badge(x, y, w, h):
    r = math.hypot(x - w / 2, y - h / 2)
    if r > w / 2:
        return (0, 0, 0, 0)
    if tick_distance(x, y) < 1.6:
        return (255, 255, 255, 255)
    edge = r > w / 2 - 1.2
    return (28, 120, 60, 255) if edge else art.mix((70, 190, 100, 255), (40, 150, 75, 255), y / h)


def main():
    art.render("badge", 24, 24, badge)


if __name__ == "__main__":
    main()
