#!/usr/bin/env python3
"""Draws the wood tile the store flip lines its box walls with into resources/ as a baseline JPEG.

Our own artwork: a grain of darker and lighter bands with a few knots, drawn here pixel by pixel
and written with the small baseline JPEG encoder of artwork.py (standard tables, 4:4:4). Run it again after changing the drawing: python3 scripts/make-transition-artwork.py
"""

import os

from artwork import OUT, wood_grain, write_jpeg


def main():
    os.makedirs(OUT, exist_ok=True)
    write_jpeg(os.path.join(OUT, "WoodTile~iphone.jpg"), 64, 64, wood_grain(64, 64))


if __name__ == "__main__":
    main()
