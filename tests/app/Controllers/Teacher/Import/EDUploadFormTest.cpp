// The upload form in media mode: a photo named and uploaded into the open course or the teacher's
// library, what it sends, the outcomes around its dismissal (success, refusals with their alerts,
// the metadata update failing, no network, Cancel), and the idle timer around the upload.

#include "UploadScreensTest.h"
#include "../TeacherTaps.h"
#include "../../../../platform/QuartzCore/GoldenImage.h"

#include "Controllers/Teacher/Import/EDTeacherUploadScreens.h"
#include "Device/Reachability.h"

#include "UIKit/UIDevice.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>

using namespace lumora::test;

namespace {
QByteArray EDUploadFormTest_png() {
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(QColor(0x33, 0x88, 0x55));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  return bytes;
}
} // namespace

class EDUploadFormTest : public UploadScreensTest {
protected:
  std::shared_ptr<EDFileUploadMetadataViewController> showPhotoForm() {
    delegate = delegateLogging();
    const auto navigation = std::dynamic_pointer_cast<UINavigationController>(EDTeacherUploadScreens::makeMediaUploadForm(
        EDUploadMediaTypeImage, photo, nullptr, UIImage::imageWithData(photo), delegate));
    form = std::dynamic_pointer_cast<EDFileUploadMetadataViewController>(navigation->topViewController());
    window = std::make_shared<UIWindow>(windowFrame);
    root = std::make_shared<UIViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    root->presentViewControllerAnimatedCompletion(navigation, false);
    settle();
    return form;
  }
  void type(const UITextFieldPtr &field, const QString &text) {
    field->setText(text);
    form->validateNameField();
  }
  void tap(const UIViewPtr &view) { tapMiddleOfView(view, [this](double s) { advance(s); }); }
  QString provisioningPath(const QString &course = QStringLiteral("c1")) const {
    return QLatin1String(TeacherFixturePath::kBase) + QStringLiteral("/courses/") + course + QStringLiteral("/uploads");
  }

  QByteArray photo = EDUploadFormTest_png();
  CGRect windowFrame = CGRectMake(0, 0, 1024, 768);
  std::shared_ptr<Delegate> delegate;
  std::shared_ptr<EDFileUploadMetadataViewController> form;
};

// Add follows the name with spaces and tabs trimmed; the upload goes to the open course under the
// trimmed name with ".png", the typed metadata lands on the material (description untrimmed), the
// form reports the material, closes, and the student's next sync has it. The idle timer is off
// only while the upload runs.
TEST_F(EDUploadFormTest, APhotoIsUploadedIntoTheOpenCourse) {
  openCourse();
  showPhotoForm();
  EXPECT_EQ(form->navigationItem()->title(), "Review Material Info");
  EXPECT_FALSE(form->addButton()->isEnabled());
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("upload-form-media"), QStringLiteral("teacher")));
  type(form->nameField(), QStringLiteral(" \t  "));
  EXPECT_FALSE(form->addButton()->isEnabled()) << "blanks are no name";
  type(form->nameField(), QStringLiteral("  Cell \"division\" \t"));
  EXPECT_TRUE(form->addButton()->isEnabled());
  form->authorField()->setText(QStringLiteral(" Ada "));
  form->descriptionTextView()->setText(QStringLiteral("Seen live.\nTwice. "));

  tap(form->addButton()->view());
  EXPECT_TRUE(form->isUploading());
  EXPECT_FALSE(form->addButton()->isEnabled());
  EXPECT_FALSE(form->cancelButton()->isEnabled());
  EXPECT_TRUE(idleTimerDisabled());
  ASSERT_TRUE(dismissed());
  EXPECT_FALSE(idleTimerDisabled());
  EXPECT_EQ(posted, (QStringList{"didSelectMaterial(Cell \"division\")", "didAddMaterial(Cell \"division\")", "dismissed"}));

  const auto sent = finishedUploads();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].courseId, "c1");
  ASSERT_EQ(sent[0].parts.size(), 1u);
  EXPECT_EQ(sent[0].parts[0].filename, "Cell \"division\".png");
  EXPECT_EQ(sent[0].parts[0].contentType, "image/png");
  EXPECT_EQ(sent[0].parts[0].sha256, QCryptographicHash::hash(photo, QCryptographicHash::Sha256).toHex());
  const QString id = uploads->materials().value(0).toMap().value(QStringLiteral("externalId")).toString();
  const auto stored = materials->material(teacher.store.dsid, id);
  ASSERT_TRUE(stored) << "the metadata update finds the material in the library";
  EXPECT_EQ(stored->value(QStringLiteral("name")), "Cell \"division\"");
  EXPECT_EQ(stored->value(QStringLiteral("artistName")), "Ada");
  EXPECT_EQ(stored->value(QStringLiteral("description")), "Seen live.\nTwice. ");
  EXPECT_TRUE(serverCourseMaterialNames().contains("Cell \"division\""));
  EXPECT_TRUE(loggedForStudents(QStringLiteral("c1"), QStringLiteral("Cell \"division\"")));
}

// The form sheet on a tablet held upright: the same rows, a video's stand-by picture.
TEST_F(EDUploadFormTest, TheVideoFormInPortrait) {
  const auto held = UIDevice::currentDevice()->orientation();
  UIDevice::currentDevice()->setOrientation(UIDeviceOrientationPortrait);
  windowFrame = CGRectMake(0, 0, 768, 1024);
  delegate = delegateLogging();
  const auto navigation = std::dynamic_pointer_cast<UINavigationController>(EDTeacherUploadScreens::makeMediaUploadForm(
      EDUploadMediaTypeVideo, QByteArray("movie bytes"), nullptr, nullptr, delegate));
  form = std::dynamic_pointer_cast<EDFileUploadMetadataViewController>(navigation->topViewController());
  EXPECT_EQ(form->image(), UIImage::imageNamed(QStringLiteral("mat-thumb_ipad_video")));
  window = std::make_shared<UIWindow>(windowFrame);
  root = std::make_shared<UIViewController>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  root->presentViewControllerAnimatedCompletion(navigation, false);
  settle();
  type(form->nameField(), QStringLiteral("Lecture"));
  settle();
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("upload-form-video-portrait"), QStringLiteral("teacher")));
  tap(form->addButton()->view());
  ASSERT_TRUE(dismissed());
  const auto sent = finishedUploads();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].parts[0].filename, "Lecture.mov");
  EXPECT_EQ(sent[0].parts[0].contentType, "video/movique");
  UIDevice::currentDevice()->setOrientation(held);
}

// With no course open the photo goes to the teacher's own library, not to a course.
TEST_F(EDUploadFormTest, WithoutAnOpenCourseAPhotoLandsInMyMaterials) {
  showPhotoForm();
  type(form->nameField(), QStringLiteral("Loose"));
  tap(form->addButton()->view());
  ASSERT_TRUE(dismissed());
  const auto sent = finishedUploads();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].courseId.isEmpty());
  EXPECT_FALSE(serverCourseMaterialNames().contains("Loose"));
  bool inLibrary = false;
  for (const auto &m : materials->library(teacher.store.dsid)) inLibrary |= m.toMap().value("name") == "Loose";
  EXPECT_TRUE(inLibrary);
}

// A refused upload is never reported as a material: the alert by status, the form closing on OK,
// the idle timer back on.
TEST_F(EDUploadFormTest, ARefusedUploadAlertsThenCloses) {
  openCourse();
  struct Case {
    int status;
    const char *title;
    const char *message; // empty: the error's own description
  } cases[] = {
      {404, "Unable to add material", "Server is temporarily unavailable. Please try again later."},
      {500, "Unable to add material", ""},
      {409, "Unable to add material", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.status);
    posted.clear();
    server->clearFaults();
    server->setFault(QLatin1String(FixtureHost::kTeacherPod), "POST", provisioningPath(),
                     FixtureFault::withStatus(c.status));
    showPhotoForm();
    type(form->nameField(), QStringLiteral("Refused"));
    tap(form->addButton()->view());
    ASSERT_TRUE(runUntil([&] { return alertShown(); }, 0.1));
    EXPECT_FALSE(idleTimerDisabled());
    QString title, message;
    ASSERT_TRUE(closeAlert(0, &title, &message));
    EXPECT_EQ(title, QLatin1String(c.title));
    if (*c.message) {
      EXPECT_EQ(message, QLatin1String(c.message));
    }
    EXPECT_FALSE(message.isEmpty());
    ASSERT_TRUE(dismissed());
    EXPECT_EQ(posted, QStringList{"dismissed"});
    EXPECT_TRUE(finishedUploads().empty());
  }
}

// The metadata update failing after the file arrived closes the form without an alert, the
// delegate told first; no success goes out.
TEST_F(EDUploadFormTest, AFailedMetadataUpdateClosesWithoutSuccess) {
  showPhotoForm();
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "PUT",
                   QLatin1String(TeacherFixturePath::kBase) + QStringLiteral("/teachers/") +
                       QString::number(teacher.store.dsid) + QStringLiteral("/materials/upload-1"),
                   teacherFault(TeacherErrorScenario::ServerError));
  type(form->nameField(), QStringLiteral("Half"));
  tap(form->addButton()->view());
  ASSERT_TRUE(dismissed());
  EXPECT_FALSE(alertShown());
  EXPECT_EQ(posted, QStringList{"dismissed"});
  EXPECT_FALSE(idleTimerDisabled());
}

// No network at Add: an alert, nothing queued, the form still editable; the network dropping
// while the form shows closes it without a word.
TEST_F(EDUploadFormTest, NoNetworkQueuesNothingAndALostNetworkCloses) {
  showPhotoForm();
  type(form->nameField(), QStringLiteral("Offline"));
  platform::setNetworkStatus(0);
  // Before the monitor's change notice reaches the main queue.
  form->didTapAdd();
  QString message;
  ASSERT_TRUE(closeAlert(0, nullptr, &message));
  EXPECT_EQ(message, "Uploading this material requires internet connection.");
  EXPECT_TRUE(LMRUploadManager::sharedInstance()->allQueuedUploadsEver().isEmpty());
  EXPECT_TRUE(form->addButton()->isEnabled());
  EXPECT_FALSE(form->isUploading());
  if (root->presentedViewController())
    NSNotificationCenter::defaultCenter()->postNotificationName(kNetworkReachabilityChangedNotification);
  ASSERT_TRUE(dismissed());
  EXPECT_TRUE(posted.isEmpty()) << "the delegate is not told";
}

// Without a teacher location the teacher is woken first; when that fails the form says so, queues
// nothing and stays editable.
TEST_F(EDUploadFormTest, AFailedTeacherWakeAlertsAndQueuesNothing) {
  showPhotoForm();
  type(form->nameField(), QStringLiteral("Asleep"));
  LMRQXSession::sharedInstance()->teacherSessionData()->setWakeResponse(nullptr);
  ASSERT_TRUE(LMRQXSession::teacherLocationURL().isEmpty());
  server->setFault(QLatin1String(FixtureHost::kTeacher), "GET", QLatin1String(TeacherFixturePath::kBase) + "/wake",
                   teacherFault(TeacherErrorScenario::ServerError));
  tap(form->addButton()->view());
  ASSERT_TRUE(runUntil([&] { return alertShown(); }, 0.1));
  QString title;
  ASSERT_TRUE(closeAlert(0, &title));
  EXPECT_EQ(title, "Unable to add material");
  EXPECT_TRUE(LMRUploadManager::sharedInstance()->allQueuedUploadsEver().isEmpty());
  EXPECT_FALSE(form->isUploading());
  EXPECT_TRUE(form->addButton()->isEnabled());
  EXPECT_TRUE(root->presentedViewController());
  EXPECT_TRUE(posted.isEmpty());
}

// Cancel posts the nil selection as the dismissal starts and tells the delegate once it is over.
TEST_F(EDUploadFormTest, CancelPostsNilThenTellsTheDelegate) {
  showPhotoForm();
  tap(form->cancelButton()->view());
  EXPECT_EQ(posted, QStringList{"didSelectMaterial(nil)"});
  ASSERT_TRUE(dismissed());
  EXPECT_EQ(posted, (QStringList{"didSelectMaterial(nil)", "dismissed"}));
}

// Two forms in a row: only the one that queued last hears from the manager.
TEST_F(EDUploadFormTest, OnlyTheLastFormHearsTheManager) {
  showPhotoForm();
  const auto first = form;
  type(form->nameField(), QStringLiteral("First"));
  LMRUploadManager::sharedInstance()->setDelegate(std::weak_ptr<LMRUploadManagerDelegate>());
  struct Other : LMRUploadManagerDelegate {
    int heard = 0;
    void didUploadMaterial(const LMRMaterialPtr &, const LMRUploadMaterialRequestPtr &) override { ++heard; }
    void didErrorWhileUploadingMaterial(const NSErrorPtr &, const LMRUploadMaterialRequestPtr &) override { ++heard; }
  };
  tap(form->addButton()->view());
  const auto other = std::make_shared<Other>();
  LMRUploadManager::sharedInstance()->setDelegate(other);
  ASSERT_TRUE(runUntil([&] { return other->heard == 1; }, 0.1));
  EXPECT_TRUE(root->presentedViewController()) << "the first form heard nothing and stays";
  EXPECT_TRUE(first->isUploading());
}

// The server's file name: separators and control characters replaced, at most 200 characters
// with the extension, "Untitled" when nothing is left.
TEST(EDFileUploadMetadataViewControllerNames, ServerFileNamesAreSafe) {
  struct Case {
    QString name, extension, expected;
  } cases[] = {
      {"Cells", "png", "Cells.png"},
      {"../../etc/passwd", "png", ".._.._etc_passwd.png"},
      {"a\\b:c", "mov", "a_b_c.mov"},
      {"line\r\nbreak\u0007", "png", "line__break_.png"},
      {"", "png", "Untitled.png"},
      {"   ", "mov", "Untitled.mov"},
      {QString(300, u'x'), "png", QString(196, u'x') + ".png"},
      {"Report.pdf", "", "Report.pdf"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const QString got = EDFileUploadMetadataViewController::serverFileName(c.name, c.extension);
    EXPECT_EQ(got, c.expected);
    EXPECT_LE(got.size(), EDFileUploadMetadataViewController::kMaximumFileNameLength);
  }
}
