#!/usr/bin/env python3
"""Draws the kit's bar, button, divider, slider and indicator images into resources/ at 1x, 2x and 3x.

Our own artwork: simple gradients, rounded frames and circles, drawn pixel by pixel with
3 x 3 supersampling by the helpers of artwork.py. Run it again after
changing a drawing: python3 scripts/make-theme-artwork.py
"""

import math
import os
import sys

from artwork import OUT, button, inside_round_rect, mix, render


def bar(top, bottom, edge, edge_at_top):
    """A bar background: a vertical gradient with a one-point line on its outer edge."""

    def shade(x, y, w, h):
        if (edge_at_top and y < 1) or (not edge_at_top and y > h - 1):
            return edge
        return mix(top, bottom, y / h)

    return shade


def divider(colour, light):
    def shade(x, y, w, h):
        return colour if x >= w / 2 else light

    return shade


def handle(top, bottom, border):
    def shade(x, y, w, h):
        r = min(w, h) / 2 - 1
        d = ((x - w / 2) ** 2 + (y - h / 2) ** 2) ** 0.5
        if d > r + 0.5:
            # a soft shadow below the knob
            dy = ((x - w / 2) ** 2 + (y - h / 2 - 1) ** 2) ** 0.5
            return (0, 0, 0, 60) if dy <= r + 1 else (0, 0, 0, 0)
        if d > r - 0.5:
            return border
        return mix(top, bottom, y / h)

    return shade


def track(colour, border):
    def shade(x, y, w, h):
        if not inside_round_rect(x, y, 0, 0, w, h, h / 2):
            return (0, 0, 0, 0)
        if not inside_round_rect(x, y, 0.5, 0.5, w - 0.5, h - 0.5, h / 2 - 0.5):
            return border
        return colour

    return shade


def glow(radius_fraction=0.5):
    """A soft white glow fading out from the centre."""

    def shade(x, y, w, h):
        d = ((x - w / 2) ** 2 + (y - h / 2) ** 2) ** 0.5 / (min(w, h) * radius_fraction)
        if d >= 1:
            return (255, 255, 255, 0)
        return (255, 255, 255, 200 * (1 - d) ** 2)

    return shade


def well(colour):
    """The circular well of a radial progress button: a thin ring around a clear middle, where the
    progress sector drawn beneath shows through."""

    def shade(x, y, w, h):
        d = ((x - w / 2) ** 2 + (y - h / 2) ** 2) ** 0.5
        outer = min(w, h) / 2
        if outer - 1.2 <= d <= outer - 0.2:
            return colour
        return (0, 0, 0, 0)

    return shade


def glyph(kind, colour):
    """A small centred mark: "arrow" (download), "pause" (two bars) or "play" (a triangle)."""

    def shade(x, y, w, h):
        u, v = x / w, y / h
        if kind == "pause":
            inside = 0.2 <= v <= 0.8 and (0.22 <= u <= 0.42 or 0.58 <= u <= 0.78)
        elif kind == "play":
            inside = 0.28 <= u <= 0.8 and abs(v - 0.5) <= 0.3 * (0.8 - u) / 0.52
        else:
            inside = (0.4 <= u <= 0.6 and 0.12 <= v <= 0.55) or (0.55 <= v <= 0.88 and abs(u - 0.5) <= 0.36 * (0.88 - v) / 0.33)
        return colour if inside else (0, 0, 0, 0)

    return shade


def wood(light, dark, edge, edge_at_top):
    """A wood bar: a vertical gradient crossed by soft wavy grain, with a dark edge line."""
    import math

    def shade(x, y, w, h):
        if (y < 1) if edge_at_top else (y > h - 1):
            return edge
        grain = 0.5 + 0.5 * math.sin(y * 1.7 + math.sin(x * 0.35) * 1.3 + math.sin(x * 0.09) * 2.0)
        return mix(mix(light, dark, y / h), dark, 0.35 * grain)

    return shade


def grey(level, alpha=255):
    return (level, level, level, alpha)


def main():
    os.makedirs(OUT, exist_ok=True)
    white_line = (255, 255, 255, 150)
    images = [
        # Bar buttons of the base theme: red delete and blue done, default and landscape phone.
        ("nav-button-delete", 30, 30, button((222, 80, 70, 255), (178, 30, 26, 255), (120, 20, 18, 255), 5, white_line)),
        ("nav-button-delete-press", 30, 30, button((178, 30, 26, 255), (140, 20, 16, 255), (100, 14, 12, 255), 5)),
        ("nav-button-delete-iPhone-Landscape", 24, 24, button((222, 80, 70, 255), (178, 30, 26, 255), (120, 20, 18, 255), 4, white_line)),
        ("nav-button-delete-press-iPhone-Landscape", 24, 24, button((178, 30, 26, 255), (140, 20, 16, 255), (100, 14, 12, 255), 4)),
        ("nav-button-done", 30, 30, button((90, 150, 235, 255), (30, 90, 200, 255), (20, 60, 140, 255), 5, white_line)),
        ("nav-button-done-press", 30, 30, button((30, 90, 200, 255), (20, 64, 160, 255), (14, 44, 110, 255), 5)),
        ("nav-button-done-iPhone-Landscape", 24, 24, button((90, 150, 235, 255), (30, 90, 200, 255), (20, 60, 140, 255), 4, white_line)),
        ("nav-button-done-press-iPhone-Landscape", 24, 24, button((30, 90, 200, 255), (20, 64, 160, 255), (14, 44, 110, 255), 4)),
        # Gray theme.
        ("topbar-PDF", 16, 44, bar(grey(246), grey(218), grey(160), False)),
        ("bottombar-PDF", 16, 44, bar(grey(232), grey(206), grey(160), True)),
        ("topbar-landscape-PDF-iPhone", 16, 32, bar(grey(246), grey(218), grey(160), False)),
        ("bottombar-PDF-iPhone-Landscape", 16, 32, bar(grey(232), grey(206), grey(160), True)),
        ("topbar-button-PDF", 30, 30, button(grey(252), grey(228), grey(150), 5, white_line)),
        ("topbar-button-press-PDF", 30, 30, button(grey(196), grey(214), grey(128), 5)),
        ("topbar-button-PDF-iPhone-Landscape", 24, 24, button(grey(252), grey(228), grey(150), 4, white_line)),
        ("topbar-button-press-PDF-iPhone-Landscape", 24, 24, button(grey(196), grey(214), grey(128), 4)),
        ("topbar-button-divider-PDF", 2, 30, divider(grey(150), grey(250))),
        ("topbar-button-divider-landscape-PDF-iphone", 2, 24, divider(grey(150), grey(250))),
        ("whitepopoverbutton-pdf", 30, 36, button(grey(255), grey(240), grey(170), 6)),
        ("whitepopoverbutton-pdf-press", 30, 36, button(grey(214), grey(230), grey(140), 6)),
        ("UISliderHandle", 24, 24, handle(grey(255), grey(226), grey(150))),
        ("UISliderHandleDown", 24, 24, handle(grey(222), grey(200), grey(120))),
        ("UISliderGrey", 9, 5, track(grey(118), grey(90))),
        ("UISliderWhite", 9, 5, track(grey(252), grey(170))),
        ("UISliderBrown", 9, 5, track((130, 92, 60, 255), (90, 60, 36, 255))),
        # Black theme: translucent black bars and buttons.
        ("UIButtonBlackTranslucentBackgroundTop", 16, 44, bar(grey(40, 190), grey(0, 200), grey(0, 230), False)),
        ("UIButtonBarBlackTranslucentBackground", 16, 44, bar(grey(30, 190), grey(0, 200), grey(90, 220), True)),
        ("UINavigationBarMiniBlackTranslucentBackground", 16, 32, bar(grey(40, 190), grey(0, 200), grey(0, 230), False)),
        ("UIButtonBarMiniBlackTranslucentBackground", 16, 32, bar(grey(30, 190), grey(0, 200), grey(90, 220), True)),
        ("UINavigationBarBlackTranslucentButton", 30, 30, button(grey(90, 200), grey(40, 200), grey(10, 230), 5, (255, 255, 255, 60))),
        ("UINavigationBarBlackTranslucentButtonPressed", 30, 30, button(grey(30, 220), grey(60, 220), grey(0, 240), 5)),
        ("UINavigationBarMiniBlackTranslucentButton", 24, 24, button(grey(90, 200), grey(40, 200), grey(10, 230), 4, (255, 255, 255, 60))),
        ("UINavigationBarMiniBlackTranslucentButtonPressed", 24, 24, button(grey(30, 220), grey(60, 220), grey(0, 240), 4)),
        # Page theme: paper buttons with brown frames.
        ("whitepopoverbutton", 30, 36, button((255, 252, 244, 255), (240, 232, 216, 255), (176, 150, 120, 255), 6)),
        ("whitepopoverbutton-press", 30, 36, button((222, 210, 188, 255), (236, 226, 208, 255), (150, 122, 92, 255), 6)),
        ("book-navbutton-normal", 30, 30, button((250, 244, 232, 255), (230, 218, 198, 255), (150, 118, 86, 255), 6, white_line)),
        ("book-navbutton-press", 30, 30, button((206, 188, 160, 255), (224, 208, 184, 255), (130, 100, 70, 255), 5)),
        ("book-navbutton-delete", 30, 30, button((214, 70, 80, 255), (170, 20, 44, 255), (110, 10, 26, 255), 5, white_line)),
        ("book-navbutton-delete-pressed", 30, 30, button((160, 18, 40, 255), (130, 10, 30, 255), (90, 6, 20, 255), 5)),
        ("book_button_library_background", 30, 30, button((250, 244, 232, 255), (230, 218, 198, 255), (150, 118, 86, 255), 5)),
        ("booknav-button-press", 30, 30, button((206, 188, 160, 255), (224, 208, 184, 255), (130, 100, 70, 255), 5)),
        ("toc_bookmarks_switch_separator", 2, 30, divider((150, 118, 86, 255), (255, 250, 240, 255))),
        # Wood theme of the library: wood bars, brown bar buttons, dividers and pressed ends.
        ("NavBar", 32, 44, wood((170, 112, 64, 255), (112, 66, 32, 255), (60, 34, 14, 255), False)),
        ("NavBar-Landscape", 32, 32, wood((170, 112, 64, 255), (112, 66, 32, 255), (60, 34, 14, 255), False)),
        ("nav-button", 30, 30, button((150, 96, 54, 255), (104, 62, 30, 255), (60, 34, 14, 255), 5, (255, 230, 200, 90))),
        ("nav-button-iPhone-Landscape", 24, 24, button((150, 96, 54, 255), (104, 62, 30, 255), (60, 34, 14, 255), 4, (255, 230, 200, 90))),
        ("nav-button-press", 30, 30, button((90, 52, 24, 255), (116, 72, 38, 255), (50, 28, 10, 255), 5)),
        ("nav-button-press-iPhone-Landscape", 24, 24, button((90, 52, 24, 255), (116, 72, 38, 255), (50, 28, 10, 255), 4)),
        ("view-control-divider", 1, 30, divider((60, 34, 14, 255), (60, 34, 14, 255))),
        ("view-control-divider-iPhone-Landscape", 1, 24, divider((60, 34, 14, 255), (60, 34, 14, 255))),
        ("nav-button-press-left", 1, 30, divider((40, 22, 8, 255), (40, 22, 8, 255))),
        ("nav-button-press-left-iPhone-Landscape", 1, 24, divider((40, 22, 8, 255), (40, 22, 8, 255))),
        ("nav-button-press-right", 1, 30, divider((40, 22, 8, 255), (40, 22, 8, 255))),
        ("nav-button-press-right-iPhone-Landscape", 1, 24, divider((40, 22, 8, 255), (40, 22, 8, 255))),
        # Night page theme: dark buttons with grey frames.
        ("nightpopoverbutton", 30, 36, button(grey(70), grey(46), grey(20), 6)),
        ("nightpopoverbutton-press", 30, 36, button(grey(34), grey(50), grey(14), 6)),
        ("book-segmented-normal-night", 30, 30, button(grey(64), grey(40), grey(16), 5)),
        ("book-segmented-press-night", 30, 30, button(grey(26), grey(40), grey(10), 5)),
        ("book-segmented-separator-night", 2, 30, divider(grey(16), grey(80))),
        ("book-navbutton-normal-night", 30, 30, button(grey(64), grey(40), grey(16), 6, (255, 255, 255, 40))),
        ("book-navbutton-press-night", 30, 30, button(grey(26), grey(40), grey(10), 5)),
        ("book-navbutton-delete-night-mode", 30, 30, button((120, 60, 60, 255), (90, 40, 40, 255), (50, 20, 20, 255), 5)),
        ("book-navbutton-delete-pressed-night-mode", 30, 30, button((80, 34, 34, 255), (96, 44, 44, 255), (40, 14, 14, 255), 5)),
        # Radial progress buttons: the plain kit's blue, and the gray, beige and night themes.
        ("downloadProgressWell", 40, 40, well((32, 143, 254, 255))),
        ("downloadProgressButton", 14, 14, glyph("arrow", (32, 143, 254, 255))),
        ("downloadProgressButtonPause", 14, 14, glyph("pause", (32, 143, 254, 255))),
        ("download-progress-well-gray", 40, 40, well(grey(122))),
        ("download-progress-button-pause-gray", 14, 14, glyph("pause", grey(70))),
        ("download-progress-button-paused-gray", 14, 14, glyph("play", grey(70))),
        ("download-progress-well-beige", 40, 40, well((130, 99, 74, 255))),
        ("download-progress-button-beige", 14, 14, glyph("pause", (96, 70, 50, 255))),
        ("download-progress-well-night", 40, 40, well(grey(169))),
        ("download-progress-button-night", 14, 14, glyph("pause", grey(220))),
        # The pressed indicator of the foreground-touch button.
        ("QVButtonPressedIndicator", 44, 44, glow()),
    ]
    only = set(sys.argv[1:])
    for name, w, h, shade in images:
        if only and name not in only:
            continue
        render(name, w, h, shade)
        print(name)


if __name__ == "__main__":
    main()
