#pragma once
// A fresh shared course library over the test's data folder, with helpers that put courses and
// posts into its main context and record what it posts.

#include "LumoraTest.h"

#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSFetchRequest.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDPost.h"
#include "Network/EDStoreAccountController.h"
#include "Sync/EDEnhancedCourseSync.h"

#include <QStringList>

#include <map>
#include <mutex>
#include <vector>

namespace lumora::test {

class CourseLibraryTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    NSUserDefaults::resetStandardUserDefaults();
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    library = EDCourseLibrary::sharedInstance();
    main = library->libraryMoc();
  }
  void TearDown() override {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    // Cancelled before the queue resumes, so that no sync starts on the way out.
    drainQueue(*library->syncQueue());
    library->setCourseSyncingSuspended(false);
    library.reset();
    main.reset();
    EDCourseLibrary::setSharedInstance(nullptr);
    // The account observers may have made the controller; it must not outlive the test.
    EDStoreAccountController::setSharedInstance(nullptr);
    NSUserDefaults::resetStandardUserDefaults();
    LumoraTest::TearDown();
  }

  std::shared_ptr<EDEnhancedCourse> addCourse(const QString &courseID, NSInteger hidden = 0, NSInteger enrollState = 0,
                                              bool subscribed = true, bool inSession = true) {
    auto course =
        NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, main);
    course->setCourseID(courseID);
    course->setHidden(hidden);
    course->setEnrollState(enrollState);
    course->setSubscribed(subscribed);
    course->setInSession(inSession);
    return course;
  }
  std::shared_ptr<EDPost> addPost(const std::shared_ptr<EDEnhancedCourse> &course, const QString &postID,
                                  bool read = false) {
    auto post = NSEntityDescription::insertNewObjectForEntityForName<EDPost>(EDPost::entityName, main);
    post->setPostID(postID);
    post->setRead(read);
    post->setCourse(course);
    return post;
  }
  void save() {
    NSErrorPtr error;
    ASSERT_TRUE(main->save(&error)) << (error ? error->description().toStdString() : std::string());
  }

  // Counts the posts of each name, from now on (on any thread).
  void record(const QStringList &names) {
    for (const QString &name : names)
      NSNotificationCenter::defaultCenter()->addObserver(
          this,
          [this, name](const NSNotification &) {
            std::lock_guard lock(postedMutex);
            ++posted[name];
          },
          name);
  }
  int postsOf(const QString &name) {
    std::lock_guard lock(postedMutex);
    return posted[name];
  }

  // The course syncs waiting or running on syncQueue, in queue order.
  std::vector<EDEnhancedCourseSyncPtr> courseSyncs() const {
    std::vector<EDEnhancedCourseSyncPtr> syncs;
    for (const auto &operation : library->syncQueue()->operations())
      if (auto sync = std::dynamic_pointer_cast<EDEnhancedCourseSync>(operation)) syncs.push_back(sync);
    return syncs;
  }

  std::shared_ptr<EDCourseLibrary> library;
  NSManagedObjectContextPtr main;
  std::mutex postedMutex;
  std::map<QString, int> posted;
};

} // namespace lumora::test
