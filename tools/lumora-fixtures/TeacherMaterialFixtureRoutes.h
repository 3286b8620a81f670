#pragma once
// Materials, feeds, link previews and the store's search on the fixture server. On the pod host,
// under /Servalon/QXTeacher.svx/ra and behind the session check of addTeacherRoute:
//   GET    T/materials                     the teacher's library (T = /teachers/<dsid>, one's own)
//   POST   T/materials                     a new library material from the body: given an id; a
//                                          store link of the catalogue gives the item's name,
//                                          artist, kind and its id (decimal) as contentReference
//   GET    T/materials/<id>                the library material; 404 unknown
//   PUT    T/materials/<id>                the body stored as that material (what it leaves out
//                                          kept) and answered; each
//                                          course of the teacher that holds it gets the change
//                                          (its own course and rank kept), logged for its students
//   DELETE T/materials/<id>                204; 404 unknown
// below a course C of the teacher (TeacherCourseFixtureRoutes), every answer with a new version:
//   POST   C/materials                     a new course material from the body (a store link as
//                                          for T/materials), also put in the
//                                          owner's library; 409 with the existing material when one
//                                          has its contentReference
//   POST   C/materials?externalId=&rank=   the library material added to the course at that rank
//                                          (its "rank" member); 404 for one the library lacks
//   PUT    C/materials {courseId, rankMap} the ranks set, answered "true"; 400 for another course
//   PUT    C/materials/<id>                the body stored as that course material (what it leaves
//                                          out kept) and answered
//   DELETE C/materials/<id>                204; 404 unknown
//   GET    C/feeds                         the course's feeds
//   POST   C/feeds {feedUrl}               the new feed {externalId, course, url, title, state};
//                                          its three items join the course as materials (origin
//                                          "rss"), logged for its students
//   DELETE C/feeds/<id>                    204; 404 unknown
//   POST   /scan {pageUrl}                 the preview of the page URL, escaped twice as the
//                                          client sends it: a feed on feeds.other.test (origin
//                                          "rss"), a store item .../item/<id> of the catalogue
//                                          (origin "store", with the item's description and first
//                                          artwork; status "NOT_FOUND" for an unknown id),
//                                          any other http(s) page (origin "web"), else status
//                                          "NOT_ALLOWED"
// On search.lumora.test, the bag's "searchApi":
//   GET /Servalon/QFSearch.svx/wa/searchApi?term=&count=[&bubbles=]   {"query", "bubbles": [{"name":
//        kind, "totalCount", "results": [ids]}]}: the catalogue's items whose name holds every word
//        of the term (any case), one bubble per kind in the order of the first hit, at most
//        `count` ids each; with `bubbles` only that kind.

#include "FixtureServer.h"
#include "StoreFixtureCatalogue.h"
#include "TeacherFixture.h"

#include <QVariantList>

#include <map>
#include <memory>
#include <mutex>

namespace lumora::test {

namespace TeacherMaterialFixturePath {
inline constexpr char kSearch[] = "/Servalon/QFSearch.svx/wa/searchApi";
} // namespace TeacherMaterialFixturePath

// The teachers' material libraries: material records by teacher, in the order added.
class TeacherMaterialFixture {
public:
  // Replaces the record of the same externalId, or appends it.
  void putMaterial(std::uint64_t teacher, const QVariantMap &record);
  std::optional<QVariantMap> material(std::uint64_t teacher, const QString &externalId) const;
  QVariantList library(std::uint64_t teacher) const;
  bool removeMaterial(std::uint64_t teacher, const QString &externalId);
  // A new id of the form "<prefix><n>", n counting from 200.
  QString newId(const char *prefix);
  // No libraries, ids from 200 again.
  void clear();

private:
  mutable std::mutex m_mutex;
  std::map<std::uint64_t, QVariantList> m_libraries;
  int m_next = 200;
};

// A teacher's course material as the course directory gives it to students (what each change
// logged for them holds): the teacher's media types in the directory's terms, a feed's item as a
// store podcast episode, and the addresses and file name the directory requires.
QVariantMap teacherMaterialForStudents(const QVariantMap &record);

// The routes above; with no teachers or catalogue given, the scenario's.
// An uploaded file's material as the server keeps it: in the teacher's library and, when the
// upload went to a course of theirs, in that course too (a new version, logged for its students).
// The upload routes' material sink.
void putUploadedTeacherMaterial(FixtureScenario &scenario, TeacherFixture &teachers, TeacherMaterialFixture &materials,
                                std::uint64_t teacher, const QString &courseId, const QVariantMap &record);

void addTeacherMaterialRoutes(FixtureServer &server, const std::shared_ptr<TeacherMaterialFixture> &materials,
                              std::shared_ptr<TeacherFixture> teachers = nullptr,
                              std::shared_ptr<StoreFixtureCatalogue> catalogue = nullptr);

} // namespace lumora::test
