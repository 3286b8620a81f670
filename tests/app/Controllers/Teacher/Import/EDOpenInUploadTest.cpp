// Documents handed over by other applications: which files the form takes from the inbox (and
// how it names and types them), the upload read from the file's open handle after the shell has
// deleted the path, the destination chooser, and the completion view of each destination.

#include "UploadScreensTest.h"
#include "../TeacherTaps.h"
#include "../../../../platform/QuartzCore/GoldenImage.h"

#include "Controllers/Teacher/EDFileUploadMetadataViewController.h"
#include "Network/LMRDefaultsTeacherStatus.h"
#include "Shell/Root/EDRootViewController.h"

#include "UIKit/UIScreen.h"

#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIPopoverController.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using namespace lumora::test;

class EDOpenInUploadTest : public UploadScreensTest {
protected:
  void SetUp() override {
    UploadScreensTest::SetUp();
    inbox = EDHandedOverFile::inboxDirectory();
    QDir().mkpath(inbox);
  }
  void TearDown() override {
    form.reset();
    QDir(inbox).removeRecursively();
    UploadScreensTest::TearDown();
  }

  QString put(const QString &name, const QByteArray &bytes) {
    QFile file(inbox + name);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
  }
  std::shared_ptr<EDFileUploadMetadataViewController> make(const QString &path) {
    form = EDFileUploadMetadataViewController::make(NSURL::fileURLWithPath(path));
    return form;
  }
  // As the shell shows it; the handed-over file is deleted once the form is on screen.
  void show(const QString &path) {
    ASSERT_TRUE(make(path));
    form->setEdgesForExtendedLayout(UIRectEdgeNone);
    form->setPreviousAppBundleIdentifier(QStringLiteral("com.example.reader"));
    form->setIsOpenInMode(true);
    navigation = present(form);
    ASSERT_TRUE(QFile::remove(path));
  }
  void tap(const UIViewPtr &view) { tapMiddleOfView(view, [this](double s) { advance(s); }); }
  void choose(NSInteger row) {
    const auto chooser = form->openInLiteCoursesViewController();
    chooser->didSelectRowAtIndexPath(chooser->tableView(), NSIndexPath::indexPathForRow(row, 0));
    processEvents();
  }
  NSInteger rowOfCourse(const QString &id) {
    form->openInLiteCoursesViewController()->view(); // the list is built when it loads
    const auto &courses = form->openInLiteCoursesViewController()->courses();
    for (qsizetype i = 0; i < courses.size(); ++i)
      if (courses[i]->id() == id) return NSInteger(i) + 1;
    return -1;
  }
  bool completed() {
    return runUntil([&] { return form->completedView() && form->completedView()->superview(); }, 0.1);
  }

  QString inbox;
  std::shared_ptr<EDFileUploadMetadataViewController> form;
  std::shared_ptr<EDModalNavigationViewController> navigation;
};

// Only a regular file inside the inbox of at most 2 GiB is taken; its name shows as handed over
// (an exact "zip" extension takes every ".zip" out of it) and its kind follows the extension in any
// case, else its first bytes.
TEST_F(EDOpenInUploadTest, HandedOverFilesAreConfinedBoundedAndSniffed) {
  const QByteArray epub = QByteArray("PK\x03\x04", 4) + QByteArray(26, '\0') + "mimetypeapplication/epub+zip";
  struct Case {
    QString name;
    QByteArray bytes;
    const char *shown;     // null: refused
    const char *kind;      // the extension type and picture follow
  } cases[] = {
      {"notes.pdf", "%PDF-1.4 body", "notes.pdf", "pdf"},
      {"REPORT.PDF", "%PDF-1.4 body", "REPORT.PDF", "PDF"},
      {"a.zipper.zip", "PK\x03\x04 zipped", "aper", "zip"},
      {"A.ZIP", "PK\x03\x04 zipped", "A.ZIP", "zip"},
      {"book.epub", epub, "book.epub", "epub"},
      {"scan", "%PDF-1.7", "scan", "pdf"},
      {"packed", epub, "packed", "epub"},
      {"photo", "\x89PNG\r\n\x1a\n....", "photo", "png"},
      {"readme", "plain words\nand more", "readme", "txt"},
      {"empty", "", "empty", ""},
      {"say \"hi\"\r\n.txt", "hello", "say \"hi\"\r\n.txt", "txt"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    ASSERT_TRUE(make(put(c.name, c.bytes)));
    EXPECT_TRUE(form->isOpenInMode());
    EXPECT_EQ(form->nameField()->text(), QString::fromUtf8(c.shown));
    EXPECT_TRUE(form->addButton()->isEnabled() || QString::fromUtf8(c.shown).trimmed().isEmpty());
    EXPECT_EQ(form->openInFile()->effectiveExtension(), QString::fromUtf8(c.kind));
    EXPECT_EQ(form->openInFile()->size(), c.bytes.size());
    EXPECT_TRUE(form->image());
  }

  // Refused, each with its alert and without a form.
  const QString big = put("lecture.mov", {});
  ASSERT_EQ(::truncate(QFile::encodeName(big).constData(), EDHandedOverFile::kMaximumSize + 1), 0);
  const QString limit = put("limit.mov", {});
  ASSERT_EQ(::truncate(QFile::encodeName(limit).constData(), EDHandedOverFile::kMaximumSize), 0);
  const QString fifo = inbox + "pipe.pdf";
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString outside = dataDir() + "/secret.pdf";
  {
    QFile secret(outside);
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("%PDF-1.4 secret");
  }
  ASSERT_TRUE(QFile::link(outside, inbox + "link.pdf"));
  QDir().mkpath(inbox + "folder.pdf");
  struct Refused {
    QString path;
    const char *message;
  } refused[] = {
      {big, "This file is too large to upload. Files of up to 2 GB can be added."},
      {fifo, "Unable to add file."},
      {inbox + "link.pdf", "Unable to add file."},
      {inbox + "folder.pdf", "Unable to add file."},
      {inbox + "../Inbox/../secret.pdf", "Unable to add file."},
      {inbox + "missing.pdf", "Unable to add file."},
  };
  for (const auto &r : refused) {
    SCOPED_TRACE(r.path.toStdString());
    EXPECT_FALSE(make(r.path));
    QString message;
    ASSERT_TRUE(closeAlert(0, nullptr, &message));
    EXPECT_EQ(message, QLatin1String(r.message));
  }
  ASSERT_TRUE(make(limit)) << "2 GiB itself is taken";
  EXPECT_EQ(form->openInFile()->size(), EDHandedOverFile::kMaximumSize);
}

// My Materials: the upload is read from the open handle after the path is gone, named as shown
// and typed by its extension; the completion view shows the file; nothing says "didAddMaterial".
TEST_F(EDOpenInUploadTest, ADocumentGoesToMyMaterialsFromItsHandle) {
  QByteArray pdf = "%PDF-1.4\n";
  for (int i = 0; i < 4000; ++i) pdf += "line " + QByteArray::number(i) + "\n";
  show(put("Field Notes.pdf", pdf));
  EXPECT_EQ(form->navigationItem()->title(), "Add to Lumora");
  EXPECT_EQ(form->addToLabelView()->title()->text(), "My Materials");
  EXPECT_TRUE(form->addButton()->isEnabled());
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("upload-form-open-in"), QStringLiteral("teacher")));
  form->authorField()->setText(QStringLiteral("Ada"));
  tap(form->addButton()->view());
  ASSERT_TRUE(completed());
  settle();
  EXPECT_EQ(form->completedView()->currentConfiguration(), EDOpenInCompletionAddedToMyMaterials);
  EXPECT_EQ(form->navigationItem()->title(), "Material added");
  EXPECT_EQ(form->completedView()->fileNameLabel()->text(), "Field Notes.pdf");
  EXPECT_EQ(form->completedView()->viewMyMaterialsButton()->titleForState(UIControlStateNormal), "View My Materials");
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("upload-open-in-my-materials"),
                            QStringLiteral("teacher")));
  EXPECT_TRUE(posted.isEmpty());

  const auto sent = finishedUploads();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].courseId.isEmpty());
  EXPECT_EQ(sent[0].parts[0].filename, "Field Notes.pdf");
  EXPECT_EQ(sent[0].parts[0].contentType, "application/pdf");
  EXPECT_EQ(sent[0].parts[0].sha256, QCryptographicHash::hash(pdf, QCryptographicHash::Sha256).toHex());
  bool stored = false;
  for (const auto &m : materials->library(teacher.store.dsid))
    stored |= m.toMap().value("name") == "Field Notes.pdf" && m.toMap().value("artistName") == "Ada";
  EXPECT_TRUE(stored);

  tap(form->doneButton()->view());
  EXPECT_TRUE(dismissed());
}

// The chooser lists My Materials and the teacher's courses; a course chosen and then My Materials
// goes back to the library; a course chosen from the dashboard uploads there, shows its cover and
// "View in Course", and the student's next sync has the material.
TEST_F(EDOpenInUploadTest, ACourseChosenFromTheDashboardReceivesTheDocument) {
  show(put("syllabus.pdf", "%PDF-1.4 syllabus"));
  LMRQXSession::sharedInstance()->setShowingDashboard(true);
  tap(form->addToLabelView());
  EXPECT_TRUE(form->genericPopoverController()->isPopoverVisible());
  const NSInteger row = rowOfCourse(QStringLiteral("c1"));
  ASSERT_GT(row, 0);
  choose(row);
  EXPECT_EQ(form->addToLabelView()->title()->text(), "Introduction to Optics");
  ASSERT_TRUE(form->selectedLiteCourse());
  choose(0);
  EXPECT_FALSE(form->selectedLiteCourse());
  EXPECT_EQ(form->addToLabelView()->title()->text(), "My Materials");
  choose(row);
  EXPECT_TRUE(form->genericPopoverController()->isPopoverVisible()) << "a choice leaves the popover open";
  form->genericPopoverController()->dismissPopoverAnimated(false);

  tap(form->addButton()->view());
  ASSERT_TRUE(completed());
  ASSERT_TRUE(runUntil([&] { return form->completedView()->hasCover(); }, 0.1));
  settle();
  EXPECT_EQ(form->completedView()->currentConfiguration(), EDOpenInCompletionAddedToCourse);
  EXPECT_EQ(form->completedView()->materailAddedLabel()->text(), "Your material was added to Introduction to Optics");
  EXPECT_EQ(form->completedView()->openCourseButton()->titleForState(UIControlStateNormal), "View in Course");
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("upload-open-in-course"), QStringLiteral("teacher")));
  EXPECT_TRUE(posted.isEmpty()) << "not the open course: no didAddMaterial";
  const auto sent = finishedUploads();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].courseId, "c1");
  EXPECT_TRUE(serverCourseMaterialNames().contains("syllabus.pdf"));
  EXPECT_TRUE(loggedForStudents(QStringLiteral("c1"), QStringLiteral("syllabus.pdf")));
}

// The course open in the workspace, chosen: "didAddMaterial" goes out and the view offers the
// course's materials.
TEST_F(EDOpenInUploadTest, TheOpenCourseChosenAnnouncesTheMaterial) {
  openCourse();
  LMRQXSession::sharedInstance()->setShowingDashboard(false);
  show(put("lab.pdf", "%PDF-1.4 lab"));
  choose(rowOfCourse(QStringLiteral("c1")));
  tap(form->addButton()->view());
  ASSERT_TRUE(completed());
  ASSERT_TRUE(form->selectedLiteCourse());
  ASSERT_TRUE(LMRQXSession::currentCourse());
  EXPECT_EQ(LMRQXSession::currentCourse()->externalId(), form->selectedLiteCourse()->id());
  EXPECT_FALSE(LMRQXSession::sharedInstance()->isShowingDashboard());
  EXPECT_EQ(form->completedView()->currentConfiguration(), EDOpenInCompletionAddedToOpenCourse);
  EXPECT_EQ(posted, QStringList{"didAddMaterial(lab.pdf)"});
}

// Through the shell, for a signed-in teacher: the form shows over the root and the inbox is emptied
// once it does, the upload still reading the open file; a refused document (a pipe) gets its alert
// and is removed as well.
TEST_F(EDOpenInUploadTest, TheShellHandsTheDocumentToTheForm) {
  LMRDefaultsTeacherStatus::setTeacher(true);
  window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
  const auto shell = EDRootViewController::sharedInstance();
  window->setRootViewController(shell);
  window->makeKeyAndVisible();
  window->layoutIfNeeded();
  advance(1);

  const QString fifo = inbox + "pipe.pdf";
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  EXPECT_TRUE(shell->handleURLSourceApplication(NSURL::fileURLWithPath(fifo), "com.example.reader"));
  QString message;
  ASSERT_TRUE(runUntil([&] { return alertShown(); }, 0.1));
  ASSERT_TRUE(closeAlert(0, nullptr, &message));
  EXPECT_EQ(message, "Unable to add file.");
  EXPECT_FALSE(QFileInfo::exists(fifo));
  // What the shell shows of its own at start goes first: the form is refused over another screen.
  if (shell->presentedViewController()) shell->dismissViewControllerAnimatedCompletion(false);
  settle();
  ASSERT_FALSE(shell->presentedViewController());

  const QByteArray pdf = "%PDF-1.4 handed over";
  const QString path = put("handout.pdf", pdf);
  EXPECT_TRUE(shell->handleURLSourceApplication(NSURL::fileURLWithPath(path), "com.example.reader"));
  ASSERT_TRUE(runUntil([&] { return bool(shell->presentedViewController()); }, 0.1));
  settle();
  const auto navigation = std::dynamic_pointer_cast<UINavigationController>(shell->presentedViewController());
  ASSERT_TRUE(navigation);
  form = std::dynamic_pointer_cast<EDFileUploadMetadataViewController>(navigation->topViewController());
  ASSERT_TRUE(form);
  EXPECT_EQ(form->previousAppBundleIdentifier(), "com.example.reader");
  EXPECT_FALSE(QFileInfo::exists(path)) << "removed once the form shows";
  tap(form->addButton()->view());
  ASSERT_TRUE(completed());
  const auto sent = finishedUploads();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].parts[0].sha256, QCryptographicHash::hash(pdf, QCryptographicHash::Sha256).toHex());
  tap(form->doneButton()->view());
  EXPECT_TRUE(runUntil([&] { return !shell->presentedViewController(); }, 0.1));
}
