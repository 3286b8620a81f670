#!/usr/bin/env python3
"""Draws the materials' default thumbnails into resources/ at 1x, 2x and 3x: one tile per kind of
material, 60 points square for the phone ("mat-thumb_iphone_<kind>") and 80 for the tablet
("mat-thumb_ipad_<kind>"), shown until a material's own picture arrives.

Our own artwork, drawn with the helpers of artwork.py: a rounded tile in the kind's colour, a
lighter top, and a white mark: a play triangle (video), a note (audio), a 2 x 2 grid (app), a
closed book (book), a hill under a sun (image), two linked rings (link), and for documents a page
with a folded corner and ruled lines, coloured by the document's kind.
Run it again after changing a drawing: python3 scripts/make-material-thumbnail-artwork.py
"""

import artwork as art
from artwork import in_circle, in_polygon, on_polyline, on_ring

WHITE = (255, 255, 255, 255)

# Kind -> (tile colour, mark).
KINDS = {
    "video": ((52, 64, 86, 255), "play"),
    "audio": ((168, 62, 120, 255), "note"),
    "app": ((70, 120, 200, 255), "grid"),
    "book": ((176, 110, 50, 255), "book"),
    "image": ((60, 150, 120, 255), "hill"),
    "link": ((40, 130, 190, 255), "rings"),
    "pdf": ((196, 52, 44, 255), "page"),
    "slidara": ((222, 120, 40, 255), "page"),
    "scriptel": ((60, 110, 210, 255), "page"),
    "tabulon": ((50, 160, 80, 255), "page"),
    "word": ((44, 90, 170, 255), "page"),
    "powerpoint": ((200, 80, 40, 255), "page"),
    "excel": ((30, 120, 70, 255), "page"),
    "rtf": ((110, 110, 120, 255), "page"),
    "txt": ((130, 130, 138, 255), "page"),
    "doc": ((100, 104, 120, 255), "page"),
    "generic": ((140, 144, 152, 255), "page"),
}


def mark_test(mark):
    """A point test in a unit square (0..1 both ways)."""
    if mark == "play":
        return lambda u, v: in_polygon(u, v, [(0.38, 0.28), (0.38, 0.72), (0.74, 0.5)])
    if mark == "note":
        return lambda u, v: (in_circle(u, v, 0.42, 0.68, 0.1) or (0.49 <= u <= 0.54 and 0.26 <= v <= 0.68) or
                             in_polygon(u, v, [(0.49, 0.26), (0.68, 0.34), (0.68, 0.42), (0.49, 0.34)]))
    if mark == "grid":
        return lambda u, v: any(art.inside_round_rect(u, v, x, y, x + 0.18, y + 0.18, 0.04)
                                for x in (0.29, 0.53) for y in (0.29, 0.53))
    if mark == "book":
        return lambda u, v: (art.inside_round_rect(u, v, 0.32, 0.24, 0.7, 0.76, 0.03) and
                             not (0.36 <= u <= 0.38 and 0.27 <= v <= 0.73))
    if mark == "hill":
        return lambda u, v: (in_circle(u, v, 0.64, 0.36, 0.08) or
                             in_polygon(u, v, [(0.24, 0.72), (0.44, 0.46), (0.56, 0.6), (0.64, 0.52), (0.78, 0.72)]))
    if mark == "rings":
        return lambda u, v: (on_ring(u, v, 0.42, 0.52, 0.13, 0.06) or on_ring(u, v, 0.58, 0.48, 0.13, 0.06))
    # A page with a folded corner and three ruled lines.
    page = [(0.3, 0.2), (0.6, 0.2), (0.72, 0.32), (0.72, 0.8), (0.3, 0.8)]
    fold = [(0.6, 0.2), (0.6, 0.32), (0.72, 0.32)]
    return lambda u, v: ((in_polygon(u, v, page) and not on_polyline(u, v, fold, 0.03) and
                          not any(abs(v - y) <= 0.018 and 0.37 <= u <= 0.65 for y in (0.45, 0.56, 0.67))))


def tile(colour, mark):
    test = mark_test(mark)

    def shade(x, y, w, h):
        r = w * 0.12
        if not art.inside_round_rect(x, y, 0, 0, w, h, r):
            return (0, 0, 0, 0)
        if test(x / w, y / h):
            return WHITE
        light = tuple(min(255, c + 40) for c in colour[:3]) + (255,)
        return art.mix(light, colour, y / h)

    return shade


def main():
    for device, side in (("iphone", 60), ("ipad", 80)):
        for kind, (colour, mark) in KINDS.items():
            art.render("mat-thumb_%s_%s" % (device, kind), side, side, tile(colour, mark))


if __name__ == "__main__":
    main()
