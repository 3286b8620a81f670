#pragma once
// One course of the fixture's directory: its course record and the records of its lists, built by a
// numbered change log. The course's version is the number of its latest change ("0" before any), so
// a difference since a version holds exactly what the changes after it touched. Not locked: the
// scenario holding it is (FixtureScenario::Course).
//
// In scenario.json a course is
//   {"id": "c1",
//    "course": {course record},            the record before any change (default: defaultRecord)
//    "changes": [                          applied in order; the first is change 1
//      {"course": {fields}},               course record fields set, null removes one
//      {"put": "materials", "record": {…}}, a record added or replaced whole
//      {"modify": "posts", "id": "p1", "fields": {…}}, fields of a record set, null removes one
//      {"delete": "topics", "id": "t1"}],
//    "rejects": "explicit" | "wrongId" | "noName",   every payload's course record is refused so
//    "pages": "bodies" | "pagesByVersion",           how a difference carries the info pages
//    "counts": {"materials": n, "posts": n}}         counts answered in place of the real ones
// Lists: "topics", "courseTeachers", "pages", "posts", "activities", "materials". A record is known
// by its "externalId"; a standard info page ("desc", "instructor", "outline") by the course ID
// followed by its page type, as the client names it.

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <optional>
#include <vector>

namespace lumora::test {

enum class CourseList { Topics, CourseTeachers, Pages, Posts, Activities, Materials };
inline constexpr std::array kCourseLists{CourseList::Topics, CourseList::CourseTeachers, CourseList::Pages,
                                         CourseList::Posts,  CourseList::Activities,     CourseList::Materials};
// "topics", "courseTeachers", "pages", "posts", "activities", "materials".
QString courseListKey(CourseList list);
std::optional<CourseList> courseListForKey(const QString &key);

// The directory's date text, "yyyy-MM-dd'T'HH:mm:ss.SSS ZZZ" in the time's own offset, for example
// "2014-02-01T08:30:00.000 -0800".
QString courseServerDate(const QDateTime &time);

// A course record the client refuses whole.
enum class RejectedPayload {
  None,
  Explicit,      // "isExplicit" true
  WrongCourseID, // "externalId" names another course
  NoName,        // neither "longName" nor "shortName"
};

// Where a difference puts its info pages: "modified"."bodies" (the course has native info-page
// data) or "modified"."pagesByVersion"."V2".
enum class PagesForm { Bodies, PagesByVersion };

class FixtureCourse {
public:
  explicit FixtureCourse(QString id = {});

  // A complete course record: names, dates, owner, enrolment code; no pictures to fetch.
  static QVariantMap defaultRecord(const QString &id);

  const QString &id() const { return m_id; }
  // The course record as the changes left it (without "versionValue").
  QVariantMap record() const;
  // The number of the latest change; its text is the payloads' "versionValue".
  int version() const { return int(m_changes.size()); }
  QString versionName() const { return QString::number(version()); }

  // Each change is appended to the log and its number returned; a change that cannot apply (no
  // key, an unknown record to modify or delete) returns 0 and leaves the log as it was. QDateTime
  // values become date texts; in fields an invalid or null value removes the field. Topics and
  // posts without "course" get this course's ID.
  int setCourseFields(const QVariantMap &fields);
  int putRecord(CourseList list, const QVariantMap &record);
  int modifyRecord(CourseList list, const QString &id, const QVariantMap &fields);
  int deleteRecord(CourseList list, const QString &id);
  // A change in its scenario.json form.
  int appendChange(const QVariantMap &change, QString *error = nullptr);

  // The records of a list as they stand, in the order they were first added.
  QVariantList records(CourseList list) const;
  std::optional<QVariantMap> record(CourseList list, const QString &id) const;

  RejectedPayload rejectedPayload() const { return m_rejects; }
  void setRejectedPayload(RejectedPayload rejects) { m_rejects = rejects; }
  PagesForm pagesForm() const { return m_pagesForm; }
  void setPagesForm(PagesForm form) { m_pagesForm = form; }
  // Counts answered in place of the real ones (nullopt: the real one).
  void setCounts(std::optional<int> materials, std::optional<int> posts);

  // {"type": "s", "course": record}.
  QVariantMap shelfPayload() const;
  // {"type": "v", "course", "deleted", "modified", "locationUrl", "counts"}: what changed after
  // `sinceVersion`; everything when it is empty or names no version of this course. With
  // `reloadPages` every info page is sent again.
  QVariantMap differencePayload(const QString &sinceVersion, bool reloadPages, const QString &locationURL) const;

  // The log in its scenario.json form.
  QVariantList changeLog() const { return m_changes; }
  // The course in its scenario.json form, and back; a bad member or change is an error.
  QVariantMap toVariantMap() const;
  [[nodiscard]] static std::optional<FixtureCourse> fromVariantMap(const QVariantMap &course, QString *error);

private:
  struct List {
    std::vector<std::pair<QString, QVariantMap>> records;
    QHash<QString, int> index;
  };
  struct State {
    QVariantMap course;
    std::array<List, kCourseLists.size()> lists;
  };
  // A change's list and record key (none for a course change).
  struct Touch {
    std::optional<CourseList> list;
    QString key;
  };

  // The state after the first `changes` changes.
  State stateAt(int changes) const;
  std::optional<Touch> apply(State &state, const QVariantMap &change, QString *error) const;
  QString recordKey(CourseList list, const QVariantMap &record) const;
  QVariantMap payloadRecord(const State &state) const;

  QString m_id;
  QVariantMap m_initialRecord;
  QVariantList m_changes;
  State m_current;
  RejectedPayload m_rejects = RejectedPayload::None;
  PagesForm m_pagesForm = PagesForm::Bodies;
  std::optional<int> m_materialCount, m_postCount;
};

} // namespace lumora::test
