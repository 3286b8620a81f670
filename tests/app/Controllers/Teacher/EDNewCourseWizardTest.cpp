// The new-course wizard from the dashboard's Create row against the fixture's teacher pod: the
// texts of step 1 and their validity, the settings of step 2 with their preselections, the body
// the pod receives, the list after a created course, and the refusals that keep the wizard open.

#include "TeacherScreensTest.h"
#include "TeacherTaps.h"
#include "../../../platform/QuartzCore/GoldenImage.h"

#include "Controllers/Teacher/EDAddCourseStep1ViewController.h"
#include "Controllers/Teacher/EDAddCourseStep2ViewController.h"
#include "Controllers/Teacher/EDLicenseChooserViewController.h"
#include "Controllers/Library/EDCourseLibrariesContainingViewController.h"
#include "Controllers/Teacher/EDTeacherDashboardViewController.h"
#include "Shell/Root/EDStudyViewController.h"
#include "Network/LMRGeneralDAO.h"
#include "Network/LMRTeacherSessionData.h"
#include "Teacher/LMRCourseService.h"
#include "Teacher/LMRLiteCourse.h"
#include "Teacher/LMRServerConstants.h"

#include "Foundation/NSLocale.h"
#include "Foundation/NSUserDefaults.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIPopoverController.h"
#include "UIKit/_UIAlertWindow.h"

#include <QJsonDocument>

using namespace lumora::test;

namespace {
QByteArray EDNewCourseWizardTest_serverError(const char *code) {
  return QJsonDocument::fromVariant(QVariantMap{{"errorType", "CourseException"},
                                                {"message", "refused"},
                                                {"errorCode", QLatin1String(code)},
                                                {"errorCodes", QVariantList{QLatin1String(code)}}})
      .toJson(QJsonDocument::Compact);
}

void EDNewCourseWizardTest_type(const EDCellTextFieldPtr &row, const QString &text) {
  const auto field = row->rightTextField();
  field->setText(text);
  field->sendActionsForControlEvents(UIControlEventEditingChanged);
}
} // namespace

class EDNewCourseWizardTest : public TeacherScreensTest {
protected:
  void SetUp() override {
    TeacherScreensTest::SetUp();
    fetchServerConstants();
    languages = NSLocale::preferredLanguages();
    NSLocale::setPreferredLanguages({QStringLiteral("en-US")});
  }
  void TearDown() override {
    NSLocale::setPreferredLanguages(languages);
    if (window) window->setRootViewController(nullptr);
    step1.reset();
    dashboard.reset();
    TeacherScreensTest::TearDown();
  }

  // The dashboard with its list, then the wizard through the Create row's action.
  // The root on screen with the teacher workspace showing, as a signed-in teacher sees it.
  void openWizard() {
    // The welcome page has been seen.
    NSUserDefaults::standardUserDefaults()->setInteger(1, QStringLiteral("EDWelcomeScreenVersion"));
    dashboard = launchToTeacherWorkspace();
    ASSERT_TRUE(dashboard);
    dashboard->addNewCourseTapped();
    settle();
    wizard = std::dynamic_pointer_cast<UINavigationController>(dashboard->presentedViewController());
    ASSERT_TRUE(wizard);
    step1 = std::dynamic_pointer_cast<EDAddCourseStep1ViewController>(wizard->topViewController());
    ASSERT_TRUE(step1);
  }
  void fillStep1(const QString &name = QStringLiteral("  Pond Life  ")) {
    const auto form = step1->step1View();
    EDNewCourseWizardTest_type(form->courseNameTextField(), name);
    EDNewCourseWizardTest_type(form->shortNameTextField(), QStringLiteral(" BIO 120 "));
    EDNewCourseWizardTest_type(form->departmentTextField(), QStringLiteral("Biology"));
    form->textViewDidBeginEditing(form->descriptionTextView());
    form->descriptionTextView()->insertText(QStringLiteral("Ponds through the year."));
    settle();
  }
  std::shared_ptr<EDAddCourseStep2ViewController> next() {
    step1->nextTapped();
    settle();
    return std::dynamic_pointer_cast<EDAddCourseStep2ViewController>(wizard->topViewController());
  }
  // A choice made on a list as a tap makes it, and the form shown again.
  void pick(const std::shared_ptr<EDAddCourseStep2ViewController> &step2,
            const EDGenericPropertyListViewControllerPtr &list, int row) {
    list->setSelectedCategory(list->categories().at(row));
    list->setSelectedIndex(row);
    step2->viewWillAppear(false);
  }
  void fillStep2(const std::shared_ptr<EDAddCourseStep2ViewController> &step2) {
    pick(step2, step2->categoryVC(), 0);
    pick(step2, step2->subcategoryVC(), 1);
    step2->courseTypeVC()->setSelfPaceWithDuration(6);
    step2->didSelectLicense(EDLicenseType::getLicenses().front());
    step2->viewWillAppear(false);
  }
  std::optional<QVariantMap> sentCreateBody(std::size_t from) {
    const auto all = server->requestsTo(QLatin1String(FixtureHost::kTeacherPod));
    for (std::size_t i = from; i < all.size(); ++i)
      if (all[i].method == "POST" && all[i].path.endsWith(QStringLiteral("/courses")))
        return QJsonDocument::fromJson(all[i].body).toVariant().toMap();
    return std::nullopt;
  }
  void failCreates(const FixtureFault &fault) {
    server->setFault(QLatin1String(FixtureHost::kTeacherPod), "POST",
                     QLatin1String(TeacherFixturePath::kBase) + QStringLiteral("/courses"), fault);
  }
  bool answered(const std::shared_ptr<EDAddCourseStep2ViewController> &step2) {
    return runUntil([&] { return !step2->isCreating(); }, 0.1);
  }

  QStringList languages;
  std::shared_ptr<EDTeacherDashboardViewController> dashboard;
  std::shared_ptr<UINavigationController> wizard;
  std::shared_ptr<EDAddCourseStep1ViewController> step1;
};

// Next follows the four texts: blanks, a missing one and the placeholder typed as the description
// keep it off; the request carries the trimmed texts, the file name and no cover without an image.
TEST_F(EDNewCourseWizardTest, StepOneIsValidOnlyWithItsFourTexts) {
  openWizard();
  const auto form = step1->step1View();
  EXPECT_FALSE(step1->nextItem()->isEnabled());
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("new-course-1-empty"), QStringLiteral("teacher")));
  struct Case {
    const char *name;
    QString courseName, description;
    bool valid;
  } cases[] = {
      {"blank name", QStringLiteral("   \n"), QStringLiteral("About ponds"), false},
      {"placeholder as description", QStringLiteral("Pond Life"), QStringLiteral("Enter description"), false},
      {"blank description", QStringLiteral("Pond Life"), QStringLiteral("  "), false},
      {"all filled", QStringLiteral("  Pond Life "), QStringLiteral("About ponds"), true},
  };
  EDNewCourseWizardTest_type(form->shortNameTextField(), QStringLiteral(" BIO 120 "));
  EDNewCourseWizardTest_type(form->departmentTextField(), QStringLiteral("Biology"));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    form->descriptionTextView()->setText(c.description);
    form->textViewDidChange(form->descriptionTextView());
    EDNewCourseWizardTest_type(form->courseNameTextField(), c.courseName);
    EXPECT_EQ(step1->nextItem()->isEnabled(), c.valid);
  }
  const auto request = step1->createCourseRequestFromFormValues();
  EXPECT_EQ(request->longName(), "Pond Life");
  EXPECT_EQ(request->shortName(), "BIO 120");
  EXPECT_EQ(request->department(), "Biology");
  EXPECT_EQ(request->outlineNumberFormat(), "dec");
  EXPECT_TRUE(request->coverArtRef().isEmpty());
  EXPECT_EQ(request->originalFilename(), "CourseImage.jpg");
  EXPECT_TRUE(request->descriptionBody().contains(QStringLiteral("About ponds")));

  // An emptied description gets its placeholder back when editing ends.
  form->descriptionTextView()->setText(QString());
  form->textViewDidEndEditing(form->descriptionTextView());
  EXPECT_EQ(form->descriptionTextView()->text(), "Enter description");
  form->textViewDidChange(form->descriptionTextView());
  EXPECT_FALSE(step1->nextItem()->isEnabled());
}

// The device language picks the server's language by its first two letters in any case, else the
// server's English, else none; the teacher's type picks the level; the primary institution is the
// first institution.
TEST_F(EDNewCourseWizardTest, StepTwoPreselectsFromTheDeviceAndTheTeacher) {
  openWizard();
  fillStep1();
  struct Case {
    QStringList device;
    QString code;
  } cases[] = {
      {{QStringLiteral("de-CH")}, QStringLiteral("de")},
      {{QStringLiteral("fr-FR"), QStringLiteral("de")}, QStringLiteral("en")},
      {{}, QStringLiteral("en")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.device.join(',').toStdString());
    NSLocale::setPreferredLanguages(c.device);
    auto step2 = std::make_shared<EDAddCourseStep2ViewController>(step1->createCourseRequestFromFormValues());
    step2->view();
    const auto language = step2->languageVC()->selectedCategory();
    ASSERT_TRUE(language);
    EXPECT_EQ(language->code().toString(), c.code);
  }
  NSLocale::setPreferredLanguages({QStringLiteral("en-US")});
  const auto step2 = next();
  ASSERT_TRUE(step2);
  ASSERT_TRUE(step2->levelVC()->selectedCategory());
  EXPECT_EQ(step2->levelVC()->selectedCategory()->name(), "University");
  EXPECT_EQ(step2->step2View()->levelButton()->rightTitleText(), "University");
  EXPECT_EQ(step2->step2View()->institutionButton()->rightTitleText(), "Lumen Academy");
  EXPECT_TRUE(step2->step2View()->discussionsSwitch()->isOn());
  EXPECT_FALSE(step2->nextItem()->isEnabled());
  // No type yet, and asking made none of the type screen.
  EXPECT_FALSE(step2->courseTypeVC()->isSelfPaced() || step2->courseTypeVC()->isInSession());
  EXPECT_FALSE(step2->courseTypeVC()->isViewLoaded());

  // A category with children shows Subcategory at "Optional"; another one starts its own list.
  pick(step2, step2->categoryVC(), 0);
  EXPECT_TRUE(step2->step2View()->showsSubcategory());
  pick(step2, step2->subcategoryVC(), 0);
  EXPECT_EQ(step2->step2View()->subcategoryButton()->rightTitleText(), "Biology");
  pick(step2, step2->categoryVC(), 1);
  EXPECT_TRUE(step2->step2View()->showsSubcategory());
  EXPECT_EQ(step2->step2View()->subcategoryButton()->rightTitleText(), "Optional");
  EXPECT_FALSE(step2->subcategoryVC()->selectedCategory());
  step2->courseTypeVC()->setSelfPaceWithDuration(6);
  step2->viewWillAppear(false);
  EXPECT_FALSE(step2->nextItem()->isEnabled()) << "no licence yet";
  step2->didSelectLicense(EDLicenseType::getLicenses().front());
  EXPECT_TRUE(step2->nextItem()->isEnabled());
  step2->syncCourseRequest();
  EXPECT_FALSE(step2->createCourseRequest()->subCategory().isValid());
  EXPECT_FALSE(step2->createCourseRequest()->isExplicit().isValid()) << "never flipped, never sent";
  settle();
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("new-course-2-filled"), QStringLiteral("teacher")));

  // Back and Next again: the same step 2 with its choices, and the new name in the request.
  step2->backTapped();
  settle();
  EDNewCourseWizardTest_type(step1->step1View()->courseNameTextField(), QStringLiteral("Pond Life II"));
  EXPECT_EQ(next(), step2);
  EXPECT_TRUE(step2->nextItem()->isEnabled());
  EXPECT_EQ(step2->createCourseRequest()->longName(), "Pond Life II");
}

// Next sends every member of the request, the description in its container, and only a created
// course closes the wizard; the dashboard's list then has it first.
TEST_F(EDNewCourseWizardTest, ACreatedCourseClosesTheWizardAndLeadsTheList) {
  openWizard();
  fillStep1();
  const auto step2 = next();
  ASSERT_TRUE(step2);
  fillStep2(step2);
  ASSERT_TRUE(step2->nextItem()->isEnabled());
  const std::size_t before = server->requestsTo(QLatin1String(FixtureHost::kTeacherPod)).size();
  step2->nextTapped();
  EXPECT_FALSE(step2->nextItem()->isEnabled());
  EXPECT_FALSE(step2->step2View()->isUserInteractionEnabled());
  ASSERT_TRUE(runUntil([&] { return !dashboard->presentedViewController(); }, 0.1));
  const auto body = sentCreateBody(before);
  ASSERT_TRUE(body);
  const auto constants = LMRQXSession::sharedInstance()->serverConstants();
  EXPECT_EQ(body->value("longName"), "Pond Life");
  EXPECT_EQ(body->value("shortName"), "BIO 120");
  EXPECT_EQ(body->value("department"), "Biology");
  EXPECT_TRUE(body->value("descriptionBody").toString().startsWith(QStringLiteral("<div>")));
  EXPECT_TRUE(body->value("descriptionBody").toString().contains(QStringLiteral("Ponds through the year.")));
  EXPECT_EQ(body->value("originalFilename"), "CourseImage.jpg");
  EXPECT_EQ(body->value("outlineNumberFormat"), "dec");
  EXPECT_EQ(body->value("language"), "en");
  EXPECT_EQ(body->value("duration").toInt(), 6);
  EXPECT_EQ(body->value("inSession").toBool(), false);
  EXPECT_EQ(body->value("category").toInt(), 1);
  EXPECT_EQ(body->value("subCategory").toInt(), 12);
  EXPECT_EQ(body->value("institution"), "9001");
  EXPECT_TRUE(body->contains("eduLevel"));
  EXPECT_EQ(body->value("license"), EDLicenseType::getLicenses().front()->shortName());
  EXPECT_EQ(body->value("allowsDiscussion").toBool(), true);
  EXPECT_FALSE(body->contains("isExplicit"));
  EXPECT_FALSE(body->contains("coverArtRef"));

  ASSERT_TRUE(runUntil(
      [&] {
        const auto list = dashboard->courseTableVC()->courseList();
        return !list.isEmpty() && list.front()->longName() == QLatin1String("Pond Life");
      },
      0.1))
      << [&] {
           QStringList names;
           for (const auto &c : dashboard->courseTableVC()->courseList()) names << c->longName();
           return names.join(QStringLiteral(", ")).toStdString();
         }();
  EXPECT_EQ(teachers->course(dashboard->courseTableVC()->courseList().front()->id())->value("department"), "Biology");
}

// A refusal unlocks step 2 with its choices and says why once: the quota code as the course-limit
// alert, any other as its own; a retry then sends the description in one container, not two.
TEST_F(EDNewCourseWizardTest, ARefusedCourseKeepsTheWizardOpenForARetry) {
  openWizard();
  fillStep1();
  const auto step2 = next();
  ASSERT_TRUE(step2);
  fillStep2(step2);
  struct Case {
    const char *name;
    FixtureFault fault;
    QString message;
  } cases[] = {
      {"quota", FixtureFault::withStatus(500, EDNewCourseWizardTest_serverError("TCHR_COURSE_QUOTA_EXCEEDED")),
       "You cannot create another course because you have reached your 12 course limit."},
      {"plain", FixtureFault::withStatus(500, EDNewCourseWizardTest_serverError("SOMETHING_ELSE")),
       "The course could not be created. Try again later."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    server->clearFaults();
    failCreates(c.fault);
    step2->nextTapped();
    ASSERT_TRUE(answered(step2));
    processEvents();
    EXPECT_EQ(dashboard->presentedViewController(), wizard);
    EXPECT_EQ(wizard->topViewController(), step2);
    EXPECT_TRUE(step2->nextItem()->isEnabled());
    EXPECT_TRUE(step2->step2View()->isUserInteractionEnabled());
    EXPECT_EQ(step2->step2View()->licenseButton()->rightTitleText(), EDLicenseType::getLicenses().front()->name());
    ASSERT_TRUE(step2->shownAlert());
    EXPECT_EQ(step2->shownAlert()->message(), c.message);
    step2->shownAlert()->dismissWithClickedButtonIndexAnimated(step2->shownAlert()->cancelButtonIndex(), false);
    processEvents();
  }
  server->clearFaults();
  const std::size_t before = server->requestsTo(QLatin1String(FixtureHost::kTeacherPod)).size();
  step2->nextTapped();
  ASSERT_TRUE(runUntil([&] { return !dashboard->presentedViewController(); }, 0.1));
  const auto body = sentCreateBody(before);
  ASSERT_TRUE(body);
  EXPECT_FALSE(body->value("descriptionBody").toString().startsWith(QStringLiteral("<div><div>")));
}

// The License row opens the chooser, which reports its preselection at once (no course open:
// none); the list takes the height it has and scrolls; a tap chooses for the wizard; the info
// button shows the licence in a popover at least 64 points high.
TEST_F(EDNewCourseWizardTest, TheLicenceIsChosenOnItsOwnScreen) {
  openWizard();
  fillStep1();
  const auto step2 = next();
  ASSERT_TRUE(step2);
  step2->didSelectLicense(EDLicenseType::getLicenses().front());
  step2->step2View()->licenseButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  settle();
  const auto chooser = std::dynamic_pointer_cast<EDLicenseChooserViewController>(wizard->topViewController());
  ASSERT_TRUE(chooser);
  EXPECT_EQ(chooser->selectedLicense(), EDLicenseType::getLicenses().front()) << "the wizard's licence is shown";
  const auto licenses = EDLicenseType::getLicenses();
  ASSERT_GE(licenses.size(), 8u);
  const CGRect list = chooser->tableView()->UIView::frame();
  // More rows than 375 points hold, all shown while the sheet has the room.
  EXPECT_EQ(list.size.height, EDLicenseChooserViewController::kRowHeight * CGFloat(licenses.size()));
  EXPECT_GT(list.size.height, 375);
  EXPECT_FALSE(chooser->tableView()->isScrollEnabled());
  EXPECT_LE(CGRectGetMaxY(chooser->footerLabel()->UIView::frame()), chooser->view()->bounds().size.height);

  const NSIndexPath second = NSIndexPath::indexPathForRow(1, 0);
  chooser->tableView()->selectRowAtIndexPathAnimatedScrollPosition(second, false, UITableViewScrollPositionNone);
  chooser->didSelectRowAtIndexPath(chooser->tableView(), second);
  EXPECT_EQ(step2->selectedLicenseType(), licenses[1]);
  EXPECT_EQ(step2->createCourseRequest()->license(), licenses[1]->shortName());

  const auto cell = std::dynamic_pointer_cast<EDMaterialLicenseCell>(
      chooser->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
  ASSERT_TRUE(cell);
  cell->infoTapped();
  settle();
  ASSERT_TRUE(chooser->licenseInfoPopover() && chooser->licenseInfoPopover()->isPopoverVisible());
  const auto info = chooser->licenseInformationViewController();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->licenseTitle()->text(), licenses[0]->name());
  EXPECT_EQ(info->preferredContentSize().width, 320);
  EXPECT_GE(info->preferredContentSize().height, 64);
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("new-course-licence"), QStringLiteral("teacher")));
  chooser->licenseInfoPopover()->dismissPopoverAnimated(false);
  settle();

  chooser->didTapBack();
  settle();
  EXPECT_EQ(wizard->topViewController(), step2);
  EXPECT_EQ(step2->step2View()->licenseButton()->rightTitleText(), licenses[1]->name());
  EXPECT_TRUE(step2->nextItem()->isEnabled() == bool(step2->courseTypeVC()->isSelfPaced() ||
                                                      step2->courseTypeVC()->isInSession()));
}

// Opened with no licence chosen and no course open, the chooser reports none before any tap.
TEST_F(EDNewCourseWizardTest, AChooserWithoutALicenceReportsNone) {
  struct Listener : EDMaterialLicenseViewControllerDelegate {
    QList<EDLicenseTypePtr> told;
    void didSelectLicense(const EDLicenseTypePtr &license) override { told << license; }
  };
  const auto listener = std::make_shared<Listener>();
  const auto chooser = std::dynamic_pointer_cast<EDLicenseChooserViewController>(EDLicenseViewController::make(nullptr));
  ASSERT_TRUE(chooser);
  chooser->setDelegate(listener);
  chooser->setLicenses(EDLicenseType::getLicenses());
  chooser->view();
  EXPECT_EQ(listener->told, QList<EDLicenseTypePtr>{nullptr});

  // Rows beyond the sheet's height scroll rather than being cut off.
  std::vector<EDLicenseTypePtr> many;
  for (int i = 0; i < 20; ++i) many.push_back(EDLicenseType::getLicenses().at(std::size_t(i % 8)));
  chooser->setLicenses(many);
  window = std::make_shared<UIWindow>(CGRectMake(0, 0, 540, 620));
  window->setRootViewController(std::make_shared<UINavigationController>(chooser));
  window->makeKeyAndVisible();
  settle();
  EXPECT_LT(chooser->tableView()->UIView::frame().size.height, 20 * EDLicenseChooserViewController::kRowHeight);
  EXPECT_TRUE(chooser->tableView()->isScrollEnabled());
  EXPECT_LE(CGRectGetMaxY(chooser->footerLabel()->UIView::frame()), chooser->view()->bounds().size.height);
}

// With a course open in the workspace: a chooser opened without a licence takes the course's; in
// course-settings mode leaving after tapping the saved licence sends nothing, after two taps the
// last one once, and the open course follows only by the re-fetch.
TEST_F(EDNewCourseWizardTest, CourseSettingsSaveTheLastTappedLicenceOnceWhenItChanged) {
  bool listed = false;
  LMRCourseService().fetchLiteCoursesWithCompletion([&](const auto &) { listed = true; });
  ASSERT_TRUE(runUntil([&] { return listed; }, 0));
  std::shared_ptr<LMRLiteCourse> lite;
  for (const auto &c : LMRQXSession::currentFilteredLiteCourses())
    if (c->id() == QLatin1String("T-botany")) lite = c;
  ASSERT_TRUE(lite);
  const auto licenses = EDLicenseType::getLicenses();
  teachers->editCourse(QStringLiteral("T-botany"),
                       [&](QVariantMap &r) { r[QStringLiteral("license")] = licenses[2]->shortName(); });
  LMRCoursePtr opened;
  LMRCourseService().fetchFullCourseFromLiteCourse(lite, [&](const LMRCoursePtr &c, const NSErrorPtr &) { opened = c; });
  ASSERT_TRUE(runUntil([&] { return opened != nullptr; }, 0));
  const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
  data->setCurrentLiteCourses({lite});
  data->setCurrentFullCourse(opened);
  processEvents();
  ASSERT_EQ(LMRQXSession::currentCourse(), opened);

  struct Listener : EDMaterialLicenseViewControllerDelegate {
    QList<EDLicenseTypePtr> told;
    void didSelectLicense(const EDLicenseTypePtr &license) override { told << license; }
  };
  const auto listener = std::make_shared<Listener>();
  auto wizardChooser = std::make_shared<EDLicenseChooserViewController>();
  wizardChooser->setDelegate(listener);
  wizardChooser->setLicenses(licenses);
  wizardChooser->view();
  EXPECT_EQ(listener->told, QList<EDLicenseTypePtr>{licenses[2]});

  const auto chooser = std::make_shared<EDLicenseChooserViewController>();
  chooser->setIsCourseSettings(true);
  chooser->setLicenses(licenses);
  window = std::make_shared<UIWindow>(CGRectMake(0, 0, 540, 620));
  const auto navigation = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
  window->setRootViewController(navigation);
  window->makeKeyAndVisible();
  const auto puts = [&] {
    int count = 0;
    for (const auto &r : server->requestsTo(QLatin1String(FixtureHost::kTeacherPod)))
      if (r.method == "PUT" && r.path.endsWith(QStringLiteral("/courses/T-botany"))) ++count;
    return count;
  };
  const auto visit = [&](std::initializer_list<int> rows) {
    navigation->pushViewControllerAnimated(chooser, false);
    settle();
    for (const int row : rows) chooser->didSelectRowAtIndexPath(chooser->tableView(), NSIndexPath::indexPathForRow(row, 0));
    navigation->popViewControllerAnimated(false);
    settle();
    waitForOtherThreads();
    processEvents();
  };
  visit({2});
  EXPECT_EQ(puts(), 0) << "the saved licence again";
  visit({0, 5});
  ASSERT_TRUE(runUntil([&] { return puts() == 1; }, 0.1));
  EXPECT_EQ(teachers->course("T-botany")->value("license"), licenses[5]->shortName());
  EXPECT_EQ(opened->license(), licenses[2]->shortName()) << "the shared course is not edited in place";
  visit({});
  EXPECT_EQ(puts(), 1) << "nothing new tapped";
}

// The keyboard rising over the description scrolls it into view, in both orientations.
TEST_F(EDNewCourseWizardTest, TheDescriptionIsScrolledAboveTheKeyboard) {
  for (const bool landscape : {true, false}) {
    SCOPED_TRACE(landscape ? "landscape" : "portrait");
    UIDevice::currentDevice()->setOrientation(landscape ? UIDeviceOrientationLandscapeLeft : UIDeviceOrientationPortrait);
    openWizard();
    if (!landscape) {
      window->setFrame(CGRectMake(0, 0, 768, 1024));
      settle();
    }
    const auto form = step1->step1View();
    ASSERT_TRUE(form->descriptionTextView()->becomeFirstResponder());
    settle();
    ASSERT_TRUE(UIKeyboard::isVisible());
    EXPECT_FALSE(CGRectIsEmpty(form->keyboardRect()));
    const CGRect editor = window->convertRectFromView(form->descriptionTextView()->UIView::frame(), form);
    EXPECT_LE(CGRectGetMaxY(editor), CGRectGetMinY(UIKeyboard::frame()) + 1) << "offset " << form->contentOffset().y;
    form->resignFirstResponder();
    settle();
    dashboard->dismissViewControllerAnimatedCompletion(false);
    settle();
    window->setRootViewController(nullptr);
    EDRootViewController::setSharedInstance(nullptr);
    processEvents();
  }
  UIDevice::currentDevice()->setOrientation(UIDeviceOrientationPortrait);
}

// A course made through the wizard enters the course directory with an enrolment code: a
// student who enrols by that code gets it on the shelf at the next sync, named as the teacher
// named it.
TEST_F(EDNewCourseWizardTest, ACreatedCourseReachesAStudentWhoEnrolsByItsCode) {
  openWizard();
  fillStep1();
  const auto step2 = next();
  ASSERT_TRUE(step2);
  fillStep2(step2);
  step2->nextTapped();
  ASSERT_TRUE(runUntil([&] { return !dashboard->presentedViewController(); }, 0.1));
  const auto [id, code] = taughtCourseNamed(QStringLiteral("Pond Life"));
  ASSERT_FALSE(id.isEmpty());
  ASSERT_FALSE(code.isEmpty()) << "the course has a code to give the students";
  const auto copy = enrolAsAStudent(code, id);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->longName(), "Pond Life");
  EXPECT_EQ(copy->shortName(), "BIO 120");
}
