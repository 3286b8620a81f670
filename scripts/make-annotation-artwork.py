#!/usr/bin/env python3
"""Draws the annotation views' artwork into resources/ at 1x, 2x and 3x.

- Highlight masks "AEHighlightMask<tag>-<n>": the coverage of a hand-drawn marker stroke, white
  with alpha, 24 points high; tag "_100" (100 points wide), "_442" (442 wide) or none (800 wide);
  variants 1 to 4. The ends stay within the 30-point caps and the ragged top and bottom within the
  6-point caps the renderer cuts, so the stretched middle is plain enough to stretch.
- Striations "AEHighlightStriations<tag>-<n>": the same sizes, alpha streaks along the stroke.
- Underlines "AEUnderline-<n>" and "AEUnderline-<n>-Night": a pen line 300 x 5 points.
- Margin-note markers "AEMarginNote<Colour>" and "...-Night": a folded note, 22 x 22 points.
- The callout bar: body caps and middle "UICalloutBarLeft/Middle/Right" (12, 1 and 12 x 41), the
  separator "UICalloutBarCut" (2 x 41), the shadow row "UICalloutBarShadow..." (x 3), arrows
  "UICalloutBarArrowTop/Bottom" (21 x 13, overlapping the body by 2) and the pressed segments
  "UICalloutBar...Hi" (38 high), so that a 55-point bar holds 38-point controls at y 11 or 1.
- The highlight menu: swatches "HighlightingMenu-<Colour>" (and "-Night"), the delete swatch
  "HighlightingMenu-NoHighlight", the current-colour swatch "highlight-palette-<Colour>", the swatch
  outline and glow "FingerPot_Active" and "FingerPot_Pressed" (37 x 38), the note glyphs
  "NoteGlyph_<Colour>", the share and arrow glyphs "AEHighlightShare" and "AEHighlightArrowRight"
  (30 x 30).
The shapes come from a fixed seed, so every run writes the same files.
Run it again after changing a drawing: python3 scripts/make-annotation-artwork.py
"""

import math
import os
import random

import artwork as art

MASK_HEIGHT = 24
MASK_WIDTHS = {"_100": 100, "_442": 442, "": 800}
VARIANTS = 4


def smooth_noise(rng, count):
    """count + 1 values in 0..1 to interpolate between: a slow wobble."""
    return [rng.random() for _ in range(count + 1)]


def sample(values, t):
    """values spread over 0..1, smoothly interpolated at t."""
    n = len(values) - 1
    x = min(max(t, 0.0), 1.0) * n
    i = min(int(x), n - 1)
    f = x - i
    f = f * f * (3 - 2 * f)
    return values[i] * (1 - f) + values[i + 1] * f


def write_alpha(name, width, height, coverage, colour=(255, 255, 255)):
    """coverage(x, y) -> 0..1 at a point (in points); two by two samples a pixel."""
    for scale in (1, 2, 3):
        pw, ph = width * scale, height * scale
        rows = []
        for py in range(ph):
            row = bytearray()
            for px in range(pw):
                a = 0.0
                for sy in (0.25, 0.75):
                    for sx in (0.25, 0.75):
                        a += coverage((px + sx) / scale, (py + sy) / scale)
                row.extend(colour)
                row.append(max(0, min(255, int(round(a / 4 * 255)))))
            rows.append(row)
        suffix = "" if scale == 1 else "@%dx" % scale
        art.write_png_rows(os.path.join(art.OUT, name + suffix + ".png"), pw, ph, rows)


def marker_mask(width, height, seed):
    rng = random.Random(seed)
    top = smooth_noise(rng, 12)
    bottom = smooth_noise(rng, 12)
    left_bulge = rng.uniform(0.3, 0.7)
    right_bulge = rng.uniform(0.3, 0.7)
    cap = 30.0

    def coverage(x, y):
        t = x / width
        # Ragged top and bottom, within the 6-point caps.
        y0 = 1.0 + 4.0 * sample(top, t)
        y1 = height - 1.0 - 4.0 * sample(bottom, t)
        if y < y0 or y > y1:
            return 0.0
        v = (y - y0) / max(y1 - y0, 1.0)  # 0 at the top edge, 1 at the bottom
        # Rounded, slanted ends inside the caps: the marker's tip is fuller at one side.
        reach_left = 2.0 + 10.0 * abs(v - left_bulge) ** 1.5 * 2
        reach_right = 2.0 + 10.0 * abs(v - right_bulge) ** 1.5 * 2
        if x < min(reach_left, cap) or x > width - min(reach_right, cap):
            return 0.0
        edge = min(y - y0, y1 - y, 1.0)
        return 0.85 + 0.15 * edge

    return coverage


def striations(width, height, seed):
    rng = random.Random(seed)
    streaks = [(rng.uniform(3, height - 3), rng.uniform(0.4, 1.4), rng.uniform(0.25, 0.6), rng.uniform(0, 6.28),
                rng.uniform(30, 90)) for _ in range(7)]

    def coverage(x, y):
        a = 0.0
        for centre, half, strength, phase, period in streaks:
            c = centre + 0.8 * math.sin(phase + x / period * 6.28)
            d = abs(y - c)
            if d < half:
                a = max(a, strength * (1 - d / half))
        return a

    return coverage


def underline(width, height, seed):
    rng = random.Random(seed)
    wobble = smooth_noise(rng, 10)

    def coverage(x, y):
        c = 2.0 + 1.0 * (sample(wobble, x / width) - 0.5)
        d = abs(y - c)
        return max(0.0, min(1.0, 1.3 - d))

    return coverage


# Marker colours by theme, day and night (the highlight colours of the themes, deepened).
MARKERS = {
    "Green": ((120, 180, 40), (90, 150, 30)),
    "Blue": ((80, 140, 230), (90, 100, 200)),
    "Yellow": ((240, 200, 40), (180, 150, 20)),
    "Purple": ((170, 100, 220), (140, 80, 170)),
    "Pink": ((240, 110, 170), (190, 80, 140)),
    "Underline": ((190, 190, 190), (130, 130, 130)),
}


def margin_note(fill, rim):
    size = 22.0
    fold = 6.0

    def shade(x, y, w, h):
        if x < 2 or y < 2 or x > w - 2 or y > h - 2:
            return art.CLEAR
        # The folded corner at the lower right.
        if (w - 2 - x) + (h - 2 - y) < fold:
            if (w - 2 - x) + (h - 2 - y) > fold - 1:
                return rim + (255,)
            return art.CLEAR
        if x < 3 or y < 3 or x > w - 3 or y > h - 3:
            return rim + (255,)
        if (w - 2 - x) + (h - 2 - y) < fold + 1.5:
            return rim + (255,)
        # Two ruled lines on the paper.
        if abs(y - 9) < 0.5 or abs(y - 13) < 0.5:
            return tuple(int(c * 0.8) for c in fill) + (255,)
        return fill + (255,)

    return shade, int(size)


BAR_TOP = (72, 72, 76)
BAR_BOTTOM = (18, 18, 20)
BAR_RIM = (0, 0, 0)
BODY_HEIGHT = 41.0


def bar_body(left_round, right_round):
    def shade(x, y, w, h):
        r = 7.0
        lx = r if left_round else -1.0
        rx = w - r if right_round else w + 1.0
        cx = min(max(x, lx), rx)
        cy = min(max(y, r), h - r)
        if (left_round and x < r) or (right_round and x > w - r):
            if (x - cx) ** 2 + (y - cy) ** 2 > r * r:
                return art.CLEAR
        if y < 0.8 or y > h - 0.8:
            return BAR_RIM + (255,)
        c = art.mix(BAR_TOP + (255,), BAR_BOTTOM + (255,), min(1.0, y / (h * 0.55)))
        if y < 2:
            c = art.over((255, 255, 255, 60), c)
        return c

    return shade


def bar_cut(x, y, w, h):
    if y < 1 or y > h - 1:
        return art.CLEAR
    return (0, 0, 0, 200) if x < 1 else (110, 110, 116, 200)


def bar_shadow(x, y, w, h):
    return (0, 0, 0, int(90 * (1 - y / h)))


def bar_arrow(up):
    def shade(x, y, w, h):
        # The tip at the far edge from the body; the base overlaps the body by 2 points.
        t = (y / h) if up else (1 - y / h)
        if abs(x - w / 2) > (w / 2) * t:
            return art.CLEAR
        c = art.mix(BAR_TOP + (255,), BAR_BOTTOM + (255,), 0.2 if up else 0.9)
        if abs(abs(x - w / 2) - (w / 2) * t) < 0.8:
            return BAR_RIM + (255,)
        return c

    return shade


def bar_pressed(x, y, w, h):
    return art.mix((60, 110, 220, 255), (20, 60, 170, 255), y / h)


def make_callout_bar():
    art.render("UICalloutBarLeft", 12, int(BODY_HEIGHT), bar_body(True, False))
    art.render("UICalloutBarMiddle", 1, int(BODY_HEIGHT), bar_body(False, False))
    art.render("UICalloutBarRight", 12, int(BODY_HEIGHT), bar_body(False, True))
    art.render("UICalloutBarCut", 2, int(BODY_HEIGHT), bar_cut)
    art.render("UICalloutBarShadowLeft", 12, 3, bar_shadow)
    art.render("UICalloutBarShadowMiddle", 1, 3, bar_shadow)
    art.render("UICalloutBarShadowRight", 12, 3, bar_shadow)
    art.render("UICalloutBarArrowTop", 21, 13, bar_arrow(True))
    art.render("UICalloutBarArrowBottom", 21, 13, bar_arrow(False))
    art.render("UICalloutBarLeftHi", 21, 38, bar_pressed)
    art.render("UICalloutBarMiddleHi", 1, 38, bar_pressed)
    art.render("UICalloutBarRightHi", 2, 38, bar_pressed)


# The menu's swatch colours by colour word, day and night.
SWATCHES = {
    "Yellow": ((255, 226, 90), (170, 140, 20)),
    "Green": ((170, 230, 90), (80, 140, 30)),
    "Blue": ((140, 190, 255), (70, 80, 170)),
    "Pink": ((255, 160, 205), (160, 70, 120)),
    "Purple": ((205, 160, 245), (110, 60, 130)),
    "Underline": ((235, 235, 235), (120, 120, 120)),
}


def swatch(fill, underline=False, ring=False):
    def shade(x, y, w, h):
        cx, cy, r = w / 2, h / 2, 13.0
        d = math.hypot(x - cx, y - cy)
        if d > r:
            return art.CLEAR
        if d > r - 1.2:
            return (30, 30, 30, 255)
        if underline and abs(y - (cy + 5)) < 1.2 and abs(x - cx) < 8:
            return (196, 48, 40, 255)
        if ring and abs(d - 6) < 1.0:
            return (255, 255, 255, 200)
        return fill + (255,)

    return shade


def no_highlight(x, y, w, h):
    cx, cy, r = w / 2, h / 2, 13.0
    d = math.hypot(x - cx, y - cy)
    if d > r:
        return art.CLEAR
    if d > r - 1.2 or abs((x - cx) + (y - cy)) < 1.2:
        return (200, 200, 200, 255)
    return (60, 60, 64, 255)


def outline(x, y, w, h):
    d = math.hypot(x - w / 2, y - h / 2)
    return (255, 255, 255, 255) if 14.2 < d < 16.5 else art.CLEAR


def glow(x, y, w, h):
    d = math.hypot(x - w / 2, y - h / 2)
    return (255, 255, 255, int(max(0.0, 1 - d / 17) * 150))


def note_glyph(fill):
    def shade(x, y, w, h):
        if 6 <= x <= 24 and 6 <= y <= 24:
            if (24 - x) + (24 - y) < 5:
                return art.CLEAR
            if x < 7 or y < 7 or x > 23 or y > 23:
                return (20, 20, 20, 255)
            if abs(y - 12) < 0.5 or abs(y - 16) < 0.5:
                return tuple(int(c * 0.75) for c in fill) + (255,)
            return fill + (255,)
        return art.CLEAR

    return shade


def share_glyph(x, y, w, h):
    # An arrow leaving a tray.
    if art.on_polyline(x, y, [(8, 14), (8, 23), (22, 23), (22, 14)], 2.0):
        return (240, 240, 240, 255)
    if art.on_polyline(x, y, [(15, 19), (15, 6)], 2.0) or art.on_polyline(x, y, [(10, 11), (15, 6), (20, 11)], 2.0):
        return (240, 240, 240, 255)
    return art.CLEAR


def arrow_glyph(x, y, w, h):
    if art.in_polygon(x, y, [(11, 8), (21, 15), (11, 22)]):
        return (240, 240, 240, 255)
    return art.CLEAR


def make_menu():
    for word, (day, night) in SWATCHES.items():
        under = word == "Underline"
        art.render("HighlightingMenu-%s" % word, 37, 38, swatch(day, under))
        art.render("HighlightingMenu-%s-Night" % word, 37, 38, swatch(night, under))
        art.render("highlight-palette-%s" % word, 37, 38, swatch(day, under, ring=True))
        art.render("highlight-palette-%s-Night" % word, 37, 38, swatch(night, under, ring=True))
        art.render("NoteGlyph_%s" % word, 30, 30, note_glyph(day))
        art.render("NoteGlyph_%s-Night" % word, 30, 30, note_glyph(night))
    art.render("HighlightingMenu-NoHighlight", 37, 38, no_highlight)
    art.render("FingerPot_Active", 37, 38, outline)
    art.render("FingerPot_Pressed", 37, 38, glow)
    art.render("AEHighlightShare", 30, 30, share_glyph)
    art.render("AEHighlightArrowRight", 30, 30, arrow_glyph)


def main():
    make_callout_bar()
    make_menu()
    for tag, width in MASK_WIDTHS.items():
        for n in range(1, VARIANTS + 1):
            write_alpha("AEHighlightMask%s-%d" % (tag, n), width, MASK_HEIGHT, marker_mask(width, MASK_HEIGHT, 100 + n))
            write_alpha("AEHighlightStriations%s-%d" % (tag, n), width, MASK_HEIGHT,
                        striations(width, MASK_HEIGHT, 200 + n))
    for n in range(1, 4):
        write_alpha("AEUnderline-%d" % n, 300, 5, underline(300, 5, 300 + n), colour=(196, 48, 40))
        write_alpha("AEUnderline-%d-Night" % n, 300, 5, underline(300, 5, 300 + n), colour=(236, 120, 110))
    for colour, (day, night) in MARKERS.items():
        for suffix, fill in (("", day), ("-Night", night)):
            rim = tuple(int(c * 0.6) for c in fill)
            shade, size = margin_note(fill, rim)
            art.render("AEMarginNote%s%s" % (colour, suffix), size, size, shade)


if __name__ == "__main__":
    main()
