#!/usr/bin/env python3
"""Writes the notes scenario (tests/fixtures/scenarios/notes): scenario.json, its pictures and
books, and what the student's device holds beside the application (device/Books: the e-book
reader's book list, one book and its annotation sidecar).

One student, enrolled in c1 "Coastal Ecology": three books (The Tides, a store book the reader
holds; Salt Marshes, an upload still to download; Coral Atlas, a store book the reader held once,
without an author), Tide Tables (an upload filed as a book that is a PDF, so a document), a video
and an audio material. Notes come by their own roads: highlights of every style, an underline, a
long and a Hebrew passage and a bookmark in the reader's sidecar, and a highlight the reader keeps on
the PDF, which no notes list shows (only books, videos and audio have listed notes);
course notes and audio/video notes as another device left them in the key/value store (its
"kv" member). The store's tell-a-friend page of The Tides gives its notes' mail a footer; Coral
Atlas's answers 500. art/whales.png is the artwork the device's media library holds for Whale
song, which the player shows for it."""

import importlib.util
import json
import os
import plistlib
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "tests", "fixtures", "scenarios", "notes")
MEDIA = "https://cdn1.lumora-cdn.test/media/"

spec = importlib.util.spec_from_file_location("libfixtures", os.path.join(HERE, "make-lib-screens-fixtures.py"))
lib = importlib.util.module_from_spec(spec)
spec.loader.exec_module(lib)

# Unix seconds: every note a little before the tests' virtual start.
BASE = 1393700000
TIDES, CORAL = "7001", "7003"
MARSHES = "5A17C0FFEE5A17C0FFEE5A17C0FFEE5A"
TABLES = "7AB1E5C0FFEE7AB1E5C0FFEE7AB1E5C0"
# The course's own store ID and the feed its uploads are published in: a download of an upload is
# filed under that feed.
COURSE_STORE_ID = "614002100"
COURSE_FEED = MEDIA + "courses/" + COURSE_STORE_ID + "/feed.xml"
READER = "com~zelvar~Paginet"
LUMORA = "com.zelvar.lumora"
LUMORA_AV = "com~zelvar~lumora[AV]"
# A video note's mark that its thumbnail is in the cloud.
THUMBNAIL_UPLOADED = "ThumbnailUploaded"

LONG = ("The tide is the slow breathing of the sea: twice a day the water climbs the shore and twice "
        "it falls away, pulled by the moon and, more weakly, by the sun. Where the coast is steep the "
        "difference is small; in a funnel-shaped bay it can reach many metres, and the flood comes in "
        "faster than a person can walk. Everything that lives between the marks of high and low water "
        "has learned to wait, sealed in its shell or buried in wet sand, for the sea to return.")
HEBREW = "הגאות והשפל הם תנועה קבועה של מי הים, פעמיים ביום."


def note(uuid, asset, creator, kind, modified, text="", **extra):
    entry = {
        "annotationUuid": uuid,
        "annotationAssetID": asset,
        "annotationCreatorIdentifier": creator,
        "annotationDeleted": False,
        "annotationType": kind,
        "annotationNote": text,
        "plLocationRangeStart": extra.pop("start", 0),
        "annotationCreationDate": modified - 600,
        "annotationModificationDate": modified,
    }
    entry.update(extra)
    return entry


def highlight(uuid, asset, modified, passage, style, text="", underline=False, chapter=4):
    return note(uuid, asset, READER, 2, modified, text, annotationSelectedText=passage,
                annotationRepresentativeText=passage, annotationStyle=style, annotationIsUnderline=underline,
                annotationLocation="chapter%d.xhtml#epubcfi(/6/%d!/4/2/1:0)" % (chapter, chapter * 2), plLocationRangeEnd=len(passage))


def material(mid, name, origin, media_type, rank, **fields):
    record = {"externalId": mid, "name": name, "materialOrigin": origin, "mediaType": media_type, "rank": rank,
              "addedDate": "2014-02-0%dT09:00:00.000 -0800" % rank}
    record.update(fields)
    return {"put": "materials", "record": record}


def write_epub(path, title):
    # Fixed entry dates: the same book bytes at every run.
    def entry(name, data, method=zipfile.ZIP_DEFLATED):
        info = zipfile.ZipInfo(name, date_time=(2014, 1, 1, 0, 0, 0))
        info.compress_type = method
        z.writestr(info, data)
    with zipfile.ZipFile(path, "w") as z:
        entry("mimetype", "application/epub+zip", zipfile.ZIP_STORED)
        entry("META-INF/container.xml",
              '<?xml version="1.0"?><container version="1.0" '
              'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles>'
              '<rootfile full-path="book.opf" media-type="application/oebps-package+xml"/>'
              '</rootfiles></container>')
        entry("book.opf", '<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" '
              'version="2.0"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>%s'
              '</dc:title></metadata></package>' % title)


def main():
    for folder in ("art", "books", os.path.join("device", "Books")):
        os.makedirs(os.path.join(ROOT, folder), exist_ok=True)
    path = lambda *parts: os.path.join(ROOT, *parts)
    lib.write_png(path("art", "coast.png"), lib.cover(176, 176, (30, 96, 120), (10, 40, 60), "waves"))
    lib.write_png(path("art", "tides.png"), lib.cover(60, 80, (24, 70, 130), (10, 30, 70), "waves"))
    lib.write_png(path("art", "marshes.png"), lib.cover(60, 80, (90, 120, 50), (40, 60, 20), "bars"))
    lib.write_png(path("art", "coral.png"), lib.cover(60, 80, (200, 90, 80), (110, 40, 40), "rings"))
    lib.write_png(path("art", "whales.png"), lib.cover(120, 120, (20, 50, 110), (200, 220, 240), "waves"))
    # The thumbnails the other device uploaded of its video notes (the tests put them under the
    # cloud's thumbnail domain): a still of the pool, and a value that is no image.
    os.makedirs(path("thumbs"), exist_ok=True)
    lib.write_png(path("thumbs", "pool-1.png"), lib.cover(80, 60, (40, 110, 140), (20, 60, 80), "rings"))
    with open(path("thumbs", "pool-2.txt"), "w", encoding="utf-8") as f:
        f.write("no picture here\n")
    write_epub(path("books", "salt-marshes.epub"), "Salt Marshes")
    write_epub(path("device", "Books", "the-tides.epub"), "The Tides")
    write_epub(path("device", "Books", "coral-atlas.epub"), "Coral Atlas")

    # The reader's list: The Tides is on the device; Coral Atlas was and has been removed since
    # (Books-before.plist is the list while it was there).
    def listed(name, store_id, folder):
        return {"Name": name, "Path": folder, "MIME Type": "application/epub+zip", "s": store_id}
    tides = listed("The Tides", TIDES, "the-tides.epub")
    coral = listed("Coral Atlas", CORAL, "coral-atlas.epub")
    for name, books in (("Books-before.plist", [tides, coral]), ("Books.plist", [tides])):
        with open(path("device", "Books", name), "wb") as f:
            plistlib.dump({"Books": books}, f, fmt=plistlib.FMT_BINARY, sort_keys=True)

    # The reader's sidecar: a highlight of every style, an underline, a long and a Hebrew passage,
    # a note on a highlight and a bookmark on The Tides; one highlight in each other book.
    reader = [
        highlight("tides-green", TIDES, BASE + 100, "Twice a day the water climbs the shore.", 1),
        highlight("tides-blue", TIDES, BASE + 200, "Pulled by the moon and, more weakly, by the sun.", 2,
                  "Ask about spring tides."),
        highlight("tides-yellow", TIDES, BASE + 300, "In a funnel-shaped bay it can reach many metres.", 3),
        highlight("tides-pink", TIDES, BASE + 400, "The flood comes in faster than a person can walk.", 4),
        highlight("tides-purple", TIDES, BASE + 500, "Sealed in its shell or buried in wet sand.", 5),
        highlight("tides-underline", TIDES, BASE + 600, "Everything that lives between the marks.", 3,
                  underline=True),
        highlight("tides-long", TIDES, BASE + 700, LONG, 3, "The whole opening, for the essay."),
        highlight("tides-hebrew", TIDES, BASE + 800, HEBREW, 2),
        note("tides-bookmark", TIDES, READER, 1, BASE + 900, annotationLocation="chapter6.xhtml#epubcfi(/6/12!/4/2/1:0)"),
        highlight("marsh-1", MARSHES, BASE + 1000, "Cordgrass holds the mud together.", 1),
        highlight("coral-1", CORAL, BASE + 1100, "A reef is built by animals smaller than a grain of rice.", 4),
        highlight("tables-1", TABLES, BASE + 1150, "Spring tides follow the new and the full moon.", 3,
                  "Check Friday's low water."),
    ]
    sidecar = {"Bookmark-Container-12202011": {"Generation": BASE + 1200, "Wrapper-Revision": "3", "3": reader}}
    with open(path("device", "Books", "com.zelvar.paginet-sync.plist"), "wb") as f:
        plistlib.dump(sidecar, f, fmt=plistlib.FMT_BINARY, sort_keys=True)

    # Another device's course and audio/video notes in the key/value store.
    kv = {
        "ED-GN-12152011-1-c1": [
            note("course-1", "c1", LUMORA, 1, BASE + 3000, "Field trip on Friday: boots and a hand lens."),
            note("course-2", "c1", LUMORA, 1, BASE + 5000, "Read chapters 3 and 4 of The Tides before the quiz."),
            note("course-3", "c1", LUMORA, 1, BASE + 4000, "Lab report due on the 14th."),
        ],
        "M-06132010-2-c1-v1": [
            note("pool-1", "c1-v1", LUMORA_AV, 1, BASE + 2000, "The anemone closes when touched.", start=12500,
                 futureProofing4=THUMBNAIL_UPLOADED),
            note("pool-2", "c1-v1", LUMORA_AV, 1, BASE + 2500, "Crab moult at the end.", start=61000,
                 futureProofing4=THUMBNAIL_UPLOADED),
        ],
        "M-06132010-2-c1-a1": [
            note("whale-1", "c1-a1", LUMORA_AV, 1, BASE + 1500, "The second call answers the first.", start=95250),
        ],
    }

    c1 = [
        {"course": {"longName": "Coastal Ecology", "shortName": "ECO210", "institutionName": "Lumora Institute",
                    "categoryName": "Science", "department": "Biology", "coverArtUrl": MEDIA + "art/coast.png",
                    "inSession": True, "tarvidId": int(COURSE_STORE_ID)}},
        {"put": "topics", "record": {"externalId": "c1-t1", "name": "Shores", "indentationLevel": 0, "rank": 1}},
        material("c1-b1", "The Tides", "store", "book", 1, contentReference=TIDES,
                 referenceLocation="https://www.lumora.test/book/the-tides", artistName="Mara Quill",
                 thumbnailUrl=MEDIA + "art/tides.png"),
        material("c1-b2", "Salt Marshes", "upload", "book", 2, fileName="salt-marshes.epub", md5=MARSHES.lower(),
                 fileSize=os.path.getsize(path("books", "salt-marshes.epub")),
                 referenceLocation=MEDIA + "c1/salt-marshes.epub", artistName="Ilan Dror",
                 thumbnailUrl=MEDIA + "art/marshes.png", feedUrl=COURSE_FEED),
        material("c1-b3", "Coral Atlas", "store", "book", 3, contentReference=CORAL,
                 referenceLocation="https://www.lumora.test/book/coral-atlas", thumbnailUrl=MEDIA + "art/coral.png"),
        material("c1-d1", "Tide Tables", "upload", "book", 6, fileName="tide-tables.pdf", md5=TABLES.lower(),
                 fileSize=52000, referenceLocation=MEDIA + "c1/tide-tables.pdf", feedUrl=COURSE_FEED),
        material("c1-v1", "Tide pools at dawn", "upload", "video", 4, fileName="pools.m4v", fileSize=64238,
                 duration=75, referenceLocation=MEDIA + "c1/pools.m4v"),
        material("c1-a1", "Whale song", "upload", "audio", 5, fileName="whales.mp3", fileSize=40000, duration=120,
                 referenceLocation=MEDIA + "c1/whales.mp3"),
    ]
    # The store's tell-a-friend page of The Tides, the mail footer of its notes; Coral Atlas's
    # page fails on the server.
    os.makedirs(path("pages"), exist_ok=True)
    with open(path("pages", "tides-tell-a-friend.html"), "w", encoding="utf-8") as f:
        f.write('<html><head><title>The Tides</title></head><body>\n'
                '<table width="480"><tr><td><img src="%sart/tides.png" width="60" height="80"></td>\n'
                '<td><b>The Tides</b><br>Mara Quill<p>Released: 2013</p>\n'
                '<a href="https://www.lumora.test/book/the-tides">See it in the store</a></td></tr></table>\n'
                '<script>document.title = "";</script></body></html>\n' % MEDIA)
    tell = "/Servalon/QFUserPublishing.svx/wa/tellAFriendEmailBody?id="
    web = {
        tell + TIDES: {"file": "pages/tides-tell-a-friend.html"},
        tell + CORAL: {"text": "The page could not be made.", "contentType": "text/plain", "status": 500},
    }
    media = {
        "art/coast.png": {"file": "art/coast.png", "contentType": "image/png"},
        "art/tides.png": {"file": "art/tides.png", "contentType": "image/png"},
        "art/marshes.png": {"file": "art/marshes.png", "contentType": "image/png"},
        "art/coral.png": {"file": "art/coral.png", "contentType": "image/png"},
        "c1/salt-marshes.epub": {"file": "books/salt-marshes.epub", "contentType": "application/epub+zip"},
    }
    scenario = {
        "name": "notes",
        "courses": [{"id": "c1", "changes": c1}],
        "students": {"courses": [{"id": "c1", "name": "Coastal Ecology", "state": "ENROLLED"}]},
        "media": media,
        "kv": kv,
        "web": web,
    }
    with open(path("scenario.json"), "w", encoding="utf-8") as f:
        json.dump(scenario, f, indent=1, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    main()
