// The Course Settings pane in the Admin tab against the fixture: edits stay in the pane until it
// is left or the application leaves the foreground, then one update carries them; an empty name
// row, a pushed picker or a refusal sends nothing or keeps the edits for the next save; the
// session's course changes only through the re-fetch.

#include "AdminPaneTest.h"

#include "Controllers/Teacher/Admin/EDCourseSettingsViewController.h"
#include "Model/EDEnhancedCourse.h"

#include "Foundation/NSLocalizedString.h"
#include "UIKit/UINavigationController.h"

using namespace lumora::test;

namespace {

void EDCourseSettingsTest_type(const EDCellTextFieldPtr &row, const QString &text) {
  const auto field = row->rightTextField();
  field->setText(text);
  field->sendActionsForControlEvents(UIControlEventEditingChanged);
}

} // namespace

class EDCourseSettingsViewControllerTest : public AdminPaneTest {
protected:
  const std::shared_ptr<EDCourseSettingsViewController> &pane() { return tab->rightVC()->courseSettingsViewController(); }
  EDCourseSettingCourseNameSectionViewPtr names() { return pane()->courseNameSectionView(); }
  QVariantList courseBodies() const { return bodiesTo(QStringLiteral("/courses/C1")); }
  void waitForSave() {
    EXPECT_TRUE(runUntil([&] { return !pane()->isSaving(); }, 0));
    settle();
  }
};

TEST_F(EDCourseSettingsViewControllerTest, EditsWaitForTheTabToBeLeftThenOneUpdateCarriesThem) {
  show({}, CourseSettingsRow);
  ASSERT_EQ(tab->rightVC()->currentViewPresented(), pane()->view());
  EXPECT_EQ(names()->courseNameTextField()->rightTextField()->text(), "Biology");
  EXPECT_EQ(names()->departmentTextField()->rightTextField()->text(), "Life Sciences");
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("admin-course-settings"), QStringLiteral("teacher")));

  // Typed away and back: still an edit.
  EDCourseSettingsTest_type(names()->courseNameTextField(), "Marine Biology");
  EDCourseSettingsTest_type(names()->shortNameTextField(), "MarBio");
  EDCourseSettingsTest_type(names()->shortNameTextField(), "Biology");
  EXPECT_TRUE(pane()->courseIsDirty());
  EXPECT_EQ(LMRQXSession::currentCourse()->longName(), "Biology") << "the session's course waits for the server";

  // Another row and back: nothing sent, the edit still shown.
  choose(InstructorsRow);
  choose(CourseSettingsRow);
  EXPECT_TRUE(courseBodies().isEmpty());
  EXPECT_EQ(names()->courseNameTextField()->rightTextField()->text(), "Marine Biology");

  post(UIApplicationDidEnterBackgroundNotification);
  post(UIApplicationWillResignActiveNotification);
  waitForSave();
  const QVariantList bodies = courseBodies();
  ASSERT_EQ(bodies.size(), 1) << "one update while the first is out";
  const QVariantMap body = bodies.front().toMap();
  EXPECT_EQ(body.value("longName"), "Marine Biology");
  EXPECT_EQ(body.value("shortName"), "Biology");
  EXPECT_EQ(body.value("department"), "Life Sciences");
  EXPECT_EQ(body.value("allowsDiscussion").toBool(), true);
  EXPECT_EQ(stored().value("longName"), "Marine Biology");
  EXPECT_FALSE(pane()->courseIsDirty());
  EXPECT_EQ(LMRQXSession::currentCourse()->longName(), "Marine Biology");

  // Clean: leaving the tab sends nothing more.
  server->clearRequests();
  tabs->setSelectedViewController(other);
  settle();
  EXPECT_TRUE(courseBodies().isEmpty());
}

TEST_F(EDCourseSettingsViewControllerTest, AnEmptyDepartmentSendsNothingAndAnotherSaveMeanwhileCarriesTheStoredOne) {
  show({}, CourseSettingsRow);
  EDCourseSettingsTest_type(names()->courseNameTextField(), "Marine Biology");
  EDCourseSettingsTest_type(names()->departmentTextField(), "");
  post(UIApplicationDidEnterBackgroundNotification);
  settle();
  EXPECT_TRUE(courseBodies().isEmpty());
  EXPECT_TRUE(pane()->courseIsDirty());
  EXPECT_EQ(LMRQXSession::currentCourse()->department(), "Life Sciences");

  // Another pane's save sends the session's course; the re-fetch leaves the draft's edits standing.
  bool done = false;
  const auto copy = std::dynamic_pointer_cast<LMRCourse>(LMRQXSession::currentCourse()->deepCopy());
  copy->setLicense(QStringLiteral("BY-SA"));
  LMRCourseService().updateCourse(copy, [&](const LMRCoursePtr &, const NSErrorPtr &) { done = true; });
  ASSERT_TRUE(runUntil([&] { return done; }, 0));
  settle();
  ASSERT_EQ(courseBodies().size(), 1);
  EXPECT_EQ(courseBodies().front().toMap().value("department"), "Life Sciences");
  EXPECT_EQ(courseBodies().front().toMap().value("longName"), "Biology");
  EXPECT_EQ(names()->courseNameTextField()->rightTextField()->text(), "Marine Biology");
  EXPECT_EQ(names()->departmentTextField()->rightTextField()->text(), "");
  EXPECT_EQ(pane()->course()->license(), "BY-SA") << "the draft stands on the re-fetched course";

  // The department back: the draft goes, with the other pane's licence.
  server->clearRequests();
  EDCourseSettingsTest_type(names()->departmentTextField(), "Oceans");
  tabs->setSelectedViewController(other);
  waitForSave();
  ASSERT_EQ(courseBodies().size(), 1);
  const QVariantMap body = courseBodies().front().toMap();
  EXPECT_EQ(body.value("longName"), "Marine Biology");
  EXPECT_EQ(body.value("department"), "Oceans");
  EXPECT_EQ(body.value("license"), "BY-SA");
}

TEST_F(EDCourseSettingsViewControllerTest, APushedPickerBlocksTheSaveAndANewCategoryClearsTheSubcategory) {
  show({}, CourseSettingsRow);
  EXPECT_EQ(pane()->selectedSubCategory()->localizedName(), "Biology");
  EDCourseSettingsTest_type(names()->courseNameTextField(), "Marine Biology");
  tap(pane()->courseInstitutionSectionView()->categoryButton());
  settle();
  const auto navigation = tab->rightNavigationController();
  ASSERT_EQ(navigation->topViewController(), pane()->categoryVC());
  EXPECT_FALSE(navigation->isNavigationBarHidden());
  post(UIApplicationDidEnterBackgroundNotification);
  settle();
  EXPECT_TRUE(courseBodies().isEmpty()) << "nothing while a picker shows";

  // The same category again is no change; Arts is, and takes the subcategory with it.
  pane()->didSelectCategoryForType(pane()->categoryVC()->categories().at(0), EDCourseSettingsViewController::CategoryList);
  EXPECT_TRUE(pane()->selectedSubCategory());
  pane()->categoryVC()->willSelectRowAtIndexPath(pane()->categoryVC()->tableView(), NSIndexPath::indexPathForRow(1, 0));
  EXPECT_FALSE(pane()->selectedSubCategory());
  EXPECT_FALSE(pane()->course()->containsSubcategory());
  navigation->popViewControllerAnimated(false);
  settle();
  EXPECT_TRUE(navigation->isNavigationBarHidden());
  EXPECT_EQ(pane()->courseInstitutionSectionView()->subcategoryButton()->rightTitleText(),
            NSLocalizedString(QStringLiteral("Optional")));

  tabs->setSelectedViewController(other);
  waitForSave();
  ASSERT_EQ(courseBodies().size(), 1);
  const QVariantMap body = courseBodies().front().toMap();
  EXPECT_EQ(body.value("longName"), "Marine Biology");
  EXPECT_EQ(body.value("category").toInt(), 2);
  EXPECT_EQ(body.value("subCategory"), QVariant(0)) << "none, in the wire's form";
  EXPECT_EQ(stored().value("category").toInt(), 2);

  // Switching rows with a picker pushed leaves no picker and no bar.
  tabs->setSelectedViewController(tab);
  settle();
  choose(CourseSettingsRow);
  tap(pane()->courseInstitutionSectionView()->institutionButton());
  settle();
  ASSERT_EQ(navigation->topViewController(), pane()->institutionVC());
  choose(InstructorsRow);
  EXPECT_EQ(navigation->viewControllers().size(), 1u);
  EXPECT_TRUE(navigation->isNavigationBarHidden());
}

TEST_F(EDCourseSettingsViewControllerTest, ChoicesAndSwitchesMarkTheDraftOnlyWhenTheyChangeIt) {
  show({}, CourseSettingsRow);
  const auto constants = LMRQXSession::sharedInstance()->serverConstants();
  const struct {
    const char *name;
    LMRGenericPropertyPtr choice;
    int type;
    bool dirties;
  } cases[] = {
      {"same level", constants->lookupForEduLevel(101), EDCourseSettingsViewController::LevelList, false},
      {"same language", constants->lookupForLanguage("en"), EDCourseSettingsViewController::LanguageList, false},
      {"same category", constants->lookupForCategory(1), EDCourseSettingsViewController::CategoryList, false},
      {"same subcategory", constants->lookupForSubcategory(11, constants->lookupForCategory(1)),
       EDCourseSettingsViewController::SubcategoryList, false},
      {"another language", constants->lookupForLanguage("de"), EDCourseSettingsViewController::LanguageList, true},
      {"another level", constants->lookupForEduLevel(150), EDCourseSettingsViewController::LevelList, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    show({}, CourseSettingsRow);
    ASSERT_TRUE(c.choice);
    pane()->didSelectCategoryForType(c.choice, c.type);
    EXPECT_EQ(pane()->courseIsDirty(), c.dirties);
  }
  // Either switch, always.
  for (int which = 0; which < 2; ++which) {
    show({}, CourseSettingsRow);
    const auto &form = pane()->courseInstitutionSectionView();
    tap(which ? form->discussionsSwitch() : form->explicitSwitch());
    EXPECT_TRUE(pane()->courseIsDirty()) << which;
  }
  // The current length again is no change, yet the save writes the picker's type.
  show({}, CourseSettingsRow);
  pane()->courseTypeTapped(nullptr);
  settle();
  EXPECT_FALSE(pane()->courseIsDirty());
  pane()->didUpdateCourseTypeInSession(NSDate(1000), NSDate(1000 + 86400 * 30));
  EXPECT_EQ(pane()->course()->duration(), "1");
  EXPECT_TRUE(pane()->course()->isInSession());
}

TEST_F(EDCourseSettingsViewControllerTest, ARefusedSaveAlertsOnceStaysDirtyAndIsSentAgain) {
  show({}, CourseSettingsRow);
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "PUT", podPath(QStringLiteral("/courses/C1")),
                   teacherFault(TeacherErrorScenario::ServerError));
  EDCourseSettingsTest_type(names()->courseNameTextField(), "Marine Biology");
  post(UIApplicationDidEnterBackgroundNotification);
  waitForSave();
  const auto alert = shownAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message(), NSLocalizedString(QStringLiteral("Unable to submit request, please try again later.")));
  EXPECT_TRUE(pane()->courseIsDirty());
  EXPECT_EQ(stored().value("longName"), "Biology");
  dismissAlerts();

  server->clearFaults();
  server->clearRequests();
  post(UIApplicationDidEnterBackgroundNotification);
  waitForSave();
  ASSERT_EQ(courseBodies().size(), 1);
  EXPECT_EQ(stored().value("longName"), "Marine Biology");
  EXPECT_FALSE(pane()->courseIsDirty());
  EXPECT_FALSE(shownAlert());
}

TEST_F(EDCourseSettingsViewControllerTest, APublicCourseHidesDiscussionsAndKeepsWhatItStores) {
  show({{"visibility", "PUBLIC"}, {"allowsDiscussion", true}}, CourseSettingsRow);
  const auto &form = pane()->courseInstitutionSectionView();
  EXPECT_TRUE(form->discussionsButton()->isHidden());
  EXPECT_TRUE(form->footerLabel()->isHidden());
  EDCourseSettingsTest_type(names()->shortNameTextField(), "Bio 1");
  tabs->setSelectedViewController(other);
  waitForSave();
  ASSERT_EQ(courseBodies().size(), 1);
  EXPECT_EQ(courseBodies().front().toMap().value("allowsDiscussion").toBool(), true);
}

TEST_F(EDCourseSettingsViewControllerTest, ASavedRenameReachesTheStudentsNextSync) {
  holdOnTheStudentSide();
  show({}, CourseSettingsRow);
  EDCourseSettingsTest_type(names()->courseNameTextField(), "Marine Biology");
  EDCourseSettingsTest_type(names()->departmentTextField(), "Oceans");
  tabs->setSelectedViewController(other);
  waitForSave();
  settleStudentSync();
  EXPECT_EQ(studentValues<EDEnhancedCourse>(
                [](const EDEnhancedCourse &c) { return c.longName() + u'/' + c.departmentName(); }, "courseID == %@"),
            (QStringList{"Marine Biology/Oceans"}));
}

// Turning the tablet relays the form in the pane beside the page list; the edit stays in the draft and
// nothing is sent, since the pane never left the screen.
TEST_F(EDCourseSettingsViewControllerTest, TurningTheTabletKeepsTheEditAndWidensTheForm) {
  show({}, CourseSettingsRow);
  EDCourseSettingsTest_type(names()->courseNameTextField(), "Marine Biology");
  window->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, false);
  settle();
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("admin-course-settings-landscape"), QStringLiteral("teacher")));
  // The pane beside the page list is narrower than the portrait one: the card keeps even margins.
  const CGRect card = names()->convertRectToView(names()->bounds(), pane()->view());
  const CGFloat right = pane()->view()->bounds().size.width - CGRectGetMaxX(card);
  EXPECT_GT(CGRectGetMinX(card), 0);
  EXPECT_NEAR(CGRectGetMinX(card), right, 1);
  EXPECT_EQ(names()->courseNameTextField()->rightTextField()->text(), "Marine Biology");
  EXPECT_TRUE(pane()->courseIsDirty());
  EXPECT_TRUE(courseBodies().isEmpty());
}
