#pragma once
// A library to search: 100 courses with filler posts (each with an assignment), materials, info
// pages, topics and notes from a fixed word list, and planted texts whose hits and scores the
// tests know. The filler counts scale down for the tests; the planted texts are always there.
//
// Planted: c001 "Quokka Ecology" of "Rottnest" with post P1 "Quokka counts" (assignment "count
// each quokka"), P2 whose message says "quokkas", material M1 ("Quokka" in title and
// attribution), page "Quokka facts" (body says "quokka"), topic "Quokkas", a course note "quokka",
// and note N1 ("quokka" in text and selection) on an asset that c001 and c004 both hold; a c002
// post titled "quokka"; in the unsubscribed c003 "Quokka atlas" downloaded and "Quokka map" not;
// "Quokka" all over the hidden c090 and in the never-synced c095's name and course note; a c005
// post "Crème brûlée" with an assignment "creme brulee recipe".

// Header only: it fills the application's stores, which the support library does not link.

#include "AssetsEngine/AEAnnotation.h"
#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSManagedObjectContext.h"
#include "Model/EDAssignment.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterialDocument.h"
#include "Model/EDPost.h"
#include "Model/EDTopic.h"
#include "Model/EDWebPage.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace lumora::test {

struct SearchLibraryScale {
  int posts = 20000;
  int materials = 3000;
  int pages = 400;
  int topics = 800;
  int notes = 10000;
};

namespace searchlibrary {

inline const char *const SearchLibrary_words[] = {
    "river",   "stone",  "lecture", "garden", "theory",  "method",   "signal",  "harbour", "lantern", "orbit",
    "meadow",  "cipher", "ledger",  "prism",  "canyon",  "tundra",   "violet",  "marble",  "copper",  "falcon",
    "glacier", "hollow", "island",  "jasper", "kettle",  "lagoon",   "mosaic",  "nectar",  "oyster",  "pepper",
    "quartz",  "saddle", "timber",  "umber",  "velvet",  "willow",   "yonder",  "basalt",  "cobalt",  "delta",
    "ember",   "fjord",  "granite", "heron",  "indigo",  "juniper",  "kelp",    "lichen",  "mantle",  "nimbus",
    "ochre",   "pollen", "ripple",  "sierra", "thistle", "ultra",    "vortex",  "wander",  "xylem",   "yarrow",
    "study",   "essay",  "chapter", "notes",  "review",  "practice", "reading", "exam",    "draft",   "answer"};

// A fixed sequence, so every run holds the same filler.
class Words {
public:
  QString operator()(int count) {
    QStringList out;
    for (int i = 0; i < count; ++i) {
      m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
      out << QString::fromLatin1(SearchLibrary_words[(m_state >> 33) % std::size(SearchLibrary_words)]);
    }
    return out.join(QLatin1Char(' '));
  }

private:
  std::uint64_t m_state = 42;
};

template <class T> std::shared_ptr<T> insert(const NSManagedObjectContextPtr &moc) {
  return NSEntityDescription::insertNewObjectForEntityForName<T>(T::entityName, moc);
}

inline void saveOrThrow(const NSManagedObjectContextPtr &moc) {
  NSErrorPtr error;
  if (!moc->save(&error))
    throw std::runtime_error(error ? error->description().toStdString() : std::string("save failed"));
}

} // namespace searchlibrary

// "c001" … "c100".
inline QString searchLibraryCourseID(int number) { return QStringLiteral("c%1").arg(number, 3, 10, QLatin1Char('0')); }

// Inserts and saves both stores. The filler never holds a planted word.
inline void seedSearchLibrary(const NSManagedObjectContextPtr &courses, const NSManagedObjectContextPtr &notes,
                       const SearchLibraryScale &scale) {
  using namespace searchlibrary;
  Words words;
  std::vector<EDEnhancedCoursePtr> list;
  for (int n = 1; n <= 100; ++n) {
    auto course = insert<EDEnhancedCourse>(courses);
    course->setCourseID(searchLibraryCourseID(n));
    course->setShortName(QStringLiteral("C%1").arg(n));
    course->setLongName(words(3));
    course->setInstitutionName(words(2));
    course->setSubscribed(n != 3);
    course->setHidden(n == 90 ? 1 : 0);
    if (n != 95) course->setVersionSynced(QStringLiteral("1"));
    list.push_back(course);
  }
  auto course = [&](int n) { return list[std::size_t(n - 1)]; };

  auto post = [&](int n, const QString &title, const QString &message, const QString &assignment) {
    auto p = insert<EDPost>(courses);
    p->setPostID(QStringLiteral("%1-post-%2").arg(searchLibraryCourseID(n)).arg(title.size() + message.size()));
    p->setTitle(title);
    p->setPlainTextMessage(message);
    p->setCourse(course(n));
    auto a = insert<EDAssignment>(courses);
    a->setMessage(assignment);
    a->setPost(p);
    return p;
  };
  auto material = [&](int n, const QString &title, const QString &attribution, const QString &asset,
                      NSInteger downloadState = 0) {
    auto m = insert<EDMaterialDocument>(courses);
    m->setTitle(title);
    m->setAttribution(attribution);
    m->setMaterialDescription(words(8));
    m->setAssetID(asset);
    m->setDownloadState(downloadState);
    m->setCourse(course(n));
    return m;
  };
  auto page = [&](int n, const QString &title, const QString &body) {
    auto p = insert<EDWebPage>(courses);
    p->setTitle(title);
    p->setPlainTextBody(body);
    p->setCourse(course(n));
    return p;
  };
  auto topic = [&](int n, const QString &name) {
    auto t = insert<EDTopic>(courses);
    t->setName(name);
    t->setCourse(course(n));
    return t;
  };
  auto note = [&](const QString &asset, const QString &text, const QString &selection, bool courseNote) {
    auto a = AEAnnotation::insertAnnotationWithAssetID(
        asset, courseNote ? kAEAnnotationCreatorIdentifierLumora : QStringLiteral("com.zelvar.reader"), {}, notes);
    a->setAnnotationNote(text);
    a->setAnnotationSelectedText(selection);
    a->setAnnotationType(courseNote ? 1 : 2);
    return a;
  };

  // Planted.
  course(1)->setShortName(QStringLiteral("ECO 101"));
  course(1)->setLongName(QStringLiteral("Quokka Ecology"));
  course(1)->setInstitutionName(QStringLiteral("Rottnest"));
  post(1, QStringLiteral("Quokka counts"), words(12), QStringLiteral("count each quokka"))->setPostID(QStringLiteral("P1"));
  {
    const QString assignment = words(5), title = words(3);
    post(1, title, QStringLiteral("Two quokkas were seen near the lake"), assignment)->setPostID(QStringLiteral("P2"));
  }
  material(1, QStringLiteral("Quokka survey"), QStringLiteral("Quokka Trust"), QStringLiteral("A-M1"))
      ->setMaterialID(QStringLiteral("M1"));
  material(1, QStringLiteral("Field sheet"), words(2), QStringLiteral("A-N1"));
  material(4, QStringLiteral("Field sheet"), words(2), QStringLiteral("A-N1"));
  page(1, QStringLiteral("Quokka facts"), QStringLiteral("The quokka is a small marsupial."))
      ->setPageID(QStringLiteral("c001facts"));
  topic(1, QStringLiteral("Quokkas"));
  note(QStringLiteral("c001"), QStringLiteral("quokka"), QString(), true);
  note(QStringLiteral("A-N1"), QStringLiteral("a quokka smiled"), QStringLiteral("quokka"), false)
      ->setAnnotationUuid(QStringLiteral("N1"));
  {
    const QString assignment = words(4), message = words(10);
    post(2, QStringLiteral("quokka"), message, assignment);
  }
  material(3, QStringLiteral("Quokka atlas"), words(2), QStringLiteral("A-C3-1"), 4);
  material(3, QStringLiteral("Quokka map"), words(2), QStringLiteral("A-C3-2"), 0);
  course(90)->setLongName(QStringLiteral("Quokka Island"));
  post(90, QStringLiteral("Quokka day"), QStringLiteral("quokka"), QStringLiteral("quokka"));
  material(90, QStringLiteral("Quokka film"), QStringLiteral("Quokka"), QStringLiteral("A-C90"), 4);
  page(90, QStringLiteral("Quokka"), QStringLiteral("quokka"));
  topic(90, QStringLiteral("Quokka"));
  note(QStringLiteral("c090"), QStringLiteral("quokka"), QString(), true);
  note(QStringLiteral("A-C90"), QStringLiteral("quokka"), QStringLiteral("quokka"), false);
  course(95)->setLongName(QStringLiteral("Quokka Watch"));
  note(QStringLiteral("c095"), QStringLiteral("quokka"), QString(), true);
  post(5, QStringLiteral("Crème brûlée"), words(6), QStringLiteral("creme brulee recipe"))
      ->setPostID(QStringLiteral("P5"));

  // Filler, spread over the courses. Words are drawn one call at a time, last argument first (the
  // order the goldens were made in): an order left to the compiler changes the data between compilers.
  std::vector<QString> assets;
  for (int i = 0; i < scale.materials; ++i) {
    const QString asset = QStringLiteral("A-F%1").arg(i);
    const QString attribution = words(2), title = words(3);
    material(1 + i % 100, title, attribution, asset, i % 3 == 0 ? 4 : 0);
    assets.push_back(asset);
  }
  for (int i = 0; i < scale.posts; ++i) {
    const QString assignment = words(10), message = words(30), title = words(4);
    post(1 + i % 100, title, message, assignment)->setPostID(QStringLiteral("F%1").arg(i));
  }
  for (int i = 0; i < scale.pages; ++i) {
    const QString body = words(60), title = words(2);
    page(1 + i % 100, title, body);
  }
  for (int i = 0; i < scale.topics; ++i)
    topic(1 + i % 100, words(2));
  saveOrThrow(courses);
  for (int i = 0; i < scale.notes; ++i) {
    const bool courseNote = i % 4 == 0 || assets.empty();
    const QString selection = courseNote ? QString() : words(4), text = words(12);
    note(courseNote ? searchLibraryCourseID(1 + i % 100) : assets[std::size_t(i) % assets.size()], text, selection,
         courseNote);
  }
  saveOrThrow(notes);
}

} // namespace lumora::test
