#pragma once
// The course resources of the teacher web API on the fixture server, on the pod host under
// /Servalon/QXTeacher.svx/ra, every route behind the session check of addTeacherRoute. A course's
// service URL is /courses/<externalId>; a course of another teacher answers 403, an unknown one
// 404. Every write to a course gives it a new version ("v<n>") that the answer carries in
// "x-zelvar-course-last-modified".
//   GET    /teachers/<dsid>/courses          the teacher's course list entries
//   POST   /courses                          create ({longName, ...}) or duplicate ({originalCourseId, ...}):
//                                            the new course's list entry
//   PUT    C                                 {"enrollmentType"} sets auto-approval (empty answer),
//                                            any other body updates the settings (the full course);
//                                            topics sent by id keep their stored fields, in the order sent;
//                                            a Base64 JPEG or PNG "coverArtRef" becomes a file on
//                                            files.other.test, held as "coverArtUrl" (and "imageUrl")
//                                            with a short "cover-<n>" reference in its place
//   DELETE C                                 204; with {"delMats":true} its materials go too
//   PUT    C/mark                            true
//   POST   C/editors {email}                 the new course teacher (role EDITOR)
//   DELETE C/editors/<id>                    204
//   PUT    C/editors/<id>/decline            204; only the contributor itself (403 else), which then no
//                                            longer edits the course
//   PUT    C/outline {topics}                the topics, new ones given ids
//   POST   C/posts?c=complex                 the post with an id
//   PUT    C/posts/<id>?c=complex            the post
//   DELETE C/posts/<id>                      204
//   PUT    C/posts [{externalId, ownerExternalId, rank}]   the reordered posts
//   PUT    C/newEnrollmentCode               {enrollmentCode, addToShelfUrl}
//   PUT    C/allowNewStudents {value}        1 or 0
//   GET    C/students                        the roster
//   PUT    C/students {changes}              the changed students; the directory's default student
//                                            among them moves the course's entry in the student list
//                                            (a course listed as taught stays so)
//   POST   C/pages, PUT C/pages/<id>         the page; DELETE C/pages/<id> 204
//   PUT    C/courseTeacher/<id>              the body's fields set on that course teacher (added
//                                            when the course has none of that id); the course teacher
//   POST   C/copy, C/transfer, C/transfer/force {zelvarId}   an empty answer
//   POST   C/checkAffiliation {zelvarId}     {"affiliated": true}
//   POST, PUT /teachers/<dsid>               the teacher record made from the body
//   *      /alerts/<id>/accept               {minimalCourse, externalId, role} (a copy's course
//                                            entry, or the contributor's course teacher)
//   *      /alerts/<id>/decline, /dismiss    204
// The roster is the course record's "students" member, which the full course also carries.
// A write to a course that the scenario's course directory also holds (settings with the cover,
// category name, language and licence, a new enrolment code, the outline, posts, pages; materials
// in TeacherMaterialFixtureRoutes) enters that course's change log (FixtureCourse) with the fields
// both sides share, so the student's next difference shows it.

#include "FixtureServer.h"
#include "TeacherFixture.h"

#include <memory>

namespace lumora::test {

// The service URL of a course on the fixture's pod.
QString teacherCourseFixtureURL(const QString &externalId, int podId = 1);
// A full course record the routes accept: ids, names, "OWNER" role and version "v1".
QVariantMap teacherCourseFixtureRecord(const QString &externalId, const QString &longName);

void addTeacherCourseRoutes(FixtureServer &server, const std::shared_ptr<TeacherFixture> &teachers);

// For routes of other course resources: the answer with a new version of the course, and a route
// below a course that the teacher owns (404 for an unknown course, 403 for another's). `segments`
// are the path's after the base: "courses", id, ...
HTTPScriptedResponse teacherCourseFixtureVersioned(TeacherFixture &teachers, const QString &courseId,
                                                   HTTPScriptedResponse answer);
// The record's fields of those keys that it holds (null ones left out).
QVariantMap teacherCourseFixtureShared(const QVariantMap &record, std::initializer_list<const char *> keys);
// The directory's enrolment code of a course a teacher made (its record's "enrollmentCode"), when
// the directory holds the course: what a saved state brings back at start.
void openTeacherCourseForEnrolment(FixtureScenario &scenario, const QVariantMap &record);
// Enters a change in the student copy's change log when the scenario holds the course.
void logTeacherCourseChangeForStudents(FixtureScenario &scenario, const QString &courseId, const QVariantMap &change);
using TeacherCourseFixtureHandler = std::function<HTTPScriptedResponse(
    const FixtureRequest &, const QString &courseId, const QStringList &segments, TeacherFixture &)>;
void addTeacherCourseFixtureRoute(FixtureServer &server, const std::shared_ptr<TeacherFixture> &teachers,
                                  const QByteArray &method, const QString &path, TeacherCourseFixtureHandler handler);

} // namespace lumora::test
