#include "CourseDirectoryFixture.h"
#include "StoreFixtureTest.h"
#include "StudentFixtureRoutes.h"

#include "CoreData/NSEntityDescription.h"
#include "Device/UIApplication+QVCompatibility.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSURLConnection.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDLegacyCourse.h"
#include "Model/EDMaterialDocument.h"
#include "Sync/EDCourseDeleteOperation.h"
#include "Sync/EDFetchRows.h"
#include "Sync/EDMaterialManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <future>

using namespace lumora::test;

namespace {

const char kChildDirectory[] = "LUMORA_COURSE_DELETE_CHILD_DIR";
const char kChildPort[] = "LUMORA_COURSE_DELETE_CHILD_PORT";
const char kChildStop[] = "LUMORA_COURSE_DELETE_CHILD_STOP";

// The material manager as the operation meets it: the real removal, with the IDs it was asked to
// remove and a hook after each.
class RecordingMaterialManager : public EDMaterialManager {
public:
  void deleteMaterialFromDevice(const std::shared_ptr<EDMaterial> &material) override {
    EDMaterialManager::deleteMaterialFromDevice(material);
    {
      std::lock_guard lock(mutex);
      deleted << material->materialID();
    }
    if (afterEach) afterEach();
  }
  QStringList deletedIDs() const {
    std::lock_guard lock(mutex);
    QStringList ids = deleted;
    ids.sort();
    return ids;
  }

  std::function<void()> afterEach;
  mutable std::mutex mutex;
  QStringList deleted;
};

QString documentsPath() {
  return NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true).last();
}
QString cachesPath(const QString &courseID) {
  return QV::applicationCacheDirectory() + QStringLiteral("/courseCaches/") + courseID;
}

void writeFile(const QString &path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("content");
}

struct MarkedCourse {
  QString courseID = QStringLiteral("c1");
  quint32 flags = 0;
  bool legacy = false;
  bool hasCourseURL = true;
  NSInteger hidden = 3;
};

// A course as the library leaves it when it marks a deletion: saved with hidden 3 and its flags,
// with two downloaded materials (one uploaded to the course), a file in its documents folder and
// one in its cache folder.
NSManagedObjectIDPtr insertMarkedCourse(const NSManagedObjectContextPtr &moc, const MarkedCourse &spec) {
  std::shared_ptr<EDBaseCourse> course;
  if (spec.legacy) {
    course = NSEntityDescription::insertNewObjectForEntityForName<EDLegacyCourse>(EDLegacyCourse::entityName, moc);
  } else {
    auto enhanced =
        NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, moc);
    if (spec.hasCourseURL) enhanced->setCourseURL(fixtureCourseURL(spec.courseID));
    course = enhanced;
  }
  course->setCourseID(spec.courseID);
  course->setLongName(QStringLiteral("Course ") + spec.courseID);
  course->setHidden(spec.hidden);
  course->setMiscFlags(spec.flags);
  for (const auto &[id, origin] : {std::pair{"upload", "upload"}, std::pair{"store", "store"}}) {
    auto material =
        NSEntityDescription::insertNewObjectForEntityForName<EDMaterialDocument>(EDMaterialDocument::entityName, moc);
    material->setMaterialID(spec.courseID + "-" + id);
    material->setMaterialType(QStringLiteral("document"));
    material->setOrigin(QString::fromLatin1(origin));
    material->setDownloadState(EDMaterialDownloaded);
    material->setCourse(course);
  }
  NSErrorPtr error;
  EXPECT_TRUE(moc->save(&error));
  writeFile(documentsPath() + "/" + spec.courseID + "/left-behind.pdf");
  writeFile(cachesPath(spec.courseID) + "/cover.png");
  return course->objectID();
}

std::shared_ptr<EDBaseCourse> storedCourseIn(const NSManagedObjectContextPtr &moc, const QString &courseID) {
  auto rows = ED::fetchRows<EDBaseCourse>(moc, EDBaseCourse::entityName,
                                          NSPredicate::predicateWithFormat(QStringLiteral("courseID == %@"), courseID));
  return rows.empty() ? nullptr : rows.front();
}

} // namespace

class EDCourseDeleteOperationTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    addStudentRoutes(*server, students);
    openLibrary();
    manager = std::make_shared<RecordingMaterialManager>();
    EDMaterialManager::setSharedInstance(manager);
  }
  void TearDown() override {
    closeLibrary();
    EDMaterialManager::setSharedInstance(nullptr);
    StoreTest::TearDown();
  }
  void openLibrary() {
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    library = EDCourseLibrary::sharedInstance();
    EDCourseLibraryServices services;
    services.updateCloudSyncModificationDate = [this] { ++cloudStamps; };
    library->setServices(services);
  }
  void closeLibrary() {
    readContext.reset();
    if (!library) return; // a failed assertion between a close and the next open
    drainQueue(*library->syncQueue());
    library.reset();
    EDCourseLibrary::setSharedInstance(nullptr);
  }
  std::shared_ptr<EDCourseDeleteOperation> start(const NSManagedObjectIDPtr &courseObjectID) {
    auto operation = std::make_shared<EDCourseDeleteOperation>(courseObjectID);
    library->syncQueue()->addOperation(operation);
    return operation;
  }
  void runToEnd(const NSManagedObjectIDPtr &courseObjectID) {
    auto operation = start(courseObjectID);
    ASSERT_TRUE(runUntil([&] { return operation->isFinished(); }, 0));
    waitForOtherThreads();
  }
  // Read through a context of its own, kept until the next read so that the row's relations load.
  std::shared_ptr<EDBaseCourse> storedCourse(const QString &courseID) {
    readContext = library->libraryDb()->newManagedObjectContext();
    return storedCourseIn(readContext, courseID);
  }
  // The student is enrolled in the course on the server, so its unenrolment can be confirmed.
  NSManagedObjectIDPtr markEnrolledCourse(const MarkedCourse &spec) {
    students->listCourse({spec.courseID, "Course " + spec.courseID, fixtureCourseURL(spec.courseID)});
    return insertMarkedCourse(library->libraryMoc(), spec);
  }
  std::vector<StudentRequestRecord> unenrolments() const { return studentRequests(*server, StudentRoute::Unenroll); }

  std::shared_ptr<StudentFixture> students = std::make_shared<StudentFixture>();
  std::shared_ptr<EDCourseLibrary> library;
  NSManagedObjectContextPtr readContext;
  std::shared_ptr<RecordingMaterialManager> manager;
  std::atomic<int> cloudStamps{0};
};

// The row's fate by the marks, the network and the server's answer; the content and folders go in
// every case but the restored course.
TEST_F(EDCourseDeleteOperationTest, TheMarksDecideTheRowsFate) {
  enum class Fate { Gone, Shell, StillMarked, Untouched };
  struct Case {
    const char *name;
    MarkedCourse course;
    bool online;
    bool serverRefuses;
    Fate fate;
    int unenrolRequests;
    int cloudStamps;
  } cases[] = {
      {"device only, unenrolment asked too", {.flags = 0x40 | 0x20}, true, false, Fate::Shell, 0, 0},
      {"unenrolment confirmed", {.flags = 0x20}, true, false, Fate::Gone, 1, 0},
      {"unenrolment refused", {.flags = 0x20}, true, true, Fate::Shell, 1, 0},
      {"unenrolment owed while offline", {.flags = 0x20}, false, false, Fate::StillMarked, 0, 0},
      {"no course URL: no host to unenrol at", {.flags = 0x20, .hasCourseURL = false}, true, false, Fate::Shell, 0, 0},
      {"nothing owed", {.flags = 0}, true, false, Fate::Gone, 0, 0},
      {"legacy collection", {.flags = 0x20, .legacy = true}, true, false, Fate::Gone, 0, 1},
      {"restored before the run", {.flags = 0x20, .hidden = 0}, true, false, Fate::Untouched, 0, 0},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    MarkedCourse spec = c.course;
    spec.courseID = QStringLiteral("c%1").arg(++n);
    server->clearRequests();
    server->clearFaults();
    cloudStamps = 0;
    if (c.serverRefuses) failStudentRoute(*server, StudentRoute::Unenroll, FixtureFault::withStatus(500));
    platform::setNetworkStatus(c.online ? 1 : 0);
    runToEnd(markEnrolledCourse(spec));
    platform::setNetworkStatus(1);

    const auto course = storedCourse(spec.courseID);
    switch (c.fate) {
    case Fate::Gone: EXPECT_EQ(course, nullptr); break;
    case Fate::Shell:
      ASSERT_NE(course, nullptr);
      EXPECT_EQ(course->hidden(), 2);
      EXPECT_EQ(course->miscFlags() & 0x60, 0u);
      EXPECT_TRUE(course->materials().empty());
      break;
    case Fate::StillMarked:
      ASSERT_NE(course, nullptr);
      EXPECT_EQ(course->hidden(), 3);
      EXPECT_EQ(course->miscFlags(), spec.flags);
      break;
    case Fate::Untouched:
      ASSERT_NE(course, nullptr);
      EXPECT_EQ(course->hidden(), 0);
      EXPECT_EQ(course->materials().size(), 2u);
      break;
    }
    const bool untouched = c.fate == Fate::Untouched;
    EXPECT_EQ(QFileInfo::exists(documentsPath() + "/" + spec.courseID), untouched || spec.legacy);
    EXPECT_EQ(QFileInfo::exists(cachesPath(spec.courseID)), untouched);
    const auto asked = unenrolments();
    ASSERT_EQ(int(asked.size()), c.unenrolRequests);
    if (!asked.empty()) {
      EXPECT_EQ(asked[0].courseID, spec.courseID);
    }
    EXPECT_EQ(cloudStamps, c.cloudStamps);
  }
}

// Only the enhanced course's uploaded, downloaded materials go through the material manager
// (the rest goes with the folder); a legacy course hands every material to it.
TEST_F(EDCourseDeleteOperationTest, WhichMaterialsTheManagerRemoves) {
  const auto enhanced = insertMarkedCourse(library->libraryMoc(), {.courseID = "e1"});
  const auto legacy = insertMarkedCourse(library->libraryMoc(), {.courseID = "l1", .legacy = true});
  runToEnd(enhanced);
  EXPECT_EQ(manager->deletedIDs(), QStringList{"e1-upload"});
  runToEnd(legacy);
  EXPECT_EQ(manager->deletedIDs(), (QStringList{"e1-upload", "l1-store", "l1-upload"}));
}

// A deletion removes only the course's own folders: a link standing in for the course's folder is
// removed as a link, and an ID that is not one folder name removes nothing at all.
TEST_F(EDCourseDeleteOperationTest, OnlyTheCoursesOwnFoldersGo) {
  const QString outside = dataDir() + "/outside";
  writeFile(outside + "/keep.txt");
  const auto linked = insertMarkedCourse(library->libraryMoc(), {.courseID = "linked"});
  for (const QString &folder : {documentsPath() + "/linked", cachesPath("linked")}) {
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QFile::link(outside, folder));
  }
  runToEnd(linked);
  EXPECT_TRUE(QFileInfo::exists(outside + "/keep.txt"));
  EXPECT_FALSE(QFileInfo(documentsPath() + "/linked").isSymLink());
  EXPECT_EQ(storedCourse("linked"), nullptr);

  // "..": the documents folder would be Documents' parent.
  writeFile(documentsPath() + "/sibling/keep.txt");
  auto moc = library->libraryMoc();
  auto course =
      NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, moc);
  course->setCourseID("..");
  course->setHidden(3);
  NSErrorPtr error;
  ASSERT_TRUE(moc->save(&error));
  runToEnd(course->objectID());
  EXPECT_TRUE(QFileInfo::exists(documentsPath() + "/sibling/keep.txt"));
  EXPECT_TRUE(QFileInfo::exists(documentsPath()));
  EXPECT_TRUE(QFileInfo::exists(dataDir() + "/outside/keep.txt"));
}

// Cancelled while the unenrolment is in flight: the request was sent, its answer is no longer
// waited for, and the row becomes a cloud shell all the same.
TEST_F(EDCourseDeleteOperationTest, CancelledWhileUnenrollingLeavesAShell) {
  failStudentRoute(*server, StudentRoute::Unenroll, FixtureFault::delay(3600));
  auto operation = start(markEnrolledCourse({.flags = 0x20}));
  ASSERT_TRUE(runUntil([&] { return !unenrolments().empty(); }, 0));
  operation->cancel();
  ASSERT_TRUE(runUntil([&] { return operation->isFinished(); }, 0));
  const auto course = storedCourse("c1");
  ASSERT_NE(course, nullptr);
  EXPECT_EQ(course->hidden(), 2);
  EXPECT_FALSE(operation->unenrollSuccessful());
}

// The child's side of the kill test: only when the parent test starts this binary with the
// environment set. It deletes the parent's course and stops where it is told, until killed.
class EDCourseDeleteChild : public LumoraTest {
protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty(kChildDirectory)) GTEST_SKIP() << "runs only as the child of the kill test";
    LumoraTest::SetUp();
    platform::setDataDirectory(qEnvironmentVariable(kChildDirectory));
    platform::setNetworkStatus(1);
    platform::setURLLoadingProxy(QStringLiteral("127.0.0.1"), quint16(qEnvironmentVariableIntValue(kChildPort)));
    platform::addTrustedCertificateAuthority(FixtureServer::certificateAuthority());
    accounts = std::make_unique<ScopedFake<FakeStoreAccounts>>();
    const auto student = defaultStoreFixtureAccount();
    (*accounts)->switchTo(std::make_shared<KSAccount>(student.dsid, student.name), student.token);
  }
  void TearDown() override {}

  std::unique_ptr<ScopedFake<FakeStoreAccounts>> accounts;
};

TEST_F(EDCourseDeleteChild, DeletesUntilKilled) {
  EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
  auto library = EDCourseLibrary::sharedInstance();
  auto manager = std::make_shared<RecordingMaterialManager>();
  const QString stopMarker = qEnvironmentVariable(kChildDirectory) + "/stopped";
  if (qEnvironmentVariable(kChildStop) == QLatin1String("content")) {
    // After the first material's local state changed (unsaved) and before the row's fate.
    manager->afterEach = [stopMarker] {
      writeFile(stopMarker);
      std::promise<void> never;
      never.get_future().wait();
    };
  }
  EDMaterialManager::setSharedInstance(manager);
  const auto course = storedCourseIn(library->libraryMoc(), "c1");
  ASSERT_NE(course, nullptr);
  library->syncQueue()->addOperation(std::make_shared<EDCourseDeleteOperation>(course->objectID()));
  runUntil([] { return false; }, 0); // the parent kills this process long before
}

// A kill while the content goes or while the unenrolment is in flight leaves the course with its
// deletion mark (hidden 3 and its flags), never half-removed without one; the next run of the
// deletion then finishes it.
TEST_F(EDCourseDeleteOperationTest, AKilledDeletionLeavesTheMarkOrNothing) {
  struct Case {
    const char *name;
    const char *stop;
  } cases[] = {{"killed while removing content", "content"}, {"killed while unenrolling", "unenrol"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    server->clearRequests();
    failStudentRoute(*server, StudentRoute::Unenroll, FixtureFault::delay(3600));
    markEnrolledCourse({.flags = 0x20});
    closeLibrary();
    QFile::remove(dataDir() + "/stopped");

    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildDirectory), dataDir());
    environment.insert(QString::fromLatin1(kChildPort), QString::number(server->port()));
    environment.insert(QString::fromLatin1(kChildStop), QString::fromLatin1(c.stop));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                {QStringLiteral("--gtest_filter=EDCourseDeleteChild.DeletesUntilKilled")});
    ASSERT_TRUE(child.waitForStarted());
    // A child that ends early ends the wait too, so its own failure is what the log shows.
    const bool content = QLatin1String(c.stop) == QLatin1String("content");
    ASSERT_TRUE(runUntil(
        [&] {
          return child.state() == QProcess::NotRunning ||
                 (content ? QFileInfo::exists(dataDir() + "/stopped") : !unenrolments().empty());
        },
        0));
    ASSERT_EQ(child.state(), QProcess::Running) << "the child ended before it was killed";
    child.kill();
    ASSERT_TRUE(child.waitForFinished());

    openLibrary();
    const auto course = storedCourse("c1");
    if (course) {
      EXPECT_EQ(course->hidden(), 3);
      EXPECT_EQ(course->miscFlags(), 0x20u);
    }
    // The next run finishes it: gone, or a cloud shell when the server had already unenrolled
    // the student and now answers that the course is not in the list.
    server->clearFaults();
    if (course) runToEnd(course->objectID());
    const auto after = storedCourse("c1");
    if (after) {
      EXPECT_EQ(after->hidden(), 2);
    }
    EXPECT_FALSE(QFileInfo::exists(documentsPath() + "/c1"));
    EXPECT_FALSE(QFileInfo::exists(cachesPath("c1")));
  }
}
