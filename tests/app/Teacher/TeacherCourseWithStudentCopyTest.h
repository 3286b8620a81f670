#pragma once
// Teacher course tests whose course C1 is also held on the student side: the student library
// syncs it from the course directory, and the test reads the student copy's records.

#include "TeacherCourseTest.h"

#include "CourseDirectoryFixture.h"

#include "CoreData/NSFetchRequest.h"
#include "Sync/EDEnhancedCourseSync.h"

namespace lumora::test {

class TeacherCourseWithStudentCopyTest : public TeacherCourseTest {
protected:
  // The student side holds course C1 as enrolment leaves it, its library syncing.
  void holdOnTheStudentSide() {
    addCourseDirectoryRoutes(*server, {teacher.store});
    server->scenario().course(QStringLiteral("C1")).setCourseFields({{"longName", "Biology"}});
    const auto library = EDCourseLibrary::sharedInstance();
    library->setCourseSyncingSuspended(false);
    library->syncQueue()->addOperation(
        std::make_shared<EDEnhancedCourseSync>(NSURL::URLWithString(fixtureCourseURL(QStringLiteral("C1")))));
    settleStudentSync();
    library->refreshEnhancedCourseWithID(QStringLiteral("C1"));
    settleStudentSync();
  }
  void settleStudentSync() {
    const auto library = EDCourseLibrary::sharedInstance();
    EXPECT_TRUE(runUntil([&] { return library->syncQueue()->operationCount() == 0; }, 0));
    waitForOtherThreads();
    processEvents();
  }
  // One value of each of the student copy's records of that entity (of C1 by the key path; all of
  // them without one), sorted; empty ones left out.
  template <typename Entity>
  QStringList studentValues(const std::function<QString(const Entity &)> &value,
                            const char *courseIDPath = "course.courseID == %@") {
    auto request = NSFetchRequest::fetchRequestWithEntityName(Entity::entityName);
    if (courseIDPath) request->setPredicate(NSPredicate::predicateWithFormat(courseIDPath, QStringLiteral("C1")));
    NSErrorPtr error;
    QStringList values;
    for (const auto &record : EDCourseLibrary::sharedInstance()->libraryMoc()->template executeFetchRequestOf<Entity>(request, &error))
      if (const QString v = value(*record); !v.isEmpty()) values.append(v);
    values.sort();
    return values;
  }
};

} // namespace lumora::test
