#!/usr/bin/env python3
"""Draws the kit's tab bar, its top line and the now-playing icons into resources/ at 1x, 2x and 3x.

Our own artwork, drawn with the helpers of artwork.py. Run it again after changing a
drawing: python3 scripts/make-kit-artwork.py
"""


import artwork as art


def tab_bar():
    """A dark bar, lighter at the top; stretchable between its five-point ends."""

    def shade(x, y, w, h):
        return art.mix((58, 58, 62, 255), (18, 18, 20, 255), y / h)

    return shade


def top_line():
    def shade(x, y, w, h):
        return (120, 120, 126, 255)

    return shade


def now_playing(colour):
    """A small play triangle with two sound waves."""

    def shade(x, y, w, h):
        # Triangle pointing right, at the left half.
        if 2 <= x <= 7 and abs(y - h / 2) <= (7 - x) * 0.8 + 0.4 and abs(y - h / 2) <= 4:
            return colour
        for r in (3.2, 5.6):
            d = ((x - 5) ** 2 + (y - h / 2) ** 2) ** 0.5
            if r <= d <= r + 1.1 and x > 8:
                return colour
        return (0, 0, 0, 0)

    return shade


def main():
    for name, w, h, shade in [
        ("TabBar", 11, 48, tab_bar()),
        ("Marrowfen", 4, 1, top_line()),
        ("NowPlayingListItemIcon", 13, 13, now_playing((40, 110, 230, 255))),
        ("NowPlayingListItemIcon_Sel", 13, 13, now_playing((255, 255, 255, 255))),
    ]:
        art.render(name, w, h, shade)
        print(name)


if __name__ == "__main__":
    main()
