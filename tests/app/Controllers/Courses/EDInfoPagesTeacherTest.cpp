// The overview and instructor pages on the teacher side: the course of the teacher session, its
// pictures from the fixture's media host, the photo flow started by a tap on the picture (through
// a double of the flow set through its maker), and the new picture sent to the fixture's teacher
// pod.

#include "EDInfoPagesFixture.h"
#include "FakeCredentialStorage.h"
#include "../../Network/TeacherServerTest.h"
#include "TeacherFixtureRoutes.h"

#include "../../../../tools/lumora-fixtures/TeacherCourseFixtureRoutes.h"

#include "Controllers/Courses/EDInfoInstructorViewController.h"
#include "Controllers/Courses/EDInfoOverviewViewController.h"
#include "Controllers/Courses/EDInfoCourseHeaderView.h"
#include "Controllers/Teacher/LMRPhotoUtil.h"

#include "Foundation/NSJSONSerialization.h"
#include "Library/EDSharedService.h"
#include "Network/LMRDefaultsTeacherStatus.h"
#include "Network/LMRGeneralDAO.h"
#include "Network/LMRImageUtils.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Shell/Categories/UIImage+EDAdditions.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRLiteCourse.h"
#include "Teacher/LMRObjectMapper.h"
#include "Teacher/LMRTeacherDAO.h"
#include "TestImages.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIWindow.h"

#include <QFile>
#include <QJsonDocument>

using namespace lumora::test;

namespace {

const QString kMedia = QStringLiteral("https://cdn1.lumora-cdn.test/media/");
const QString kMediaHost = QStringLiteral("cdn1.lumora-cdn.test");
const QString kPodCourse = QLatin1String(TeacherFixturePath::kBase) + QStringLiteral("/courses/T2");

// The flow as the pages see it: what they set, and where they asked it to appear.
class EDInfoPagesTeacherTest_PhotoUtil : public LMRPhotoUtil {
public:
  void setImageURL(const QString &url) override { imageURL = url; }
  void presentActionSheetPopoverFromRect(const CGRect &rect, const UIViewPtr &view,
                                         const UIViewControllerPtr &viewController) override {
    ++presented;
    fromRect = rect;
    inView = view;
    by = viewController;
  }
  QString imageURL;
  int presented = 0;
  CGRect fromRect = CGRectZero;
  std::weak_ptr<UIView> inView;
  std::weak_ptr<UIViewController> by;
};

} // namespace

class EDInfoPagesTeacherTest : public InfoPagesTest {
protected:
  void SetUp() override {
    InfoPagesTest::SetUp();
    platform::resetTouches();
    LMRImageUtils::setSharedInstance(nullptr);
    LMRQXSession::setSharedInstance(std::make_shared<LMRQXSession>());
    QFile file(fixturesDirectory() + QStringLiteral("/scenarios/library/teacher-course.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    courseJSON = NSJSONSerialization::JSONObjectWithData(file.readAll()).toMap();
    LMRPhotoUtil::setMaker([this] {
      auto util = std::make_shared<EDInfoPagesTeacherTest_PhotoUtil>();
      made.push_back(util);
      return util;
    });
  }
  void TearDown() override {
    LMRPhotoUtil::setMaker({});
    if (window) window->setRootViewController(nullptr);
    window.reset();
    LMRImageUtils::sharedInstance()->downloadQueue()->waitUntilAllOperationsAreFinished();
    processEvents(); // the image hops to the main queue and the session's announcements
    LMRImageUtils::setSharedInstance(nullptr);
    LMRQXSession::setSharedInstance(nullptr);
    platform::resetTouches();
    InfoPagesTest::TearDown();
  }

  // The session's current course from the fixture's JSON, with `changes` applied first.
  LMRCoursePtr startTeacherCourse(const QVariantMap &changes = {}) {
    QVariantMap json = courseJSON;
    for (auto it = changes.begin(); it != changes.end(); ++it)
      json.insert(it.key(), it.value());
    const auto session = LMRQXSession::sharedInstance();
    auto course = session->objectMapper()->newObjectFromJSONObject<LMRCourse>(json);
    EXPECT_TRUE(course);
    session->teacherSessionData()->setCurrentFullCourse(course);
    return course;
  }
  LMRPagePtr teacherPage(const QString &type) {
    for (const auto &page : LMRQXSession::currentCourse()->pages())
      if (page->pageType() == type) return page;
    return nullptr;
  }

  void show(const UIViewControllerPtr &controller) {
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 768, 700));
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    processEvents();
  }
  void tap(const UIViewPtr &view) {
    const CGRect frame = view->convertRectToView(view->bounds(), nullptr);
    const CGPoint at{CGRectGetMidX(frame), CGRectGetMidY(frame)};
    platform::sendTouches(window, {{1, UITouchPhaseBegan, at}});
    platform::sendTouches(window, {{1, UITouchPhaseEnded, at}});
    advance(0.2); // past the scroll view's hold on touches that may become a drag
  }
  bool waitForImages() {
    return runUntil([] { return LMRImageUtils::sharedInstance()->downloadQueue()->operationCount() == 0; }, 0.1) &&
           (processEvents(), true);
  }
  std::shared_ptr<EDInfoPagesTeacherTest_PhotoUtil> lastFlow() const { return made.empty() ? nullptr : made.back(); }

  // The fixture's teacher signed in on the pod and woken there, as a teacher login leaves it.
  void signInOnThePod() {
    const auto teachers = server->scenario().teachers();
    auto storeAccounts = teachers->storeAccounts();
    storeAccounts.push_back(defaultStoreFixtureAccount());
    addStoreRoutes(*server, storeAccounts);
    addTeacherRoutes(*server, teachers);
    const TeacherFixtureAccount teacher = defaultTeacherFixtureAccount();
    accounts->switchTo(std::make_shared<KSAccount>(teacher.store.dsid, teacher.store.name), teacher.store.token);
    EDSharedService<EDStoreAccountController>::set(nullptr);
    LMRDefaultsTeacherStatus::setTeacher(true);
    LMRDefaultsTeacherStatus::setAccountID(QString::number(teacher.store.dsid));
    ASSERT_TRUE(LMRTeacherSessionData::setQxauth(QString::fromLatin1(teachers->issueToken(teacher.store.dsid))));
    wake = wakeTheSignedInTeacher([this](const auto &done) { return runUntil(done, 0); });
    ASSERT_TRUE(wake);
    // The re-fetch after a write refreshes the student-side copy through the shared library,
    // which the fixture drains at the end.
    library = EDCourseLibrary::sharedInstance();
  }
  // The session's course from the fixture's JSON, held on the pod as the signed-in teacher's, and
  // its list entry; the requests so far are cleared.
  LMRCoursePtr startTeacherCourseOnThePod() {
    const auto course = startTeacherCourse();
    const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
    data->setWakeResponse(wake);
    QVariantMap record = courseJSON;
    record.insert(QStringLiteral("versionValue"), QStringLiteral("v1"));
    server->scenario().teachers()->putCourse(defaultTeacherFixtureAccount().store.dsid, record);
    auto entry = std::make_shared<LMRLiteCourse>();
    entry->setId(QStringLiteral("T2"));
    entry->setServiceUrl(teacherCourseFixtureURL(QStringLiteral("T2")));
    entry->setTeacherRole(QStringLiteral("OWNER"));
    data->setCurrentLiteCourses({entry});
    server->clearFaults();
    server->clearRequests();
    return course;
  }
  // "METHOD path" of each request to the pod since the last clear.
  std::vector<QString> podCalls() const {
    std::vector<QString> calls;
    for (const auto &request : server->requestsTo(QLatin1String(FixtureHost::kTeacherPod)))
      calls.push_back(QString::fromLatin1(request.method) + u' ' + request.path);
    return calls;
  }
  QVariantMap podBody(const QString &method, const QString &path) const {
    for (const auto &request : server->requestsTo(QLatin1String(FixtureHost::kTeacherPod)))
      if (QString::fromLatin1(request.method) == method && request.path == path)
        return QJsonDocument::fromJson(request.body).toVariant().toMap();
    return {};
  }

  QVariantMap courseJSON;
  std::vector<std::shared_ptr<EDInfoPagesTeacherTest_PhotoUtil>> made;
  UIWindowPtr window;
  LMRWakeResponsePtr wake;
  ScopedFake<FakeCredentialStorage> credentials;
};

// Which course the overview shows: the stored one whenever the context and the identifier are
// both set, the teacher session's with only the page, and nothing without either.
TEST_F(EDInfoPagesTeacherTest, OverviewTakesTheStoreBeforeTheTeacherSession) {
  useInfoDevice(QStringLiteral("tablet"));
  ASSERT_NO_FATAL_FAILURE(syncTheLibrary());
  startTeacherCourse();
  struct Case {
    const char *name;
    bool store;
    bool page;
    QString title;
    bool coverTakesTaps;
  };
  const Case cases[] = {
      {"store and page", true, true, QStringLiteral("Introduction to Optics"), false},
      {"page only", false, true, QStringLiteral("Teaching Optics"), true},
      {"neither", false, false, QString(), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto overview = std::make_shared<EDInfoOverviewViewController>();
    if (c.store) {
      overview->setMoc(moc());
      overview->setInfoPageID(QStringLiteral("c1desc"));
    }
    if (c.page) overview->setPage(teacherPage(QStringLiteral("desc")));
    show(overview);
    const auto &header = overview->overviewView()->headerView();
    EXPECT_EQ(header->courseTitleLabel()->text(), c.title);
    EXPECT_EQ(header->courseCoverArtView()->isUserInteractionEnabled(), c.coverTakesTaps);
    EXPECT_EQ(header->courseCoverArtView()->gestureRecognizers().size(), c.coverTakesTaps ? 1u : 0u);
  }
}

// The teacher course's values: owner with salutation, the self-paced length, the list entry's
// update date before the course's own; the page's description and title. A reload adds the one
// recogniser again, so the cover still has one.
TEST_F(EDInfoPagesTeacherTest, OverviewShowsTheTeacherSessionsCourse) {
  useInfoDevice(QStringLiteral("tablet"));
  startTeacherCourse();
  auto overview = std::make_shared<EDInfoOverviewViewController>();
  overview->setPage(teacherPage(QStringLiteral("desc")));
  show(overview);
  const auto view = overview->overviewView();
  view->layoutIfNeeded();
  EXPECT_EQ(view->headerView()->shortNameLabel()->text(), QStringLiteral("TOPT"));
  EXPECT_EQ(view->headerView()->institutionLabel()->text(), QStringLiteral("Lumora University"));
  EXPECT_TRUE(view->instructorLabel()->text().contains(QStringLiteral("Ms Ada Lumen")))
      << view->instructorLabel()->text().toStdString();
  EXPECT_TRUE(view->departmentLabel()->text().contains(QStringLiteral("Physics")));
  EXPECT_TRUE(view->sessionLabel()->text().contains(QStringLiteral("3"))) << view->sessionLabel()->text().toStdString();
  EXPECT_TRUE(view->updateDateLabel()->text().contains(QStringLiteral("Mar 1, 2014")))
      << view->updateDateLabel()->text().toStdString();
  EXPECT_FALSE(view->explicitImageView()->isHidden());
  EXPECT_EQ(view->descriptionTextView()->text(), QStringLiteral("Lenses, mirrors and light."));
  EXPECT_EQ(overview->navigationItem()->title(), QStringLiteral("About this course"));

  auto lite = std::make_shared<LMRLiteCourse>();
  lite->setId(QStringLiteral("t2"));
  lite->setLastUpdate(NSDate::dateWithTimeIntervalSince1970(1400580000)); // 20 May 2014
  LMRQXSession::sharedInstance()->teacherSessionData()->setCurrentLiteCourses({lite});
  overview->reloadInfoPageData();
  view->layoutIfNeeded();
  EXPECT_TRUE(view->updateDateLabel()->text().contains(QStringLiteral("May 20, 2014")))
      << view->updateDateLabel()->text().toStdString();
  EXPECT_EQ(view->headerView()->courseCoverArtView()->gestureRecognizers().size(), 1u);
}

// The cover from its address: the 140-point picture in the header, the full picture kept for the
// photo flow; a failed or bad picture shows the default cover and keeps no image; a blank address
// shows the default cover without asking the media host.
TEST_F(EDInfoPagesTeacherTest, OverviewCoverFromTheMediaHost) {
  useInfoDevice(QStringLiteral("tablet"));
  struct Case {
    const char *name;
    QString url;
    bool picture;
    bool asksTheHost;
  };
  const Case cases[] = {
      {"picture", kMedia + QStringLiteral("art/optics-wide.jpg"), true, true},
      {"missing", kMedia + QStringLiteral("art/no-such-cover.jpg"), false, true},
      {"HTML sent as a picture", kMedia + QStringLiteral("art/statistics.jpg"), false, true},
      {"blank", QStringLiteral(" \t "), false, false},
  };
  const auto defaultCover = UIImage::imageNamed(QStringLiteral("defaultCourseCoverInside"));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    LMRImageUtils::setSharedInstance(nullptr);
    server->clearRequests();
    startTeacherCourse({{QStringLiteral("coverArtUrl"), c.url}});
    auto overview = std::make_shared<EDInfoOverviewViewController>();
    overview->setPage(teacherPage(QStringLiteral("desc")));
    show(overview);
    ASSERT_TRUE(waitForImages());
    const auto cover = overview->overviewView()->headerView()->courseCoverArtView()->image();
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover == defaultCover, !c.picture);
    EXPECT_EQ(bool(overview->courseImage()), c.picture);
    if (c.picture) {
      // 140 points at the tablet's scale; the full picture is larger.
      EXPECT_LE(std::max(cover->size().width, cover->size().height), 140);
      EXPECT_GT(overview->courseImage()->size().width, cover->size().width);
    }
    EXPECT_EQ(!server->requestsTo(kMediaHost).empty(), c.asksTheHost);
  }
}

// A tap on the cover starts the flow with the course picture's settings, from the cover in the
// header; each tap makes a new flow. A new picture goes onto the session's course as Base64
// JPEG under "CourseImage.jpg"; a deleted one clears the header and the reference.
TEST_F(EDInfoPagesTeacherTest, OverviewCoverTapStartsThePhotoFlowAndItsResultGoesOnTheCourse) {
  useInfoDevice(QStringLiteral("tablet"));
  const auto course = startTeacherCourse();
  auto overview = std::make_shared<EDInfoOverviewViewController>();
  overview->setPage(teacherPage(QStringLiteral("desc")));
  show(overview);
  ASSERT_TRUE(waitForImages());
  ASSERT_TRUE(overview->courseImage());
  const auto &header = overview->overviewView()->headerView();
  const auto coverView = header->courseCoverArtView();

  tap(coverView);
  ASSERT_EQ(made.size(), 1u);
  const auto flow = lastFlow();
  EXPECT_EQ(overview->photoUtil(), flow);
  EXPECT_EQ(flow->presented, 1);
  EXPECT_EQ(flow->delegate().get(), static_cast<LMRPhotoUtilDelegate *>(overview.get()));
  EXPECT_EQ(flow->image(), overview->courseImage());
  EXPECT_TRUE(flow->hasCancel());
  EXPECT_FALSE(flow->showCircularCrop());
  EXPECT_FALSE(flow->useFrontCamera());
  EXPECT_TRUE(flow->verifiesSize());
  EXPECT_EQ(flow->outputImageSize(), CGSizeMake(600, 600));
  EXPECT_EQ(flow->fromRect, coverView->frame());
  EXPECT_EQ(flow->inView.lock(), header);
  EXPECT_EQ(flow->by.lock(), overview);
  tap(coverView);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(overview->photoUtil(), lastFlow());

  const auto picture = UIImage::imageWithData(solidPNG(40, 30, Qt::red), 1);
  ASSERT_TRUE(picture);
  lastFlow()->delegate()->didUpdatePhoto(lastFlow().get(), picture);
  EXPECT_EQ(coverView->image(), picture);
  EXPECT_EQ(overview->courseImage(), picture);
  EXPECT_EQ(course->originalFilename(), QStringLiteral("CourseImage.jpg"));
  EXPECT_EQ(course->coverArtRef(), ED::base64Image(picture));
  EXPECT_FALSE(course->coverArtRef().isEmpty());

  lastFlow()->delegate()->didUpdatePhoto(lastFlow().get(), nullptr);
  EXPECT_FALSE(coverView->image());
  EXPECT_FALSE(overview->courseImage());
  EXPECT_EQ(course->originalFilename(), QStringLiteral("CourseImage.jpg"));
  EXPECT_FALSE(course->valueForKey(QStringLiteral("coverArtRef")).isValid());
}

// Without the media-picking part registered, taps on either picture start no flow.
TEST_F(EDInfoPagesTeacherTest, WithoutAPhotoFlowTapsStartNothing) {
  useInfoDevice(QStringLiteral("tablet"));
  LMRPhotoUtil::setMaker({});
  startTeacherCourse();
  auto overview = std::make_shared<EDInfoOverviewViewController>();
  overview->setPage(teacherPage(QStringLiteral("desc")));
  show(overview);
  tap(overview->overviewView()->headerView()->courseCoverArtView());
  EXPECT_FALSE(overview->photoUtil());

  auto instructor = std::make_shared<EDInfoInstructorViewController>();
  instructor->setPage(teacherPage(QStringLiteral("instructor")));
  show(instructor);
  tap(instructor->instructorView()->instructorImageView());
  EXPECT_FALSE(instructor->photoUtil());
  EXPECT_TRUE(made.empty());
}

// The instructor page of the teacher session's course: the owner by name with salutation, the
// editors as contributors, the biography from the owner's profile text, the e-mail addressed to
// the owner; the photo from the media host (unbordered), or the bordered placeholder for a
// missing one.
TEST_F(EDInfoPagesTeacherTest, InstructorShowsTheTeacherSessionsOwner) {
  useInfoDevice(QStringLiteral("tablet"));
  struct Case {
    const char *name;
    QString imageUrl;
    bool photo;
  };
  const Case cases[] = {
      {"photo", kMedia + QStringLiteral("art/owner-ada.jpg"), true},
      {"missing", kMedia + QStringLiteral("art/no-such-owner.jpg"), false},
      {"HTML sent as a picture", kMedia + QStringLiteral("art/statistics.jpg"), false},
  };
  const auto placeholder = UIImage::imageNamed(QStringLiteral("placeholder_instr-image_sq"));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    LMRImageUtils::setSharedInstance(nullptr);
    const auto course = startTeacherCourse();
    course->courseOwner()->setImageUrl(c.imageUrl);
    auto page = std::make_shared<EDInfoInstructorViewController>();
    page->setPage(teacherPage(QStringLiteral("instructor")));
    show(page);
    ASSERT_TRUE(waitForImages());
    const auto view = page->instructorView();
    EXPECT_EQ(view->instructorNameLabel()->text(), QStringLiteral("Ms Ada Lumen"));
    EXPECT_EQ(view->instructorTitleLabel()->text(), QStringLiteral("Lecturer in Optics"));
    EXPECT_EQ(view->institutionLabel()->text(), QStringLiteral("Lumora University"));
    EXPECT_EQ(view->contributorsLabel()->text(), QStringLiteral("Contributors: Bo Prism, Cy Focal"));
    EXPECT_EQ(view->bioTextView()->text(), QStringLiteral("Ada teaches optics."));
    EXPECT_EQ(page->instructorEmail(), QStringLiteral("teacher@lumora.test"));
    EXPECT_EQ(page->emailSubject(), QStringLiteral("TOPT"));
    EXPECT_FALSE(view->emailButton()->isHidden());
    EXPECT_EQ(page->navigationItem()->title(), QStringLiteral("Your teacher"));
    const auto image = view->instructorImageView()->image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image == placeholder, !c.photo);
    EXPECT_EQ(view->instructorImageView()->layer()->borderWidth(), c.photo ? 0 : 1);
    if (c.photo) {
      EXPECT_LE(std::max(image->size().width, image->size().height), 140);
    }
  }
}

// A tap on the photo starts the flow with the owner's current photo: the picture itself when the
// owner holds it inline, else its address; from the photo in the scroll view. Deleting the photo
// empties the view and every image field of the session course's owner; a new photo goes on as
// Base64 JPEG under "profile-pic.jpg".
TEST_F(EDInfoPagesTeacherTest, InstructorPhotoTapStartsTheFlowAndItsResultGoesOnTheOwner) {
  useInfoDevice(QStringLiteral("tablet"));
  const auto course = startTeacherCourse();
  const auto owner = course->courseOwner();
  auto page = std::make_shared<EDInfoInstructorViewController>();
  page->setPage(teacherPage(QStringLiteral("instructor")));
  show(page);
  ASSERT_TRUE(waitForImages());
  const auto view = page->instructorView();
  const auto &photoView = view->instructorImageView();

  tap(photoView);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(page->photoUtil(), lastFlow());
  EXPECT_EQ(lastFlow()->presented, 1);
  EXPECT_TRUE(lastFlow()->hasCancel());
  EXPECT_TRUE(lastFlow()->showCircularCrop());
  EXPECT_EQ(lastFlow()->outputImageSize(), CGSizeMake(300, 300));
  EXPECT_EQ(lastFlow()->imageURL, kMedia + QStringLiteral("art/owner-ada.jpg"));
  EXPECT_FALSE(lastFlow()->image());
  EXPECT_EQ(lastFlow()->fromRect, photoView->frame());
  EXPECT_EQ(lastFlow()->inView.lock(), view->scrollView());
  EXPECT_EQ(lastFlow()->by.lock(), page);

  const auto picture = UIImage::imageWithData(solidPNG(30, 30, Qt::green), 1);
  ASSERT_TRUE(picture);
  lastFlow()->delegate()->didUpdatePhoto(lastFlow().get(), picture);
  EXPECT_EQ(photoView->image(), picture);
  EXPECT_EQ(owner->originalFilename(), QStringLiteral("profile-pic.jpg"));
  EXPECT_EQ(owner->imageURL(), ED::base64Image(picture));
  EXPECT_TRUE(owner->isImageURLBase64EncodedImage());
  EXPECT_FALSE(owner->valueForKey(QStringLiteral("imageUrl")).isValid());

  // Now the owner holds the picture inline: the next flow starts from it.
  tap(photoView);
  ASSERT_EQ(made.size(), 2u);
  ASSERT_TRUE(lastFlow()->image());
  EXPECT_EQ(lastFlow()->image()->size(), CGSizeMake(30, 30));
  EXPECT_TRUE(lastFlow()->imageURL.isEmpty());

  lastFlow()->delegate()->didUpdatePhoto(lastFlow().get(), nullptr);
  EXPECT_FALSE(photoView->image());
  EXPECT_EQ(owner->originalFilename(), QStringLiteral("profile-pic.jpg"));
  for (const char *key : {"imageURL", "imageUrl", "imageRef"})
    EXPECT_FALSE(owner->valueForKey(QString::fromLatin1(key)).isValid()) << key;
}

// A new or deleted course picture goes to the pod as the course update, then the course is
// fetched again and, after a success, the teacher's course list too. A refused update (500) puts
// the previous picture back in the header and as the flow's image, and the picture fields back on
// the course, and asks for no list.
TEST_F(EDInfoPagesTeacherTest, OverviewSendsTheCoursePictureAndARefusalBringsThePreviousOneBack) {
  useInfoDevice(QStringLiteral("tablet"));
  struct Case {
    const char *name;
    bool picture;
    bool refused;
  };
  const Case cases[] = {
      {"new picture", true, false},
      {"deleted picture", false, false},
      {"new picture refused", true, true},
  };
  ASSERT_NO_FATAL_FAILURE(signInOnThePod());
  const QString listPath = QLatin1String(TeacherFixturePath::kBase) + QStringLiteral("/teachers/") +
                           QString::number(defaultTeacherFixtureAccount().store.dsid) + QStringLiteral("/courses");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    LMRImageUtils::setSharedInstance(nullptr);
    const auto course = startTeacherCourseOnThePod();
    if (c.refused)
      server->setFault(QLatin1String(FixtureHost::kTeacherPod), "PUT", kPodCourse,
                       teacherFault(TeacherErrorScenario::ServerError));
    auto overview = std::make_shared<EDInfoOverviewViewController>();
    overview->setPage(teacherPage(QStringLiteral("desc")));
    show(overview);
    ASSERT_TRUE(waitForImages());
    const auto coverView = overview->overviewView()->headerView()->courseCoverArtView();
    const auto coverBefore = coverView->image();
    const auto imageBefore = overview->courseImage();
    ASSERT_TRUE(coverBefore);
    ASSERT_TRUE(imageBefore);
    server->clearRequests();

    tap(coverView);
    ASSERT_TRUE(lastFlow());
    const auto picture = c.picture ? UIImage::imageWithData(solidPNG(40, 30, Qt::red), 1) : nullptr;
    lastFlow()->delegate()->didUpdatePhoto(lastFlow().get(), picture);
    EXPECT_EQ(coverView->image(), picture); // at once, before the server answers

    const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
    if (c.refused) {
      ASSERT_TRUE(runUntil([&] { return coverView->image() == coverBefore; }));
    } else
      ASSERT_TRUE(runUntil([&] {
        const auto list = data->currentLiteCourses();
        return !list.isEmpty() && list.front()->longName() == QStringLiteral("Teaching Optics");
      }));
    waitForOtherThreads();
    processEvents();

    std::vector<QString> expected{QStringLiteral("PUT ") + kPodCourse, QStringLiteral("GET ") + kPodCourse};
    if (!c.refused) expected.push_back(QStringLiteral("GET ") + listPath);
    EXPECT_EQ(podCalls(), expected);
    const QVariantMap body = podBody(QStringLiteral("PUT"), kPodCourse);
    EXPECT_EQ(body.value(QStringLiteral("originalFilename")), QStringLiteral("CourseImage.jpg"));
    if (picture) {
      EXPECT_EQ(body.value(QStringLiteral("coverArtRef")).toString(), ED::base64Image(picture));
    } else
      EXPECT_TRUE(body.value(QStringLiteral("coverArtRef")).isNull());

    if (c.refused) {
      EXPECT_EQ(overview->courseImage(), imageBefore);
      for (const char *key : {"originalFilename", "coverArtRef"})
        EXPECT_FALSE(course->valueForKey(QString::fromLatin1(key)).isValid()) << key;
    } else {
      EXPECT_EQ(coverView->image(), picture);
      EXPECT_EQ(overview->courseImage(), picture);
    }
  }
}

// A new photo goes to the pod as the owner's course-teacher update, then the course is fetched
// again. A refused update (500) puts the previous photo back, unbordered, and the owner's picture
// fields as they were.
TEST_F(EDInfoPagesTeacherTest, InstructorSendsTheOwnersPhotoAndARefusalBringsThePreviousOneBack) {
  useInfoDevice(QStringLiteral("tablet"));
  const QString ownerPath = kPodCourse + QStringLiteral("/courseTeacher/CT-ada");
  ASSERT_NO_FATAL_FAILURE(signInOnThePod());
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "accepted");
    LMRImageUtils::setSharedInstance(nullptr);
    const auto course = startTeacherCourseOnThePod();
    const auto owner = course->courseOwner();
    if (refused)
      server->setFault(QLatin1String(FixtureHost::kTeacherPod), "PUT", ownerPath,
                       teacherFault(TeacherErrorScenario::ServerError));
    auto page = std::make_shared<EDInfoInstructorViewController>();
    page->setPage(teacherPage(QStringLiteral("instructor")));
    show(page);
    ASSERT_TRUE(waitForImages());
    const auto &photoView = page->instructorView()->instructorImageView();
    const auto photoBefore = photoView->image();
    ASSERT_TRUE(photoBefore);
    ASSERT_EQ(photoView->layer()->borderWidth(), 0);
    server->clearRequests();

    tap(photoView);
    ASSERT_TRUE(lastFlow());
    const auto picture = UIImage::imageWithData(solidPNG(30, 30, Qt::green), 1);
    lastFlow()->delegate()->didUpdatePhoto(lastFlow().get(), picture);
    EXPECT_EQ(photoView->image(), picture);

    if (refused) {
      ASSERT_TRUE(runUntil([&] { return photoView->image() == photoBefore; }));
    } else
      ASSERT_TRUE(runUntil([&] { return LMRQXSession::currentCourse() != course; })); // re-fetched
    waitForOtherThreads();
    processEvents();

    EXPECT_EQ(podCalls(),
              (std::vector<QString>{QStringLiteral("PUT ") + ownerPath, QStringLiteral("GET ") + kPodCourse}));
    const QVariantMap body = podBody(QStringLiteral("PUT"), ownerPath);
    EXPECT_EQ(body.value(QStringLiteral("originalFilename")), QStringLiteral("profile-pic.jpg"));
    EXPECT_EQ(body.value(QStringLiteral("imageURL")).toString(), ED::base64Image(picture));
    EXPECT_TRUE(body.value(QStringLiteral("imageUrl")).isNull());

    if (refused) {
      EXPECT_EQ(photoView->layer()->borderWidth(), 0);
      EXPECT_EQ(owner->imageUrl(), kMedia + QStringLiteral("art/owner-ada.jpg"));
      for (const char *key : {"imageURL", "originalFilename", "imageRef"})
        EXPECT_FALSE(owner->valueForKey(QString::fromLatin1(key)).isValid()) << key;
    } else {
      EXPECT_EQ(photoView->image(), picture);
      EXPECT_EQ(owner->imageURL(), ED::base64Image(picture));
    }
  }
}
