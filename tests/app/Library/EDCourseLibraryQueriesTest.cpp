#include "CourseLibraryFixture.h"
#include "FakeStoreAccounts.h"
#include "ServiceRegistryScope.h"

#include "Device/UIApplication+QVCompatibility.h"
#include "Foundation/NSFileManager.h"
#include "Library/EDCourseSessionInfo.h"
#include "Model/EDStudent.h"
#include "Shell/Categories/NSString+EDAdditions.h"
#include "Store/KSAccount.h"
#include "UIKit/UIApplication.h"

#include <QDir>
#include <QFile>

#include <thread>

using namespace lumora::test;

class EDCourseLibraryQueriesTest : public CourseLibraryTest {};

// Each course keeps one session object until a memory warning; then only the open course's stays.
TEST_F(EDCourseLibraryQueriesTest, AMemoryWarningKeepsOnlyTheOpenCoursesSessionInfo) {
  auto open = addCourse("open");
  save();
  EXPECT_FALSE(library->sessionInfoForCourseID(QString()));
  const auto openInfo = library->sessionInfoForCourseID("open");
  const auto otherInfo = library->sessionInfoForCourseID("other");
  otherInfo->expandedAssignments() << "a1";
  EXPECT_EQ(library->sessionInfoForCourseID("other"), otherInfo);

  // Before the study screen exists, nothing is open.
  NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationDidReceiveMemoryWarningNotification);
  EXPECT_TRUE(library->courseSessionInfo().empty());

  const auto kept = library->sessionInfoForCourseID("open");
  library->sessionInfoForCourseID("other");
  EDCourseLibraryServices services;
  services.openedCourseObjectID = [&] { return open->objectID(); };
  library->setServices(services);
  NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationDidReceiveMemoryWarningNotification);
  EXPECT_EQ(library->courseSessionInfo().size(), 1u);
  EXPECT_EQ(library->sessionInfoForCourseID("open"), kept);
  const auto fresh = library->sessionInfoForCourseID("other");
  EXPECT_NE(fresh, otherInfo);
  EXPECT_TRUE(fresh->expandedAssignments().isEmpty());
}

// The course to reopen is always stored; its tab only for the notebook's tabs 0 to 3.
TEST_F(EDCourseLibraryQueriesTest, NavigationStateStoresOnlyRealTabs) {
  auto course = addCourse("c1");
  course->setLastOpenedTab(2);
  struct Case {
    const char *name;
    QString courseID;
    int tab;
    QVariant storedKey;
    NSInteger lastOpenedTab;
  } cases[] = {
      {"posts", "c1", 1, "c1", 1},
      {"past the last tab", "c1", 4, "c1", 1},
      {"negative", "c1", -1, "c1", 1},
      {"materials", "c1", 3, "c1", 3},
      {"not in the store", "gone", 0, "gone", 3},
      {"no course", QString(), 0, QVariant(), 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    library->setNavigationStateToCourseWithID(c.courseID, c.tab);
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->objectForKey(kEDOpenCourseKey), c.storedKey);
    EXPECT_EQ(course->lastOpenedTab(), c.lastOpenedTab);
  }
}

// The signed-in student's row, from any thread; none when signed out or not stored.
TEST_F(EDCourseLibraryQueriesTest, TheCurrentStudentAndCoursesAreFound) {
  ScopedFake<FakeStoreAccounts> accounts;
  EXPECT_FALSE(EDCourseLibrary::currentStudentObjectID());
  accounts->switchTo(std::make_shared<KSAccount>(42, QStringLiteral("student@example.com")));
  EXPECT_FALSE(EDCourseLibrary::currentStudentObjectID());
  auto student = NSEntityDescription::insertNewObjectForEntityForName<EDStudent>(EDStudent::entityName, main);
  student->setPersonID(ED::personIDFromDSID("42"));
  auto course = addCourse("c1");
  save();
  NSManagedObjectIDPtr found;
  std::thread([&] { found = EDCourseLibrary::currentStudentObjectID(); }).join();
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->isEqual(*student->objectID()));
  EXPECT_EQ(library->fetchCourseForID("c1"), course);
  EXPECT_FALSE(library->fetchCourseForID("c2"));
  accounts->switchTo(nullptr);
  EXPECT_FALSE(EDCourseLibrary::currentStudentObjectID());
}

// A move on the shelf rewrites the moved course's key (and at most a neighbour's) and saves.
TEST_F(EDCourseLibraryQueriesTest, ReSortingSavesTheNewOrder) {
  std::map<QString, std::shared_ptr<EDBaseCourse>> shelf;
  qint64 key = 5000;
  for (const QString id : {"a", "b", "c", "d", "e"}) {
    shelf[id] = addCourse(id);
    shelf[id]->setSortOrder(quint64(key));
    key -= 1000;
  }
  save();
  library->reSortKeysForCourses({shelf["b"], shelf["c"], shelf["a"], shelf["d"], shelf["e"]});
  EXPECT_FALSE(main->hasChanges());
  auto context = library->libraryDb()->newManagedObjectContext();
  auto request = NSFetchRequest::fetchRequestWithEntityName(EDBaseCourse::entityName);
  request->setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey("sortOrder", false)});
  NSErrorPtr error;
  QStringList order;
  std::vector<quint64> keys;
  for (const auto &course : context->executeFetchRequestOf<EDBaseCourse>(request, &error)) {
    order << course->courseID();
    keys.push_back(course->sortOrder());
  }
  EXPECT_EQ(order, (QStringList{"b", "c", "a", "d", "e"}));
  EXPECT_EQ(keys, (std::vector<quint64>{4000, 3500, 3000, 2000, 1000}));
}

// A course's cache folder is made once and removed whole; an ID that names no folder there
// removes nothing.
TEST_F(EDCourseLibraryQueriesTest, CacheFoldersAreMadeOnceAndRemovedWhole) {
  auto course = addCourse("c1");
  const QString path = EDCourseLibrary::cacheDirectoryForCourse(course);
  ASSERT_FALSE(path.isEmpty());
  QFile marker(path + "/page.png");
  ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
  marker.close();
  EXPECT_EQ(EDCourseLibrary::cacheDirectoryForCourse(course), path);
  EXPECT_TRUE(QFile::exists(path + "/page.png"));

  const QString caches = QV::applicationCacheDirectory() + "/courseCaches";
  for (const QString &id : {QString(".."), QString("."), QString("")}) {
    course->setCourseID(id);
    EDCourseLibrary::removeCacheDirectoryForCourse(course);
    EXPECT_TRUE(QFile::exists(path + "/page.png")) << id.toStdString();
  }
  course->setCourseID("c1");
  EDCourseLibrary::removeCacheDirectoryForCourse(course);
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(QDir(caches).exists());
  EDCourseLibrary::removeCacheDirectoryForCourse(course);
}

// The first answer of each counter takes in posts not saved yet, as a count of the context would.
TEST_F(EDCourseLibraryQueriesTest, TheFirstCountsTakeInUnsavedPosts) {
  auto live = addCourse("live");
  addPost(live, "saved");
  addPost(addCourse("hidden", 1), "h1");
  save();
  addPost(live, "unsaved");
  addPost(live, "unsaved and read", true);
  addPost(addCourse("unsaved and taught", 0, 2), "t1");
  EXPECT_EQ(library->livePostCount(), 3u);
  EXPECT_EQ(library->unreadLivePostCount(), 2u);
}

// The live and unread counters follow the posts and their courses; has-live is posted only when
// the live count crosses zero.
TEST_F(EDCourseLibraryQueriesTest, LivePostCountersFollowPostsAndCourses) {
  auto live = addCourse("live");
  auto first = addPost(live, "p1");
  addPost(live, "p2", true);
  addPost(addCourse("taught", 0, 2), "t1");
  addPost(addCourse("out of session", 0, 0, true, false), "o1");
  addPost(addCourse("hidden", 1), "h1");
  save();
  EXPECT_EQ(library->livePostCount(), 2u);
  EXPECT_EQ(library->unreadLivePostCount(), 1u);
  EXPECT_TRUE(library->hasLivePost());
  record({kEDCourseLibraryHiddenCourseCountDidChange, kEDCourseLibraryHasLivePostDidChange,
          kEDCourseLibraryUnreadLivePostCountDidChange});

  first->setRead(true);
  save();
  EXPECT_EQ(library->unreadLivePostCount(), 0u);
  EXPECT_EQ(postsOf(kEDCourseLibraryUnreadLivePostCountDidChange), 1);
  EXPECT_EQ(postsOf(kEDCourseLibraryHasLivePostDidChange), 0);

  addPost(live, "p3");
  save();
  EXPECT_EQ(library->livePostCount(), 3u);
  EXPECT_EQ(library->unreadLivePostCount(), 1u);
  EXPECT_EQ(postsOf(kEDCourseLibraryUnreadLivePostCountDidChange), 2);
  EXPECT_EQ(postsOf(kEDCourseLibraryHasLivePostDidChange), 0);

  // Hiding the only live course: all three change.
  live->setHidden(1);
  save();
  EXPECT_EQ(library->numHiddenCourses(), 2u);
  EXPECT_EQ(library->livePostCount(), 0u);
  EXPECT_EQ(library->unreadLivePostCount(), 0u);
  EXPECT_FALSE(library->hasLivePost());
  EXPECT_EQ(postsOf(kEDCourseLibraryHiddenCourseCountDidChange), 1);
  EXPECT_EQ(postsOf(kEDCourseLibraryHasLivePostDidChange), 1);
  EXPECT_EQ(postsOf(kEDCourseLibraryUnreadLivePostCountDidChange), 3);
}
