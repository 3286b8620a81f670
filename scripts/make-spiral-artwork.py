#!/usr/bin/env python3
"""Draws the binder spiral tiles of the notebook cover into resources/ at 1x, 2x and 3x.

Our own artwork, drawn with the helpers of artwork.py: one ring of the spiral per tile
(its front half, its back half), the punched hole it passes through and its soft shadow. The tiles
repeat down the binding. Run it again after changing a drawing:
python3 scripts/make-spiral-artwork.py
"""

import math

import artwork as art

W, H = 36, 24
HOLE = (27.0, 12.0)


def curve(a, c, b, steps=24):
    """A quadratic Bézier from a through control c to b, as points."""
    pts = []
    for i in range(steps + 1):
        t = i / steps
        pts.append(((1 - t) ** 2 * a[0] + 2 * (1 - t) * t * c[0] + t * t * b[0],
                    (1 - t) ** 2 * a[1] + 2 * (1 - t) * t * c[1] + t * t * b[1]))
    return pts


def distance(x, y, pts):
    best = 1e9
    for (ax, ay), (bx, by) in zip(pts, pts[1:]):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        best = min(best, math.hypot(x - ax - t * dx, y - ay - t * dy))
    return best


def wire(pts, width, light, dark):
    """A round metal wire along the points, lit from above."""

    def shade(x, y, w, h):
        d = distance(x, y, pts)
        if d > width / 2:
            return (0, 0, 0, 0)
        k = d / (width / 2)
        return art.mix(light, dark, k * k)

    return shade


FRONT = curve((HOLE[0], HOLE[1] + 1), (16, 1), (4, 5))
BACK = curve((4, 5), (12, 15), (HOLE[0], HOLE[1] - 1))


def hole():
    def shade(x, y, w, h):
        d = math.hypot(x - HOLE[0], y - HOLE[1])
        if d > 3.6:
            return (0, 0, 0, 0)
        return art.mix((24, 22, 20, 255), (70, 66, 60, 255), max(0.0, (d - 2.4) / 1.2))

    return shade


def shadow():
    def shade(x, y, w, h):
        d = distance(x, y - 2.5, FRONT)
        if d > 4:
            return (0, 0, 0, 0)
        return (0, 0, 0, 90 * (1 - d / 4))

    return shade


def main():
    for name, shade in [
        ("binderSpirals", wire(FRONT, 3.2, (236, 238, 242, 255), (112, 116, 124, 255))),
        ("binderSpiralsBack", wire(BACK, 2.8, (150, 152, 158, 255), (70, 72, 78, 255))),
        ("binderSpiralsHoles", hole()),
        ("binderSpiralsShadow", shadow()),
    ]:
        art.render(name, W, H, shade)
        print(name)


if __name__ == "__main__":
    main()
