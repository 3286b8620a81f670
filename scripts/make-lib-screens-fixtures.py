#!/usr/bin/env python3
"""Writes the files of the library scenario (tests/fixtures/scenarios/library): course cover art in
the forms the covers must survive (wide JPEG, tall PNG, CMYK JPEG, EXIF-rotated JPEG, PNG with
alpha, a truncated JPEG), a three-page PDF, a file no previewer shows, the two collection feeds,
the c2 info page pictures and c1's owner's picture; the lecture video, the feeds' episodes and the
store item's icon come from scripts/make-sample-media, which this runs first. Pictures are drawn
here; JPEGs are encoded by libjpeg through a small helper compiled on the fly (cc and libjpeg's
headers are needed)."""

import math
import os
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures", "scenarios", "library")

JPEG_HELPER = r"""
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <jpeglib.h>
/* raw pixels on stdin -> JPEG on stdout: width height components(3 RGB, 4 CMYK) orientation */
int main(int argc, char **argv) {
  int w = atoi(argv[1]), h = atoi(argv[2]), c = atoi(argv[3]), orientation = atoi(argv[4]);
  size_t n = (size_t)w * h * c;
  unsigned char *pixels = malloc(n);
  if (fread(pixels, 1, n, stdin) != n) return 1;
  struct jpeg_compress_struct info; struct jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, stdout);
  info.image_width = w; info.image_height = h; info.input_components = c;
  info.in_color_space = c == 4 ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&info);
  if (c == 4) jpeg_set_colorspace(&info, JCS_YCCK);
  jpeg_set_quality(&info, 88, TRUE);
  if (c == 4) info.write_Adobe_marker = TRUE;
  jpeg_start_compress(&info, TRUE);
  if (orientation > 1) {
    /* A little-endian TIFF with one IFD entry: Orientation (0x0112), SHORT, 1 value. */
    unsigned char exif[] = {'E','x','i','f',0,0, 'I','I',42,0, 8,0,0,0, 1,0,
                            0x12,0x01, 3,0, 1,0,0,0, 0,0,0,0, 0,0,0,0};
    exif[24] = (unsigned char)orientation;
    jpeg_write_marker(&info, JPEG_APP0 + 1, exif, sizeof exif);
  }
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = pixels + (size_t)info.next_scanline * w * c;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  return 0;
}
"""


def lerp(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(len(a)))


def cover(width, height, top, bottom, motif, alpha=False):
    """A course cover: a vertical gradient, a light band for the title near the top and a motif
    (rings, waves, bars or a grid) in the lower part. Rows of RGB(A) tuples."""
    rows = []
    for y in range(height):
        base = lerp(top, bottom, y / max(1, height - 1))
        row = []
        for x in range(width):
            r, g, b = base
            u, v = x / width, y / height
            if 0.12 < v < 0.3:  # title band
                r, g, b = lerp((r, g, b), (250, 248, 240), 0.82)
                if 0.17 < v < 0.2 and 0.15 < u < 0.85:  # a "title" stroke
                    r, g, b = lerp((r, g, b), top, 0.9)
                if 0.23 < v < 0.25 and 0.25 < u < 0.7:
                    r, g, b = lerp((r, g, b), bottom, 0.6)
            elif v > 0.4:
                on = False
                if motif == "rings":
                    d = math.hypot(u - 0.5, (v - 0.68) * height / width)
                    on = int(d * 40) % 3 == 0
                elif motif == "waves":
                    on = abs(v - 0.68 - 0.06 * math.sin(u * 12)) < 0.02 or abs(v - 0.8 - 0.05 * math.sin(u * 9 + 1)) < 0.015
                elif motif == "bars":
                    on = int(u * 10) % 2 == 0 and v > 0.9 - 0.4 * ((int(u * 10) * 37 % 10) / 10)
                elif motif == "grid":
                    on = int(u * 16) % 4 == 0 or int(v * 24) % 4 == 0
                if on:
                    r, g, b = lerp((r, g, b), (255, 255, 255), 0.35)
            px = (r, g, b)
            if alpha:
                # Rounded, transparent corners and a soft transparent margin.
                m = min(u, 1 - u, v, 1 - v)
                a = 0 if m < 0.04 else 255 if m > 0.08 else int(255 * (m - 0.04) / 0.04)
                px = (r, g, b, a)
            row.append(px)
        rows.append(row)
    return rows


def write_png(path, rows):
    height, width = len(rows), len(rows[0])
    channels = len(rows[0][0])
    raw = b"".join(b"\x00" + bytes(v for px in row for v in px) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    colour = 6 if channels == 4 else 2
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def write_jpeg(helper, path, rows, cmyk=False, orientation=1):
    height, width = len(rows), len(rows[0])
    if cmyk:
        # Adobe CMYK JPEGs store the inverted values.
        def to_cmyk(px):
            r, g, b = (v / 255 for v in px[:3])
            k = 1 - max(r, g, b)
            if k >= 1:
                return (255, 255, 255, 0)
            c, m, y = ((1 - v - k) / (1 - k) for v in (r, g, b))
            return tuple(255 - int(round(v * 255)) for v in (c, m, y, k))

        raw = bytes(v for row in rows for px in row for v in to_cmyk(px))
    else:
        raw = bytes(v for row in rows for px in row for v in px[:3])
    out = subprocess.run([helper, str(width), str(height), "4" if cmyk else "3", str(orientation)], input=raw,
                         stdout=subprocess.PIPE, check=True).stdout
    with open(path, "wb") as f:
        f.write(out)


def rotate_ccw(rows):
    """The stored pixels of a picture that EXIF orientation 6 (rotate 90° clockwise) shows upright."""
    height, width = len(rows), len(rows[0])
    return [[rows[y][width - 1 - x] for y in range(height)] for x in range(width)]


def write_pdf(path, pages):
    """A PDF of text pages, each with ruled lines so the file is large enough to arrive in chunks."""
    objects = []
    kids = []
    font_id = 3
    next_id = 4
    page_objects = []
    for number, (title, lines) in enumerate(pages, 1):
        ops = ["0.93 0.95 0.98 rg 0 0 612 792 re f", "0.2 0.3 0.5 rg 0 700 612 92 re f",
               "BT /F1 26 Tf 1 1 1 rg 54 738 Td (%s) Tj ET" % title]
        y = 660
        for line in lines:
            ops.append("BT /F1 13 Tf 0.1 0.1 0.1 rg 54 %d Td (%s) Tj ET" % (y, line))
            y -= 22
        for i in range(120):
            ops.append("0.8 0.84 0.9 RG 0.5 w 54 %d m 558 %d l S" % (60 + i * 4, 60 + i * 4))
        ops.append("BT /F1 10 Tf 0.4 0.4 0.4 rg 290 30 Td (Page %d) Tj ET" % number)
        stream = "\n".join(ops).encode("latin-1")
        content_id, page_id = next_id, next_id + 1
        next_id += 2
        page_objects.append((content_id, b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream"))
        page_objects.append((page_id, ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                                       "/Resources << /Font << /F1 %d 0 R >> >> >>" % (content_id, font_id)).encode()))
        kids.append(page_id)
    objects.append((1, b"<< /Type /Catalog /Pages 2 0 R >>"))
    objects.append((2, ("<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % k for k in kids),
                                                                   len(kids))).encode()))
    objects.append((3, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"))
    objects.extend(page_objects)
    objects.sort()
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for oid, body in objects:
        offsets[oid] = len(out)
        out += b"%d 0 obj\n" % oid + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for oid, _ in objects:
        out += b"%010d 00000 n \n" % offsets[oid]
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


FEED = """<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0" xmlns:corvane="http://www.corvane.com/dtds/podcast-1.0.dtd">
  <channel>
    <title>{title}</title>
    <corvane:author>{author}</corvane:author>
    <corvane:summary>{summary}</corvane:summary>
    <corvane:image href="{image}"/>
{items}  </channel>
</rss>
"""

ITEM = """    <item>
      <title>{title}</title>
      <guid>{guid}</guid>
      <corvane:summary>{summary}</corvane:summary>
      <enclosure url="{url}" length="{length}" type="audio/mpeg"/>
      <corvane:duration>{duration}</corvane:duration>
      <pubDate>{date}</pubDate>
    </item>
"""


def write_feed(path, title, author, summary, image, episodes):
    items = "".join(ITEM.format(title=t, guid=g, summary=s, url=u, length=l, duration=d, date=dt)
                    for t, g, s, u, l, d, dt in episodes)
    with open(path, "w", encoding="utf-8") as f:
        f.write(FEED.format(title=title, author=author, summary=summary, image=image, items=items))


def episode_size(name):
    """The length a feed states for an episode: its file's, made by make-sample-media."""
    return os.path.getsize(os.path.join(ROOT, "media", name))


def main():
    # The playable media first: the feeds state their episodes' lengths.
    subprocess.run([os.path.join(os.path.dirname(os.path.abspath(__file__)), "make-sample-media")], check=True,
                   stdout=subprocess.DEVNULL)
    for sub in ("art", "media", "feeds"):
        os.makedirs(os.path.join(ROOT, sub), exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "jpeg.c")
        helper = os.path.join(tmp, "jpeg")
        with open(source, "w") as f:
            f.write(JPEG_HELPER)
        subprocess.run(["cc", "-O2", "-o", helper, source, "-ljpeg"], check=True)
        art = lambda name: os.path.join(ROOT, "art", name)
        # c1 Optics: a wide JPEG.
        write_jpeg(helper, art("optics-wide.jpg"), cover(600, 400, (28, 64, 122), (12, 28, 60), "rings"))
        # c2 History: a tall PNG.
        write_png(art("history-tall.png"), cover(320, 512, (122, 46, 36), (60, 20, 16), "bars"))
        # c3 Chemistry: a CMYK JPEG.
        write_jpeg(helper, art("chemistry-cmyk.jpg"), cover(400, 400, (24, 120, 96), (10, 60, 48), "grid"), cmyk=True)
        # c4 Psychology: stored on its side, shown upright by EXIF orientation 6.
        write_jpeg(helper, art("psychology-exif6.jpg"),
                   rotate_ccw(cover(360, 480, (110, 60, 140), (50, 24, 70), "waves")), orientation=6)
        # c5 Linear Algebra: a PNG with transparent corners.
        write_png(art("algebra-alpha.png"), cover(400, 400, (200, 120, 30), (120, 60, 10), "grid", alpha=True))
        # c9 Astronomy: a JPEG cut off a third of the way (the scenario keeps only the first bytes).
        write_jpeg(helper, art("astronomy-full.jpg"), cover(480, 480, (16, 20, 48), (2, 4, 16), "rings"))
        # c2's info page pictures.
        write_png(art("history-map.png"), cover(240, 160, (180, 160, 120), (120, 100, 70), "grid"))
        write_jpeg(helper, art("history-portrait.jpg"), cover(160, 200, (90, 80, 70), (40, 30, 25), "waves"))
        # c1's owner's picture, shown on the instructor page.
        write_jpeg(helper, art("owner-ada.jpg"), cover(200, 200, (60, 110, 150), (20, 50, 80), "rings"))
    write_pdf(os.path.join(ROOT, "media", "optics-week1.pdf"), [
        ("Week 1: Light and Rays", ["Light travels in straight lines in a uniform medium.",
                                    "A ray is the path along which light energy travels.",
                                    "Shadows and eclipses follow from rectilinear propagation."]),
        ("Reflection", ["The angle of incidence equals the angle of reflection.",
                        "Plane mirrors form virtual images behind the mirror.",
                        "The image is as far behind the mirror as the object is in front."]),
        ("Problems", ["1. A ray meets a mirror at 30 degrees. Find the reflected angle.",
                      "2. Two mirrors meet at 90 degrees. How many images form?",
                      "3. Sketch the image of an arrow in a plane mirror."]),
    ])
    write_pdf(os.path.join(ROOT, "media", "optics-syllabus.pdf"), [
        ("Syllabus", ["Introduction to Optics, spring term.", "Weekly lectures, labs and problem sets."])])
    # A spreadsheet package no previewer opens: a zip header and filler.
    with open(os.path.join(ROOT, "media", "optics-lab-data.xlsx"), "wb") as f:
        f.write(b"PK\x03\x04" + bytes(range(256)) * 8)
    write_feed(os.path.join(ROOT, "feeds", "physics-lectures.xml"), "Lumora Lectures in Physics", "Lumora Institute",
               "Weekly public lectures on the physics of everyday things.",
               "https://cdn1.lumora-cdn.test/media/art/optics-wide.jpg", [
                   ("Why the sky is blue", "phys-001", "Scattering of sunlight in the atmosphere.",
                    "https://cdn1.lumora-cdn.test/media/feeds/phys-001.mp3", episode_size("physics-001.mp3"), "0:03",
                    "Tue, 04 Feb 2014 18:00:00 GMT"),
                   ("The physics of music", "phys-002", "Standing waves, strings and pipes.",
                    "https://cdn1.lumora-cdn.test/media/feeds/phys-002.mp3", episode_size("physics-002.mp3"), "0:03",
                    "Tue, 11 Feb 2014 18:00:00 GMT"),
               ])
    write_feed(os.path.join(ROOT, "feeds", "poetry-hour.xml"), "Poetry Hour", "Department of English",
               "Readings and conversations with poets.",
               "https://cdn1.lumora-cdn.test/media/art/history-tall.png", [
                   ("Sonnets of the seasons", "poem-001", "A reading of seasonal sonnets.",
                    "https://cdn1.lumora-cdn.test/media/feeds/poem-001.mp3", episode_size("poetry-001.mp3"), "0:03",
                    "Mon, 03 Feb 2014 12:00:00 GMT"),
               ])
    return 0


if __name__ == "__main__":
    sys.exit(main())
