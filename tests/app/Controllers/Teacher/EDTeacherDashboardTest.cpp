// The teacher dashboard on a tablet, from the teacher scenario through the real session and the
// fixture's teacher pod: the course table's rows, header, search and Create rows, edit mode and
// its bar items, the swipe buttons by role, the loading and deleting marks, pull-to-refresh and a
// failed list. Pictures are checked against goldens in tests/fixtures/teacher.

#include "TeacherScreensTest.h"
#include "TeacherTaps.h"
#include "../../../platform/QuartzCore/GoldenImage.h"

#include "Controllers/Teacher/EDCourseDeleteViewController.h"
#include "Controllers/Teacher/EDDashboardCourseCell.h"
#include "Controllers/Teacher/EDTeacherDashboardViewController.h"
#include "Teacher/LMRLiteCourse.h"

#include "Foundation/NSLocale.h"
#include "Foundation/NSTimeZone.h"

#include "UIKit/UIAlertView.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIPopoverController.h"
#include "UIKit/UIRefreshControl.h"
#include "UIKit/_UIAlertWindow.h"

using namespace lumora::test;

class EDTeacherDashboardTest : public TeacherScreensTest {
protected:
  void TearDown() override {
    if (window) window->setRootViewController(nullptr);
    dashboard.reset();
    UIDevice::currentDevice()->setOrientation(UIDeviceOrientationPortrait);
    TeacherScreensTest::TearDown();
  }

  // The dashboard in its navigation controller on a tablet held that way, its list arrived.
  void show(bool landscape, qsizetype courses = 9) {
    UIDevice::currentDevice()->setOrientation(landscape ? UIDeviceOrientationLandscapeLeft : UIDeviceOrientationPortrait);
    window = std::make_shared<UIWindow>(landscape ? CGRectMake(0, 0, 1024, 768) : CGRectMake(0, 0, 768, 1024));
    dashboard = EDTeacherDashboardViewController::make();
    auto navigation = std::make_shared<UINavigationController>(dashboard);
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    ASSERT_TRUE(runUntil([&] { return table()->courseList().size() == courses; }, 0.1)) << table()->courseList().size();
    settle();
  }
  const std::shared_ptr<EDTeacherCoursesTableViewController> &table() { return dashboard->courseTableVC(); }
  // The row scrolled into view when it is not.
  EDDashboardCourseCellPtr cellAt(qsizetype row) {
    const NSIndexPath path = NSIndexPath::indexPathForRow(row, 1);
    if (!table()->tableView()->cellForRowAtIndexPath(path)) {
      table()->tableView()->scrollToRowAtIndexPathAtScrollPositionAnimated(path, UITableViewScrollPositionNone, false);
      window->layoutIfNeeded();
    }
    return std::dynamic_pointer_cast<EDDashboardCourseCell>(
        table()->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 1)));
  }
  qsizetype rowOf(const QString &id) {
    const auto list = table()->courseList();
    for (qsizetype i = 0; i < list.size(); ++i)
      if (list.at(i)->id() == id) return i;
    return -1;
  }
  QImage picture() { return screenPicture(*window); }
  // Edit mode, the course chosen, the trash tapped: the delete-or-leave popover's controller.
  std::shared_ptr<EDCourseDeleteViewController> openDeletePopover(const QString &id) {
    dashboard->editTapped();
    settle();
    const NSIndexPath path = NSIndexPath::indexPathForRow(rowOf(id), 1);
    table()->tableView()->selectRowAtIndexPathAnimatedScrollPosition(path, false, UITableViewScrollPositionNone);
    table()->didSelectRowAtIndexPath(table()->tableView(), path);
    dashboard->trashTap();
    settle();
    const auto popover = dashboard->deletePopover();
    if (!popover || !popover->isPopoverVisible()) return nullptr;
    return std::dynamic_pointer_cast<EDCourseDeleteViewController>(popover->contentViewController());
  }
  void tapView(const UIViewPtr &view) {
    tapMiddleOfView(view, [this](double seconds) { advance(seconds); });
    processEvents();
  }
  // The requests that reached the teacher pod below the course, after `from`.
  QList<FixtureRequest> courseRequests(const QString &id, std::size_t from = 0) {
    QList<FixtureRequest> found;
    const auto all = server->requests();
    const QString base = QLatin1String(TeacherFixturePath::kBase) + QStringLiteral("/courses/") + id;
    for (std::size_t i = from; i < all.size(); ++i)
      if (all[i].host == QLatin1String(FixtureHost::kTeacherPod) && all[i].path.startsWith(base) &&
          all[i].method != "GET")
        found << all[i];
    return found;
  }

  std::shared_ptr<EDTeacherDashboardViewController> dashboard;
};

// Newest first, with counts grouped, the status words, the owner and the contributors in the key
// colour, covers from the media host or the placeholder; the contributed course is listed too.
TEST_F(EDTeacherDashboardTest, TheCoursesOfTheFixtureAreListedNewestFirstWithTheirCounts) {
  show(true);
  QStringList ids;
  for (const auto &course : table()->courseList())
    ids << course->id();
  EXPECT_EQ(ids, (QStringList{"c1", "T-botany", "T-ended", "T-public", "T-marked", "T-instore", "T-transfer", "T-long",
                              "U-01"}));
  EXPECT_FALSE(dashboard->loadingView());
  EXPECT_FALSE(table()->useReducedWidthLayout());

  struct Row {
    const char *id, *students, *status, *teacher;
  } rows[] = {
      {"c1", "1,234", "In-session", "Ms Ada Lumen +3"},
      {"T-ended", "30", "Session Ended", "Ms Ada Lumen"},
      {"T-botany", "12", "", "Ms Ada Lumen"},
      {"U-01", "1", "", "Dr Mara Quill +1"},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.id);
    const auto cell = cellAt(rowOf(QLatin1String(r.id)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->studentCountButton()->text(), QLatin1String(r.students));
    EXPECT_EQ(cell->inSessionLabel()->text(), QLatin1String(r.status));
    EXPECT_EQ(cell->teacherLabel()->text(), QString::fromUtf8(r.teacher));
  }
  table()->tableView()->setContentOffset(CGPointZero);
  settle();
  EXPECT_EQ(cellAt(rowOf("c1"))->postCountButton()->text(), "1,234");
  EXPECT_EQ(cellAt(rowOf("c1"))->studentCountButton()->notificationLabel()->text().isEmpty(), false);
  EXPECT_TRUE(cellAt(rowOf("T-botany"))->lastUpdateLabel()->text().startsWith("Last update: "));
  EXPECT_TRUE(cellAt(rowOf("T-ended"))->lastUpdateLabel()->text().startsWith(" - Last update: "));
  // A public course's students cannot be opened from the row.
  EXPECT_FALSE(cellAt(rowOf("T-public"))->studentCountButton()->isEnabled());
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("dashboard-landscape"), QStringLiteral("teacher")));
}

// Rows share one date formatter: it still follows the user's locale and time zone as they change.
TEST_F(EDTeacherDashboardTest, ARowsLastUpdateFollowsTheLocaleAndTimeZone) {
  struct Restore {
    ~Restore() {
      NSLocale::setCurrentLocale(nullptr);
      NSTimeZone::setDefaultTimeZone(nullptr);
    }
  } restore;
  auto course = std::make_shared<LMRLiteCourse>();
  course->setLastUpdate(NSDate::dateWithTimeIntervalSince1970(1394100000)); // 6 March 2014, 10:00 UTC
  const auto cell = EDDashboardCourseCell::make(QStringLiteral("CourseCell"));
  const auto shown = [&](const char *locale, const char *zone) {
    NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QString::fromLatin1(locale)));
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName(QString::fromLatin1(zone)));
    cell->setCourse(course);
    return cell->lastUpdateLabel()->text();
  };
  EXPECT_EQ(shown("en_US", "UTC"), "Last update: Mar 6, 2014");
  EXPECT_EQ(shown("de_DE", "UTC"), "Last update: 06.03.2014");
  EXPECT_EQ(shown("de_DE", "Pacific/Kiritimati"), "Last update: 07.03.2014");
}

TEST_F(EDTeacherDashboardTest, PortraitNarrowsTheCountColumnsUnderTheHeader) {
  show(false);
  EXPECT_TRUE(table()->useReducedWidthLayout());
  const auto header = table()->smallCourseTableHeader();
  EXPECT_EQ(header->columnWidth(), EDTeacherCoursesTableViewController::kReducedColumnWidth);
  // The header's columns stand over the row's buttons.
  const auto cell = cellAt(0);
  const auto inTable = [&](const UIViewPtr &v) { return v->convertRectToView(v->bounds(), table()->tableView()); };
  EXPECT_NEAR(CGRectGetMinX(inTable(header->materialCountLabel())), CGRectGetMinX(inTable(cell->materialCountButton())), 1);
  EXPECT_NEAR(CGRectGetMinX(inTable(header->postCountLabel())), CGRectGetMinX(inTable(cell->postCountButton())), 1);
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("dashboard-portrait"), QStringLiteral("teacher")));
}

// Edit mode: the Create row goes, a second selection replaces the first, share follows the role.
TEST_F(EDTeacherDashboardTest, EditModeSelectsOneCourseAndTheBarFollowsItsRole) {
  show(true);
  dashboard->editTapped();
  settle();
  EXPECT_TRUE(dashboard->isEditing());
  EXPECT_EQ(table()->tableView()->numberOfSections(), 2);
  const auto share = dashboard->sharrowCourseActionBarButton();
  const auto trash = dashboard->trashItemBarButton();
  ASSERT_TRUE(trash);
  EXPECT_FALSE(share->isEnabled());
  EXPECT_FALSE(trash->isEnabled());

  const auto tableView = table()->tableView();
  tableView->selectRowAtIndexPathAnimatedScrollPosition(NSIndexPath::indexPathForRow(rowOf("U-01"), 1), false,
                                                       UITableViewScrollPositionNone);
  table()->didSelectRowAtIndexPath(tableView, NSIndexPath::indexPathForRow(rowOf("U-01"), 1));
  EXPECT_EQ(table()->selectedCourse()->id(), "U-01");
  EXPECT_FALSE(share->isEnabled()) << "a contributor shares nothing";
  EXPECT_TRUE(trash->isEnabled());

  const NSIndexPath owned = NSIndexPath::indexPathForRow(rowOf("T-botany"), 1);
  tableView->selectRowAtIndexPathAnimatedScrollPosition(owned, false, UITableViewScrollPositionNone);
  table()->didSelectRowAtIndexPath(tableView, owned);
  EXPECT_EQ(table()->selectedCourse()->id(), "T-botany");
  EXPECT_EQ(tableView->indexPathsForSelectedRows(), std::vector<NSIndexPath>{owned});
  EXPECT_TRUE(share->isEnabled());
  settle();
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("dashboard-editing"), QStringLiteral("teacher")));

  dashboard->doneTap();
  settle();
  EXPECT_FALSE(dashboard->isEditing());
  EXPECT_FALSE(table()->selectedCourse());
  EXPECT_EQ(table()->tableView()->numberOfSections(), 3);
}

TEST_F(EDTeacherDashboardTest, OwnedRowsSwipeToMoreAndDeleteContributedOnlyToDelete) {
  show(true);
  const auto tableView = table()->tableView();
  EXPECT_EQ(table()->titleForSwipeAccessoryButtonForRowAtIndexPath(tableView, NSIndexPath::indexPathForRow(0, 1)),
            "More");
  EXPECT_TRUE(table()
                  ->titleForSwipeAccessoryButtonForRowAtIndexPath(tableView,
                                                                  NSIndexPath::indexPathForRow(rowOf("U-01"), 1))
                  .isEmpty());
  EXPECT_FALSE(table()->canEditRowAtIndexPath(tableView, NSIndexPath::indexPathForRow(0, 0)));
  EXPECT_TRUE(table()->canEditRowAtIndexPath(tableView, NSIndexPath::indexPathForRow(0, 1)));
}

TEST_F(EDTeacherDashboardTest, RowsShowTheirLoadingAndDeletingMarks) {
  show(true);
  cellAt(0)->setIsLoading(true);
  table()->startDeletingAnimationForCourses({table()->courseList().at(1)});
  settle();
  EXPECT_TRUE(cellAt(1)->isDeleting());
  EXPECT_FALSE(cellAt(1)->deletingView()->isHidden());
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("dashboard-marks"), QStringLiteral("teacher")));
  table()->stopLoadingAnimation();
  EXPECT_FALSE(cellAt(0)->isLoading());
}

// A teacher with no courses: the search row, the header and a Create row filling the rest; Edit
// cannot be used.
TEST_F(EDTeacherDashboardTest, WithoutCoursesTheCreateRowFillsTheTable) {
  for (const auto &course : teachers->coursesOf(teacher.store.dsid))
    teachers->removeCourse(course.value("externalId").toString());
  teachers->editTeacher(teacher.store.dsid, [](TeacherFixtureAccount &t) { t.contributes.clear(); });
  show(true, 0);
  EXPECT_FALSE(table()->searchTableViewCell()->editButton()->isEnabled());
  const CGFloat expected = table()->tableView()->bounds().size.height - EDDashboardCourseTableHeaderView::kHeight;
  EXPECT_NEAR(table()->calculateCreateCourseHeight(), expected, 0.5);
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("dashboard-empty"), QStringLiteral("teacher")));
}

// A failed list takes the loading cover away and keeps what the table shows; pull-to-refresh
// ends its spinner on a 500 too.
TEST_F(EDTeacherDashboardTest, AFailedListEndsTheLoadingAndTheRefresh) {
  show(true);
  const QString list = QLatin1String(TeacherFixturePath::kBase) + QStringLiteral("/teachers/5150/courses");
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "GET", list, teacherFault(TeacherErrorScenario::ServerError));
  const auto refresh = table()->refreshControl();
  ASSERT_TRUE(refresh);
  refresh->beginRefreshing();
  table()->reloadCourses();
  ASSERT_TRUE(runUntil([&] { return !refresh->isRefreshing(); }, 0.1));
  EXPECT_EQ(table()->courseList().size(), 9);

  // A second dashboard whose first list fails.
  window->setRootViewController(nullptr);
  dashboard = EDTeacherDashboardViewController::make();
  window->setRootViewController(std::make_shared<UINavigationController>(dashboard));
  window->layoutIfNeeded();
  ASSERT_TRUE(runUntil([&] { return !dashboard->loadingView(); }, 0.1));
}

// The delete-or-leave popover by the teacher's role: the owner alone gets no warning, an owner
// with contributors the warning, both the materials switch (off); a contributor leaves, with the
// warning about losing access and no switch. The popover's size is what its layout fills.
TEST_F(EDTeacherDashboardTest, TheDeletePopoverOffersWhatTheRoleAllows) {
  show(true);
  const struct {
    const char *id, *title, *button;
    bool warned, materials;
  } cases[] = {
      {"T-botany", "Permanently delete \u201CBotany in the Field\u201D?", "Delete Course", false, true},
      {"c1", "Permanently delete \u201CIntroduction to Optics\u201D?", "Delete Course", true, true},
      {"U-01", "Leave Course?", "Leave Course", true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    const auto remover = openDeletePopover(QLatin1String(c.id));
    ASSERT_TRUE(remover);
    const auto view = remover->deleteCourseView();
    EXPECT_EQ(view->titleLabel()->text(), QString::fromUtf8(c.title));
    EXPECT_EQ(view->deleteButton()->titleForState(UIControlStateNormal), QLatin1String(c.button));
    const auto warning = view->deleteDetailLabel()->attributedText();
    EXPECT_EQ(warning && !warning->string().isEmpty(), c.warned);
    EXPECT_EQ(view->materialsSwitch()->isHidden(), !c.materials);
    EXPECT_EQ(view->materialsOptionViewContainer()->isHidden(), !c.materials);
    EXPECT_FALSE(view->materialsSwitch()->isOn());
    const CGSize fits = view->sizeThatFits(CGSizeMake(300, CGFLOAT_MAX));
    EXPECT_EQ(remover->preferredContentSize(), fits);
    view->setFrame(CGRectMake(0, 0, fits.width, fits.height));
    view->layoutIfNeeded();
    EXPECT_EQ(CGRectGetMaxY(view->cancelButton()->frame()), fits.height);
    EXPECT_EQ(view->cancelButton()->frame().origin.y, CGRectGetMaxY(view->deleteButton()->frame()));
    if (!c.materials) {
      EXPECT_EQ(view->deleteButton()->frame().origin.y, CGRectGetMaxY(view->deleteDetailLabel()->UIView::frame()) + 15);
    }
    if (std::string(c.id) != "T-botany") {
      EXPECT_TRUE(matchesGolden(screenPicture(*view->window()),
                                QStringLiteral("dashboard-delete-") + QLatin1String(c.id), QStringLiteral("teacher")));
    }
    tapView(view->cancelButton());
    settle();
    EXPECT_FALSE(dashboard->deletePopover()) << "Cancel closes the popover";
    dashboard->doneTap();
    settle();
  }
  EXPECT_TRUE(courseRequests("T-botany").isEmpty() && courseRequests("c1").isEmpty() &&
              courseRequests("U-01").isEmpty())
      << "Cancel sends nothing";
  EXPECT_EQ(table()->courseList().size(), 9);
}

// Deleting and leaving against the fixture: the owner's switch sends {"delMats":true} and the
// course leaves the list; the contributor's leave reaches the server for the signed-in teacher.
TEST_F(EDTeacherDashboardTest, DeleteAndLeaveReachTheServerAndTheListFollows) {
  show(true);
  auto remover = openDeletePopover("T-botany");
  ASSERT_TRUE(remover);
  tapView(remover->deleteCourseView()->materialsSwitch());
  EXPECT_TRUE(remover->deleteCourseView()->materialsSwitch()->isOn());
  const std::size_t before = server->requests().size();
  tapView(remover->deleteCourseView()->deleteButton());
  EXPECT_FALSE(dashboard->isEditing());
  EXPECT_FALSE(dashboard->deletePopover());
  EXPECT_TRUE(cellAt(rowOf("T-botany"))->isDeleting());
  ASSERT_TRUE(runUntil([&] { return rowOf("T-botany") < 0; }, 0.1));
  const auto deleted = courseRequests("T-botany", before);
  ASSERT_EQ(deleted.size(), 1);
  EXPECT_EQ(deleted[0].method, "DELETE");
  EXPECT_EQ(deleted[0].body, R"({"delMats":true})");

  remover = openDeletePopover("U-01");
  ASSERT_TRUE(remover);
  const std::size_t leaving = server->requests().size();
  tapView(remover->deleteCourseView()->deleteButton());
  ASSERT_TRUE(runUntil([&] { return rowOf("U-01") < 0; }, 0.1));
  const auto left = courseRequests("U-01", leaving);
  ASSERT_EQ(left.size(), 1);
  EXPECT_EQ(left[0].method, "PUT");
  EXPECT_TRUE(left[0].path.endsWith("/editors/5150/decline")) << left[0].path.toStdString();
  EXPECT_FALSE(_UIAlertWindow::top()) << "a removal that worked shows nothing";
  // The decline's answer may still be on its way when the row goes: let it land before teardown.
  settle();
}

// A refused removal keeps the course: its deleting mark goes, one alert says so, and the list is
// what the server holds.
TEST_F(EDTeacherDashboardTest, AFailedDeleteOrLeaveClearsTheMarkAndAlerts) {
  show(true);
  const QString base = QLatin1String(TeacherFixturePath::kBase) + QStringLiteral("/courses/");
  const struct {
    const char *id;
    QByteArray method;
    QString path;
    const char *title;
  } cases[] = {
      {"T-botany", "DELETE", base + "T-botany", "Unable to delete the course."},
      {"U-01", "PUT", base + "U-01/editors/5150/decline", "Unable to leave the course."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    server->setFault(QLatin1String(FixtureHost::kTeacherPod), c.method, c.path,
                     teacherFault(TeacherErrorScenario::ServerError));
    const auto remover = openDeletePopover(QLatin1String(c.id));
    ASSERT_TRUE(remover);
    tapView(remover->deleteCourseView()->deleteButton());
    ASSERT_TRUE(runUntil([] { return bool(_UIAlertWindow::top()); }, 0.1));
    const auto alert = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), QLatin1String(c.title));
    alert->dismissWithClickedButtonIndexAnimated(alert->cancelButtonIndex(), false);
    settle();
    EXPECT_FALSE(_UIAlertWindow::top()) << "one alert";
    ASSERT_GE(rowOf(QLatin1String(c.id)), 0);
    EXPECT_FALSE(cellAt(rowOf(QLatin1String(c.id)))->isDeleting());
  }
  EXPECT_EQ(table()->courseList().size(), 9);
}
