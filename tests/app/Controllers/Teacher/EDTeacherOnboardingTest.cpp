// Teacher onboarding against the fixture's pod: the sign-up step for an account the wake answers
// "none", the terms step pushed from it or opened alone, the save that makes the teacher active
// with the agreed terms, and a refused save that keeps the step open for a retry.

#include "TeacherScreensTest.h"
#include "../../../platform/QuartzCore/GoldenImage.h"
#include "TestImages.h"

#include "Controllers/Teacher/EDAddCourseStep1ViewController.h"
#include "Controllers/Teacher/EDAddCourseStep2ViewController.h"
#include "Controllers/Teacher/EDColdStartEditInstructorProfileViewController.h"
#include "Controllers/Teacher/EDColdStartTermsViewController.h"
#include "Controllers/Teacher/Materials/EDGenericPropertyListViewController.h"
#include "Network/LMRWakeResponse.h"
#include "Shell/Controls/EDBackBarButtonItem.h"
#include "Teacher/LMRServerConstants.h"
#include "Teacher/LMRTeacher.h"

#include "Foundation/NSUserDefaults.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/_UIAlertWindow.h"

#include <QJsonDocument>

using namespace lumora::test;

class EDTeacherOnboardingTest : public TeacherScreensTest {
protected:
  void SetUp() override {
    TeacherScreensTest::SetUp();
    fetchServerConstants();
    NSUserDefaults::standardUserDefaults()->setInteger(1, QStringLiteral("EDWelcomeScreenVersion"));
  }
  void TearDown() override {
    sheet.reset();
    // No window left to turn: a turn would start an animation that outlives the test.
    if (window) window->setRootViewController(nullptr);
    window.reset();
    UIDevice::currentDevice()->setOrientation(UIDeviceOrientationPortrait);
    TeacherScreensTest::TearDown();
  }
  // The wake answered again after the fixture's account changed, as a login does.
  void wakeAs(const std::function<void(TeacherFixtureAccount &)> &change, bool hasTeacher) {
    teachers->editTeacher(5150, change);
    const auto wake = wakeTheSignedInTeacher([this](const auto &done) { return runUntil(done, 0); });
    ASSERT_TRUE(wake);
    const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
    data->setWakeResponse(wake);
    if (!hasTeacher) data->setTeacher(nullptr);
  }
  // The root on screen (the student library), the step presented over it as the login does.
  void present(const UIViewControllerPtr &step, bool landscape = true) {
    UIDevice::currentDevice()->setOrientation(landscape ? UIDeviceOrientationLandscapeLeft : UIDeviceOrientationPortrait);
    window = std::make_shared<UIWindow>(landscape ? CGRectMake(0, 0, 1024, 768) : CGRectMake(0, 0, 768, 1024));
    const auto root = EDRootViewController::sharedInstance();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    advance(1);
    sheet = std::make_shared<UINavigationController>(step);
    sheet->setModalPresentationStyle(UIModalPresentationFormSheet);
    root->presentViewControllerAnimatedCompletion(sheet, false);
    settle();
  }
  void fillSignUp(const std::shared_ptr<EDColdStartEditInstructorProfileViewController> &step) {
    const auto form = step->editInstructorProfileView();
    form->didUpdatePhoto(nullptr, columnsImage(80, 80));
    const auto field = form->institutionRow()->rightTextField();
    field->setText(QStringLiteral("Harbour School"));
    field->sendActionsForControlEvents(UIControlEventEditingChanged);
    form->institutionTypeButtonTapped();
    settle();
    const auto types = form->institutionTypePicker();
    ASSERT_EQ(sheet->topViewController(), types);
    types->setSelectedCategory(types->categories().value(0));
    sheet->popViewControllerAnimated(false);
    settle();
    EXPECT_FALSE(step->nextItem()->isEnabled()) << "still without a biography";
    form->textViewDidBeginEditing(form->bioTextView());
    form->bioTextView()->insertText(QStringLiteral("Tides and harbours."));
    settle();
  }
  std::vector<FixtureRequest> teacherWrites() const {
    std::vector<FixtureRequest> found;
    for (const auto &request : server->requestsTo(QLatin1String(FixtureHost::kTeacherPod)))
      if ((request.method == "POST" || request.method == "PUT") && request.path.endsWith(QStringLiteral("/teachers/5150")))
        found.push_back(request);
    return found;
  }
  UIAlertViewPtr topAlert() const { return std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top()); }
  void click(const UIAlertViewPtr &alert, NSInteger index) {
    ASSERT_TRUE(alert);
    alert->dismissWithClickedButtonIndexAnimated(index, false);
    processEvents();
    settle();
  }

  std::shared_ptr<UINavigationController> sheet;
};

// A store account without a teaching account: the sign-up step (Next only once picture,
// institution, type and biography are in), the required terms pushed with Back, Send by Email,
// Agree after its confirmation; the teacher is created active with the agreed terms and the
// workspace opens; the completion hears YES once.
TEST_F(EDTeacherOnboardingTest, ANewTeacherSignsUpAgreesToTheTermsAndIsCreated) {
  wakeAs(
      [](TeacherFixtureAccount &t) {
        t.accountState = QStringLiteral("none");
        t.agreedTermsId = QString();
        t.requiredTermsId = QStringLiteral("terms-3");
      },
      false);
  std::vector<bool> heard;
  const auto step = std::make_shared<EDColdStartEditInstructorProfileViewController>(
      EDColdStartCommonViewController::kNextStepOpenWorkspace, [&](bool saved) { heard.push_back(saved); });
  present(step);
  EXPECT_EQ(step->navigationItem()->title(), QStringLiteral("Instructor Profile"));
  EXPECT_TRUE(step->newTeacher());
  EXPECT_FALSE(step->nextItem()->isEnabled());
  fillSignUp(step);
  ASSERT_TRUE(step->nextItem()->isEnabled());
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("onboarding-profile"), QStringLiteral("teacher")));

  step->nextTapped();
  settle();
  const auto terms = std::dynamic_pointer_cast<EDColdStartTermsViewController>(sheet->topViewController());
  ASSERT_TRUE(terms);
  EXPECT_EQ(terms->teacher(), step->teacher());
  EXPECT_TRUE(std::dynamic_pointer_cast<EDBackBarButtonItem>(terms->navigationItem()->leftBarButtonItem()));
  ASSERT_TRUE(runUntil([&] { return !terms->tos().isEmpty(); }, 0.1));
  settle();
  EXPECT_FALSE(terms->emailButton()->isHidden());
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("onboarding-terms"), QStringLiteral("teacher")));

  terms->emailButtonTapped();
  settle();
  ASSERT_TRUE(terms->mailComposeController());
  EXPECT_EQ(terms->mailComposeController()->messageBody(), terms->tos());
  EXPECT_FALSE(terms->mailComposeController()->isHTML());
  EXPECT_TRUE(terms->mailComposeController()->toRecipients().isEmpty());
  terms->didFinishWithResult(terms->mailComposeController().get(), MFMailComposeResultCancelled, nullptr);
  settle();

  // Agree, then Cancel in the confirmation: nothing is saved.
  terms->agreeTapped();
  click(topAlert(), 0);
  EXPECT_TRUE(teacherWrites().empty());
  terms->agreeTapped();
  click(topAlert(), 1);
  ASSERT_TRUE(runUntil([&] { return !heard.empty(); }, 0.1));
  settle();
  EXPECT_EQ(heard, std::vector<bool>{true});
  const auto writes = teacherWrites();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].method, "POST");
  const auto body = QJsonDocument::fromJson(writes[0].body).toVariant().toMap();
  EXPECT_EQ(body.value("accountState"), QStringLiteral("active"));
  EXPECT_EQ(body.value("agreedTermsVersion"), QStringLiteral("terms-3"));
  EXPECT_EQ(body.value("primaryInstitution").toMap().value("name"), QStringLiteral("Harbour School"));
  EXPECT_EQ(body.value("originalFilename"), QStringLiteral("profile-pic.jpg"));
  EXPECT_EQ(body.value("description"), QStringLiteral("Tides and harbours."));
  EXPECT_FALSE(sheet->presentingViewController());
  // The fixture keeps the saved teacher: the next wake says "active".
  EXPECT_EQ(teachers->teacher(5150)->accountState, QStringLiteral("active"));
  EXPECT_EQ(teachers->teacher(5150)->agreedTermsId, QStringLiteral("terms-3"));
}

// Terms alone (changed terms): Cancel shown, the session's teacher updated; a refused save alerts,
// keeps the step and tells NO; the retry completes with YES.
TEST_F(EDTeacherOnboardingTest, NewTermsAloneUpdateTheTeacherAndARefusedSaveCanBeRetried) {
  wakeAs([](TeacherFixtureAccount &t) { t.requiredTermsId = QStringLiteral("terms-3"); }, true);
  std::vector<bool> heard;
  const auto terms = std::make_shared<EDColdStartTermsViewController>(
      nullptr, EDColdStartCommonViewController::kNextStepOpenWorkspace, [&](bool saved) { heard.push_back(saved); });
  present(terms);
  EXPECT_EQ(terms->navigationItem()->leftBarButtonItem()->title(), QStringLiteral("Cancel"));
  EXPECT_FALSE(terms->newTeacher());
  ASSERT_TRUE(terms->teacher());

  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "PUT",
                   QLatin1String(TeacherFixturePath::kBase) + QStringLiteral("/teachers/5150"),
                   FixtureFault::withStatus(500).once());
  terms->agreeTapped();
  click(topAlert(), 1);
  ASSERT_TRUE(runUntil([&] { return !heard.empty(); }, 0.1));
  settle();
  EXPECT_EQ(heard, std::vector<bool>{false});
  ASSERT_TRUE(terms->shownAlert());
  EXPECT_EQ(terms->shownAlert()->title(), QStringLiteral("Unable to Create Profile"));
  click(terms->shownAlert(), 0);
  EXPECT_TRUE(sheet->presentingViewController());
  EXPECT_TRUE(terms->navigationItem()->rightBarButtonItem()->isEnabled());

  terms->agreeTapped();
  click(topAlert(), 1);
  ASSERT_TRUE(runUntil([&] { return heard.size() == 2; }, 0.1));
  settle();
  EXPECT_EQ(heard, (std::vector<bool>{false, true}));
  const auto writes = teacherWrites();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[1].method, "PUT");
  EXPECT_EQ(QJsonDocument::fromJson(writes[1].body).toVariant().toMap().value("agreedTermsVersion"),
            QStringLiteral("terms-3"));
  EXPECT_EQ(LMRQXSession::sharedInstance()->teacher()->agreedTermsVersion(), QStringLiteral("terms-3"));
  EXPECT_FALSE(sheet->presentingViewController());
}

// An account the wake calls "new" is updated, not created; without required terms the sign-up step
// saves at once, and with next step 2 the sheet goes on to the new-course wizard.
TEST_F(EDTeacherOnboardingTest, ANewAccountIsUpdatedAndGoesOnToTheWizard) {
  wakeAs(
      [](TeacherFixtureAccount &t) {
        t.accountState = QStringLiteral("new");
        t.requiredTermsId = QString();
      },
      false);
  std::vector<bool> heard;
  const auto step = std::make_shared<EDColdStartEditInstructorProfileViewController>(
      EDColdStartCommonViewController::kNextStepNewCourseInSheet, [&](bool saved) { heard.push_back(saved); });
  present(step);
  EXPECT_FALSE(step->newTeacher());
  fillSignUp(step);
  step->nextTapped();
  ASSERT_TRUE(runUntil([&] { return !heard.empty(); }, 0.1));
  settle();
  EXPECT_EQ(heard, std::vector<bool>{true});
  const auto writes = teacherWrites();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].method, "PUT");
  EXPECT_EQ(QJsonDocument::fromJson(writes[0].body).toVariant().toMap().value("agreedTermsVersion"),
            QStringLiteral("terms-2")) << "the agreed terms as the wake had them";
  EXPECT_TRUE(sheet->presentingViewController());
  EXPECT_TRUE(std::dynamic_pointer_cast<EDAddCourseStep1ViewController>(sheet->topViewController()));
}

// Required terms that are left out, empty or blank all skip the terms step: the sign-up step saves
// at once. Whatever the wake sent, also an empty text, is what the teacher agrees to; left out, the
// terms agreed before stay.
TEST_F(EDTeacherOnboardingTest, NoOrEmptyRequiredTermsSkipTheTermsStep) {
  struct Case {
    const char *name;
    QString required;
    bool sentEmpty;
    QString agreed;
  };
  const std::vector<Case> cases{{"left out", QString(), false, QStringLiteral("terms-2")},
                                {"empty", QString(), true, QString()},
                                {"blank", QStringLiteral("  "), false, QStringLiteral("  ")}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    server->clearRequests();
    teachers->editTeacher(5150, [](TeacherFixtureAccount &t) { t.teacherFields.clear(); });
    wakeAs(
        [&](TeacherFixtureAccount &t) {
          t.accountState = QStringLiteral("none");
          t.agreedTermsId = QStringLiteral("terms-2");
          t.requiredTermsId = c.required;
          t.requiredTermsIdSentEmpty = c.sentEmpty;
        },
        false);
    std::vector<bool> heard;
    const auto step = std::make_shared<EDColdStartEditInstructorProfileViewController>(
        EDColdStartCommonViewController::kNextStepOpenWorkspace, [&](bool saved) { heard.push_back(saved); });
    present(step);
    fillSignUp(step);
    step->nextTapped();
    EXPECT_EQ(sheet->topViewController(), step) << "no terms step pushed";
    ASSERT_TRUE(runUntil([&] { return !heard.empty(); }, 0.1));
    settle();
    EXPECT_EQ(heard, std::vector<bool>{true});
    const auto writes = teacherWrites();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].method, "POST");
    const auto body = QJsonDocument::fromJson(writes[0].body).toVariant().toMap();
    ASSERT_TRUE(body.contains("agreedTermsVersion"));
    EXPECT_EQ(body.value("agreedTermsVersion").toString(), c.agreed);
    EXPECT_FALSE(sheet->presentingViewController());
    sheet.reset();
  }
}

// The sign-up walk a store account without a teaching account takes from Create a Course, the
// sheet's picture in both orientations at the profile, the required terms and the new-course
// wizard's two steps (the first filled with its cover, names and description), in the same sheet.
class EDTeacherOnboardingWalkTest : public EDTeacherOnboardingTest, public ::testing::WithParamInterface<bool> {
protected:
  // The sheet alone: the library behind it takes the new teacher's picture and name when they come.
  void expectPicture(const char *step) {
    settle();
    const QString name = QStringLiteral("onboarding-walk-%1-%2").arg(QLatin1String(step),
                                                                    GetParam() ? "landscape" : "portrait");
    const CGRect sheetFrame = sheet->view()->convertRectToView(sheet->view()->bounds(), nullptr);
    const QImage sheetPicture = screenPicture(*window).copy(
        QRect(int(sheetFrame.origin.x), int(sheetFrame.origin.y), int(sheetFrame.size.width), int(sheetFrame.size.height)));
    EXPECT_TRUE(matchesGolden(sheetPicture, name, QStringLiteral("teacher"))) << step;
  }
};

TEST_P(EDTeacherOnboardingWalkTest, EveryStepOfTheSignUpWalk) {
  wakeAs(
      [](TeacherFixtureAccount &t) {
        t.accountState = QStringLiteral("none");
        t.agreedTermsId = QString();
        t.requiredTermsId = QStringLiteral("terms-3");
      },
      false);
  std::vector<bool> heard;
  const auto step = std::make_shared<EDColdStartEditInstructorProfileViewController>(
      EDColdStartCommonViewController::kNextStepNewCourseInSheet, [&](bool saved) { heard.push_back(saved); });
  present(step, GetParam());
  fillSignUp(step);
  expectPicture("profile");

  step->nextTapped();
  settle();
  const auto terms = std::dynamic_pointer_cast<EDColdStartTermsViewController>(sheet->topViewController());
  ASSERT_TRUE(terms);
  ASSERT_TRUE(runUntil([&] { return !terms->tos().isEmpty(); }, 0.1));
  expectPicture("terms");

  terms->agreeTapped();
  click(topAlert(), 1);
  ASSERT_TRUE(runUntil([&] { return !heard.empty(); }, 0.1));
  const auto first = std::dynamic_pointer_cast<EDAddCourseStep1ViewController>(sheet->topViewController());
  ASSERT_TRUE(first);
  const auto form = first->step1View();
  first->didUpdatePhoto(nullptr, columnsImage(120, 120));
  for (const auto &[row, text] : {std::pair{form->courseNameTextField(), QStringLiteral("Tide Pools")},
                                  std::pair{form->shortNameTextField(), QStringLiteral("MAR 101")},
                                  std::pair{form->departmentTextField(), QStringLiteral("Marine Science")}}) {
    row->rightTextField()->setText(text);
    row->rightTextField()->sendActionsForControlEvents(UIControlEventEditingChanged);
  }
  form->textViewDidBeginEditing(form->descriptionTextView());
  form->descriptionTextView()->insertText(QStringLiteral("What the tide leaves behind."));
  ASSERT_TRUE(first->nextItem()->isEnabled());
  expectPicture("course-1");

  first->nextTapped();
  settle();
  const auto second = std::dynamic_pointer_cast<EDAddCourseStep2ViewController>(sheet->topViewController());
  ASSERT_TRUE(second);
  second->courseTypeVC()->setSelfPaceWithDuration(6);
  second->viewWillAppear(false);
  // The teacher just made is the session's: the wizard takes its school and level.
  const auto teacher = LMRQXSession::sharedInstance()->teacher();
  ASSERT_TRUE(teacher);
  EXPECT_EQ(teacher->agreedTermsVersion(), QStringLiteral("terms-3"));
  EXPECT_EQ(second->step2View()->levelButton()->rightTitleText(), QStringLiteral("Primary School"));
  expectPicture("course-2");
  EXPECT_EQ(heard, std::vector<bool>{true});
}
INSTANTIATE_TEST_SUITE_P(Orientations, EDTeacherOnboardingWalkTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Landscape" : "Portrait"; });
