#pragma once
// The state behind the fixture server's hosts: one scenario, loaded from a folder of JSON, changed
// by requests and by tests. Every call locks, so the server's thread and a test may share it.
//
// A scenario folder holds `scenario.json`:
//   {"name": "…", "courses": [{"id": "c1", "changes": [{…}, …]}, …], "kv": {"key": value, …},
//    "store": {"items": […], "pages": {…}}, "teachers": [{"dsid": 5150, …}, …],
//    "students": {"courses": [{"id", "name", "state", "url"}], "codes": [{"code", "token", "id", "name"}]},
//    "media": {"<name under /media/>": {"file" | "text", "contentType", "bytes", "holdAt", "chunkSize",
//              "chunkIntervalMs", "failures", "failureStatus"}},
//    "feeds": {"/path.xml": {"file" | "text", "contentType"}}, "web": {"/path": {…as a feed}}}
// with the courses of the directory in FixtureCourse's form, the store catalogue in
// StoreFixtureCatalogue's and the teachers in TeacherFixture's (without it, the default teacher; a
// teacher's course may be {"file": NAME}, a JSON file of the folder holding the full record).
// "students" fills the student services (StudentFixtureRoutes: a course's "url" defaults to its
// directory URL, "state" to ENROLLED; a code leads to an enrolment token for that course), "media"
// the content host's files (MediaFixtureRoutes; "bytes" keeps only that many of the file), "feeds"
// the feed host's documents, "web" the pages of the web host (www.lumora.test) that materials and
// course pages link to (HTML unless a "contentType" says otherwise). A "file" is read from the scenario's folder and
// may not leave it. Every member is optional; an unknown one is an error, so a typo never passes as an empty part.

#include "FixtureCourse.h"
#include "StoreFixtureCatalogue.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace lumora::test {

class MediaFixture;
class StudentFixture;
class TeacherFixture;

class FixtureScenario {
public:
  // One course of the scenario, reached by id; made on first use with the default record. Each
  // call locks the scenario; see FixtureCourse for what they do.
  class Course {
  public:
    const QString &id() const { return m_id; }
    // A copy of the course as it stands.
    FixtureCourse snapshot() const;
    // Runs `f` on the course with the scenario locked (`f` must not call the scenario).
    template <class F> auto edit(F &&f) {
      std::lock_guard lock(m_scenario->m_mutex);
      return f(m_scenario->m_state.courses.try_emplace(m_id, m_id).first->second);
    }

    QVariantList changeLog() const { return snapshot().changeLog(); }
    QString versionName() const { return snapshot().versionName(); }
    int appendChange(const QVariantMap &change, QString *error = nullptr) {
      return edit([&](FixtureCourse &c) { return c.appendChange(change, error); });
    }
    int setCourseFields(const QVariantMap &fields) {
      return edit([&](FixtureCourse &c) { return c.setCourseFields(fields); });
    }
    int putRecord(CourseList list, const QVariantMap &record) {
      return edit([&](FixtureCourse &c) { return c.putRecord(list, record); });
    }
    int modifyRecord(CourseList list, const QString &id, const QVariantMap &fields) {
      return edit([&](FixtureCourse &c) { return c.modifyRecord(list, id, fields); });
    }
    int deleteRecord(CourseList list, const QString &id) {
      return edit([&](FixtureCourse &c) { return c.deleteRecord(list, id); });
    }
    void setRejectedPayload(RejectedPayload rejects) {
      edit([&](FixtureCourse &c) { c.setRejectedPayload(rejects); });
    }
    void setPagesForm(PagesForm form) {
      edit([&](FixtureCourse &c) { c.setPagesForm(form); });
    }
    void setCounts(std::optional<int> materials, std::optional<int> posts) {
      edit([&](FixtureCourse &c) { c.setCounts(materials, posts); });
    }

  private:
    friend class FixtureScenario;
    Course(FixtureScenario *scenario, QString id) : m_scenario(scenario), m_id(std::move(id)) {}
    FixtureScenario *m_scenario;
    QString m_id;
  };

  FixtureScenario();
  ~FixtureScenario();
  FixtureScenario(const FixtureScenario &) = delete;
  FixtureScenario &operator=(const FixtureScenario &) = delete;

  // Replaces the whole scenario with the folder's. On failure the scenario is unchanged and
  // `error` says which file and member are wrong.
  [[nodiscard]] bool loadFromDirectory(const QString &directory, QString *error);
  // The same from the text of a `scenario.json`; `path` names it in the error, and its folder holds
  // the files it names unless `filesDirectory` is given (a saved state of a scenario's folder).
  [[nodiscard]] bool loadFromJSON(const QByteArray &json, const QString &path, QString *error,
                                  const QString &filesDirectory = QString());
  // Back to the empty scenario.
  void reset();
  // Whether the media's faults ("bytes", "holdAt", "chunkSize", "failures") are served: yes, as
  // tests want them, unless turned off before a load (a sample for people, served whole).
  void setServesMediaFaults(bool serves);
  bool servesMediaFaults() const;

  QString name() const;
  Course course(const QString &id);
  QStringList courseIDs() const;
  bool hasCourse(const QString &id) const;
  // Counts the loads and resets, so that state seeded from the scenario knows when to seed again.
  std::uint64_t generation() const;
  QVariant kvValue(const QString &key) const;
  void setKVValue(const QString &key, const QVariant &value);
  // The store catalogue: one object for the scenario's life, its contents replaced by each load.
  const std::shared_ptr<StoreFixtureCatalogue> &catalogue() const { return m_catalogue; }
  // The teachers of the teacher web API: one object for the scenario's life, back to its one
  // default teacher at each load and reset.
  const std::shared_ptr<TeacherFixture> &teachers() const { return m_teachers; }
  // The student services and the content host's files: one object each for the scenario's life,
  // their contents replaced by each load and emptied by a reset.
  const std::shared_ptr<StudentFixture> &students() const { return m_students; }
  const std::shared_ptr<MediaFixture> &media() const { return m_media; }
  // A document of the feed host, by path; none when the scenario has no such feed.
  struct Feed {
    QByteArray body;
    QByteArray contentType;
    int status = 200; // a web page may stand for a failing one
  };
  std::optional<Feed> feed(const QString &path) const;
  // The paths of the feed host's documents, in order.
  QStringList feedPaths() const;
  // A page of the web host, by path, in a feed's form; none when the scenario has no such page.
  // A page listed under its path and query ("/page?id=7") answers that query before the bare path.
  std::optional<Feed> webPage(const QString &path, const QString &query = {}) const;
  QStringList webPaths() const;

  // The whole scenario in the form of `scenario.json`.
  QVariantMap toVariantMap() const;

private:
  struct State {
    QString name;
    std::map<QString, FixtureCourse> courses;
    QVariantMap kv;
    std::map<QString, Feed> feeds, web;
    QVariantMap sourceStudents, sourceMedia, sourceFeeds, sourceWeb; // as loaded, for toVariantMap
  };

  mutable std::mutex m_mutex;
  State m_state;
  std::uint64_t m_generation = 0;
  bool m_mediaFaults = true;
  const std::shared_ptr<StoreFixtureCatalogue> m_catalogue = std::make_shared<StoreFixtureCatalogue>();
  const std::shared_ptr<TeacherFixture> m_teachers;
  const std::shared_ptr<StudentFixture> m_students;
  const std::shared_ptr<MediaFixture> m_media;
};

} // namespace lumora::test
