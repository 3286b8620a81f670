#!/usr/bin/env python3
"""Draws the player notes' artwork into resources/ at 1x, 2x and 3x: notebookDivider, the left
margin of a ruled note background, a double rose rule on clear that stretches down the page. Our
own artwork, drawn with the helpers of artwork.py.
Run it again after changing a drawing: python3 scripts/make-player-notes-artwork.py
"""

import artwork as art
from artwork import CLEAR

ROSE = (222, 112, 120, 230)


def divider(x, y, w, h):
    # Two one-point rules on whole points, two points apart, centred in the six-point strip.
    return ROSE if 1 <= x < 2 or 4 <= x < 5 else CLEAR


def main():
    art.render("notebookDivider", 6, 4, divider)
    print("notebookDivider")


if __name__ == "__main__":
    main()
