// The Admin tab's Course Image pane over the fixture: the cover preview with the course's name, the
// teacher's image materials downloaded from the files host, checked upright for size, cropped to
// 600 x 600 and sent at once as a Base64 JPEG, the camera and library through the photo flow, and
// a refused save that leaves the session's course as it was.

#include "AdminPaneTest.h"

#include "../../../../../tools/lumora-fixtures/TeacherMaterialFixtureRoutes.h"
#include "FixturePaths.h"
#include "MediaFixtureRoutes.h"

#include "Controllers/Teacher/Admin/EDCourseImageViewController.h"
#include "Controllers/Teacher/Admin/EDTeacherAdminDetailViewController.h"
#include "Views/UIColor+QVAdditions.h"

#include "UIKit/UICollectionView.h"
#include "UIKit/UIDevice.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QUrl>

using namespace lumora::test;

namespace {

const QString kFiles = QStringLiteral("https://files.other.test/media/");

// The flow as the pane drives it: how it was set up, and the picture it then delivers.
class EDCourseImageTest_PhotoUtil : public LMRPhotoUtil {};

QImage EDCourseImageTest_decoded(const QVariant &body) {
  return QImage::fromData(QByteArray::fromBase64(body.toMap().value("coverArtRef").toString().toLatin1()), "JPEG");
}

UIImagePtr EDCourseImageTest_plain(QColor colour) {
  QImage picture(600, 600, QImage::Format_RGB32);
  picture.fill(colour);
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(picture), 1, UIImageOrientationUp);
}

} // namespace

class EDCourseImageViewControllerTest : public AdminPaneTest {
protected:
  void SetUp() override {
    AdminPaneTest::SetUp();
    addTeacherMaterialRoutes(*server, materials, teachers);
    addMediaRoutes(*server, server->scenario().media());
    for (const char *name : {"wide-2000x1000.jpg", "square-600.jpg", "short-600x599.jpg", "exif6-900x600.jpg"})
      putFile(QStringLiteral("images/") + QLatin1String(name), QStringLiteral("materials/") + QLatin1String(name));
    putFile(QStringLiteral("covers/optics.jpg"), QStringLiteral("optics.jpg"));
    MediaFixtureFile page;
    page.content = "<html><body>Moved</body></html>";
    page.contentType = "image/jpeg";
    server->scenario().media()->setFile(QStringLiteral("images/not-a-picture.jpg"), page);
    const struct {
      const char *id, *name, *file;
    } images[] = {{"I1", "Wide Spectrum", "wide-2000x1000.jpg"}, {"I2", "Square Lens", "square-600.jpg"},
                  {"I3", "Nearly Square", "short-600x599.jpg"},  {"I4", "Turned Prism", "exif6-900x600.jpg"},
                  {"I5", "Broken Picture", "not-a-picture.jpg"}, {"I6", "Gone Missing", "missing.jpg"}};
    for (const auto &image : images)
      materials->putMaterial(teacher.store.dsid,
                             {{"externalId", image.id}, {"name", image.name}, {"mediaType", "image"},
                              {"materialOrigin", "upload"}, {"fileName", image.file},
                              {"downloadUrl", kFiles + "images/" + image.file},
                              {"thumbnailUrl", kFiles + "images/" + image.file}});
    // Not an image: never offered.
    materials->putMaterial(teacher.store.dsid, {{"externalId", "D1"}, {"name", "Notes"}, {"mediaType", "doc"}});
    LMRPhotoUtil::setMaker([this] {
      made.push_back(std::make_shared<EDCourseImageTest_PhotoUtil>());
      return made.back();
    });
  }
  void TearDown() override {
    LMRPhotoUtil::setMaker({});
    made.clear();
    AdminPaneTest::TearDown();
    UIDevice::currentDevice()->setOrientation(UIDeviceOrientationPortrait);
  }
  void putFile(const QString &name, const QString &art) {
    QFile file(fixturesDirectory() + QStringLiteral("/scenarios/teacher/art/") + art);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << art.toStdString();
    MediaFixtureFile served;
    served.content = file.readAll();
    served.contentType = "image/jpeg";
    server->scenario().media()->setFile(name, served);
  }
  // The Admin tab on the Course Image row, its preview and image materials arrived.
  void showPane(const QVariantMap &changes, UIInterfaceOrientation orientation = UIInterfaceOrientationPortrait) {
    show(changes, CourseImageRow, orientation);
    pane = tab->rightVC()->courseImageViewController();
    ASSERT_TRUE(pane->courseImageView());
    EXPECT_TRUE(runUntil([&] { return pane->courseImageView()->chooseMyMaterialsButton()->isEnabled(); }, 0));
    settleImages();
  }
  void settleImages() {
    runUntil([] { return LMRImageUtils::sharedInstance()->downloadQueue()->operationCount() == 0; }, 0.1);
    settle();
  }
  const EDCourseImageViewPtr &form() const { return pane->courseImageView(); }
  // Picks the grid's item of that name, as a tap on it does.
  void pick(const QString &name) {
    tap(form()->chooseMyMaterialsButton());
    settle();
    const auto grid = pane->teacherMaterialsPickerVC();
    ASSERT_TRUE(grid);
    ASSERT_TRUE(pane->myMaterialsPopoverController()->isPopoverVisible());
    int index = -1;
    for (int i = 0; i < int(grid->data().size()); ++i)
      if (grid->data()[std::size_t(i)]->downloadUrl().contains(name)) index = i;
    ASSERT_GE(index, 0) << name.toStdString();
    grid->didSelectItemAtIndexPath(grid->collectionView(), NSIndexPath::indexPathForItemInSection(index, 0));
    processEvents();
  }
  // Runs until the save ended (the saving cover gone) or an alert came.
  void waitForOutcome() {
    EXPECT_TRUE(runUntil([&] { return shownAlert() || (!bodiesTo("/courses/C1").isEmpty() && !form()->loadingView()); }, 0));
    settleImages();
  }
  QImage picture() { return screenPicture(*window); }
  // The names of the image materials the pane holds (none before or after a failed fetch).
  QStringList offeredNames() const {
    QStringList names;
    const QList<LMRMaterialPtr> held = pane->filteredTeacherMaterials().value_or(QList<LMRMaterialPtr>());
    for (const auto &m : held) names << m->name();
    return names;
  }

  std::shared_ptr<TeacherMaterialFixture> materials = std::make_shared<TeacherMaterialFixture>();
  std::vector<std::shared_ptr<EDCourseImageTest_PhotoUtil>> made;
  std::shared_ptr<EDCourseImageViewController> pane;
};

// The preview: the course's cover with its long name, in both orientations; the image materials
// only (sorted by name); without a cover URL, the default cover.
TEST_F(EDCourseImageViewControllerTest, ThePanePreviewsTheCoverWithTheCoursesName) {
  showPane({{"longName", "Introduction to Optics"}, {"coverArtUrl", kFiles + "covers/optics.jpg"}});
  EXPECT_EQ(form()->coursePreviewImageTitle()->text(), QStringLiteral("Introduction to Optics"));
  EXPECT_TRUE(form()->coursePreviewImageView()->image());
  EXPECT_EQ(offeredNames(), (QStringList{"Broken Picture", "Gone Missing", "Nearly Square", "Square Lens", "Turned Prism",
                                  "Wide Spectrum"}));
  EXPECT_EQ(pane->title(), QStringLiteral("Choose Course Image"));
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("admin-course-image-portrait"), QStringLiteral("teacher")));

  showPane({{"longName", "Introduction to Optics"}, {"coverArtUrl", kFiles + "covers/optics.jpg"}},
           UIInterfaceOrientationLandscapeLeft);
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("admin-course-image-landscape"), QStringLiteral("teacher")));

  // A new version, so the fetch brings the changed course.
  showPane({{"longName", "Botany"}, {"coverArtUrl", ""}, {"versionValue", "v9"}});
  EXPECT_EQ(form()->coursePreviewImageTitle()->text(), QStringLiteral("Botany"));
  EXPECT_TRUE(form()->coursePreviewImageView()->image());
  EXPECT_TRUE(bodiesTo("/courses/C1").isEmpty()); // showing sends nothing
}

// My Materials: each pick is downloaded, checked upright for size, cropped to its centred square at
// 600 x 600 and sent at once; too small or unreadable pictures and failed downloads alert instead.
TEST_F(EDCourseImageViewControllerTest, AMaterialPickIsCheckedCroppedAndSentAtOnce) {
  const struct {
    const char *file;
    const char *alert; // the alert's title, or null for a save
    std::function<void(const QImage &)> check;
  } cases[] = {
      {"wide-2000x1000.jpg", nullptr,
       [](const QImage &sent) {
         // The centred square keeps the dark mark in the middle and both colours at the sides.
         EXPECT_LT(qGray(sent.pixel(300, 300)), 40);
         EXPECT_GT(qRed(sent.pixel(5, 300)), qBlue(sent.pixel(5, 300)));
         EXPECT_GT(qBlue(sent.pixel(594, 300)), qRed(sent.pixel(594, 300)));
       }},
      {"square-600.jpg", nullptr, [](const QImage &sent) { EXPECT_LT(qGray(sent.pixel(300, 300)), 40); }},
      // Stored on its side: upright, orange runs into blue from left to right.
      {"exif6-900x600.jpg", nullptr,
       [](const QImage &sent) {
         EXPECT_GT(qRed(sent.pixel(5, 300)), qBlue(sent.pixel(5, 300)));
         EXPECT_GT(qBlue(sent.pixel(594, 300)), qRed(sent.pixel(594, 300)));
       }},
      {"short-600x599.jpg", "Course Image Too Small", {}},
      {"not-a-picture.jpg", "Course Image Too Small", {}},
      {"missing.jpg", "Error", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    showPane({{"longName", "Introduction to Optics"}});
    pick(QLatin1String(c.file));
    EXPECT_FALSE(pane->myMaterialsPopoverController()->isPopoverVisible());
    waitForOutcome();
    const QVariantList sent = bodiesTo("/courses/C1");
    if (c.alert) {
      ASSERT_TRUE(shownAlert());
      EXPECT_EQ(shownAlert()->title(), QLatin1String(c.alert));
      EXPECT_TRUE(sent.isEmpty());
      dismissAlerts();
      continue;
    }
    EXPECT_FALSE(shownAlert());
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().toMap().value("originalFilename"), QStringLiteral("CourseImage.jpg"));
    const QImage image = EDCourseImageTest_decoded(sent.first());
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(600, 600));
    c.check(image);
    // Stored at the fixture as sent; the refetched course shows it from its new address.
    const QString url = stored().value("coverArtUrl").toString();
    EXPECT_TRUE(url.startsWith(kFiles + "covers/C1/")) << url.toStdString();
    EXPECT_EQ(LMRQXSession::currentCourse()->coverArtUrl(), url);
  }
  // The grid keeps the list of its first opening, whatever the pane fetched since.
  showPane({{"longName", "Introduction to Optics"}});
  tap(form()->chooseMyMaterialsButton());
  settle();
  const auto before = pane->teacherMaterialsPickerVC()->data().size();
  pane->cancelMyMaterialsViewTapped();
  materials->putMaterial(teacher.store.dsid, {{"externalId", "I9"}, {"name", "Late"}, {"mediaType", "image"}});
  pane->fetchTeacherFilteredMaterials();
  EXPECT_TRUE(runUntil([&] { return offeredNames().size() == 7; }, 0));
  tap(form()->chooseMyMaterialsButton());
  settle();
  EXPECT_EQ(pane->teacherMaterialsPickerVC()->data().size(), before);
}

// Take Photo and Choose From Photo Library each start a new flow set up for a square cover from
// the rear camera; its picture is sent at once, and its binder colour decides the title's colour.
TEST_F(EDCourseImageViewControllerTest, TheCameraAndLibraryGoThroughThePhotoFlow) {
  showPane({{"longName", "Introduction to Optics"}});
  const struct {
    EDCellButtonPtr button;
    QColor colour;
    UIColorPtr title;
  } cases[] = {{form()->takePhotoButton(), Qt::white, QV::colorWithHexValue(0x333333)},
               {form()->chooseCameraRollButton(), QColor(20, 30, 60), UIColor::whiteColor()}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const auto &c = cases[i];
    tap(c.button);
    ASSERT_EQ(made.size(), i + 1);
    const auto &flow = made.back();
    EXPECT_FALSE(flow->showCircularCrop());
    EXPECT_FALSE(flow->useFrontCamera());
    EXPECT_EQ(flow->outputImageSize().width, 600);
    EXPECT_EQ(flow->outputImageSize().height, 600);
    EXPECT_EQ(flow->presentingViewController(), pane);
    EXPECT_TRUE(CGRectEqualToRect(flow->presentingRect(), c.button->frame()));
    dismissAlerts();
    server->clearRequests();
    flow->delegate()->didUpdatePhoto(flow.get(), EDCourseImageTest_plain(c.colour));
    EXPECT_TRUE(form()->coursePreviewImageTitle()->textColor()->isEqual(c.title));
    waitForOutcome();
    const QVariantList sent = bodiesTo("/courses/C1");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(EDCourseImageTest_decoded(sent.first()).size(), QSize(600, 600));
  }
  // No picture (a cancelled flow) sends nothing.
  server->clearRequests();
  made.back()->delegate()->didUpdatePhoto(made.back().get(), nullptr);
  settle();
  EXPECT_TRUE(bodiesTo("/courses/C1").isEmpty());
}

// A refused save alerts (the course limit by its own words), ends the saving cover, and leaves no
// picture in the session's course: the pane sent a copy.
TEST_F(EDCourseImageViewControllerTest, ARefusedSaveAlertsAndLeavesTheCourseAsItWas) {
  const struct {
    FixtureFault fault;
    const char *title;
    const char *message;
  } cases[] = {
      {FixtureFault::withStatus(500), "", "Unable to submit request, please try again later."},
      {FixtureFault::withStatus(
           500, R"({"errorType":"QuotaException","errorCode":"TCHR_COURSE_QUOTA_EXCEEDED","errorCodes":["TCHR_COURSE_QUOTA_EXCEEDED"]})"),
       "Course limit reached.", "You cannot create another course because you have reached your 12 course limit."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.title);
    showPane({{"longName", "Introduction to Optics"}});
    server->setFault(QLatin1String(FixtureHost::kTeacherPod), "PUT", podPath(QStringLiteral("/courses/C1")), c.fault);
    tap(form()->takePhotoButton());
    dismissAlerts();
    made.back()->delegate()->didUpdatePhoto(made.back().get(), EDCourseImageTest_plain(Qt::gray));
    EXPECT_TRUE(form()->loadingView());
    EXPECT_TRUE(runUntil([&] { return bool(shownAlert()); }, 0));
    settle();
    ASSERT_TRUE(shownAlert());
    EXPECT_EQ(shownAlert()->title(), QLatin1String(c.title));
    EXPECT_EQ(shownAlert()->message(), QLatin1String(c.message));
    EXPECT_FALSE(form()->loadingView());
    EXPECT_TRUE(LMRQXSession::currentCourse()->coverArtRef().isEmpty());
    EXPECT_FALSE(stored().contains("coverArtUrl"));
    dismissAlerts();
    server->clearFaults();
  }
}
