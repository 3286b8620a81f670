#pragma once
// The posts scenario's courses, synced over TLS by the landed library into a fresh course store.
// c1: posts and assignments around two New Years, two root topics of equal rank, assignments
// without a due date or due before 2000, and discussions with replies, one of them followed; c2:
// a few posts, discussions off; c3: a course the signed-in account owns (taught from its first
// sync), with discussions of its own. The week keys below are those of an en_US calendar in UTC.

#include "CourseDirectoryFixture.h"
#include "DiscussionFixtureRoutes.h"
#include "FixturePaths.h"
#include "ScenarioContentRoutes.h"
#include "StoreFixtureTest.h"

#include "Library/EDCourseLibrary.h"
#include "Model/EDAssignment.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDPost.h"
#include "Network/EDStoreAccountController.h"
#include "Network/EDStoreBagController.h"

#include "CoreData/NSFetchRequest.h"
#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSTimeZone.h"
#include "Foundation/NSUserDefaults.h"

#include <QFile>

#include <map>

#include <gtest/gtest.h>

namespace lumora::test {

inline QString postsScenarioPath(const QString &file = {}) {
  return fixturesDirectory() + QStringLiteral("/scenarios/posts") + (file.isEmpty() ? QString() : "/" + file);
}

inline QVariantMap postsScenarioJSON(const QString &file) {
  QFile f(postsScenarioPath(file));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(f.fileName());
  return NSJSONSerialization::JSONObjectWithData(f.readAll()).toMap();
}

class PostsScenarioTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    NSUserDefaults::resetStandardUserDefaults();
    NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("en_US")));
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName(QStringLiteral("UTC")));
    QString error;
    ASSERT_TRUE(server->loadScenario(postsScenarioPath(), &error)) << error.toStdString();
    addCourseDirectoryRoutes(*server);
    addScenarioContentRoutes(*server);
    discussions = std::make_shared<DiscussionFixture>();
    addDiscussionRoutes(*server, discussions);
    EDStoreBagController::setSharedInstance(std::make_shared<EDStoreBagController>());
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    library = EDCourseLibrary::sharedInstance();
    library->syncServerCourseList();
    ASSERT_TRUE(runUntil([&] { return library->serverCoursesSyncQueue()->operationCount() == 0; }, 0));
    library->setCourseSyncingSuspended(false);
    ASSERT_NO_FATAL_FAILURE(waitForSyncs());
  }
  void TearDown() override {
    if (library) {
      for (const auto &queue : {library->syncQueue(), library->serverCoursesSyncQueue()})
        drainQueue(*queue);
    }
    processEvents();
    library.reset();
    EDCourseLibrary::setSharedInstance(nullptr);
    EDStoreBagController::setSharedInstance(nullptr);
    EDStoreAccountController::setSharedInstance(nullptr);
    NSUserDefaults::resetStandardUserDefaults();
    NSLocale::setCurrentLocale(nullptr);
    NSTimeZone::setDefaultTimeZone(nullptr);
    StoreTest::TearDown();
  }

  void waitForSyncs() {
    ASSERT_TRUE(runUntil([&] { return library->syncQueue()->operationCount() == 0; }, 0));
    waitForOtherThreads();
    processEvents();
  }
  // The course as synced (nil before).
  std::shared_ptr<EDEnhancedCourse> course(const QString &id = QStringLiteral("c1")) {
    auto request = NSFetchRequest::fetchRequestWithEntityName(EDEnhancedCourse::entityName);
    NSErrorPtr error;
    for (const auto &c : library->libraryMoc()->executeFetchRequestOf<EDEnhancedCourse>(request, &error))
      if (c->courseID() == id) return c;
    return nullptr;
  }
  // The synced course's post or assignment of that ID (a failure when there is none).
  std::shared_ptr<EDPost> post(const QString &id) {
    for (const auto &p : course()->posts())
      if (p->postID() == id) return p;
    ADD_FAILURE() << "no post " << id.toStdString();
    return nullptr;
  }
  std::shared_ptr<EDAssignment> assignment(const QString &id) {
    for (const auto &p : course()->posts())
      for (const auto &a : p->assignments())
        if (a->assignmentID() == id) return a;
    ADD_FAILURE() << "no assignment " << id.toStdString();
    return nullptr;
  }
  // The scenario's later change (a moved due date and post, a deleted assignment, a new post and
  // assignment), then the course synced again in the background.
  void syncTheLaterChange() {
    auto c1 = server->scenario().course("c1");
    for (const QVariant &change : postsScenarioJSON("changes-after-sync.json").value("changes").toList()) {
      QString error;
      ASSERT_GT(c1.appendChange(change.toMap(), &error), 0) << error.toStdString();
    }
    library->refreshEnhancedCourseWithID("c1");
    ASSERT_NO_FATAL_FAILURE(waitForSyncs());
  }
  // The discussions of discussions.json on the server (every course's, once), the course's
  // followed ones followed through the library, then its discussions and the replies of each synced.
  void syncTheDiscussions(const QString &courseID = QStringLiteral("c1")) {
    const QVariantMap file = postsScenarioJSON("discussions.json");
    const QVariantMap replies = file.value("replies").toMap();
    if (!m_discussionsServed) {
      m_discussionsServed = true;
      for (const QVariant &d : file.value("discussions").toList())
        discussions->addDiscussion(d.toMap());
      for (auto it = replies.begin(); it != replies.end(); ++it)
        for (const QVariant &r : it.value().toList())
          discussions->addReply(it.key(), r.toMap());
      std::map<QString, QVariantList> statuses;
      for (const QVariant &s : file.value("statuses").toList())
        statuses[s.toMap().value("courseId").toString()] << s;
      for (const auto &[id, list] : statuses)
        discussions->setStatuses(id, list);
    }
    const QString prefix = courseID + '-';
    const QString host = course(courseID)->hostname();
    library->syncDiscussionsWithCourseID(courseID, true, true);
    ASSERT_NO_FATAL_FAILURE(waitForSyncs());
    for (const QVariant &id : file.value("followed").toList())
      if (id.toString().startsWith(prefix)) library->followDiscussionWithID(id.toString(), courseID, host);
    ASSERT_NO_FATAL_FAILURE(waitForSyncs());
    library->syncDiscussionsWithCourseID(courseID, true, true);
    for (auto it = replies.begin(); it != replies.end(); ++it)
      if (it.key().startsWith(prefix)) library->syncRepliesWithCourseID(courseID, it.key(), true, true);
    ASSERT_NO_FATAL_FAILURE(waitForSyncs());
  }

  std::shared_ptr<DiscussionFixture> discussions;
  std::shared_ptr<EDCourseLibrary> library;

private:
  bool m_discussionsServed = false;
};

} // namespace lumora::test
