// The Admin tab hosted in a tab bar controller against the fixture's course: the page list of a
// private and of a public course, the roster fetched for both sides, the counts following the
// roster pane's changes without a refetch, the enrolment word by course, the detail pane's
// filtered and sorted lists, and a failed fetch keeping the roster.

#include "../../LaunchedScreens.h"
#include "../../../Teacher/TeacherCourseTest.h"
#include "../../../../platform/QuartzCore/GoldenImage.h"
#include "AdminTabHost.h"

#include "Controllers/Teacher/Admin/EDTeacherAdminViewController.h"
#include "Controllers/Teacher/Admin/EDTeacherTableSectionHeaderView.h"
#include "Teacher/LMRInstitution.h"
#include "Teacher/LMRObjectMapper.h"

#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UIWindow.h"
#include "UIKit/_UIAlertWindow.h"
#include "Views/UIColor+QVAdditions.h"

#include <algorithm>
#include <numeric>
#include <vector>

using namespace lumora::test;

namespace {

QVariantMap EDTeacherAdminTest_student(const QString &id, const QString &lastName, const char *state) {
  return {{"zelvarId", id},
          {"firstName", "Student"},
          {"lastName", lastName},
          {"emailAddress", id.toLower() + "@lumora.test"},
          {"enrollmentState", state},
          {"lastEnrollmentChangeDate", "2014-03-01T09:00:00.000 +0000"}};
}

QVariantList EDTeacherAdminTest_many(int count, const char *state, const QString &prefix) {
  QVariantList students;
  for (int i = 0; i < count; ++i)
    students << EDTeacherAdminTest_student(QStringLiteral("%1%2").arg(prefix).arg(i, 2, 10, QLatin1Char('0')),
                                           QStringLiteral("Number %1").arg(i), state);
  return students;
}

} // namespace

class EDTeacherAdminViewControllerTest : public TeacherCourseTest {
protected:
  void SetUp() override {
    TeacherCourseTest::SetUp();
    useDevice(QStringLiteral("tablet"));
  }
  void TearDown() override {
    while (const auto alert = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top())) {
      alert->dismissWithClickedButtonIndexAnimated(alert->cancelButtonIndex(), false);
      processEvents();
    }
    if (window) window->setRootViewController(nullptr);
    window.reset();
    tabs.reset();
    tab.reset();
    waitForOtherThreads();
    processEvents();
    const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
    data->setCurrentFullCourse(nullptr);
    data->setCurrentLiteCourses({});
    processEvents();
    TeacherCourseTest::TearDown();
  }
  // The course record, on the fixture and as the session's current course.
  void putCourse(const QVariantMap &changes) {
    QVariantMap record = *teachers->course(QStringLiteral("C1"));
    record[QStringLiteral("coverArtRef")] = QStringLiteral("cover-1");
    record[QStringLiteral("allowNewStudents")] = true;
    record[QStringLiteral("enrollmentType")] = QStringLiteral("MANUAL");
    record[QStringLiteral("institution")] = QVariantMap{{"name", "Lumen Academy"}, {"isAffiliated", false}};
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) record[it.key()] = it.value();
    teachers->putCourse(teacher.store.dsid, record);
    const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
    data->setCurrentLiteCourses({course});
    data->setCurrentFullCourse(
        LMRQXSession::sharedInstance()->objectMapper()->newObjectFromJSONObject<LMRCourse>(QVariant(record)));
    processEvents();
  }
  // The tab in a tab bar beside another, selected as the container does: then reloadRoster.
  void show(const QVariantMap &changes, UIInterfaceOrientation orientation = UIInterfaceOrientationLandscapeLeft) {
    putCourse(changes);
    server->clearRequests();
    hostAdminTab(window, tabs, tab, std::make_shared<UIViewController>(), orientation);
    tab->reloadRoster();
    settle();
  }
  void settle() {
    EXPECT_TRUE(runUntil([&] { return !tab->isLoadingRoster(); }, 0));
    waitForOtherThreads();
    processEvents();
    advance(1);
    window->layoutIfNeeded();
  }
  EDAdminNavigationCellPtr row(NSInteger r, NSInteger section) {
    return std::dynamic_pointer_cast<EDAdminNavigationCell>(
        tab->leftVC()->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(r, section)));
  }
  QStringList counts() {
    QStringList texts;
    for (NSInteger r = 1; r <= 3; ++r) texts << row(r, 0)->countLabel()->text();
    return texts;
  }
  // The touch alone, no event handled after it.
  void press(const UIViewPtr &view) {
    const CGRect frame = view->convertRectToView(view->bounds(), nullptr);
    UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)));
  }
  void tap(const UIViewPtr &view) {
    press(view);
    processEvents();
  }
  int rosterFetches() const {
    int n = 0;
    for (const auto &r : podRequests())
      if (r.method == "GET" && r.path == podPath(QStringLiteral("/courses/C1/students"))) ++n;
    return n;
  }
  const std::shared_ptr<EDStudentRosterViewController> &roster() { return tab->rightVC()->studentRosterViewController(); }
  EDStudentRosterCellPtr rosterRow(NSInteger r) {
    return std::dynamic_pointer_cast<EDStudentRosterCell>(
        roster()->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(r, 0)));
  }
  void waitForRosterChange() {
    EXPECT_TRUE(runUntil([&] { return !roster()->isChanging(); }, 0));
    waitForOtherThreads();
    processEvents();
    advance(1);
    window->layoutIfNeeded();
  }

  EDTeacherAdminViewControllerPtr tab;
  std::shared_ptr<UITabBarController> tabs;
  UIWindowPtr window;
};

TEST_F(EDTeacherAdminViewControllerTest, PrivateCourseListsStudentsAndSettingsWithTheFetchedCounts) {
  QVariantList students = {EDTeacherAdminTest_student("Q1", "Brown", "QUEUED"),
                           EDTeacherAdminTest_student("Q2", "adams", "QUEUED"),
                           EDTeacherAdminTest_student("Q3", "Clark", "QUEUED"),
                           EDTeacherAdminTest_student("E1", "Evans", "ENROLLED"),
                           EDTeacherAdminTest_student("E2", "Davis", "ENROLLED"),
                           EDTeacherAdminTest_student("B1", "Fox", "BLOCKED")};
  show({{"students", students}});
  EXPECT_EQ(rosterFetches(), 1);
  const auto &list = tab->leftVC();
  const auto table = list->tableView();
  ASSERT_EQ(list->numberOfSectionsInTableView(table), 2);
  EXPECT_EQ(list->heightForHeaderInSection(table, 0), 30);
  EXPECT_EQ(list->localizedTitleForSection(0), "Students");
  EXPECT_EQ(list->localizedTitleForSection(1), "Settings");
  const auto settingsHeader =
      std::dynamic_pointer_cast<EDTeacherTableSectionHeaderView>(list->viewForHeaderInSection(table, 1));
  ASSERT_TRUE(settingsHeader);
  EXPECT_TRUE(settingsHeader->hideTopBorder());
  EXPECT_EQ(row(0, 0)->cellTitle()->text(), "Enrollment");
  EXPECT_EQ(row(0, 0)->onOffLabel()->text(), "On");
  EXPECT_EQ(counts(), (QStringList{"3", "2", "1"}));
  EXPECT_EQ(row(3, 1)->cellTitle()->text(), "Licensing");
  EXPECT_TRUE(row(0, 1)->countLabel()->isHidden() && row(0, 1)->onOffLabel()->isHidden());
  EXPECT_EQ(tab->selectedIndexPath(), NSIndexPath::indexPathForRow(0, 0));
  EXPECT_FALSE(tab->rightVC()->loadingView()) << "the cover goes once the roster is in";

  // New Requests: the roster gets the three requests, by last name regardless of case.
  tap(row(1, 0));
  window->layoutIfNeeded();
  ASSERT_EQ(tab->selectedIndexPath(), NSIndexPath::indexPathForRow(1, 0));
  EXPECT_EQ(roster()->type(), 1u);
  ASSERT_TRUE(roster()->tableViewDataSource());
  QStringList order;
  for (const auto &s : *roster()->tableViewDataSource()) order << s->zelvarId();
  EXPECT_EQ(order, (QStringList{"Q2", "Q1", "Q3"}));
  EXPECT_EQ(tab->rightVC()->currentViewPresented(), roster()->view());
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("admin-page-list-private"), QStringLiteral("teacher")));
  // Tapping it again sends nothing to the pane: the roster keeps the very list it was given.
  const auto given = roster()->tableViewDataSource();
  tap(row(1, 0));
  EXPECT_EQ(roster()->tableViewDataSource(), given);

  // Approving one moves a count from New Requests to Enrolled without a refetch.
  ASSERT_TRUE(rosterRow(0));
  // Checked before any event is handled: the fixture's answer may be back within a tap's own
  // event processing.
  press(rosterRow(0)->approveButton());
  EXPECT_TRUE(roster()->isChanging());
  waitForRosterChange();
  EXPECT_EQ(counts(), (QStringList{"2", "3", "1"}));
  EXPECT_EQ(rosterFetches(), 1);
  // Blocking all that are left counts each under Blocked.
  tap(roster()->rosterFooterView()->blockAllButton());
  waitForRosterChange();
  EXPECT_EQ(counts(), (QStringList{"0", "3", "3"}));
  EXPECT_EQ(rosterFetches(), 1);
  // The lists follow the states changed in place too, each by last name.
  const auto shown = [&] {
    QStringList ids;
    if (const auto &list = roster()->tableViewDataSource())
      for (const auto &s : *list) ids << s->zelvarId();
    return ids;
  };
  tap(row(3, 0));
  EXPECT_EQ(shown(), (QStringList{"Q1", "Q3", "B1"}));
  tap(row(2, 0));
  EXPECT_EQ(shown(), (QStringList{"Q2", "E2", "E1"}));
}

TEST_F(EDTeacherAdminViewControllerTest, PublicCourseShowsOnlyTheSettingsAndFetchesNoRoster) {
  show({{"visibility", "PUBLIC"}});
  EXPECT_EQ(rosterFetches(), 0);
  const auto &list = tab->leftVC();
  const auto table = list->tableView();
  EXPECT_EQ(list->numberOfSectionsInTableView(table), 1);
  EXPECT_EQ(list->heightForHeaderInSection(table, 0), 0);
  EXPECT_EQ(row(0, 0)->cellTitle()->text(), "Course Settings");
  EXPECT_EQ(row(3, 0)->cellTitle()->text(), "Licensing");
  EXPECT_TRUE(row(0, 0)->onOffLabel()->isHidden());
  EXPECT_FALSE(tab->rightVC()->loadingView());
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("admin-page-list-public"), QStringLiteral("teacher")));
  // Licensing shows the licence chooser in its course-settings mode.
  tap(row(3, 0));
  EXPECT_EQ(tab->rightVC()->currentViewPresented(), tab->rightVC()->licenseViewController()->view());
  EXPECT_TRUE(tab->rightVC()->licenseViewController()->isCourseSettings());
}

TEST_F(EDTeacherAdminViewControllerTest, EnrollmentWordFollowsImageSwitchesAndFullCourse) {
  const struct {
    const char *name;
    QVariantMap course;
    int enrolled;
    const char *word;
    bool full;
  } cases[] = {
      {"no image, open and full", {{"coverArtRef", ""}}, 50, "Off", true},
      {"manual", {}, 3, "On", false},
      {"auto", {{"enrollmentType", "AUTO"}}, 3, "Auto", false},
      {"closed", {{"allowNewStudents", false}}, 3, "Off", false},
      {"exactly 50", {}, 50, "Full", true},
      {"49", {}, 49, "On", false},
      {"51", {}, 51, "On", false},
      {"affiliated 50", {{"institution", QVariantMap{{"name", "Lumen"}, {"isAffiliated", true}}}}, 50, "On", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QVariantMap changes = c.course;
    changes["students"] = EDTeacherAdminTest_many(c.enrolled, "ENROLLED", "E");
    show(changes);
    const auto cell = row(0, 0);
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->onOffLabel()->text(), c.word);
    EXPECT_EQ(tab->leftVC()->isCourseFull(), c.full);
    EXPECT_EQ(tab->rightVC()->isCourseFull(), c.full);
    EXPECT_EQ(roster()->isCourseFull(), c.full);
    EXPECT_EQ(cell->alertImageView()->isHidden(), !c.full);
    EXPECT_TRUE(cell->onOffLabel()->textColor()->isEqual(
        c.full ? UIColor::redColor() : QV::colorWithHexValue(EDAdminNavigationCell::kOnColour)));
    if (QLatin1String(c.word) == QLatin1String("Full")) {
      EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("admin-page-list-full"), QStringLiteral("teacher")));
    }
    window->setRootViewController(nullptr);
    processEvents();
  }
}

TEST_F(EDTeacherAdminViewControllerTest, AFailedRosterFetchKeepsTheRosterItHad) {
  show({{"students", QVariantList{EDTeacherAdminTest_student("Q1", "Brown", "QUEUED"),
                                  EDTeacherAdminTest_student("E1", "Evans", "ENROLLED")}}});
  EXPECT_EQ(counts(), (QStringList{"1", "1", "0"}));
  tap(row(2, 0));
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "GET", podPath(QStringLiteral("/courses/C1/students")),
                   teacherFault(TeacherErrorScenario::ServerError));
  tab->reloadRoster();
  EXPECT_TRUE(tab->rightVC()->loadingView()) << "a later fetch covers a student list";
  settle();
  EXPECT_EQ(rosterFetches(), 2);
  EXPECT_EQ(counts(), (QStringList{"1", "1", "0"}));
  ASSERT_TRUE(roster()->tableViewDataSource());
  EXPECT_EQ(roster()->tableViewDataSource()->size(), 1u) << "still narrowed to the selected list";
  EXPECT_FALSE(tab->rightVC()->loadingView());
}

TEST_F(EDTeacherAdminViewControllerTest, DetailPaneGivesNilForAnEmptyStateAndIsVisibleOnlyWhileShown) {
  show({{"students", QVariantList{EDTeacherAdminTest_student("E1", "Evans", "ENROLLED")}}});
  const auto &detail = tab->rightVC();
  EXPECT_FALSE(detail->studentsEnrollmentType(QStringLiteral("QUEUED")));
  tap(row(1, 0));
  EXPECT_FALSE(roster()->tableViewDataSource()) << "New Requests with no request: nil, not an empty list";
  tap(row(0, 0));
  EXPECT_EQ(roster()->type(), 0u);
  EXPECT_FALSE(roster()->tableViewDataSource());
  EXPECT_TRUE(detail->isVisible());
  tabs->setSelectedIndex(0);
  window->layoutIfNeeded();
  EXPECT_FALSE(detail->isVisible());
}

TEST_F(EDTeacherAdminViewControllerTest, ApproveAllCountsTheEnrolledOfTheWholeRoster) {
  // The requests list holds no enrolled student: the rule of 50 reads them from the tab's roster.
  for (const auto &[queued, enabled] : {std::pair{20, false}, std::pair{19, true}}) {
    SCOPED_TRACE(queued);
    QVariantList students = EDTeacherAdminTest_many(30, "ENROLLED", "E");
    students += EDTeacherAdminTest_many(queued, "QUEUED", "Q");
    show({{"students", students}});
    tap(row(1, 0));
    window->layoutIfNeeded();
    EXPECT_EQ(roster()->rosterFooterView()->approveAllButton()->isEnabled(), enabled);
    window->setRootViewController(nullptr);
    processEvents();
  }
}

// The roster's last-name order is the case-insensitive comparison's, names of other scripts and
// planes included, and equal names keep the roster's order.
TEST_F(EDTeacherAdminViewControllerTest, LastNameOrderIsTheCaseInsensitiveComparisons) {
  const QStringList names{QStringLiteral("beam"),           QStringLiteral("Beam"),
                          QStringLiteral("BEAM"),           QStringLiteral("Beams"),
                          QStringLiteral("Bea"),            QStringLiteral("\u00C9tendue"),
                          QStringLiteral("\u00E9tendue"),   QStringLiteral("Etendue"),
                          QStringLiteral("Stra\u00DFe"),    QStringLiteral("STRASSE"),
                          QStringLiteral("\u03A3\u03BF\u03C6"), QStringLiteral("\u03C3\u03BF\u03C6"),
                          QStringLiteral("\u03C2\u03BF\u03C6"), QString::fromUcs4(U"\U00010400x"),
                          QString::fromUcs4(U"\U00010428a"),    QStringLiteral("\uFF21b"),
                          QStringLiteral("\uFF41a"),        QStringLiteral(""),
                          QStringLiteral("zeta"),           QStringLiteral("\u0130stanbul"),
                          QStringLiteral("istanbul")};
  QVariantList students;
  for (qsizetype i = 0; i < names.size(); ++i)
    students << EDTeacherAdminTest_student(QStringLiteral("E%1").arg(i), names[i], "ENROLLED");
  show({{"students", students}});
  std::vector<qsizetype> expected(std::size_t(names.size()));
  std::iota(expected.begin(), expected.end(), qsizetype(0));
  std::stable_sort(expected.begin(), expected.end(), [&](qsizetype a, qsizetype b) {
    return names[a].compare(names[b], Qt::CaseInsensitive) < 0;
  });
  QStringList want, got;
  for (const qsizetype i : expected) want << QStringLiteral("E%1").arg(i);
  const auto sorted = tab->rightVC()->studentsEnrollmentType(QStringLiteral("ENROLLED"));
  ASSERT_TRUE(sorted);
  for (const auto &s : *sorted) got << s->zelvarId();
  EXPECT_EQ(got, want);
}
