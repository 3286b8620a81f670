// The enrolment sheet over the library scenario: a code typed into the library's alert reaches
// the card through the landed preview request over TLS, Agree joins through the fixture's join
// URL, and each answer ends as a student sees it (the library with the course's sync queued, or
// an alert). The card's layouts and pictures on the phone and the tablet.

#include "../../../platform/QuartzCore/GoldenImage.h"
#include "../Notebook/NotebookScenarioTest.h"
#include "TestImages.h"

#include "Controllers/Library/EDCourseLibrariesContainingViewController.h"
#include "Controllers/Library/EDLibraryViewController.h"
#include "Controllers/Search/EDEnrollViewController.h"
#include "Sync/EDEnhancedCourseSync.h"

#include "CoreData/NSFetchRequest.h"
#include "Foundation/NSLocalizedString.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITextField.h"

#include <QFile>
#include <QTemporaryDir>

using namespace lumora::test;

namespace {

const QString kCode = QStringLiteral("PHOTO2014LUM");
const QString kToken = QStringLiteral("photo-2014");
const QString kWebHost = QString::fromLatin1(FixtureHost::kWeb);

QString text(const char *key) { return NSLocalizedString(QString::fromUtf8(key)); }

} // namespace

class EDEnrollScreensTest : public NotebookScenarioTest {
protected:
  void SetUp() override {
    NotebookScenarioTest::SetUp();
    students = server->scenario().students();
  }
  void TearDown() override {
    sheet.reset();
    NotebookScenarioTest::TearDown();
  }

  // The scenario's code leads to c13; its join answers as the course says.
  StudentFixtureAuditCourse photography() const {
    return {QStringLiteral("Digital Photography"), fixtureCourseURL(QStringLiteral("c13")), QStringLiteral("c13")};
  }
  void setCourseBehindCode(const StudentFixtureAuditCourse &course) { students->addEnrollmentCourse(kToken, course); }

  // The library synced and the root on screen, the library showing.
  void showLibrary(const char *device) {
    ASSERT_NO_FATAL_FAILURE(syncTheLibrary(device, {}));
    showRoot(device);
  }
  std::shared_ptr<EDEnrollViewController> presentedSheet() const {
    return std::dynamic_pointer_cast<EDEnrollViewController>(EDRootViewController::sharedInstance()->presentedViewController());
  }
  void tapAlert(const std::shared_ptr<UIAlertView> &alert, NSInteger index) {
    alert->buttonViewAtIndex(index)->sendActionsForControlEvents(UIControlEventTouchUpInside);
    advance(1.0);
    processEvents();
  }
  // The code typed into the library's alert as a student would; the sheet it brings up.
  void enterCode(const QString &typed) {
    const auto container = EDRootViewController::sharedInstance()->studyViewController()->librariesContainingViewController();
    ASSERT_TRUE(container);
    container->libraryViewController()->enrollInACourse();
    const auto entry = topAlert();
    ASSERT_TRUE(entry);
    entry->textFieldAtIndex(0)->setText(typed);
    tapAlert(entry, 1);
    ASSERT_TRUE(runUntil([&] { return presentedSheet() != nullptr; }, 0.1));
    sheet = presentedSheet();
    advance(1);
    window->layoutIfNeeded();
  }
  // A preview read by the landed reader from JSON, shown as the study screen shows one.
  void presentPreview(const QVariantMap &json) {
    preview = std::make_shared<EDEnrollPreviewData>();
    std::atomic<bool> done{false};
    preview->populateWithJSON(json, [&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done.load(); }, 0.1));
    EDRootViewController::sharedInstance()->studyViewController()->presentEnrollConfirmWithPreviewData(preview);
    ASSERT_TRUE(runUntil([&] { return presentedSheet() != nullptr; }, 0.1));
    sheet = presentedSheet();
    advance(1);
    window->layoutIfNeeded();
  }
  EDEnrollConfirmViewControllerPtr card() const { return sheet ? sheet->confirmViewController() : nullptr; }
  void tapAgree() {
    ASSERT_TRUE(card());
    ASSERT_TRUE(card()->subscribeBarItem()->isEnabled());
    card()->subscribeBarItem()->sendAction();
    processEvents();
  }
  size_t joins() const { return studentRequests(*server, StudentRoute::JoinByURL).size(); }
  // The sheet gone, animations run.
  bool sheetDismissed() {
    return runUntil([&] {
      processEvents();
      return !EDRootViewController::sharedInstance()->presentedViewController();
    });
  }
  std::vector<EDEnhancedCourseSyncPtr> syncsOf(const QString &courseURL) const {
    std::vector<EDEnhancedCourseSyncPtr> found;
    for (const auto &operation : library->syncQueue()->operations()) {
      const auto sync = std::dynamic_pointer_cast<EDEnhancedCourseSync>(operation);
      if (sync && sync->courseURL().absoluteString() == courseURL && !sync->isCancelled()) found.push_back(sync);
    }
    return found;
  }

  std::shared_ptr<StudentFixture> students;
  std::shared_ptr<EDEnrollViewController> sheet;
  EDEnrollPreviewDataPtr preview;
};

// Each answer of the join URL after Agree: approved and pending queue the course's sync (with
// their options) and bring up the library; blocked, unknown, malformed and failed answers close
// the sheet with their alert and queue nothing.
TEST_F(EDEnrollScreensTest, AgreeActsOnEachAnswerOfTheJoinURL) {
  ASSERT_NO_FATAL_FAILURE(showLibrary("phone"));
  struct Case {
    const char *name;
    QVariant status;
    bool courseURL;
    std::optional<FixtureFault> fault;
    const char *alertTitle; // null: the library, the sync queued
    bool pending;
  };
  const std::vector<Case> cases{
      {"approved", QStringLiteral("AlreadyApproved"), true, {}, nullptr, false},
      {"pending", QStringLiteral("PendingApproval"), true, {}, nullptr, true},
      {"blocked", QStringLiteral("Blocked"), true, {}, "EnrollBlockedTitle", false},
      {"unknown", QStringLiteral("UnknownError"), true, {}, "Enroll Fail Title", false},
      {"not a string", 2, true, {}, "Enroll Fail Title", false},
      {"approved without a course URL", QStringLiteral("AlreadyApproved"), false, {}, "Enroll Fail Title", false},
      {"pending without a course URL", QStringLiteral("PendingApproval"), false, {}, "Enroll Fail Title", false},
      {"not JSON", QStringLiteral("AlreadyApproved"), true, FixtureFault::garbage(), "Enroll Fail Title", false},
      {"server error", QStringLiteral("AlreadyApproved"), true, FixtureFault::withStatus(500), "Enroll Fail Title",
       false},
  };
  const auto join = studentRoutePattern(StudentRoute::JoinByURL);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto course = photography();
    course.joinStatus = c.status;
    course.joinAnswersCourseURL = c.courseURL;
    setCourseBehindCode(course);
    if (c.fault) server->setFault(join.host, join.method, join.path, *c.fault);
    // The sync is held so that what was queued can be read.
    library->syncQueue()->setSuspended(true);
    const size_t before = joins();
    ASSERT_NO_FATAL_FAILURE(enterCode(QStringLiteral("PHOTO 2014-LUM")));
    ASSERT_TRUE(card());
    EXPECT_EQ(card()->courseNameLabel()->text(), QStringLiteral("Digital Photography"));
    ASSERT_NO_FATAL_FAILURE(tapAgree());
    EXPECT_FALSE(card()->subscribeBarItem()->isEnabled());
    EXPECT_FALSE(card()->cancelButtonItem()->isEnabled());
    ASSERT_TRUE(runUntil([&] { return joins() == before + 1 && !sheet->enrollRequest(); }, 0.1));
    ASSERT_TRUE(sheetDismissed());
    const auto syncs = syncsOf(course.courseURL);
    if (!c.alertTitle) {
      EXPECT_FALSE(topAlert());
      ASSERT_EQ(syncs.size(), 1u);
      EXPECT_TRUE(syncs[0]->shouldSubscribeToNewCourse());
      EXPECT_EQ(syncs[0]->coursePendingApproval(), c.pending);
      const auto study = EDRootViewController::sharedInstance()->studyViewController();
      EXPECT_EQ(study->librariesContainingViewController()->selectedViewController(), study->libraryViewController());
    } else {
      EXPECT_TRUE(syncs.empty());
      ASSERT_TRUE(runUntil([&] { return topAlert() != nullptr; }, 0.1));
      EXPECT_EQ(topAlert()->title(), text(c.alertTitle));
      tapAlert(topAlert(), topAlert()->cancelButtonIndex());
    }
    for (const auto &sync : syncs)
      sync->cancel();
    library->syncQueue()->setSuspended(false);
    ASSERT_TRUE(drainQueue(*library->syncQueue()));
    server->clearFaults();
    sheet.reset();
  }
}

// An approved join followed through: the queued sync brings the course into the library.
TEST_F(EDEnrollScreensTest, AnApprovedJoinBringsTheCourseIntoTheLibrary) {
  ASSERT_NO_FATAL_FAILURE(showLibrary("tablet"));
  setCourseBehindCode(photography());
  ASSERT_NO_FATAL_FAILURE(enterCode(kCode));
  EXPECT_EQ(sheet->modalPresentationStyle(), UIModalPresentationFormSheet);
  EXPECT_EQ(sheet->preferredContentSize(), CGSizeMake(540, 354));
  ASSERT_NO_FATAL_FAILURE(tapAgree());
  ASSERT_TRUE(sheetDismissed());
  ASSERT_TRUE(runUntil([&] { return library->syncQueue()->operationCount() == 0; }, 0));
  auto request = NSFetchRequest::fetchRequestWithEntityName(QStringLiteral("EDBaseCourse"));
  request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("courseID == %@"), QStringLiteral("c13")));
  NSErrorPtr error;
  const auto found = library->libraryMoc()->executeFetchRequestOf<EDBaseCourse>(request, &error);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found.front()->subscribed());
  EXPECT_FALSE(topAlert());
}

// Cancel, and join URLs that are not the store's over https, send nothing: Cancel closes quietly,
// the others close with the failure alert.
TEST_F(EDEnrollScreensTest, CancelAndUntrustedJoinURLsSendNothing) {
  ASSERT_NO_FATAL_FAILURE(showLibrary("phone"));
  setCourseBehindCode(photography());
  ASSERT_NO_FATAL_FAILURE(enterCode(kCode));
  card()->cancelButtonItem()->sendAction();
  EXPECT_FALSE(card()->subscribeBarItem()->isEnabled());
  ASSERT_TRUE(sheetDismissed());
  EXPECT_FALSE(topAlert());
  EXPECT_EQ(joins(), 0u);

  for (const char *joinURL : {"https://feeds.other.test/enroll/photo-2014", "http://www.lumora.test/enroll/photo-2014",
                              "cvms-lumora://www.lumora.test/enroll/photo-2014"}) {
    SCOPED_TRACE(joinURL);
    ASSERT_NO_FATAL_FAILURE(presentPreview({{"name", "Digital Photography"},
                                            {"institutionName", "Harbour College"},
                                            {"ownerName", "Ines Marr"},
                                            {"joinUrl", QString::fromLatin1(joinURL)}}));
    ASSERT_TRUE(preview->validate());
    ASSERT_NO_FATAL_FAILURE(tapAgree());
    ASSERT_TRUE(sheetDismissed());
    ASSERT_TRUE(runUntil([&] { return topAlert() != nullptr; }, 0.1));
    EXPECT_EQ(topAlert()->title(), text("Enroll Fail Title"));
    tapAlert(topAlert(), topAlert()->cancelButtonIndex());
  }
  EXPECT_EQ(joins(), 0u);
  EXPECT_TRUE(server->requestsTo(QStringLiteral("feeds.other.test")).empty());
  for (const auto &r : server->requests())
    EXPECT_FALSE(r.path.startsWith(QLatin1String("/enroll/"))) << r.method.constData() << " " << r.path.toStdString();
}

// The preview's cover: a picture over http(s) within 8 MiB and the wait; anything else is the
// default cover, and the preview stays valid.
TEST_F(EDEnrollScreensTest, CourseArtIsFetchedWithinItsLimitsElseTheDefaultCover) {
  QTemporaryDir dir;
  const QString localArt = dir.filePath(QStringLiteral("art.png"));
  {
    QFile f(localArt);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(solidPNG(7, 9, Qt::red));
  }
  server->route(kWebHost, "GET", QStringLiteral("/art/ok.png"), HTTPScriptedResponse::text(200, solidPNG(7, 9, Qt::red), "image/png"));
  server->route(kWebHost, "GET", QStringLiteral("/art/page.html"),
                HTTPScriptedResponse::text(200, "<html><body>no picture</body></html>", "text/html"));
  QByteArray huge = solidPNG(7, 9, Qt::red);
  huge.append(QByteArray(20 * 1024 * 1024, '\0'));
  server->route(kWebHost, "GET", QStringLiteral("/art/huge.png"), HTTPScriptedResponse::text(200, huge, "image/png"));
  server->route(kWebHost, "GET", QStringLiteral("/art/slow.png"), HTTPScriptedResponse::text(200, solidPNG(7, 9, Qt::red), "image/png"));
  server->setFault(kWebHost, "GET", QStringLiteral("/art/slow.png"), FixtureFault::delay(45));
  const QString base = QStringLiteral("https://") + kWebHost;
  struct Case {
    QString artURL;
    bool fetched;
  };
  for (const Case &c : {Case{base + "/art/ok.png", true}, Case{base + "/art/missing.png", false},
                        Case{base + "/art/page.html", false}, Case{base + "/art/huge.png", false},
                        Case{QUrl::fromLocalFile(localArt).toString(), false}, Case{base + "/art/slow.png", false},
                        Case{QString(), false}}) {
    SCOPED_TRACE(c.artURL.toStdString());
    auto data = std::make_shared<EDEnrollPreviewData>();
    std::atomic<bool> done{false};
    QVariantMap json{{"name", "Digital Photography"},
                     {"institutionName", "Harbour College"},
                     {"ownerName", "Ines Marr"},
                     {"joinUrl", base + "/enroll/photo-2014"}};
    if (!c.artURL.isNull()) json.insert(QStringLiteral("artUrl"), c.artURL);
    data->populateWithJSON(json, [&] { done = true; });
    // The slow picture runs into the 30 s wait on the virtual clock.
    ASSERT_TRUE(runUntil([&] { return done.load(); }, 1.0, 100));
    ASSERT_TRUE(data->courseArt());
    const CGSize size = data->courseArt()->size();
    EXPECT_EQ(size == CGSizeMake(7, 9), c.fetched) << size.width << "x" << size.height;
    EXPECT_TRUE(data->validate());
  }
}

// What the card shows of a preview: the private agreement names every instructor after a line
// break, the label only the first; the binder title is dark on a light binder and white on a dark
// one; the same preview again reloads nothing.
TEST_F(EDEnrollScreensTest, TheCardShowsThePreview) {
  ASSERT_NO_FATAL_FAILURE(showLibrary("phone"));
  server->route(kWebHost, "GET", QStringLiteral("/art/white.png"),
                HTTPScriptedResponse::text(200, solidPNG(60, 80, Qt::white), "image/png"));
  server->route(kWebHost, "GET", QStringLiteral("/art/dark.png"),
                HTTPScriptedResponse::text(200, solidPNG(60, 80, QColor(20, 30, 60)), "image/png"));
  const QString base = QStringLiteral("https://") + kWebHost;
  struct Case {
    const char *visibility;
    const char *art;
    bool shown;
    CGFloat binderTitleWhite;
  };
  for (const Case &c : {Case{"private", "/art/white.png", true, 0x33 / 255.0},
                        Case{"Private", "/art/dark.png", false, 1.0}}) {
    SCOPED_TRACE(c.visibility);
    ASSERT_NO_FATAL_FAILURE(presentPreview({{"name", "Digital Photography"},
                                            {"institutionName", "Harbour College"},
                                            {"ownerName", "Ines Marr, Tom Abel"},
                                            {"visibility", c.visibility},
                                            {"artUrl", base + c.art},
                                            {"joinUrl", base + "/enroll/photo-2014"}}));
    EXPECT_EQ(preview->instructorNames(), QStringLiteral("Ines Marr, Tom Abel"));
    EXPECT_EQ(card()->instructorLabel()->text(), QStringLiteral("Ines Marr"));
    EXPECT_EQ(card()->institutionLabel()->text(), QStringLiteral("Harbour College"));
    EXPECT_EQ(card()->binderSubtitle()->text(), QStringLiteral("Digital Photography"));
    CGFloat white = -1, alpha = 0;
    ASSERT_TRUE(card()->binderSubtitle()->textColor()->getWhite(&white, &alpha));
    EXPECT_NEAR(white, c.binderTitleWhite, 0.01);
    EXPECT_EQ(!card()->topMessageLabel()->isHidden(), c.shown);
    if (c.shown) {
      EXPECT_EQ(card()->topMessageLabel()->text(),
                text("PrivateCourseLegalAgreement") + u'\n' +
                    text("Instructor_Name_Format").replace(QStringLiteral("%@"), QStringLiteral("Ines Marr, Tom Abel")));
    }
    EXPECT_EQ(card()->title(), text("Confirmation"));
    EXPECT_EQ(card()->navigationItem()->rightBarButtonItem(), card()->subscribeBarItem());
    EXPECT_EQ(card()->subscribeBarItem()->title(), text("Agree"));
    const int reloads = card()->reloadCount();
    card()->setEnrollPreviewData(preview);
    EXPECT_EQ(card()->reloadCount(), reloads);
    card()->cancelButtonItem()->sendAction();
    ASSERT_TRUE(sheetDismissed());
  }
}

// The card's layouts: on a phone the lockup stacks cover over texts and the links in portrait and
// puts them side by side in landscape; a short phone takes the small lockup; the lockup is
// centred between the top guide (or the message) and the links.
TEST_F(EDEnrollScreensTest, ThePhoneLayoutsFollowTheOrientation) {
  for (const char *device : {"phone", "phone-small"}) {
    SCOPED_TRACE(device);
    const bool shortPhone = QString::fromLatin1(device) == QLatin1String("phone-small");
    ASSERT_NO_FATAL_FAILURE(showLibrary(device));
    setCourseBehindCode(photography());
    ASSERT_NO_FATAL_FAILURE(enterCode(kCode));
    const auto c = card();
    const auto frameOf = [&](const UIViewPtr &v) { return v->convertRectToView(v->bounds(), c->view()); };
    // The links sit in their row at the bottom, clear of each other (the row's width is left
    // open where the links are stacked).
    const auto linkChecks = [&] {
      const CGRect row = frameOf(c->legalButtonsContainerView());
      EXPECT_NEAR(CGRectGetMaxY(row), c->view()->bounds().size.height - 5, 0.5);
      for (const auto &link : {c->termsAndConditionsButton(), c->privacyButton()}) {
        EXPECT_GE(frameOf(link).origin.y, row.origin.y - 0.5);
        EXPECT_LE(CGRectGetMaxY(frameOf(link)), CGRectGetMaxY(row) + 0.5);
      }
      EXPECT_FALSE(CGRectIntersectsRect(frameOf(c->termsAndConditionsButton()), frameOf(c->privacyButton())));
    };
    const auto portraitChecks = [&] {
      const CGRect backdrop = frameOf(c->courseLockupBackdropView());
      EXPECT_EQ(backdrop.size, CGSizeMake(300, shortPhone ? 203 : 280));
      EXPECT_EQ(frameOf(c->coverArtView()).size, shortPhone ? CGSizeMake(77, 96) : CGSizeMake(100, 124));
      EXPECT_GE(frameOf(c->courseBlockView()).origin.y, CGRectGetMaxY(frameOf(c->coverArtView())) - 1);
      EXPECT_EQ(c->courseNameLabel()->numberOfLines(), shortPhone ? 1 : 2);
      EXPECT_EQ(c->courseNameLabel()->textAlignment(), NSTextAlignmentCenter);
      EXPECT_NEAR(frameOf(c->privacyButton()).origin.y, CGRectGetMaxY(frameOf(c->termsAndConditionsButton())), 0.5);
      linkChecks();
      // Centred between the top guide and the links.
      const CGFloat guide = c->topLayoutGuide().length();
      const CGFloat links = c->legalButtonsContainerView()->frame().origin.y;
      EXPECT_NEAR(backdrop.origin.y, std::floor(guide + (links - guide - backdrop.size.height) / 2), 0.5);
      EXPECT_NEAR(CGRectGetMidX(backdrop), CGRectGetMidX(c->view()->bounds()), 1);
    };
    portraitChecks();
    window->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, false);
    advance(1);
    window->layoutIfNeeded();
    EXPECT_EQ(frameOf(c->courseLockupBackdropView()).size, CGSizeMake(400, 138));
    EXPECT_GE(frameOf(c->courseBlockView()).origin.x, CGRectGetMaxX(frameOf(c->coverArtView())) + 7.5);
    EXPECT_EQ(c->courseNameLabel()->numberOfLines(), 2);
    EXPECT_EQ(c->courseNameLabel()->textAlignment(), NSTextAlignmentNatural);
    EXPECT_NEAR(frameOf(c->privacyButton()).origin.y, frameOf(c->termsAndConditionsButton()).origin.y, 0.5);
    EXPECT_GE(frameOf(c->privacyButton()).origin.x, CGRectGetMaxX(frameOf(c->termsAndConditionsButton())) + 9.5);
    linkChecks();
    window->rotateToInterfaceOrientation(UIInterfaceOrientationPortrait, false);
    advance(1);
    window->layoutIfNeeded();
    portraitChecks();
    c->cancelButtonItem()->sendAction();
    ASSERT_TRUE(sheetDismissed());
    sheet.reset();
    window->setRootViewController(nullptr);
    window.reset();
    EDRootViewController::setSharedInstance(nullptr);
    for (const auto &queue : {library->syncQueue(), library->serverCoursesSyncQueue(),
                              library->serverCourseListSyncQueue(), library->enhancedFeedParseQueue()})
      drainQueue(*queue);
  }
}

class EDEnrollScreensGoldenTest : public EDEnrollScreensTest, public ::testing::WithParamInterface<const char *> {};

// The sheet over the library: the tablet's form sheet, the phone tall, short and in landscape, and
// a private course's card.
TEST_P(EDEnrollScreensGoldenTest, CardGolden) {
  const QString device = QString::fromLatin1(GetParam());
  ASSERT_NO_FATAL_FAILURE(showLibrary(GetParam()));
  const QString prefix = QStringLiteral("enrol-card-") + device;
  setCourseBehindCode(photography());
  ASSERT_NO_FATAL_FAILURE(enterCode(kCode));
  EXPECT_TRUE(matchesGolden(picture(), prefix, QStringLiteral("enrol")));
  if (device == QLatin1String("phone")) {
    window->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, false);
    advance(1);
    EXPECT_TRUE(matchesGolden(picture(), prefix + QStringLiteral("-landscape"), QStringLiteral("enrol")));
    window->rotateToInterfaceOrientation(UIInterfaceOrientationPortrait, false);
    advance(1);
  }
  card()->cancelButtonItem()->sendAction();
  ASSERT_TRUE(sheetDismissed());
  if (device == QLatin1String("phone-small")) return;
  auto course = photography();
  course.visibility = QStringLiteral("private");
  setCourseBehindCode(course);
  ASSERT_NO_FATAL_FAILURE(enterCode(kCode));
  EXPECT_TRUE(matchesGolden(picture(), prefix + QStringLiteral("-private"), QStringLiteral("enrol")));
}

INSTANTIATE_TEST_SUITE_P(Devices, EDEnrollScreensGoldenTest, ::testing::Values("phone", "phone-small", "tablet"),
                         [](const auto &info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });
