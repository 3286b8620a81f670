#include "TeacherCourseFixtureRoutes.h"

#include "CourseDirectoryFixture.h"
#include "FixtureRefusals.h"
#include "MediaFixtureRoutes.h"
#include "StudentFixtureRoutes.h"
#include "TeacherFixtureConstants.h"
#include "TeacherFixtureRoutes.h"
#include "TeacherMaterialFixtureRoutes.h"

#include <QDateTime>
#include <QJsonDocument>

#include <algorithm>
#include <atomic>

namespace lumora::test {

namespace {

const QByteArray kTeacherCourseVersionHeader = "x-zelvar-course-last-modified";

QVariant TeacherCourse_body(const FixtureRequest &request) {
  return QJsonDocument::fromJson(request.body).toVariant();
}

QString TeacherCourse_newId(const char *prefix) {
  static std::atomic<int> next{100};
  return QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(next++);
}

// The path's segments after the base: "courses", id, ...
QStringList TeacherCourse_segments(const FixtureRequest &request) {
  return request.path.mid(QLatin1String(TeacherFixturePath::kBase).size() + 1).split(u'/');
}

// The list entry of a course for a teacher in that role: names, states and counts from the
// record, and the list members the record holds itself (dates, picture, owner, queue, flags).
QVariantMap TeacherCourse_liteEntry(const QVariantMap &record, const QString &role = QStringLiteral("OWNER")) {
  const QString id = record.value(QStringLiteral("externalId")).toString();
  QVariantMap entry{{QStringLiteral("id"), id},
                    {QStringLiteral("serviceUrl"), teacherCourseFixtureURL(id)},
                    {QStringLiteral("longName"), record.value(QStringLiteral("longName"))},
                    {QStringLiteral("shortName"), record.value(QStringLiteral("shortName"))},
                    {QStringLiteral("teacherRole"), role},
                    {QStringLiteral("coursePublishState"), record.value(QStringLiteral("publishState"))},
                    {QStringLiteral("courseVisibility"), record.value(QStringLiteral("visibility"))},
                    {QStringLiteral("postsCount"), record.value(QStringLiteral("posts")).toList().size()},
                    {QStringLiteral("studentCount"), record.value(QStringLiteral("students")).toList().size()},
                    {QStringLiteral("materialCount"), record.value(QStringLiteral("materials")).toList().size()}};
  int editors = 0;
  for (const QVariant &teacher : record.value(QStringLiteral("courseTeachers")).toList()) {
    const QVariantMap t = teacher.toMap();
    if (t.value(QStringLiteral("role")).toString().compare(QLatin1String("owner"), Qt::CaseInsensitive) == 0) {
      entry.insert(QStringLiteral("ownerFirstName"), t.value(QStringLiteral("firstName")));
      entry.insert(QStringLiteral("ownerLastName"), t.value(QStringLiteral("lastName")));
      entry.insert(QStringLiteral("ownerSalutaion"), t.value(QStringLiteral("salutation")));
    } else {
      ++editors;
    }
  }
  entry.insert(QStringLiteral("editorCount"), editors);
  // Every teacher of the course, owner included, unless the record says otherwise.
  entry.insert(QStringLiteral("courseTeacherCount"), record.value(QStringLiteral("courseTeachers")).toList().size());
  static const char *const kListed[] = {
      "imageUrl",        "createDate",      "lastUpdate",      "startDate",         "endDate",
      "inSession",       "duration",        "enrollCode",      "addToShelfUrl",     "storeUrl",
      "queueCount",      "studentCount",    "postsCount",      "materialCount",     "discussionCount",
      "infoCount",       "topicCount",      "feedCount",       "editorCount",       "courseTeacherCount",
      "ownerFirstName",  "ownerLastName",   "ownerSalutaion",  "ownerFullName",     "transferRecipient",
      "isAffiliated",    "institutionName", "canDelete",       "userFullName",      "userSalutaion"};
  for (const char *key : kListed)
    if (const QVariant v = record.value(QLatin1String(key)); v.isValid() && !v.isNull()) entry.insert(QLatin1String(key), v);
  return entry;
}

// A new version for the course; the answer carries it.
HTTPScriptedResponse TeacherCourse_versioned(TeacherFixture &teachers, const QString &id,
                                             HTTPScriptedResponse answer) {
  QString version;
  teachers.editCourse(id, [&](QVariantMap &record) {
    const int n = record.value(QStringLiteral("versionValue")).toString().mid(1).toInt();
    version = QStringLiteral("v%1").arg(n + 1);
    record[QStringLiteral("versionValue")] = version;
  });
  answer.withHeader(kTeacherCourseVersionHeader, version.toUtf8());
  return answer;
}

HTTPScriptedResponse TeacherCourse_noContent() { return HTTPScriptedResponse::text(204, ""); }
HTTPScriptedResponse TeacherCourse_raw(const QByteArray &body) {
  return HTTPScriptedResponse::text(200, body, "application/json");
}

using CourseHandler = std::function<HTTPScriptedResponse(const FixtureRequest &, const QString &courseId,
                                                         const QStringList &segments, TeacherFixture &)>;

// A route under a course that the teacher owns or contributes to.
void TeacherCourse_route(FixtureServer &server, const std::shared_ptr<TeacherFixture> &teachers,
                         const QByteArray &method, const QString &path, CourseHandler handler) {
  addTeacherRoute(server, teachers, QLatin1String(FixtureHost::kTeacherPod), method, path,
                  [handler](const FixtureRequest &request, std::uint64_t teacher, TeacherFixture &all) {
                    const QStringList segments = TeacherCourse_segments(request);
                    const QString id = segments.value(1);
                    const auto record = all.course(id);
                    if (!record) return HTTPScriptedResponse::text(404, "no such course");
                    if (!all.teachesCourse(teacher, id)) return HTTPScriptedResponse::text(403, "");
                    return handler(request, id, segments, all);
                  });
}

QVariantMap TeacherCourse_withId(QVariantMap object, const char *prefix) {
  if (object.value(QStringLiteral("externalId")).toString().isEmpty() ||
      object.value(QStringLiteral("externalId")).toString().startsWith(QLatin1String("new-")))
    object[QStringLiteral("externalId")] = TeacherCourse_newId(prefix);
  return object;
}

// Replaces (or appends) the element with that externalId in the record's list member.
void TeacherCourse_put(QVariantMap &record, const QString &member, const QVariantMap &element) {
  QVariantList list = record.value(member).toList();
  const QString id = element.value(QStringLiteral("externalId")).toString();
  bool found = false;
  for (auto &existing : list)
    if (existing.toMap().value(QStringLiteral("externalId")).toString() == id) {
      existing = element;
      found = true;
    }
  if (!found) list.append(element);
  record[member] = list;
}

void TeacherCourse_remove(QVariantMap &record, const QString &member, const QString &id) {
  QVariantList list = record.value(member).toList();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const QVariant &e) {
                              return e.toMap().value(QStringLiteral("externalId")).toString() == id;
                            }),
             list.end());
  record[member] = list;
}

// The student side of what the teacher wrote, as the course directory's change log holds it: the
// fields both sides share.
// A new page carries its kind as "type" only.
QString TeacherCourse_pageType(const QVariantMap &page) {
  const QString type = page.value(QStringLiteral("pageType")).toString();
  return type.isEmpty() ? page.value(QStringLiteral("type")).toString() : type;
}
QVariantMap TeacherCourse_studentPage(const QVariantMap &page) {
  QVariantMap record = teacherCourseFixtureShared(page, {"externalId", "title", "body"});
  if (const QString type = TeacherCourse_pageType(page); !type.isEmpty()) record.insert(QStringLiteral("pageType"), type);
  return record;
}
QVariantMap TeacherCourse_studentTopic(const QVariantMap &topic) {
  return teacherCourseFixtureShared(topic, {"externalId", "name", "indentationLevel", "rank"});
}

void TeacherCourse_logForStudents(FixtureScenario &scenario, const QString &courseId, const QVariantMap &change) {
  logTeacherCourseChangeForStudents(scenario, courseId, change);
}

QVariantMap TeacherCourse_putChange(const char *list, const QVariantMap &record) {
  return {{QStringLiteral("put"), QLatin1String(list)}, {QStringLiteral("record"), record}};
}
QVariantMap TeacherCourse_deleteChange(const char *list, const QString &id) {
  return {{QStringLiteral("delete"), QLatin1String(list)}, {QStringLiteral("id"), id}};
}

// Posts as the student copy gets them. A draft never reaches it: a post is logged once published
// and deleted when taken back to draft. Each activity is an "activities" record of its own, with
// its due date in the directory's form, and a library material it links to joins the course.
// The teacher's date text "yyyy-MM-dd'T'HH:mm:ss.SSS Z" in the directory's form; invalid for
// anything else.
QVariant TeacherCourse_directoryDate(const QVariant &teacherDate) {
  const QString text = teacherDate.toString().trimmed();
  const qsizetype space = text.lastIndexOf(u' ');
  if (space < 0) return {};
  QDateTime time = QDateTime::fromString(text.left(space), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
  const QString zone = text.mid(space + 1);
  bool ok = false;
  const int hhmm = zone.mid(1).toInt(&ok);
  if (!time.isValid() || !ok || zone.size() != 5 || (zone[0] != u'+' && zone[0] != u'-')) return {};
  const int offset = (hhmm / 100 * 3600 + hhmm % 100 * 60) * (zone[0] == u'-' ? -1 : 1);
  time.setOffsetFromUtc(offset);
  return courseServerDate(time);
}
bool TeacherCourse_isDraft(const QVariantMap &post) {
  return post.value(QStringLiteral("postState")).toString() == QLatin1String("UNPUBLISHED");
}
QVariantList TeacherCourse_activities(const QVariantMap &post) { return post.value(QStringLiteral("activities")).toList(); }
QVariantList TeacherCourse_activityMaterials(const QVariantMap &activity) {
  return activity.value(QStringLiteral("materialsList")).toList();
}
QStringList TeacherCourse_activityMaterialIds(const QVariantMap &activity) {
  QStringList ids = activity.value(QStringLiteral("materials")).toStringList();
  if (ids.isEmpty())
    for (const auto &m : TeacherCourse_activityMaterials(activity))
      if (const QString id = m.toMap().value(QStringLiteral("externalId")).toString(); !id.isEmpty()) ids << id;
  return ids;
}
// New activities get ids; stored activities keep theirs.
QVariantMap TeacherCourse_withActivityIds(QVariantMap post) {
  QVariantList activities = TeacherCourse_activities(post);
  for (auto &a : activities) {
    QVariantMap activity = TeacherCourse_withId(a.toMap(), "A");
    activity[QStringLiteral("post")] = post.value(QStringLiteral("externalId"));
    a = activity;
  }
  if (post.contains(QStringLiteral("activities"))) post[QStringLiteral("activities")] = activities;
  return post;
}
QVariantMap TeacherCourse_studentActivity(const QVariantMap &activity) {
  QVariantMap record = teacherCourseFixtureShared(activity, {"externalId", "post", "title", "message", "rank",
                                                             "startMarker", "endMarker"});
  if (const QVariant due = TeacherCourse_directoryDate(activity.value(QStringLiteral("dueDate"))); due.isValid())
    record.insert(QStringLiteral("dueDate"), due);
  record.insert(QStringLiteral("materials"), TeacherCourse_activityMaterialIds(activity));
  return record;
}
// The course's material ids.
QStringList TeacherCourse_materialIds(const QVariantMap &course) {
  QStringList ids;
  for (const auto &m : course.value(QStringLiteral("materials")).toList())
    ids << m.toMap().value(QStringLiteral("externalId")).toString();
  return ids;
}
// The materials the post's activities carry that the course lacks: they join it, as the server
// associates a library material attached to an assignment.
QVariantList TeacherCourse_newCourseMaterials(const QVariantMap &post, const QVariantMap &course) {
  QStringList have = TeacherCourse_materialIds(course);
  QVariantList joining;
  for (const auto &a : TeacherCourse_activities(post))
    for (const auto &m : TeacherCourse_activityMaterials(a.toMap())) {
      QVariantMap material = m.toMap();
      const QString id = material.value(QStringLiteral("externalId")).toString();
      if (id.isEmpty() || have.contains(id)) continue;
      have << id;
      material[QStringLiteral("course")] = course.value(QStringLiteral("externalId"));
      joining.append(material);
    }
  return joining;
}
QVariantMap TeacherCourse_studentPost(const QVariantMap &post) {
  QVariantMap record = teacherCourseFixtureShared(post, {"externalId", "title", "message", "topic", "rankForTopic"});
  if (const QVariant date = TeacherCourse_directoryDate(post.value(QStringLiteral("publishDate"))); date.isValid())
    record.insert(QStringLiteral("publishDate"), date);
  return record;
}
// The post stored in the course (with the materials it brings), then what the student copy gets.
QVariantMap TeacherCourse_writePost(FixtureScenario &scenario, TeacherFixture &all, const QString &courseId,
                                    QVariantMap post) {
  post = TeacherCourse_withActivityIds(std::move(post));
  const QString postId = post.value(QStringLiteral("externalId")).toString();
  std::optional<QVariantMap> before;
  QVariantList joining;
  all.editCourse(courseId, [&](QVariantMap &r) {
    for (const auto &p : r.value(QStringLiteral("posts")).toList())
      if (p.toMap().value(QStringLiteral("externalId")).toString() == postId) before = p.toMap();
    joining = TeacherCourse_newCourseMaterials(post, r);
    QVariantList materials = r.value(QStringLiteral("materials")).toList();
    materials.append(joining);
    r[QStringLiteral("materials")] = materials;
    TeacherCourse_put(r, QStringLiteral("posts"), post);
  });
  const auto log = [&](const QVariantMap &change) { TeacherCourse_logForStudents(scenario, courseId, change); };
  for (const auto &m : joining)
    log(TeacherCourse_putChange("materials", teacherMaterialForStudents(m.toMap())));
  QStringList kept;
  if (!TeacherCourse_isDraft(post)) {
    log(TeacherCourse_putChange("posts", TeacherCourse_studentPost(post)));
    for (const auto &a : TeacherCourse_activities(post)) {
      kept << a.toMap().value(QStringLiteral("externalId")).toString();
      log(TeacherCourse_putChange("activities", TeacherCourse_studentActivity(a.toMap())));
    }
  }
  if (before) {
    for (const auto &a : TeacherCourse_activities(*before))
      if (const QString id = a.toMap().value(QStringLiteral("externalId")).toString(); !kept.contains(id))
        log(TeacherCourse_deleteChange("activities", id));
    if (TeacherCourse_isDraft(post)) log(TeacherCourse_deleteChange("posts", postId));
  }
  return post;
}

// A cover sent as Base64 picture bytes ("coverArtRef") becomes a file on the files host: the
// course then holds its URL ("coverArtUrl", also the list's "imageUrl") and a short reference in
// place of the bytes. A reference sent back as it was given, or anything not a JPEG or PNG, is
// left as it is. The cover's URL, or empty when none was stored.
QString TeacherCourse_storeCover(FixtureScenario &scenario, const QString &courseId, QVariantMap &body) {
  const QString sent = body.value(QStringLiteral("coverArtRef")).toString();
  if (sent.isEmpty() || sent.startsWith(QLatin1String("cover-"))) return {};
  const auto decoded = QByteArray::fromBase64Encoding(sent.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return {};
  const QByteArray &bytes = decoded.decoded;
  const bool jpeg = bytes.startsWith("\xFF\xD8\xFF"), png = bytes.startsWith("\x89PNG\r\n\x1A\n");
  if (!jpeg && !png) return {};
  const QString reference = TeacherCourse_newId("cover-");
  const QString name = QStringLiteral("covers/%1/%2.%3").arg(courseId, reference, QLatin1String(jpeg ? "jpg" : "png"));
  MediaFixtureFile file;
  file.content = bytes;
  file.contentType = jpeg ? "image/jpeg" : "image/png";
  scenario.media()->setFile(name, std::move(file));
  const QString url = QStringLiteral("https://%1/media/%2").arg(QLatin1String(FixtureHost::kFiles), name);
  body[QStringLiteral("coverArtRef")] = reference;
  body[QStringLiteral("coverArtUrl")] = url;
  body[QStringLiteral("imageUrl")] = url;
  return url;
}

// An alert acted on leaves the teacher's record ("teacherFields"."alerts", by "alertId").
void TeacherCourse_removeAlert(TeacherFixture &all, std::uint64_t teacher, const QString &alertId) {
  all.editTeacher(teacher, [&](TeacherFixtureAccount &t) {
    QVariantList alerts = t.teacherFields.value(QStringLiteral("alerts")).toList();
    alerts.erase(std::remove_if(alerts.begin(), alerts.end(),
                                [&](const QVariant &a) {
                                  return a.toMap().value(QStringLiteral("alertId")).toString() == alertId;
                                }),
                 alerts.end());
    if (t.teacherFields.contains(QStringLiteral("alerts"))) t.teacherFields[QStringLiteral("alerts")] = alerts;
  });
}

// A course a teacher makes (created, duplicated or accepted) enters the course directory too,
// open to enrolment by its code, so a student can join it and later writes reach that student.
void TeacherCourse_enterDirectory(FixtureScenario &scenario, QVariantMap &record) {
  const QString id = record.value(QStringLiteral("externalId")).toString();
  QString code = record.value(QStringLiteral("enrollmentCode")).toString();
  if (code.isEmpty()) {
    code = QStringLiteral("CODE-") + id.toUpper();
    record[QStringLiteral("enrollmentCode")] = code;
  }
  QVariantMap fields = teacherCourseFixtureShared(
      record, {"longName", "shortName", "department", "inSession", "duration", "outlineNumberFormat", "isExplicit",
               "allowsDiscussion", "enrollmentCode"});
  if (const QString institution = record.value(QStringLiteral("institutionName")).toString(); !institution.isEmpty())
    fields.insert(QStringLiteral("institutionName"), institution);
  scenario.course(id).setCourseFields(fields);
  openTeacherCourseForEnrolment(scenario, record);
}

} // namespace

QString teacherCourseFixtureURL(const QString &externalId, int podId) {
  return teacherPodFixtureURL(podId, QStringLiteral("/courses/") + externalId);
}

QVariantMap teacherCourseFixtureRecord(const QString &externalId, const QString &longName) {
  return {{QStringLiteral("externalId"), externalId},
          {QStringLiteral("longName"), longName},
          {QStringLiteral("shortName"), longName.left(8)},
          {QStringLiteral("versionValue"), QStringLiteral("v1")},
          {QStringLiteral("publishState"), QStringLiteral("UNPUBLISHED")},
          {QStringLiteral("visibility"), QStringLiteral("PRIVATE")},
          {QStringLiteral("outlineNumberFormat"), QStringLiteral("dec")},
          {QStringLiteral("posts"), QVariantList{}},
          {QStringLiteral("topics"), QVariantList{}},
          {QStringLiteral("pages"), QVariantList{}},
          {QStringLiteral("materials"), QVariantList{}},
          {QStringLiteral("students"), QVariantList{}},
          {QStringLiteral("courseTeachers"),
           QVariantList{QVariantMap{{QStringLiteral("externalId"), QStringLiteral("CT-owner")},
                                    {QStringLiteral("role"), QStringLiteral("owner")}}}}};
}

void addTeacherCourseRoutes(FixtureServer &server, const std::shared_ptr<TeacherFixture> &teachers) {
  const QString pod = QLatin1String(FixtureHost::kTeacherPod);
  // A write the server answers with an error has not happened.
  refuseFaultedFixtureRequests(server, pod);
  FixtureScenario *const scenario = &server.scenario();

  addTeacherRoute(server, teachers, pod, "GET", QStringLiteral("/teachers/*/courses"),
                  [](const FixtureRequest &request, std::uint64_t teacher, TeacherFixture &all) {
                    if (TeacherCourse_segments(request).value(1) != QString::number(teacher))
                      return HTTPScriptedResponse::text(403, "");
                    QVariantList entries;
                    for (const auto &record : all.coursesOf(teacher))
                      entries.append(TeacherCourse_liteEntry(record));
                    for (const auto &record : all.contributedCoursesOf(teacher))
                      entries.append(TeacherCourse_liteEntry(record, QStringLiteral("EDITOR")));
                    return json(200, entries);
                  });

  addTeacherRoute(server, teachers, pod, "POST", QStringLiteral("/courses"),
                  [scenario](const FixtureRequest &request, std::uint64_t teacher, TeacherFixture &all) {
                    const QVariantMap body = TeacherCourse_body(request).toMap();
                    const QString original = body.value(QStringLiteral("originalCourseId")).toString();
                    QVariantMap record;
                    if (!original.isEmpty()) {
                      const auto source = all.course(original);
                      if (!source) return HTTPScriptedResponse::text(404, "no such course");
                      record = *source;
                    }
                    const QString id = TeacherCourse_newId("C");
                    const QVariantMap fresh = teacherCourseFixtureRecord(id, QString());
                    for (auto it = fresh.begin(); it != fresh.end(); ++it)
                      if (original.isEmpty() || it.key() == QLatin1String("externalId") ||
                          it.key() == QLatin1String("versionValue"))
                        record[it.key()] = it.value();
                    // Every member sent is kept, so a later fetch shows the course as it was made.
                    for (auto it = body.begin(); it != body.end(); ++it)
                      if (it.key() != QLatin1String("originalCourseId")) record[it.key()] = it.value();
                    // Made now, so the new course is the teacher's newest.
                    record[QStringLiteral("createDate")] =
                        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz '+0000'"));
                    record.remove(QStringLiteral("enrollmentCode")); // a copy gets a code of its own
                    TeacherCourse_enterDirectory(*scenario, record);
                    all.putCourse(teacher, record);
                    return json(200, TeacherCourse_liteEntry(record));
                  });

  TeacherCourse_route(server, teachers, "PUT", QStringLiteral("/courses/*"),
                      [scenario](const FixtureRequest &request, const QString &id, const QStringList &, TeacherFixture &all) {
                        QVariantMap body = TeacherCourse_body(request).toMap();
                        if (body.size() == 1 && body.contains(QStringLiteral("enrollmentType"))) {
                          all.editCourse(id, [&](QVariantMap &r) {
                            // Sent as "automatic" or "manual"; the course answers the stored form.
                            r[QStringLiteral("enrollmentType")] = body.value(QStringLiteral("enrollmentType")).toString().toUpper();
                          });
                          return TeacherCourse_versioned(all, id, TeacherCourse_noContent());
                        }
                        const QString cover = TeacherCourse_storeCover(*scenario, id, body);
                        // The institution comes as a plain value; the course holds it as an object.
                        std::optional<QVariantMap> institution;
                        if (body.contains(QStringLiteral("institution"))) {
                          const auto teacher = teacherOfRequest(request, all);
                          const auto account = teacher ? all.teacher(*teacher) : std::nullopt;
                          if (account) institution = teacherFixtureInstitution(*account, body.value(QStringLiteral("institution")));
                          if (institution)
                            body[QStringLiteral("institution")] = *institution;
                          else
                            body.remove(QStringLiteral("institution"));
                        }
                        all.editCourse(id, [&](QVariantMap &r) {
                          for (auto it = body.begin(); it != body.end(); ++it) {
                            if (it.key() == QLatin1String("versionValue") || it.key() == QLatin1String("serviceURL"))
                              continue;
                            // Topics sent by id (the outline save's follow-up) keep what the outline
                            // stored for them, in the order sent.
                            if (it.key() == QLatin1String("topics")) {
                              QVariantList merged;
                              const QVariantList stored = r.value(it.key()).toList();
                              for (const auto &sent : it.value().toList()) {
                                QVariantMap topic = sent.toMap();
                                for (const auto &old : stored)
                                  if (old.toMap().value(QStringLiteral("externalId")) == topic.value(QStringLiteral("externalId"))) {
                                    QVariantMap kept = old.toMap();
                                    kept.insert(topic);
                                    topic = kept;
                                  }
                                merged.append(topic);
                              }
                              r[it.key()] = merged;
                              continue;
                            }
                            r[it.key()] = it.value();
                          }
                        });
                        QVariantMap shared = teacherCourseFixtureShared(
                            body, {"longName", "shortName", "department", "isExplicit", "allowsDiscussion",
                                   "inSession", "enrollmentCode", "duration", "outlineNumberFormat"});
                        // The student side names the institution only, and takes the owner's
                        // institution over the course's: both change.
                        if (const QString name = institution ? institution->value(QStringLiteral("name")).toString() : QString();
                            !name.isEmpty()) {
                          shared.insert(QStringLiteral("institutionName"), name);
                          if (scenario->hasCourse(id))
                            if (QVariantMap owner = scenario->course(id).snapshot().record().value(QStringLiteral("owner")).toMap();
                                !owner.isEmpty()) {
                              owner[QStringLiteral("institution")] = QVariantMap{{QStringLiteral("name"), name}};
                              shared.insert(QStringLiteral("owner"), owner);
                            }
                        }
                        // What the student's overview shows besides: the cover, the category by
                        // name, the language and the licence.
                        if (!cover.isEmpty()) shared.insert(QStringLiteral("coverArtUrl"), cover);
                        if (const QString category = teacherFixtureCategoryName(body.value(QStringLiteral("category")).toLongLong());
                            body.contains(QStringLiteral("category")) && !category.isEmpty())
                          shared.insert(QStringLiteral("categoryName"), category);
                        shared.insert(teacherCourseFixtureShared(body, {"language", "license"}));
                        if (!shared.isEmpty())
                          TeacherCourse_logForStudents(*scenario, id, {{QStringLiteral("course"), shared}});
                        return TeacherCourse_versioned(all, id, json(200, *all.course(id)));
                      });
  TeacherCourse_route(server, teachers, "DELETE", QStringLiteral("/courses/*"),
                      [](const FixtureRequest &, const QString &id, const QStringList &segments, TeacherFixture &all) {
                        if (segments.size() != 2) return HTTPScriptedResponse::text(404, "");
                        all.removeCourse(id);
                        return TeacherCourse_noContent();
                      });
  TeacherCourse_route(server, teachers, "PUT", QStringLiteral("/courses/*/mark"),
                      [](const FixtureRequest &, const QString &id, const QStringList &, TeacherFixture &all) {
                        all.editCourse(id, [](QVariantMap &r) {
                          r[QStringLiteral("visibility")] = QStringLiteral("PUBLIC");
                        });
                        return TeacherCourse_versioned(all, id, TeacherCourse_raw("true"));
                      });
  TeacherCourse_route(server, teachers, "POST", QStringLiteral("/courses/*/editors"),
                      [](const FixtureRequest &request, const QString &id, const QStringList &, TeacherFixture &all) {
                        const QVariantMap teacher{
                            {QStringLiteral("externalId"), TeacherCourse_newId("CT")},
                            {QStringLiteral("email"), TeacherCourse_body(request).toMap().value(QStringLiteral("email"))},
                            {QStringLiteral("role"), QStringLiteral("EDITOR_REQUESTED")}};
                        all.editCourse(id, [&](QVariantMap &r) { TeacherCourse_put(r, QStringLiteral("courseTeachers"), teacher); });
                        return TeacherCourse_versioned(all, id, json(200, teacher));
                      });
  TeacherCourse_route(server, teachers, "DELETE", QStringLiteral("/courses/*/editors/*"),
                      [](const FixtureRequest &, const QString &id, const QStringList &segments, TeacherFixture &all) {
                        all.editCourse(id, [&](QVariantMap &r) {
                          TeacherCourse_remove(r, QStringLiteral("courseTeachers"), segments.value(3));
                        });
                        return TeacherCourse_versioned(all, id, TeacherCourse_noContent());
                      });
  // A contributor leaves: only for itself, and the course is no longer among those it edits.
  TeacherCourse_route(server, teachers, "PUT", QStringLiteral("/courses/*/editors/*/decline"),
                      [](const FixtureRequest &request, const QString &id, const QStringList &segments,
                         TeacherFixture &all) {
                        const auto teacher = teacherOfRequest(request, all);
                        if (!teacher || segments.value(3) != QString::number(*teacher))
                          return HTTPScriptedResponse::text(403, "");
                        all.editTeacher(*teacher, [&](TeacherFixtureAccount &t) { t.contributes.removeAll(id); });
                        return TeacherCourse_versioned(all, id, TeacherCourse_noContent());
                      });
  TeacherCourse_route(server, teachers, "PUT", QStringLiteral("/courses/*/outline"),
                      [scenario](const FixtureRequest &request, const QString &id, const QStringList &, TeacherFixture &all) {
                        QVariantList topics;
                        for (const auto &topic : TeacherCourse_body(request).toMap().value(QStringLiteral("topics")).toList())
                          topics.append(TeacherCourse_withId(topic.toMap(), "TP"));
                        QStringList gone;
                        all.editCourse(id, [&](QVariantMap &r) {
                          for (const auto &old : r.value(QStringLiteral("topics")).toList())
                            gone.append(old.toMap().value(QStringLiteral("externalId")).toString());
                          r[QStringLiteral("topics")] = topics;
                        });
                        // The outline is sent whole: what it no longer holds is gone.
                        for (const auto &topic : topics) {
                          gone.removeAll(topic.toMap().value(QStringLiteral("externalId")).toString());
                          TeacherCourse_logForStudents(*scenario, id,
                                                       TeacherCourse_putChange("topics", TeacherCourse_studentTopic(topic.toMap())));
                        }
                        for (const auto &topicId : gone)
                          TeacherCourse_logForStudents(*scenario, id, TeacherCourse_deleteChange("topics", topicId));
                        return TeacherCourse_versioned(all, id, json(200, QVariantMap{{QStringLiteral("topics"), topics}}));
                      });
  TeacherCourse_route(server, teachers, "POST", QStringLiteral("/courses/*/posts"),
                      [scenario](const FixtureRequest &request, const QString &id, const QStringList &, TeacherFixture &all) {
                        if (formValue(request.query, QStringLiteral("c")) != QLatin1String("complex"))
                          return HTTPScriptedResponse::text(404, "");
                        const QVariantMap post = TeacherCourse_writePost(
                            *scenario, all, id, TeacherCourse_withId(TeacherCourse_body(request).toMap(), "P"));
                        return TeacherCourse_versioned(all, id, json(200, post));
                      });
  TeacherCourse_route(server, teachers, "PUT", QStringLiteral("/courses/*/posts"),
                      [scenario](const FixtureRequest &request, const QString &id, const QStringList &, TeacherFixture &all) {
                        QVariantList answer, moved;
                        all.editCourse(id, [&](QVariantMap &r) {
                          QVariantList posts = r.value(QStringLiteral("posts")).toList();
                          for (const auto &entry : TeacherCourse_body(request).toList()) {
                            const QVariantMap e = entry.toMap();
                            for (auto &p : posts) {
                              QVariantMap post = p.toMap();
                              if (post.value(QStringLiteral("externalId")) != e.value(QStringLiteral("externalId"))) continue;
                              post[QStringLiteral("topic")] = e.value(QStringLiteral("ownerExternalId"));
                              post[QStringLiteral("rankForTopic")] = e.value(QStringLiteral("rank"));
                              p = post;
                              answer.append(post);
                              moved.append(post);
                            }
                          }
                          r[QStringLiteral("posts")] = posts;
                        });
                        for (const auto &post : moved) {
                          const QVariantMap p = post.toMap();
                          TeacherCourse_logForStudents(
                              *scenario, id,
                              {{QStringLiteral("modify"), QStringLiteral("posts")},
                               {QStringLiteral("id"), p.value(QStringLiteral("externalId"))},
                               {QStringLiteral("fields"), QVariantMap{{QStringLiteral("topic"), p.value(QStringLiteral("topic"))},
                                                                      {QStringLiteral("rankForTopic"), p.value(QStringLiteral("rankForTopic"))}}}});
                        }
                        return TeacherCourse_versioned(all, id, json(200, answer));
                      });
  TeacherCourse_route(server, teachers, "PUT", QStringLiteral("/courses/*/posts/*"),
                      [scenario](const FixtureRequest &request, const QString &id, const QStringList &segments, TeacherFixture &all) {
                        QVariantMap post = TeacherCourse_body(request).toMap();
                        post[QStringLiteral("externalId")] = segments.value(3);
                        post = TeacherCourse_writePost(*scenario, all, id, post);
                        return TeacherCourse_versioned(all, id, json(200, post));
                      });
  TeacherCourse_route(server, teachers, "DELETE", QStringLiteral("/courses/*/posts/*"),
                      [scenario](const FixtureRequest &, const QString &id, const QStringList &segments, TeacherFixture &all) {
                        all.editCourse(id, [&](QVariantMap &r) { TeacherCourse_remove(r, QStringLiteral("posts"), segments.value(3)); });
                        TeacherCourse_logForStudents(*scenario, id,
                                                     {{QStringLiteral("delete"), QStringLiteral("posts")},
                                                      {QStringLiteral("id"), segments.value(3)}});
                        return TeacherCourse_versioned(all, id, TeacherCourse_noContent());
                      });
  TeacherCourse_route(server, teachers, "PUT", QStringLiteral("/courses/*/newEnrollmentCode"),
                      [scenario](const FixtureRequest &, const QString &id, const QStringList &, TeacherFixture &all) {
                        const QString code = TeacherCourse_newId("ENR");
                        all.editCourse(id, [&](QVariantMap &r) { r[QStringLiteral("enrollmentCode")] = code; });
                        TeacherCourse_logForStudents(*scenario, id,
                                                     {{QStringLiteral("course"), QVariantMap{{QStringLiteral("enrollmentCode"), code}}}});
                        return TeacherCourse_versioned(
                            all, id,
                            json(200, QVariantMap{{QStringLiteral("enrollmentCode"), code},
                                                  {QStringLiteral("addToShelfUrl"),
                                                   QStringLiteral("https://www.lumora.test/enroll?code=") + code}}));
                      });
  TeacherCourse_route(server, teachers, "PUT", QStringLiteral("/courses/*/allowNewStudents"),
                      [](const FixtureRequest &request, const QString &id, const QStringList &, TeacherFixture &all) {
                        const bool allow = TeacherCourse_body(request).toMap().value(QStringLiteral("value")).toBool();
                        all.editCourse(id, [&](QVariantMap &r) { r[QStringLiteral("allowNewStudents")] = allow; });
                        return TeacherCourse_versioned(all, id, TeacherCourse_raw(allow ? "1" : "0"));
                      });
  TeacherCourse_route(server, teachers, "GET", QStringLiteral("/courses/*/students"),
                      [](const FixtureRequest &, const QString &id, const QStringList &, TeacherFixture &all) {
                        return TeacherCourse_versioned(all, id, json(200, all.course(id)->value(QStringLiteral("students")).toList()));
                      });
  TeacherCourse_route(server, teachers, "PUT", QStringLiteral("/courses/*/students"),
                      [scenario](const FixtureRequest &request, const QString &id, const QStringList &, TeacherFixture &all) {
                        QVariantList changed;
                        all.editCourse(id, [&](QVariantMap &r) {
                          QVariantList students = r.value(QStringLiteral("students")).toList();
                          for (const auto &change : TeacherCourse_body(request).toMap().value(QStringLiteral("changes")).toList())
                            for (auto &s : students) {
                              QVariantMap student = s.toMap();
                              if (student.value(QStringLiteral("zelvarId")).toString() != change.toMap().value(QStringLiteral("id")).toString())
                                continue;
                              student[QStringLiteral("enrollmentState")] = change.toMap().value(QStringLiteral("state"));
                              s = student;
                              changed.append(student);
                            }
                          r[QStringLiteral("students")] = students;
                        });
                        // The directory's student among them finds the course approved or blocked
                        // in its own list (unless this run lists it as taught).
                        const QString student = QString::number(defaultStoreFixtureAccount().dsid);
                        for (const auto &s : changed)
                          if (s.toMap().value(QStringLiteral("zelvarId")).toString() == student)
                            for (auto listed : scenario->students()->courseList())
                              if (listed.courseID == id && listed.enrollmentState != QLatin1String("TEACHES")) {
                                listed.enrollmentState = s.toMap().value(QStringLiteral("enrollmentState")).toString().toUpper();
                                scenario->students()->listCourse(listed);
                              }
                        return TeacherCourse_versioned(all, id, json(200, changed));
                      });
  TeacherCourse_route(server, teachers, "POST", QStringLiteral("/courses/*/pages"),
                      [scenario](const FixtureRequest &request, const QString &id, const QStringList &, TeacherFixture &all) {
                        QVariantMap page = TeacherCourse_withId(TeacherCourse_body(request).toMap(), "PG");
                        // Made now, so the new page is the course's newest.
                        if (!page.contains(QStringLiteral("createDate")))
                          page[QStringLiteral("createDate")] =
                              QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz '+0000'"));
                        all.editCourse(id, [&](QVariantMap &r) { TeacherCourse_put(r, QStringLiteral("pages"), page); });
                        TeacherCourse_logForStudents(*scenario, id, TeacherCourse_putChange("pages", TeacherCourse_studentPage(page)));
                        return TeacherCourse_versioned(all, id, json(200, page));
                      });
  TeacherCourse_route(server, teachers, "PUT", QStringLiteral("/courses/*/pages/*"),
                      [scenario](const FixtureRequest &request, const QString &id, const QStringList &segments, TeacherFixture &all) {
                        QVariantMap page = TeacherCourse_body(request).toMap();
                        page[QStringLiteral("externalId")] = segments.value(3);
                        all.editCourse(id, [&](QVariantMap &r) { TeacherCourse_put(r, QStringLiteral("pages"), page); });
                        TeacherCourse_logForStudents(*scenario, id, TeacherCourse_putChange("pages", TeacherCourse_studentPage(page)));
                        return TeacherCourse_versioned(all, id, json(200, page));
                      });
  TeacherCourse_route(server, teachers, "DELETE", QStringLiteral("/courses/*/pages/*"),
                      [scenario](const FixtureRequest &, const QString &id, const QStringList &segments, TeacherFixture &all) {
                        // The student copy keys a standard page by its type within the course.
                        QString studentKey = segments.value(3);
                        all.editCourse(id, [&](QVariantMap &r) {
                          for (const auto &p : r.value(QStringLiteral("pages")).toList()) {
                            const QVariantMap page = p.toMap();
                            const QString type = TeacherCourse_pageType(page);
                            if (page.value(QStringLiteral("externalId")).toString() == segments.value(3) &&
                                (type == QLatin1String("desc") || type == QLatin1String("instructor") ||
                                 type == QLatin1String("outline")))
                              studentKey = id + type;
                          }
                          TeacherCourse_remove(r, QStringLiteral("pages"), segments.value(3));
                        });
                        TeacherCourse_logForStudents(*scenario, id, TeacherCourse_deleteChange("pages", studentKey));
                        return TeacherCourse_versioned(all, id, TeacherCourse_noContent());
                      });

  TeacherCourse_route(server, teachers, "PUT", QStringLiteral("/courses/*/courseTeacher/*"),
                      [scenario](const FixtureRequest &request, const QString &id, const QStringList &segments,
                                 TeacherFixture &all) {
                        // The body's fields over the stored course teacher: the course keeps what was sent.
                        QVariantMap teacher;
                        all.editCourse(id, [&](QVariantMap &r) {
                          for (const auto &existing : r.value(QStringLiteral("courseTeachers")).toList())
                            if (existing.toMap().value(QStringLiteral("externalId")).toString() == segments.value(3))
                              teacher = existing.toMap();
                          const QVariantMap body = TeacherCourse_body(request).toMap();
                          for (auto it = body.begin(); it != body.end(); ++it)
                            teacher[it.key()] = it.value();
                          teacher[QStringLiteral("externalId")] = segments.value(3);
                          TeacherCourse_put(r, QStringLiteral("courseTeachers"), teacher);
                        });
                        // The student's instructor: names, title, e-mail, biography and picture, as
                        // the directory names its course teachers (the owner by the course's dsid).
                        QVariantMap shared = teacherCourseFixtureShared(
                            teacher, {"externalId", "firstName", "lastName", "salutation", "title", "email",
                                      "description", "imageUrl", "teacherDsId"});
                        const QString role = teacher.value(QStringLiteral("role")).toString().toLower();
                        shared[QStringLiteral("role")] = role;
                        if (!shared.contains(QStringLiteral("teacherDsId")) && role == QLatin1String("owner"))
                          if (const auto owner = all.courseOwner(id))
                            shared[QStringLiteral("teacherDsId")] = QString::number(*owner);
                        TeacherCourse_logForStudents(*scenario, id, TeacherCourse_putChange("courseTeachers", shared));
                        return TeacherCourse_versioned(all, id, json(200, teacher));
                      });
  for (const char *path : {"/courses/*/copy", "/courses/*/transfer", "/courses/*/transfer/force"})
    TeacherCourse_route(server, teachers, "POST", QLatin1String(path),
                        [](const FixtureRequest &request, const QString &id, const QStringList &segments,
                           TeacherFixture &all) {
                          const QString recipient =
                              TeacherCourse_body(request).toMap().value(QStringLiteral("zelvarId")).toString();
                          if (recipient.isEmpty()) return HTTPScriptedResponse::text(404, "not an zelvar id");
                          // A transfer waits for its recipient; the list shows it pending.
                          if (segments.value(2) == QLatin1String("transfer"))
                            all.editCourse(id, [&](QVariantMap &record) {
                              record[QStringLiteral("transferRecipient")] = recipient;
                            });
                          return TeacherCourse_versioned(all, id, HTTPScriptedResponse::text(200, ""));
                        });
  TeacherCourse_route(server, teachers, "POST", QStringLiteral("/courses/*/checkAffiliation"),
                      [](const FixtureRequest &, const QString &, const QStringList &, TeacherFixture &) {
                        return json(200, QVariantMap{{QStringLiteral("affiliated"), true}});
                      });
  for (const char *method : {"POST", "PUT"})
    addTeacherRoute(server, teachers, pod, method, QStringLiteral("/teachers/*"),
                    [](const FixtureRequest &request, std::uint64_t teacher, TeacherFixture &all) {
                      if (TeacherCourse_segments(request).value(1) != QString::number(teacher) ||
                          TeacherCourse_segments(request).size() != 2)
                        return HTTPScriptedResponse::text(403, "");
                      QVariantMap record = TeacherCourse_body(request).toMap();
                      record[QStringLiteral("externalId")] = QStringLiteral("T%1").arg(teacher);
                      record[QStringLiteral("zelvarId")] = qulonglong(teacher);
                      // What was saved stays: the next wake and fetch answer the teacher as sent.
                      all.editTeacher(teacher, [&](TeacherFixtureAccount &account) {
                        for (auto it = record.constBegin(); it != record.constEnd(); ++it)
                          if (it.key() != QLatin1String("alerts")) account.teacherFields.insert(it.key(), it.value());
                        const auto take = [&](const char *key, QString &into) {
                          if (record.contains(QLatin1String(key))) into = record.value(QLatin1String(key)).toString();
                        };
                        take("firstName", account.firstName);
                        take("lastName", account.lastName);
                        take("salutation", account.salutation);
                        take("accountState", account.accountState);
                        take("agreedTermsVersion", account.agreedTermsId);
                      });
                      return json(200, record);
                    });
  addTeacherRoute(server, teachers, pod, "*", QStringLiteral("/alerts/*/accept"),
                  [scenario](const FixtureRequest &request, std::uint64_t teacher, TeacherFixture &all) {
                    const QVariantMap offered = TeacherCourse_body(request).toMap().value(QStringLiteral("course")).toMap();
                    QVariantMap record = teacherCourseFixtureRecord(TeacherCourse_newId("C"),
                                                                    offered.value(QStringLiteral("longName")).toString());
                    // The name and type the accepting teacher chose.
                    for (const char *key : {"inSession", "duration", "startDate", "endDate"})
                      if (offered.contains(QLatin1String(key))) record[QLatin1String(key)] = offered.value(QLatin1String(key));
                    TeacherCourse_enterDirectory(*scenario, record);
                    all.putCourse(teacher, record);
                    TeacherCourse_removeAlert(all, teacher, TeacherCourse_segments(request).value(1));
                    return json(200, QVariantMap{{QStringLiteral("minimalCourse"), TeacherCourse_liteEntry(record)},
                                                 {QStringLiteral("externalId"), TeacherCourse_newId("CT")},
                                                 {QStringLiteral("role"), QStringLiteral("EDITOR")}});
                  });
  for (const char *path : {"/alerts/*/decline", "/alerts/*/dismiss"})
    addTeacherRoute(server, teachers, pod, "*", QLatin1String(path),
                    [](const FixtureRequest &request, std::uint64_t teacher, TeacherFixture &all) {
                      TeacherCourse_removeAlert(all, teacher, TeacherCourse_segments(request).value(1));
                      return TeacherCourse_noContent();
                    });
}

QVariantMap teacherCourseFixtureShared(const QVariantMap &record, std::initializer_list<const char *> keys) {
  QVariantMap shared;
  for (const char *key : keys)
    if (const QVariant v = record.value(QLatin1String(key)); v.isValid() && !v.isNull()) shared.insert(QLatin1String(key), v);
  return shared;
}

void openTeacherCourseForEnrolment(FixtureScenario &scenario, const QVariantMap &record) {
  const QString id = record.value(QStringLiteral("externalId")).toString();
  const QString code = record.value(QStringLiteral("enrollmentCode")).toString();
  if (code.isEmpty() || !scenario.hasCourse(id)) return;
  scenario.students()->addEnrollmentCode(code, enrollmentFixtureURL(id));
  StudentFixtureAuditCourse course;
  course.name = record.value(QStringLiteral("longName")).toString();
  course.courseURL = fixtureCourseURL(id);
  course.courseID = id;
  scenario.students()->addEnrollmentCourse(id, course);
}

void logTeacherCourseChangeForStudents(FixtureScenario &scenario, const QString &courseId, const QVariantMap &change) {
  if (!scenario.hasCourse(courseId)) return;
  // A change the student copy cannot take (a record it never had) is left out of its log.
  scenario.course(courseId).appendChange(change);
}

HTTPScriptedResponse teacherCourseFixtureVersioned(TeacherFixture &teachers, const QString &courseId,
                                                   HTTPScriptedResponse answer) {
  return TeacherCourse_versioned(teachers, courseId, std::move(answer));
}

void addTeacherCourseFixtureRoute(FixtureServer &server, const std::shared_ptr<TeacherFixture> &teachers,
                                  const QByteArray &method, const QString &path, TeacherCourseFixtureHandler handler) {
  TeacherCourse_route(server, teachers, method, path, std::move(handler));
}

} // namespace lumora::test
