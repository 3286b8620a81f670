#!/usr/bin/env python3
"""Draws the player screens' controls into resources/ at 1x, 2x and 3x: the transport glyphs
(pause, previous, next and their held looks), the skip rings, the scrubber handle and tracks, the
notes, captions and speed buttons, the note marker, the route button, the bar backgrounds, the back arrow, the now-playing chevron
the second-screen picture, and the volume knob and speakers. Our own artwork, drawn with the helpers of artwork.py; white
glyphs on clear for the dark blurred bars, the held and pressed looks in blue.
Run it again after changing a drawing: python3 scripts/make-player-controls-artwork.py
"""

import artwork as art
from artwork import BLACK, CLEAR, in_circle, in_polygon, on_polyline, on_ring

BLUE = (0, 122, 255, 255)
WHITE = (255, 255, 255, 255)
GREY = (60, 60, 66, 255)


def pause(colour):
    def shade(x, y, w, h):
        return colour if 3 <= y <= 21 and (9 <= x <= 14 or 19 <= x <= 24) else CLEAR
    return shade


def double_triangle(forward, colour):
    def shade(x, y, w, h):
        if forward:
            a = [(6, 6), (6, 22), (17, 14)]
            b = [(17, 6), (17, 22), (28, 14)]
        else:
            a = [(28, 6), (28, 22), (17, 14)]
            b = [(17, 6), (17, 22), (6, 14)]
        return colour if in_polygon(x, y, a) or in_polygon(x, y, b) else CLEAR
    return shade


def skip_ring(forward, colour):
    # A disc in an open ring with an arrow head at its gap; the interval label sits on the disc.
    def shade(x, y, w, h):
        cx, cy = w / 2.0, h / 2.0 + 1
        if in_circle(x, y, cx, cy, 10.5):
            return colour
        gap = (y < cy - 6) and ((x > cx) if not forward else (x < cx))
        if on_ring(x, y, cx, cy, 12.5, 1.8) and not (gap and abs(x - cx) < 6):
            return colour
        head = [(cx + 1, cy - 17), (cx + 1, cy - 8), (cx + 7, cy - 12.5)] if forward else \
               [(cx - 1, cy - 17), (cx - 1, cy - 8), (cx - 7, cy - 12.5)]
        return colour if in_polygon(x, y, head) else CLEAR
    return shade


def handle(x, y, w, h):
    if 6 <= x <= 8 and 1 <= y <= h - 1:
        return WHITE
    return CLEAR


def fill(colour):
    def shade(x, y, w, h):
        return colour
    return shade


def track(colour):
    def shade(x, y, w, h):
        return colour if art.inside_round_rect(x, y, 0.5, 3, w - 0.5, h - 3, 2.5) else CLEAR
    return shade


def notes(colour):
    def shade(x, y, w, h):
        if on_polyline(x, y, [(10, 4), (30, 4), (30, 26), (10, 26), (10, 4)], 1.6):
            return colour
        for line in (10, 15, 20):
            if 14 <= x <= 26 and abs(y - line) <= 0.8:
                return colour
        return CLEAR
    return shade


def bookmarker(x, y, w, h):
    # A note marker: a small amber tag over the scrubber, its point down on the note's time.
    amber = (255, 190, 40, 255)
    body = [(0.5, 0.5), (14.5, 0.5), (14.5, 11), (7.5, 16.5), (0.5, 11)]
    if in_polygon(x, y, body):
        return (120, 80, 0, 255) if on_polyline(x, y, body + [body[0]], 1.0) else amber
    return CLEAR


def route(colour):
    # The route button: a screen outline open at the bottom over a solid triangle.
    def shade(x, y, w, h):
        frame = [(9, 19), (5, 19), (5, 5), (29, 5), (29, 19), (25, 19)]
        if on_polyline(x, y, frame, 1.6):
            return colour
        return colour if in_polygon(x, y, [(17, 15), (24, 25), (10, 25)]) else CLEAR
    return shade


def captions(x, y, w, h):
    if on_polyline(x, y, [(8, 6), (36, 6), (36, 24), (8, 24), (8, 6)], 1.6):
        return WHITE
    if on_ring(x, y, 17, 15, 4, 1.6) and x < 18.5 or on_ring(x, y, 27, 15, 4, 1.6) and x < 28.5:
        return WHITE
    return CLEAR


# Digits of the speed marks, as strokes on a 5 × 9 grid.
DIGITS = {
    "0": [[(0, 0), (4, 0), (4, 8), (0, 8), (0, 0)]],
    "1": [[(1, 1), (2.5, 0), (2.5, 8)]],
    "2": [[(0, 1), (1, 0), (4, 0), (4, 4), (0, 8), (4, 8)]],
    "5": [[(4, 0), (0, 0), (0, 4), (4, 4), (4, 8), (0, 8)]],
    ".": [[(2, 7.6), (2, 8)]],
    "x": [[(0, 3), (4, 8)], [(4, 3), (0, 8)]],
}


def speed(text, colour):
    def shade(x, y, w, h):
        left = (w - len(text) * 6.5) / 2.0
        for i, ch in enumerate(text):
            for stroke in DIGITS[ch]:
                pts = [(left + i * 6.5 + px, 10 + py) for px, py in stroke]
                if on_polyline(x, y, pts, 1.6):
                    return colour
        return CLEAR
    return shade


def bar_button(pressed):
    top, bottom = ((70, 70, 76, 255), (40, 40, 44, 255)) if pressed else ((50, 50, 56, 255), (20, 20, 24, 255))
    return art.button(top, bottom, (0, 0, 0, 255))


def back_arrow(x, y, w, h):
    return WHITE if on_polyline(x, y, [(14, 6), (6, 15), (14, 24)], 2.4) else CLEAR


def back_background(pressed):
    body = (70, 70, 76, 255) if pressed else (30, 30, 34, 255)

    def shade(x, y, w, h):
        if y < 1 or y > h - 1:
            return CLEAR
        tip = 12.0
        if x < tip:
            half = (h - 2) / 2.0
            if abs(y - h / 2.0) > half * x / tip:
                return CLEAR
        return body if x < w - 1 else CLEAR
    return shade


def forward_chevron(x, y, w, h):
    return BLACK if on_polyline(x, y, [(2, 2), (7, 7), (2, 12)], 1.8) else CLEAR


def second_screen(x, y, w, h):
    if art.inside_round_rect(x, y, 40, 30, w - 40, h - 50, 8):
        inner = art.inside_round_rect(x, y, 46, 36, w - 46, h - 56, 5)
        return (34, 36, 44, 255) if inner else (200, 200, 206, 255)
    if abs(x - w / 2.0) <= 30 and h - 44 <= y <= h - 38:
        return (200, 200, 206, 255)
    return CLEAR


def volume_knob(x, y, w, h):
    # A white disc with a soft grey rim, for the volume slider's thumb.
    if in_circle(x, y, w / 2.0, h / 2.0, w / 2.0 - 1):
        return WHITE if in_circle(x, y, w / 2.0, h / 2.0, w / 2.0 - 2) else GREY
    return CLEAR


def speaker(waves, colour):
    # A speaker cone, with sound waves on its right for the loud end.
    def shade(x, y, w, h):
        body = [(3, 7.5), (7, 7.5), (12, 3), (12, 17), (7, 12.5), (3, 12.5)]
        if in_polygon(x, y, body):
            return colour
        for r in range(waves):
            if x > 13 and on_ring(x, y, 12, 10, 3.5 + 3 * r, 0.8):
                return colour
        return CLEAR
    return shade


def main():
    BLACK = WHITE  # the glyphs stand on the player's dark bars
    drawings = [
        ("av_pause", pause(BLACK), 33, 24),
        ("av_rev", double_triangle(False, BLACK), 34, 28),
        ("av_rev_selected", double_triangle(False, BLUE), 34, 28),
        ("av_fwd", double_triangle(True, BLACK), 34, 28),
        ("av_fwd_selected", double_triangle(True, BLUE), 34, 28),
        ("skip_back", skip_ring(False, BLACK), 34, 37),
        ("skip_back_selected", skip_ring(False, BLUE), 34, 37),
        ("skip_forward", skip_ring(True, BLACK), 34, 37),
        ("skip_forward_selected", skip_ring(True, BLUE), 34, 37),
        ("scrub_handle", handle, 14, 23),
        ("ScrubtrackBlank", fill(CLEAR), 13, 13),
        ("UIScrubberKnobBlank", fill(CLEAR), 4, 4),
        ("ferrox-scrubtrack", track((0, 0, 0, 110)), 13, 13),
        ("ferrox-scrubtrack-fill", track((255, 255, 255, 230)), 13, 13),
        ("ferrox-scrubtrack-fill-buffer", track((255, 255, 255, 70)), 13, 13),
        ("av_notes_switch_off", notes(BLACK), 40, 30),
        ("bookmarker", bookmarker, 15, 17),
        ("av_relaycast", route(BLACK), 34, 30),
        ("av_relaycast_selected", route(BLUE), 34, 30),
        ("av_captions", captions, 44, 30),
        ("UINavigationBarBlackOpaqueButton", bar_button(False), 9, 30),
        ("UINavigationBarBlackButtonPressed", bar_button(True), 9, 30),
        ("UINavigationBarBackArrow", back_arrow, 20, 30),
        ("UINavigationBarBlackOpaqueBack", back_background(False), 27, 30),
        ("UINavigationBarBlackBackPressed", back_background(True), 27, 30),
        ("QVNowPlayingForwardChevron", forward_chevron, 9, 14),
        ("volume_knob", volume_knob, 17, 17),
        ("min_volume", speaker(0, BLACK), 20, 20),
        ("max_volume", speaker(2, BLACK), 20, 20),
    ]
    for suffix, text in (("1", "1x"), ("05", ".5x"), ("15", "1.5x"), ("2", "2x"), ("125", "1.25x")):
        drawings.append(("av_speed" + suffix, speed(text, BLACK), 44, 30))
        # The pressed look, as the other held and pressed glyphs.
        drawings.append(("av_speed_white" + suffix, speed(text, BLUE), 44, 30))
    for name, shade, w, h in drawings:
        art.render(name, w, h, shade)
        print(name)


if __name__ == "__main__":
    main()
