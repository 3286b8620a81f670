#!/usr/bin/env python3
"""Writes the teacher scenario (tests/fixtures/scenarios/teacher): scenario.json and its pictures.
Two teachers: Ada Lumen (the default teacher account, affiliated, her picture inline as Base64)
and Mara Quill (unaffiliated, owning 12 courses, her picture slow and missing). Ada owns courses
in session (one ended), self-paced, public, marked, in store, with a pending transfer, with and
without a cover (a missing one and an HTML page sent as a JPEG among them), with 0 and 3
contributors and 0, 1 and 5 students waiting, counts in the thousands and a long name, and edits
one of Mara's; her inbox holds one alert of each kind. Her course "c1" is also the course
directory's, where the default student is enrolled, so what the teacher writes reaches the
student. c1 holds 40 materials of every kind (thumbnails and image files on the files host, one
thumbnail missing and one slow), two drafts (never in the directory) and a roster of 3 queued, 48 enrolled and 2 blocked students with
pictures (one missing, one slow), and Mara contributes to it. A third teacher, Rhea Vale, holds
the roster's variants: 50 and 51 enrolled at an unaffiliated institution, 50 at an affiliated one.
A fourth store account (noor@lumora.test) has no teaching account, and its wake sends the required
terms as "": its Create a Course signs up with no terms step.
Pictures are drawn by the library scenario's script (its libjpeg helper needs cc)."""

import base64
import importlib.util
import json
import os
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "tests", "fixtures", "scenarios", "teacher")
POD = "https://pod1.lumora.test/Servalon/QXTeacher.svx/ra"
MEDIA = "https://cdn1.lumora-cdn.test/media/"

spec = importlib.util.spec_from_file_location("libfixtures", os.path.join(HERE, "make-lib-screens-fixtures.py"))
lib = importlib.util.module_from_spec(spec)
spec.loader.exec_module(lib)


def owner(first, last, salutation):
    return {"externalId": "CT-owner", "role": "owner", "firstName": first, "lastName": last, "salutation": salutation}


def editors(n):
    names = [("Bo", "Prism"), ("Cy", "Lens"), ("Di", "Focus")]
    return [{"externalId": "CT-ed%d" % i, "role": "editor", "firstName": f, "lastName": l}
            for i, (f, l) in enumerate(names[:n])]


def course(cid, name, created, updated, who, **fields):
    record = {
        "externalId": cid, "longName": name, "shortName": name[:8], "versionValue": "v1",
        "publishState": "UNPUBLISHED", "visibility": "PRIVATE", "outlineNumberFormat": "dec",
        "posts": [], "topics": [], "pages": [], "materials": [], "students": [],
        "createDate": created, "lastUpdate": updated, "modifyDate": updated,
        "courseTeachers": [owner(*who)] + editors(fields.pop("contributors", 0)),
        "institutionName": "Lumen Academy", "isAffiliated": True,
    }
    record.update(fields)
    return record


FILES = "https://files.other.test/media/"


def gradient(width, height, left, right):
    """A plain horizontal gradient with a dark centre square, so a crop shows where it was taken."""
    row = [lerp_rgb(left, right, x / max(1, width - 1)) for x in range(width)]
    side = min(width, height) // 3
    x0, y0 = (width - side) // 2, (height - side) // 2
    mark = row[:x0] + [(20, 20, 20)] * side + row[x0 + side:]
    return [mark if y0 <= y < y0 + side else row for y in range(height)]


def lerp_rgb(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def optics_materials():
    """The 40 materials of course c1, of every kind (two feeds' episodes among them; the course's
    own subscriptions are left to the tests), with the pictures they need on the files host:
    thumbnails (PNG, one missing, one slow) and the image materials' files."""
    thumbs = ["teacher/thumbs/%s.png" % n for n in ("lens", "prism", "mirror", "fibre")]
    missing = "teacher/thumbs/missing.png"
    slow = "teacher/thumbs/slow.png"
    made = []

    def add(name, media_type, origin, thumb=None, **fields):
        n = len(made) + 1
        record = {"externalId": "c1-m%02d" % n, "name": name, "mediaType": media_type, "materialOrigin": origin,
                  "course": "c1", "rank": n - 1, "createDate": "2014-03-%02dT09:00:00.000 +0000" % (1 + n % 20)}
        if thumb:
            record["thumbnailUrl"] = FILES + thumb
        record.update(fields)
        made.append(record)

    for i, title in enumerate(["Syllabus", "Lecture 1: Rays", "Lecture 2: Lenses", "Lecture 3: Mirrors",
                               "Problem Set 1", "Problem Set 2", "Lab Safety Rules"]):
        add(title, "doc_pdf", "upload", thumbs[i % 4] if i != 4 else missing, fileName="optics-%d.pdf" % i,
            fileSize=48000 + 1234 * i, downloadUrl=FILES + "teacher/files/optics-%d.pdf" % i)
    for i, title in enumerate(["Ray Tracer", "Spectrum Lab", "Lens Designer"]):
        add(title, "software", "store", thumbs[(i + 1) % 4], contentVersion="2.%d" % i,
            storeLink="https://store.lumora.test/item/%d" % (7100 + i), contentReference=str(7100 + i))
    for i, (feed, kind) in enumerate([("Optics Weekly", "audio_mp3"), ("Light Lab", "video_mp4")]):
        for episode in (1, 2):
            add("%s, episode %d" % (feed, episode), kind, "rss", thumbs[2] if episode == 1 else None,
                feedName=feed, feedUrl="https://feeds.other.test/optics-%d.rss" % i, duration=600 * episode,
                podcastEpisodeGuid="optics-%d-%d" % (i, episode))
    add("The Nature of Light", "movie", "store", thumbs[3], duration=5400,
        storeLink="https://store.lumora.test/item/7200", contentReference="7200")
    add("Colour Symphony", "audio", "store", None, duration=1860,
        storeLink="https://store.lumora.test/item/7201", contentReference="7201")
    add("Opticks, Annotated", "book_epub", "store", thumbs[0],
        storeLink="https://store.lumora.test/item/7202", contentReference="7202",
        publishDate="2013-11-04T09:00:00.000 +0000")
    for i, title in enumerate(["Physics of Light: Waves", "Physics of Light: Particles"]):
        add(title, "video", "ingested", thumbs[1], isLumora=True, feedName="Physics of Light", duration=900 + 60 * i)
    add("A Field Guide to Rainbows", "book_epub", "upload", slow, fileName="rainbows.epub", fileSize=2345678,
        downloadUrl=FILES + "teacher/files/rainbows.epub",
        tableOfContents={"entries": [
            {"label": "Sunlight", "navigation": "ch1.xhtml", "subentries": []},
            {"label": "Droplets", "navigation": "ch2.xhtml", "subentries": [
                {"label": "Refraction", "navigation": "ch2.xhtml#r", "subentries": []}]},
            {"label": "Double bows", "navigation": "ch3.xhtml", "subentries": []}]})
    add("Full Lecture Recording", "video_mp4", "upload", thumbs[2], fileName="lecture.mp4", fileSize=734003200,
        duration=3600, downloadUrl=FILES + "teacher/files/lecture.mp4")
    add("Interview Without a Clock", "audio_m4a", "upload", None, fileName="interview.m4a", fileSize=5242880,
        downloadUrl=FILES + "teacher/files/interview.m4a")
    # The image materials the course image pane picks from.
    for name, file_name in [("Wide Spectrum", "wide-2000x1000.jpg"), ("Square Lens", "square-600.jpg"),
                            ("Nearly Square", "short-600x599.jpg"), ("Turned Prism", "exif6-900x600.jpg"),
                            ("Broken Picture", "not-a-picture.jpg")]:
        add(name, "image", "upload", None, fileName=file_name, fileSize=120000,
            downloadUrl=FILES + "teacher/images/" + file_name, thumbnailUrl=FILES + "teacher/images/" + file_name)
    for i in range(len(made), 40):
        add("Reading %d: %s" % (i - 22, ["Snell's law", "Huygens", "Fresnel", "Interference", "Polarisation",
                                         "Holography", "Lasers", "Éluard on light"][i % 8]),
            "link", "web", thumbs[i % 4] if i % 3 else None, contentReference="https://www.other.test/optics/%d" % i)
    return made


def optics_drafts(materials):
    """Course c1's drafts, as the server gives posts: unpublished, in the announcements (the course
    has no outline yet), one with two assignments (a deep link into the lecture recording with a
    due date, and the syllabus) and one empty. The course directory never holds them: the student
    copy gets a post once it is published."""
    lecture = next(m for m in materials if m["name"] == "Full Lecture Recording")
    syllabus = next(m for m in materials if m["name"] == "Syllabus")
    return [
        {"externalId": "c1-d1", "title": "Mirrors Lab", "message": "<p>Bring a hand mirror.</p>", "course": "c1",
         "rankForTopic": 0, "postState": "UNPUBLISHED", "createDate": "2014-03-19T15:00:00.000 +0000",
         "modifyDate": "2014-03-19T15:00:00.000 +0000",
         "activities": [
             {"externalId": "c1-d1-a1", "post": "c1-d1", "message": "Watch the recording", "rank": 0,
              "dueDate": "2014-03-28T17:00:00.000 +0000", "startMarker": "95", "endMarker": "600",
              "materialsList": [lecture]},
             {"externalId": "c1-d1-a2", "post": "c1-d1", "message": "Read the syllabus", "rank": 1,
              "materialsList": [syllabus]}]},
        {"externalId": "c1-d2", "title": "Exam Review", "message": "", "course": "c1", "rankForTopic": 1,
         "postState": "UNPUBLISHED", "createDate": "2014-03-18T15:00:00.000 +0000",
         "modifyDate": "2014-03-18T15:00:00.000 +0000", "activities": []},
    ]


def medium(media_type):
    """The kind a teacher media type names, in the directory's words for an upload."""
    t = media_type.lower()
    if t.startswith("book") or t in ("epub", "epub_epsd", "ibook"):
        return "book"
    if t.startswith("video") or t in ("tv", "movie", "vid_epsd", "musicvid"):
        return "video"
    if t.startswith("audio") or t == "aud_epsd":
        return "audio"
    if t.startswith("image") or t.startswith("pic"):
        return "image"
    if t.startswith("doc") or t in ("document", "pdf", "pdf_epsd", "slidara"):
        return "doc"
    if t in ("software", "app", "com.zelvar.application"):
        return "software"
    if t in ("link", "web"):
        return "link"
    return ""


def student_material(record):
    """A course material as the course directory gives it to students: the teacher's media types
    in the directory's terms, a feed's item as a store podcast episode, and the addresses and file
    name the directory requires (as the fixture's teacherMaterialForStudents does)."""
    keys = ("externalId", "name", "materialOrigin", "mediaType", "fileName", "fileSize", "referenceLocation",
            "contentReference", "duration", "rank", "artistName", "description")
    out = {k: record[k] for k in keys if k in record}
    rid, origin, kind = record["externalId"], record["materialOrigin"].lower(), medium(record["mediaType"])
    media = "https://cdn1.lumora-cdn.test/media/"
    if origin in ("rss", "ingested"):
        feed = record.get("feedUrl") or record.get("contentReference", "").split("#")[0]
        out.update({"materialOrigin": "store",
                    "mediaType": {"video": "vid_epsd", "book": "epub_epsd", "doc": "pdf_epsd"}.get(kind, "aud_epsd"),
                    "contentReference": str(100000000 + sum(ord(c) * (i + 1) for i, c in enumerate(feed or rid))),
                    "referenceLocation": feed or media + "feeds/" + rid,
                    "feedUrl": feed or media + "feeds/" + rid,
                    "feedName": record.get("feedName") or record["name"].split(", episode")[0],
                    "isLumora": bool(record.get("isLumora", False)),
                    "podcastEpisodeGuid": record.get("podcastEpisodeGuid", rid),
                    "downloadUrl": record.get("downloadUrl") or media + "feeds/" + rid + ".mp3"})
    elif origin == "store":
        t = record["mediaType"].lower()
        if not t.endswith("_epsd") and t not in ("audiobook", "tv", "movie", "musicvid"):
            out["mediaType"] = {"video": "movie", "doc": "book"}.get(kind, kind)
        if not out.get("referenceLocation"):
            out["referenceLocation"] = record.get("storeLink") or \
                "https://store.lumora.test/item/" + record.get("contentReference", "")
    elif origin == "upload":
        out["mediaType"] = kind
        if not out.get("referenceLocation"):
            out["referenceLocation"] = record.get("downloadUrl") or media + "teacher/" + rid
        if not out.get("fileName"):
            t = record["mediaType"].lower()
            ext = t.split("_", 1)[1] if "_" in t else {"doc": "pdf", "book": "epub", "image": "jpg",
                                                       "audio": "mp3"}.get(kind, "mp4")
            out["fileName"] = rid + "." + ext
    return out


def write_material_pictures(helper):
    """The thumbnails and image materials that optics_materials names."""
    os.makedirs(os.path.join(ROOT, "art", "materials"), exist_ok=True)
    art = lambda name: os.path.join(ROOT, "art", "materials", name)
    for name, (top, bottom, motif) in {"lens": ((30, 80, 140), (10, 30, 70), "rings"),
                                       "prism": ((140, 60, 160), (60, 20, 80), "bars"),
                                       "mirror": ((90, 100, 110), (30, 36, 44), "grid"),
                                       "fibre": ((20, 120, 110), (8, 50, 46), "waves"),
                                       "slow": ((160, 110, 30), (70, 46, 10), "rings")}.items():
        lib.write_png(art(name + ".png"), lib.cover(64, 64, top, bottom, motif))
    lib.write_jpeg(helper, art("wide-2000x1000.jpg"), gradient(2000, 1000, (200, 40, 40), (40, 40, 200)))
    lib.write_jpeg(helper, art("square-600.jpg"), gradient(600, 600, (40, 160, 60), (220, 220, 60)))
    lib.write_jpeg(helper, art("short-600x599.jpg"), gradient(600, 599, (60, 60, 60), (200, 200, 200)))
    # Stored on its side: EXIF orientation 6 shows it upright, 600 wide and 900 high.
    lib.write_jpeg(helper, art("exif6-900x600.jpg"), lib.rotate_ccw(gradient(600, 900, (250, 140, 0), (0, 90, 200))),
                   orientation=6)


def material_media():
    media = {}
    for name in ("lens", "prism", "mirror", "fibre"):
        media["teacher/thumbs/%s.png" % name] = {"file": "art/materials/%s.png" % name, "contentType": "image/png"}
    media["teacher/thumbs/slow.png"] = {"file": "art/materials/slow.png", "contentType": "image/png",
                                        "chunkSize": 256, "chunkIntervalMs": 150}
    for name in ("wide-2000x1000.jpg", "square-600.jpg", "short-600x599.jpg", "exif6-900x600.jpg"):
        media["teacher/images/" + name] = {"file": "art/materials/" + name, "contentType": "image/jpeg"}
    media["teacher/images/not-a-picture.jpg"] = {"text": "<html><body>Moved</body></html>",
                                                 "contentType": "image/jpeg"}
    return media


def alert(aid, kind, created, sender, course_entry, operations):
    ops = {op: {"verb": "POST", "url": "%s/alerts/%s/%s" % (POD, aid, op)} for op in operations}
    return {"alertId": aid, "type": kind, "alertCreateDate": created,
            "sender": {"firstName": sender[0], "lastName": sender[1], "salutation": sender[2]},
            "data": {"courseId": course_entry["id"], "course": course_entry}, "operations": ops}


AVATAR_COLOURS = [((70, 130, 180), (240, 214, 180)), ((180, 90, 60), (120, 80, 50)), ((90, 150, 90), (250, 225, 200)),
                  ((150, 100, 170), (200, 160, 120)), ((200, 160, 50), (90, 60, 40)), ((60, 160, 160), (230, 190, 160))]


def avatar(size, background, skin):
    """A student's picture: a head and shoulders in one colour on another."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            u, v = (x + 0.5) / size, (y + 0.5) / size
            head = (u - 0.5) ** 2 + (v - 0.4) ** 2 < 0.04
            shoulders = v > 0.72 and ((u - 0.5) / 0.42) ** 2 + ((v - 1.05) / 0.36) ** 2 < 1
            row.append(skin if head else lerp_rgb(skin, background, 0.45) if shoulders else background)
        rows.append(row)
    return rows


def write_avatars():
    os.makedirs(os.path.join(ROOT, "art", "avatars"), exist_ok=True)
    for i, (background, skin) in enumerate(AVATAR_COLOURS):
        lib.write_png(os.path.join(ROOT, "art", "avatars", "a%d.png" % i), avatar(56, background, skin))


def avatar_media():
    media = {"teacher/avatars/a%d.png" % i: {"file": "art/avatars/a%d.png" % i, "contentType": "image/png"}
             for i in range(len(AVATAR_COLOURS))}
    media["teacher/avatars/slow.png"] = {"file": "art/avatars/a0.png", "contentType": "image/png",
                                         "chunkSize": 64, "chunkIntervalMs": 150}
    return media


FIRST = ["Ada", "Ben", "Cleo", "Dev", "Elif", "Finn", "Gia", "Hugo", "Ines", "Jon", "Kira", "Luis", "Maya", "Nico",
         "Omar", "Pia", "Quin", "Rosa", "Teo", "Uma", "Vik", "Wren", "Xena", "Yuri", "Zoe"]
LAST = ["Abbe", "beam", "Caustic", "Diffuse", "Étendue", "Fresnel", "Glare", "Halo", "Iris", "Joule", "Kerr",
        "Lumen", "Mirage", "Nadir", "Optic", "Parallax", "Quartz", "Ray", "Snell", "Tint", "Umbra", "Vertex",
        "Wave", "Xenon"]


def student(sid, first, last, state, picture=None):
    record = {"zelvarId": str(sid), "firstName": first, "lastName": last, "enrollmentState": state,
              "emailAddress": "%s.%s@lumora.test" % (first.lower(), last.lower()),
              "lastEnrollmentChangeDate": "2014-03-%02dT09:00:00.000 +0000" % (1 + sid % 28)}
    if picture:
        record["avatarUrl"] = FILES + "teacher/avatars/" + picture
    return record


def roster(enrolled=48):
    """A course's students: 3 queued, `enrolled` enrolled and 2 blocked. The directory's default
    student (by its id) is among the enrolled; most have a picture, one is missing (404), one slow
    and some have none."""
    def picture(n):
        return None if n % 7 == 3 else "missing.png" if n == 5 else "slow.png" if n == 9 else "a%d.png" % (n % 6)
    students = [student(7001, "Iris", "Aperture", "QUEUED", "a1.png"), student(7002, "Otto", "Focal", "QUEUED"),
                student(7003, "Vera", "Lux", "QUEUED", "missing.png"),
                student(4242, "Sam", "Student", "ENROLLED", "a2.png")]
    for n in range(1, enrolled):
        students.append(student(7100 + n, FIRST[n % len(FIRST)], LAST[(n * 7) % len(LAST)], "ENROLLED", picture(n)))
    students += [student(7006, "Kai", "Shadow", "BLOCKED", "a4.png"), student(7007, "Lea", "Umbra", "BLOCKED")]
    return students


def roster_variants():
    """The roster's edge cases, each a course of their own teacher's (so Ada's dashboard keeps its
    rows): exactly 50 enrolled at an unaffiliated institution (full), 51 (not full) and 50 at an
    affiliated one (never full)."""
    unaffiliated = {"tarvidId": 9002, "name": "Harbor Night School", "isAffiliated": False}
    affiliated = {"tarvidId": 9001, "name": "Lumen Academy", "isAffiliated": True}
    rhea = ("Rhea", "Vale", "Mx")
    made = []
    for cid, name, enrolled, institution in [("R-50", "Optics Lab, Full Section", 50, unaffiliated),
                                             ("R-51", "Optics Lab, Large Section", 51, unaffiliated),
                                             ("R-affiliated", "Optics Lab, Academy Section", 50, affiliated)]:
        made.append(course(cid, name, "2014-03-02T09:00:00.000 +0000", "2014-03-21T10:00:00.000 +0000", rhea,
                           inSession=False, duration=8, students=roster(enrolled), institution=institution,
                           institutionName=institution["name"], isAffiliated=institution["isAffiliated"],
                           allowNewStudents=True, enrollmentType="MANUAL", queueCount=3,
                           coverArtRef="cover-optics", coverArtUrl=MEDIA + "teacher/optics.jpg",
                           imageUrl=MEDIA + "teacher/optics.jpg"))
    return made


def empty_terms_teacher():
    """A store account with no teaching account whose wake sends the required terms as "": its
    sign-up saves at once, with no terms step, and the teacher made agrees to no terms."""
    return {"dsid": 8180, "storeName": "noor@lumora.test", "storePassword": "ashby blank", "username": "noor",
            "password": "ashby blank", "firstName": "", "lastName": "", "salutation": "",
            "accountState": "none", "agreedTermsId": "", "requiredTermsId": "", "requiredTermsIdSentEmpty": True}


def main():
    os.makedirs(os.path.join(ROOT, "art"), exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "jpeg.c")
        helper = os.path.join(tmp, "jpeg")
        with open(source, "w") as f:
            f.write(lib.JPEG_HELPER)
        subprocess.run(["cc", "-O2", "-o", helper, source, "-ljpeg"], check=True)
        art = lambda name: os.path.join(ROOT, "art", name)
        lib.write_jpeg(helper, art("optics.jpg"), lib.cover(176, 176, (28, 64, 122), (12, 28, 60), "rings"))
        lib.write_jpeg(helper, art("botany.jpg"), lib.cover(176, 176, (40, 110, 60), (16, 50, 24), "waves"))
        lib.write_jpeg(helper, art("ceramics.jpg"), lib.cover(176, 176, (150, 90, 40), (70, 40, 16), "grid"))
        lib.write_jpeg(helper, art("quill.jpg"), lib.cover(176, 176, (120, 40, 90), (60, 16, 40), "bars"))
        avatar = os.path.join(tmp, "ada.jpg")
        lib.write_jpeg(helper, avatar, lib.cover(56, 56, (60, 110, 150), (20, 50, 80), "rings"))
        with open(avatar, "rb") as f:
            ada_picture = base64.b64encode(f.read()).decode("ascii")
        write_material_pictures(helper)
        write_avatars()
    optics = optics_materials()

    ada = ("Ada", "Lumen", "Ms")
    mara = ("Mara", "Quill", "Dr")
    ada_courses = [
        course("c1", "Introduction to Optics", "2014-03-01T09:00:00.000 +0000", "2014-03-20T10:00:00.000 +0000", ada,
               inSession=True, startDate="2014-02-03T09:00:00.000 +0000", endDate="2099-06-13T17:00:00.000 +0000",
               imageUrl=MEDIA + "teacher/optics.jpg", studentCount=1234, postsCount=1234, materialCount=56,
               discussionCount=7, queueCount=5, contributors=3, enrollCode="OPT-2014", materials=optics,
               posts=optics_drafts(optics), students=roster()),
        course("T-botany", "Botany in the Field", "2014-02-20T09:00:00.000 +0000", "2014-03-18T09:00:00.000 +0000",
               ada, inSession=False, duration=6, imageUrl=MEDIA + "teacher/botany.jpg", studentCount=12,
               postsCount=3, materialCount=9, discussionCount=0, queueCount=1),
        course("T-ended", "Ancient Rome, Spring Session", "2014-02-10T09:00:00.000 +0000",
               "2014-02-28T09:00:00.000 +0000", ada, inSession=True, startDate="2014-01-06T09:00:00.000 +0000",
               endDate="2014-02-28T17:00:00.000 +0000", imageUrl=MEDIA + "teacher/not-a-picture.jpg",
               studentCount=30, postsCount=12, materialCount=20, discussionCount=4, queueCount=0),
        course("T-public", "Open Astronomy", "2014-02-01T09:00:00.000 +0000", "2014-02-15T09:00:00.000 +0000", ada,
               visibility="PUBLIC", imageUrl=MEDIA + "teacher/missing.jpg", studentCount=0, postsCount=2,
               materialCount=4, discussionCount=1),
        course("T-marked", "Ceramics for Beginners", "2014-01-25T09:00:00.000 +0000",
               "2014-02-10T09:00:00.000 +0000", ada, publishState="MARKED", imageUrl=MEDIA + "teacher/ceramics.jpg",
               studentCount=8, postsCount=1, materialCount=3, discussionCount=0),
        course("T-instore", "Music Theory I", "2014-01-15T09:00:00.000 +0000", "2014-02-01T09:00:00.000 +0000", ada,
               publishState="INSTORE", storeUrl="https://www.lumora.test/course/music1", studentCount=64,
               postsCount=10, materialCount=15, discussionCount=2),
        course("T-transfer", "Statistics Refresher", "2014-01-10T09:00:00.000 +0000",
               "2014-01-20T09:00:00.000 +0000", ada, transferRecipient="new.owner@lumora.test", studentCount=5,
               postsCount=0, materialCount=1, discussionCount=0),
        course("T-long", "A Very Long Course Name About the History and Philosophy of Science in the Early "
               "Modern Period, With Readings", "2014-01-05T09:00:00.000 +0000", "2014-01-08T09:00:00.000 +0000",
               ada, studentCount=1, postsCount=1, materialCount=1, discussionCount=1, queueCount=1),
    ]
    mara_courses = [
        course("U-%02d" % n, "Quill Seminar %d" % n, "2013-%02d-01T09:00:00.000 +0000" % n,
               "2013-%02d-15T09:00:00.000 +0000" % n, mara, isAffiliated=False, institutionName="",
               imageUrl=MEDIA + "teacher/quill.jpg" if n == 1 else "", studentCount=n, postsCount=n,
               materialCount=n, discussionCount=0, contributors=1 if n == 1 else 0)
        for n in range(1, 13)
    ]

    def entry(record, role="OWNER"):
        return {"id": record["externalId"], "longName": record["longName"], "shortName": record["shortName"],
                "teacherRole": role, "institutionName": record.get("institutionName", ""),
                "imageUrl": record.get("imageUrl", "")}

    offered = {"id": "X-offer", "longName": "Marine Biology", "shortName": "MARBIO",
               "institutionName": "Harbor College", "imageUrl": MEDIA + "teacher/botany.jpg"}
    invited = {"id": "U-01", "longName": "Quill Seminar 1", "shortName": "QUILL1", "institutionName": "",
               "imageUrl": ""}
    transferred = {"id": "X-transfer", "longName": "Japanese Calligraphy", "shortName": "JPCAL",
                   "institutionName": "Kyoto Arts School", "imageUrl": MEDIA + "teacher/missing.jpg"}
    alerts = [
        alert("a0", "COURSE_COPY_OFFER", "2014-03-20T08:00:00.000 +0000", mara, offered, ["accept", "decline"]),
        alert("a1", "CONTRIBUTOR_REQUEST", "2014-03-19T08:00:00.000 +0000", mara, invited, ["accept", "decline"]),
        alert("a2", "COURSE_TRANSFER_OFFER", "2014-03-18T08:00:00.000 +0000", ("健二", "佐藤", ""), transferred,
              ["accept", "decline"]),
        alert("a3", "COURSE_TRANSFER_COMPLETED", "2014-03-17T08:00:00.000 +0000", mara,
              entry(ada_courses[1]), ["dismiss"]),
        alert("a4", "COURSE_TRANSFER_DECLINED", "2014-03-16T08:00:00.000 +0000", mara,
              entry(ada_courses[6]), ["dismiss"]),
        alert("a5", "COURSE_TRANSFER_IN_PROGRESS", "2014-03-15T08:00:00.000 +0000", mara,
              entry(ada_courses[6]), []),
        alert("a6", "COURSE_TRANSFER_FAILED", "2014-03-14T08:00:00.000 +0000", mara,
              entry(ada_courses[2]), ["dismiss"]),
        alert("a7", "SOMETHING_NEW", "2014-03-13T08:00:00.000 +0000", mara, entry(ada_courses[3]),
              ["accept", "decline"]),
    ]
    unaffiliated = {"tarvidId": 9002, "name": "", "isAffiliated": False}
    scenario = {
        "name": "teacher",
        "courses": [{"id": "c1", "course": {
            "externalId": "c1", "longName": "Introduction to Optics", "shortName": "OPT101", "inSession": True,
            "institutionName": "Lumen Academy", "startDate": "2014-02-03T09:00:00.000 +0000",
            "endDate": "2099-06-13T17:00:00.000 +0000", "createDate": "2014-03-01T09:00:00.000 +0000",
            "modifyDate": "2014-03-20T10:00:00.000 +0000", "department": "Physics", "duration": 19,
            "outlineNumberFormat": "dec", "publishState": "none", "categoryName": "Physics",
            "owner": {"externalId": "i-ada", "personId": "person-5150", "firstName": "Ada", "lastName": "Lumen",
                      "salutation": "Ms", "userFriendlyFullName": "Ms Ada Lumen", "email": "teacher@lumora.test",
                      "institution": {"name": "Lumen Academy"}}},
            "changes": [{"put": "materials", "record": student_material(m)} for m in optics]}],
        "students": {"courses": [{"id": "c1", "name": "Introduction to Optics"}]},
        "teachers": [
            {"dsid": 5150, "contributes": ["U-01"], "courses": ada_courses,
             "teacherFields": {"imageURL": ada_picture, "alerts": alerts}},
            {"dsid": 6160, "storeName": "mara@lumora.test", "storePassword": "quill ink", "username": "mara",
             "password": "quill ink", "firstName": "Mara", "lastName": "Quill", "salutation": "Dr",
             "courses": mara_courses, "contributes": ["c1"],
             "teacherFields": {"imageURL": MEDIA + "teacher/mara-missing.jpg", "alerts": [],
                               "primaryInstitution": unaffiliated, "institutions": [unaffiliated]}},
            {"dsid": 7170, "storeName": "rhea@lumora.test", "storePassword": "vale roster", "username": "rhea",
             "password": "vale roster", "firstName": "Rhea", "lastName": "Vale", "salutation": "Mx",
             "courses": roster_variants(), "teacherFields": {"alerts": []}},
        ],
        "media": {
            "teacher/optics.jpg": {"file": "art/optics.jpg", "contentType": "image/jpeg"},
            "teacher/botany.jpg": {"file": "art/botany.jpg", "contentType": "image/jpeg", "chunkSize": 512,
                                   "chunkIntervalMs": 200},
            "teacher/ceramics.jpg": {"file": "art/ceramics.jpg", "contentType": "image/jpeg"},
            "teacher/quill.jpg": {"file": "art/quill.jpg", "contentType": "image/jpeg"},
            "teacher/not-a-picture.jpg": {"text": "<html><body>Not found</body></html>",
                                          "contentType": "image/jpeg"},
            **material_media(),
            **avatar_media(),
        },
    }
    scenario["teachers"].append(empty_terms_teacher())
    with open(os.path.join(ROOT, "scenario.json"), "w", encoding="utf-8") as f:
        json.dump(scenario, f, indent=1, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    main()
