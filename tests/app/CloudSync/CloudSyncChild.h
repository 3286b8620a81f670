#pragma once
// The child side of the cloud sync tests that run this binary as other processes: the
// application's sync on the data folder its parent names, talking to the parent's fixture server,
// and a report of what its stores hold for the parent to compare.

#include "ChildTestRun.h"
#include "CloudSyncAppTest.h"

#include "AssetsEngine/AEAnnotation.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSURLConnection.h"
#include "Sync/EDFetchRows.h"

#include <QDir>
#include <QJsonDocument>

inline constexpr char kCloudSyncChildDirectory[] = "LUMORA_CLOUD_CHILD_DIR";
inline constexpr char kCloudSyncChildPort[] = "LUMORA_CLOUD_CHILD_PORT";

class CloudSyncChildTest : public CloudSyncAppTest {
protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty(kCloudSyncChildDirectory)) GTEST_SKIP() << "runs only as the child of another test";
    CloudSyncAppTest::SetUp();
    platform::setURLLoadingProxy(QStringLiteral("127.0.0.1"),
                                 quint16(qEnvironmentVariableIntValue(kCloudSyncChildPort)));
  }
  void beforeStores() override { platform::setDataDirectory(qEnvironmentVariable(kCloudSyncChildDirectory)); }
  void TearDown() override {
    if (!IsSkipped()) CloudSyncAppTest::TearDown();
  }

  // The annotations, the courses with their materials of every kind, posts and assignments, the
  // feed courses and the course list's state, into the data folder.
  void report(const QString &name) {
    QVariantMap annotations;
    int count = 0;
    for (const auto &a : AEAnnotation::annotationsForPredicate(
             AEAnnotation::predicateForAllAnnotationsIncludingDeleted(true), provider->newManagedObjectContext())) {
      annotations.insert(a->annotationUuid(), lumora::test::storedAttributes(*a));
      ++count;
    }
    const auto moc = library->libraryDb()->newManagedObjectContext();
    QVariantMap courses, materials, posts, assignments, feeds;
    for (const auto &c : ED::fetchRows<EDEnhancedCourse>(moc, EDEnhancedCourse::entityName, nullptr))
      courses.insert(c->courseID(), lumora::test::storedAttributes(*c));
    for (const auto &m : ED::fetchRows<EDMaterial>(moc, EDMaterial::entityName, nullptr))
      materials.insert(m->materialID(), lumora::test::storedAttributes(*m));
    for (const auto &p : ED::fetchRows<EDPost>(moc, EDPost::entityName, nullptr))
      posts.insert(p->postID(), lumora::test::storedAttributes(*p));
    for (const auto &a : ED::fetchRows<EDAssignment>(moc, EDAssignment::entityName, nullptr))
      assignments.insert(a->assignmentID(), lumora::test::storedAttributes(*a));
    for (const auto &f : ED::fetchRows<EDLegacyCourse>(moc, EDLegacyCourse::entityName, nullptr))
      feeds.insert(f->feedURLID(), lumora::test::storedAttributes(*f));
    const auto list = EDNimbralCourseList::sharedInstance();
    const auto listDate = list->cloudSyncModificationDate();
    ASSERT_TRUE(NSPropertyListSerialization::writePropertyListToFile(
        QVariantMap{{"annotations", annotations},
                    {"annotationRows", count},
                    {"courses", courses},
                    {"materials", materials},
                    {"posts", posts},
                    {"assignments", assignments},
                    {"feeds", feeds},
                    {"listVersion", list->cloudSyncVersion().isNull() ? QString("") : list->cloudSyncVersion()},
                    {"listDate", listDate ? listDate->timeIntervalSinceReferenceDate() : 0.0}},
        QDir(qEnvironmentVariable(kCloudSyncChildDirectory)).filePath(name), NSPropertyListBinaryFormat_v1_0, true));
  }
};

// A report a child left in its folder.
inline QVariantMap cloudSyncChildReport(const QString &folder, const char *name) {
  return NSPropertyListSerialization::propertyListWithContentsOfFile(QDir(folder).filePath(name)).toMap();
}

// Two reports alike, member by member, each difference shown with both values (a whole-map
// comparison prints only bytes).
inline void expectSameCloudSyncReport(const QVariantMap &actual, const QVariantMap &expected) {
  QStringList keys = actual.keys() + expected.keys();
  keys.removeDuplicates();
  const auto text = [](const QVariant &v) {
    return QJsonDocument::fromVariant(QVariantMap{{QStringLiteral("v"), v}}).toJson(QJsonDocument::Compact);
  };
  for (const QString &key : keys)
    EXPECT_TRUE(actual.value(key) == expected.value(key))
        << "the reports differ in " << qPrintable(key) << ": " << text(actual.value(key)).constData() << " against "
        << text(expected.value(key)).constData();
}
