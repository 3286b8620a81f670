// A teacher process killed (SIGKILL) while a document handed over by another application goes to
// the course, at three points: just after Add, with part of the body sent, and once the completion
// view shows (the upload answered). The server ends with the whole material or none of it, never a part; the killed
// process leaves no copy of the document in its folder; and relaunched it takes nothing up again
// (uploads are never retried).

#include "UploadScreensTest.h"
#include "../TeacherTaps.h"
#include "ChildTestRun.h"

#include "Controllers/Teacher/EDFileUploadMetadataViewController.h"
#include "Controllers/Teacher/Import/EDHandedOverFile.h"
#include "Controllers/Teacher/Import/EDOpenInAddedView.h"
#include "Controllers/Teacher/Import/EDOpenInLiteCoursesViewController.h"

#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSURLConnection.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <csignal>

using namespace lumora::test;

namespace {

const char kChildDirectory[] = "LUMORA_OPEN_IN_KILL_DIR";
const char kChildPort[] = "LUMORA_OPEN_IN_KILL_PORT";
const char kChildToken[] = "LUMORA_OPEN_IN_KILL_TOKEN";
const char kChildKill[] = "LUMORA_OPEN_IN_KILL_AT"; // "added", "sending", "done"; none: the relaunch

const QString kDocument = QStringLiteral("lecture notes.pdf");
constexpr qint64 kDocumentLength = 24LL << 20;

QByteArray EDOpenInKillTest_document() {
  QByteArray bytes("%PDF-1.4\n");
  bytes.reserve(kDocumentLength);
  for (qint64 i = bytes.size(); i < kDocumentLength; ++i) bytes.append(char('a' + i * 131 % 26));
  return bytes;
}

QStringList EDOpenInKillTest_files(const QString &folder) {
  QStringList files;
  for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
    it.next();
    if (it.fileInfo().size() >= (1 << 20)) files.append(QDir(folder).relativeFilePath(it.filePath()));
  }
  return files;
}

} // namespace

// The child: the teacher signed in through the parent's server on its own data folder, the
// document handed over into its inbox, the form as the shell shows it, the course chosen, Add,
// then its own death at the point named.
class EDOpenInKillChild : public TeacherServerTest {
protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty(kChildDirectory)) GTEST_SKIP() << "runs only as the child of another test";
    TeacherServerTest::SetUp();
    // The parent's server, not the one of this process.
    platform::setDataDirectory(qEnvironmentVariable(kChildDirectory));
    platform::setURLLoadingProxy(QStringLiteral("127.0.0.1"), quint16(qEnvironmentVariableIntValue(kChildPort)));
    platform::setNetworkStatus(2);
    useProfile(*UIDeviceProfile::builtInProfileNamed(QStringLiteral("tablet")));
    LMRDefaultsTeacherStatus::setTeacher(true);
    LMRDefaultsTeacherStatus::setAccountID(QString::number(teacher.store.dsid));
    ASSERT_TRUE(LMRTeacherSessionData::setQxauth(qEnvironmentVariable(kChildToken)));
    const auto wake = wakeTheSignedInTeacher([this](const auto &done) { return runUntil(done, 0); });
    ASSERT_TRUE(wake);
    LMRQXSession::sharedInstance()->teacherSessionData()->setWakeResponse(wake);
    bool listed = false;
    LMRCourseService().fetchLiteCoursesWithCompletion([&](const auto &) { listed = true; });
    ASSERT_TRUE(runUntil([&] { return listed; }, 0));
    screens = std::make_unique<LaunchedScreens>();
  }
  void TearDown() override {
    if (qEnvironmentVariableIsEmpty(kChildDirectory)) return;
    runUntil([] { return LMRUploadManager::sharedInstance()->connectionQueue()->operationCount() == 0; }, 0.1);
    waitForOtherThreads();
    if (window) window->setRootViewController(nullptr);
    window.reset();
    processEvents();
    screens.reset();
    TeacherServerTest::TearDown();
  }

  std::unique_ptr<LaunchedScreens> screens;
  UIWindowPtr window;
};

TEST_F(EDOpenInKillChild, HandsOverUntilKilled) {
  const auto manager = LMRUploadManager::sharedInstance();
  const QString kill = qEnvironmentVariable(kChildKill);
  if (kill.isEmpty()) {
    EXPECT_TRUE(manager->allQueuedUploadsEver().isEmpty());
    EXPECT_EQ(manager->connectionQueue()->operationCount(), 0u);
    return;
  }
  const QString inbox = EDHandedOverFile::inboxDirectory();
  ASSERT_TRUE(QDir().mkpath(inbox));
  const QString path = inbox + kDocument;
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(EDOpenInKillTest_document()), kDocumentLength);
  }
  const auto form = EDFileUploadMetadataViewController::make(NSURL::fileURLWithPath(path));
  ASSERT_TRUE(form);
  form->setPreviousAppBundleIdentifier(QStringLiteral("com.example.reader"));
  form->setIsOpenInMode(true);
  window = std::make_shared<UIWindow>(CGRectMake(0, 0, 1024, 768));
  const auto root = std::make_shared<UIViewController>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  const auto sheet = std::make_shared<EDModalNavigationViewController>(form);
  sheet->setModalPresentationStyle(UIModalPresentationFormSheet);
  root->presentViewControllerAnimatedCompletion(sheet, false);
  processEvents();
  advance(0.5);
  ASSERT_TRUE(QFile::remove(path)); // as the shell does once the form shows
  const auto chooser = form->openInLiteCoursesViewController();
  chooser->view();
  NSInteger row = -1;
  for (qsizetype i = 0; i < chooser->courses().size(); ++i)
    if (chooser->courses()[i]->id() == QStringLiteral("c1")) row = NSInteger(i) + 1;
  ASSERT_GT(row, 0);
  chooser->didSelectRowAtIndexPath(chooser->tableView(), NSIndexPath::indexPathForRow(row, 0));
  processEvents();
  tapMiddleOfView(form->addButton()->view(), [this](double s) { advance(s); });
  if (kill == QLatin1String("sending")) {
    ASSERT_TRUE(runUntil(
        [&] {
          const auto tasks = manager->allQueuedUploadsEver();
          return !tasks.isEmpty() && (tasks.front()->totalBytesSent() > (1 << 20) || tasks.front()->hasCalledBack());
        },
        0));
    ASSERT_FALSE(manager->allQueuedUploadsEver().front()->hasCalledBack()) << "the body went before the kill";
  } else if (kill == QLatin1String("done")) {
    // The upload and the metadata update that follows it go at the network's pace (real time: a
    // clock step would bound the wait by a count of steps, shorter than the upload), then the
    // completion view comes on the main queue.
    ASSERT_TRUE(runUntil(
        [&] {
          const auto tasks = manager->allQueuedUploadsEver();
          return !tasks.isEmpty() && tasks.front()->hasCalledBack();
        },
        0));
    ASSERT_TRUE(runUntil([&] { return manager->connectionQueue()->operationCount() == 0; }, 0));
    ASSERT_TRUE(runUntil([&] { return form->completedView() && form->completedView()->superview(); }, 0.1));
    EXPECT_EQ(form->completedView()->currentConfiguration(), EDOpenInCompletionAddedToCourse);
    waitForOtherThreads();
    processEvents();
  }
  std::raise(SIGKILL);
}

class EDOpenInKillTest : public UploadScreensTest {
protected:
  bool runChild(const QString &folder, const QString &killAt) {
    return runChildTest(QStringLiteral("EDOpenInKillChild.HandsOverUntilKilled"),
                        {{kChildDirectory, folder},
                         {kChildPort, QString::number(server->port())},
                         {kChildToken, QString::fromLatin1(teachers->issueToken(teacher.store.dsid))},
                         {kChildKill, killAt}});
  }
  // The document's material as the server keeps it: in the library, in the course, logged for the
  // students.
  int inLibrary() const {
    int n = 0;
    for (const auto &m : materials->library(teacher.store.dsid)) n += m.toMap().value("name") == kDocument;
    return n;
  }
  int inCourse() const { return int(serverCourseMaterialNames().count(kDocument)); }
};

TEST_F(EDOpenInKillTest, AKilledHandOverLeavesTheWholeMaterialOrNone) {
  const QByteArray whole = QCryptographicHash::hash(EDOpenInKillTest_document(), QCryptographicHash::Sha256).toHex();
  const struct {
    const char *at;
    bool kept; // the material exists afterwards
  } cases[] = {{"added", false}, {"sending", false}, {"done", true}}; // the kept one last
  for (const auto &c : cases) {
    SCOPED_TRACE(c.at);
    const QString folder = QDir(dataDir()).filePath(QStringLiteral("child-") + QLatin1String(c.at));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(runChild(folder, QLatin1String(c.at))) << "the child was not killed";
    // Neither the inbox nor anywhere else in the folder keeps a copy or a part of the document.
    EXPECT_EQ(EDOpenInKillTest_files(folder), QStringList());

    ASSERT_FALSE(runChild(folder, QString())) << "the relaunch";
    EXPECT_TRUE(runUntil([&] { return server->pendingCount() == 0; }, 0.1));
    const int expected = c.kept ? 1 : 0;
    EXPECT_EQ(inLibrary(), expected);
    EXPECT_EQ(inCourse(), expected);
    EXPECT_EQ(loggedForStudents(QStringLiteral("c1"), kDocument), c.kept);
    int complete = 0;
    for (const auto &u : uploads->uploads()) {
      ASSERT_TRUE(u.complete) << "a cut body is never kept";
      ASSERT_EQ(u.parts.size(), 1u);
      EXPECT_EQ(u.parts[0].sha256, whole);
      ++complete;
    }
    EXPECT_EQ(complete, expected);
  }
}
