#!/usr/bin/env python3
"""Draws the popover background templates into resources/ at 1x, 2x and 3x.

One set per template ("Gray", "Cream", "Night"): an arrow up or down near the middle of the top or
bottom edge, the same near an end of the edge ("Right"), and an arrow on the right side ("Side").
The popover views cut them into two slices; the geometry here follows their cuts:
- Up/Down: 60 x 70 points, the arrow (36 wide, 18 high) centred at x = 29, so the slice that starts
  at column 10 shows the arrow 19 points in; column 9 and column 47 are plain edge (they stretch).
  Up: the frame runs from y = 18; Down: to y = 52. Row 42 (Up), rows 24 and 25 (Down) are plain.
- *Right: 53 points wide, the right corner tighter, so an end slice of 44 points holds it whole.
- Side: 35 x 75, the frame from x = 0 to 17, the arrow to its right centred at y = 44 (row 19 of
  the part below row 25); columns and rows that stretch are plain.
Run it again after changing a drawing: python3 scripts/make-popover-artwork.py
"""


import artwork as art

# Border, top and bottom of the fill for each template.
TEMPLATES = {
    "Gray": ((112, 116, 122, 255), (238, 240, 243, 255), (206, 210, 216, 255)),
    "Cream": ((150, 122, 84, 255), (252, 246, 228, 255), (236, 224, 196, 255)),
    "Night": ((12, 12, 14, 255), (70, 72, 78, 255), (38, 40, 44, 255)),
}
BORDER = 2.0
ARROW_HALF = 18.0
ARROW_HEIGHT = 18.0


def in_arrow_vertical(x, y, cx, base_y, tip_y):
    """Inside the triangle with its base on y = base_y, centred at cx, and its tip at tip_y."""
    span = base_y - tip_y
    t = (y - tip_y) / span  # 0 at the tip, 1 at the base
    if t < 0 or t > 1:
        return False
    return abs(x - cx) <= ARROW_HALF * t


def in_arrow_side(x, y, cy, base_x, tip_x):
    t = (tip_x - x) / (tip_x - base_x)
    if t < 0 or t > 1:
        return False
    return abs(y - cy) <= ARROW_HALF * t


def shape(inside_outer, inside_inner, colours, fill_y):
    border, top, bottom = colours

    def shade(x, y, w, h):
        if not inside_outer(x, y, w, h):
            return (0, 0, 0, 0)
        if not inside_inner(x, y, w, h):
            return border
        return art.mix(top, bottom, fill_y(y, h))

    return shade


def vertical(colours, up, width, right_radius):
    """Frame with an arrow on top (up) or at the bottom, arrow centred at x = 29."""
    height = 70
    top = ARROW_HEIGHT if up else 0.0
    bottom = height if up else height - ARROW_HEIGHT
    cx = 29.0

    def body(x, y, w, inset):
        r_left, r_right = 8.0 - inset, right_radius - inset
        r = r_left if x < w / 2 else r_right
        return art.inside_round_rect(x, y, inset, top + inset, w - inset, bottom - inset, max(r, 0.5))

    def arrow(x, y, inset):
        if up:
            return in_arrow_vertical(x, y, cx, top + inset + 1, inset * 1.6)
        return in_arrow_vertical(x, y, cx, bottom - inset - 1, height - inset * 1.6)

    outer = lambda x, y, w, h: body(x, y, w, 0) or arrow(x, y, 0)
    inner = lambda x, y, w, h: body(x, y, w, BORDER) or arrow(x, y, BORDER)
    return width, height, shape(outer, inner, colours, lambda y, h: (y - top) / (bottom - top))


def side(colours):
    width, height = 35, 75
    right = width - ARROW_HEIGHT
    cy = 44.0

    def body(x, y, inset):
        return art.inside_round_rect(x, y, inset, inset, right - inset, height - inset, 8.0 - inset)

    def arrow(x, y, inset):
        return in_arrow_side(x, y, cy, right - inset - 1, width - inset * 1.6)

    outer = lambda x, y, w, h: body(x, y, 0) or arrow(x, y, 0)
    inner = lambda x, y, w, h: body(x, y, BORDER) or arrow(x, y, BORDER)
    return width, height, shape(outer, inner, colours, lambda y, h: y / h)


def main():
    for name, colours in TEMPLATES.items():
        for word, up in (("Up", True), ("Down", False)):
            for suffix, width, radius in (("", 60, 8.0), ("Right", 53, 5.0)):
                w, h, shade = vertical(colours, up, width, radius)
                art.render("UIPopoverView%sBackgroundArrow%s%s" % (name, word, suffix), w, h, shade)
        w, h, shade = side(colours)
        art.render("UIPopoverView%sBackgroundArrowSide" % name, w, h, shade)


if __name__ == "__main__":
    main()
