#!/usr/bin/env python3
"""Writes the teacher scenario (tests/fixtures/scenarios/teacher): scenario.json and its pictures.
Two teachers: Ada Lumen (the default teacher account, affiliated, her picture inline as Base64)
and Mara Quill (unaffiliated, owning 12 courses, her picture slow and missing). Ada owns courses
in session (one ended), self-paced, public, marked, in store, with a pending transfer, with and
without a cover (a missing one and an HTML page sent as a JPEG among them), with 0 and 3
contributors and 0, 1 and 5 students waiting, counts in the thousands and a long name, and edits
one of Mara's; her inbox holds one alert of each kind. Her course "c1" is also the course
directory's, where the default student is enrolled, so what the teacher writes reaches the
student. Pictures are drawn by the library scenario's script (its libjpeg helper needs cc)."""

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


def alert(aid, kind, created, sender, course_entry, operations):
    ops = {op: {"verb": "POST", "url": "%s/alerts/%s/%s" % (POD, aid, op)} for op in operations}
    return {"alertId": aid, "type": kind, "alertCreateDate": created,
            "sender": {"firstName": sender[0], "lastName": sender[1], "salutation": sender[2]},
            "data": {"courseId": course_entry["id"], "course": course_entry}, "operations": ops}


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

    ada = ("Ada", "Lumen", "Ms")
    mara = ("Mara", "Quill", "Dr")
    ada_courses = [
        course("c1", "Introduction to Optics", "2014-03-01T09:00:00.000 +0000", "2014-03-20T10:00:00.000 +0000", ada,
               inSession=True, startDate="2014-02-03T09:00:00.000 +0000", endDate="2099-06-13T17:00:00.000 +0000",
               imageUrl=MEDIA + "teacher/optics.jpg", studentCount=1234, postsCount=1234, materialCount=56,
               discussionCount=7, queueCount=5, contributors=3, enrollCode="OPT-2014"),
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
            "outlineNumberFormat": "dec", "publishState": "none",
            "owner": {"externalId": "i-ada", "personId": "person-5150", "firstName": "Ada", "lastName": "Lumen",
                      "salutation": "Ms", "userFriendlyFullName": "Ms Ada Lumen", "email": "teacher@lumora.test",
                      "institution": {"name": "Lumen Academy"}}}}],
        "students": {"courses": [{"id": "c1", "name": "Introduction to Optics"}]},
        "teachers": [
            {"dsid": 5150, "contributes": ["U-01"], "courses": ada_courses,
             "teacherFields": {"imageURL": ada_picture, "alerts": alerts}},
            {"dsid": 6160, "storeName": "mara@lumora.test", "storePassword": "quill ink", "username": "mara",
             "password": "quill ink", "firstName": "Mara", "lastName": "Quill", "salutation": "Dr",
             "courses": mara_courses,
             "teacherFields": {"imageURL": MEDIA + "teacher/mara-missing.jpg", "alerts": [],
                               "primaryInstitution": unaffiliated, "institutions": [unaffiliated]}},
        ],
        "media": {
            "teacher/optics.jpg": {"file": "art/optics.jpg", "contentType": "image/jpeg"},
            "teacher/botany.jpg": {"file": "art/botany.jpg", "contentType": "image/jpeg", "chunkSize": 512,
                                   "chunkIntervalMs": 200},
            "teacher/ceramics.jpg": {"file": "art/ceramics.jpg", "contentType": "image/jpeg"},
            "teacher/quill.jpg": {"file": "art/quill.jpg", "contentType": "image/jpeg"},
            "teacher/not-a-picture.jpg": {"text": "<html><body>Not found</body></html>",
                                          "contentType": "image/jpeg"},
        },
    }
    with open(os.path.join(ROOT, "scenario.json"), "w", encoding="utf-8") as f:
        json.dump(scenario, f, indent=1, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    main()
