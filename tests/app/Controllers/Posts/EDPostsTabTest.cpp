// The Posts tab over the posts scenario's course synced by the library: the sidebar's rows and
// counts (out of session, without discussions, a course that lost its topics), the tablet page in
// a window with its sidebar tapped as a user would and the place it records, a navigation URL at a
// topic, the list/calendar switcher (remembered for courses in session only, the calendar fed
// from the course, a touched day's place) and the phone's browser pushing the container for a
// chosen row.

#include "OverlayProbe.h"
#include "PostsListFixture.h"

#include "../LaunchedScreens.h"
#include "../../../platform/QuartzCore/GoldenImage.h"

#include "Controllers/Courses/EDMaterialDetailViewController.h"
#include "Controllers/Posts/EDCoursePostsDetailViewController.h"
#include "Controllers/Posts/EDCoursePostsViewController.h"
#include "Controllers/Posts/EDNotepadView.h"
#include "Controllers/Posts/EDPostCell.h"
#include "Controllers/Posts/EDPostView.h"
#include "Controllers/Posts/EDPostsBrowseRootViewController.h"
#include "Controllers/Posts/EDPostsPageViewController.h"
#include "Controllers/Posts/EDPostsPhoneHelper.h"
#include "Controllers/Posts/EDPostsUberBrowseViewController.h"
#include "UIKit/UINavigationBar.h"

#include "Model/EDAssignment.h"
#include "Model/EDMaterialBook.h"
#include "Model/EDPost.h"
#include "Model/EDTopic.h"
#include "Shell/Navigation/EDCurrentUIContext.h"
#include "Shell/Navigation/EDUINavigationURL.h"
#include "Shell/Tables/EDBrowseTableViewCell.h"

#include "Foundation/NSCalendar.h"
#include "Foundation/NSDateComponents.h"
#include "Foundation/NSUserDefaults.h"
#include "UIKit/UINavigationController.h"

using namespace lumora::test;

class EDPostsTabTest : public PostsListTest {
protected:
  void TearDown() override {
    page.reset();
    sidebar.reset();
    PostsListTest::TearDown();
  }
  // Each row's title and count ("Title 3"), a topic's unread mark as "*".
  QStringList rows(NSInteger section) {
    QStringList out;
    const auto table = sidebar->tableView();
    for (NSInteger r = 0; r < sidebar->numberOfRowsInSection(table, section); ++r) {
      const auto cell = std::dynamic_pointer_cast<EDBrowseTableViewCell>(
          sidebar->cellForRowAtIndexPath(table, NSIndexPath::indexPathForRow(r, section)));
      QString row = cell->titleLabel()->text();
      if (!cell->countLabel()->text().isEmpty()) row += " " + cell->countLabel()->text();
      if (section == 1 && !cell->iconImageView()->isHidden()) row += " *";
      out << row;
    }
    return out;
  }
  void showSidebar() {
    sidebar = EDPostsUberBrowseViewController::make();
    showInWindow(sidebar);
    sidebar->setCourse(course());
    window->layoutIfNeeded();
  }
  QString place() {
    const auto url = EDCurrentUIContext::sharedCurrentUIContext()->uiNavigationURL();
    return url ? url->string() : QString();
  }
  void tapSidebarRow(NSInteger row, NSInteger section) {
    const auto table = page->browseController()->uberBrowseViewController()->tableView();
    tapView(rowWhere(table, [&](const NSIndexPath &p) { return p.row() == row && p.section() == section; }));
  }

  // On a phone, the browser at the root of a stack in the window.
  std::shared_ptr<EDPostsBrowseRootViewController> showPhoneBrowser() {
    useDevice(QStringLiteral("phone"));
    QV::testing::resetDeviceAnswers();
    PostsThemeIdiom::follow();
    const auto browser = EDPostsBrowseRootViewController::make();
    showInWindow(std::make_shared<UINavigationController>(browser));
    browser->setCourse(course());
    return browser;
  }

  void showPage(UIInterfaceOrientation orientation) {
    page = EDNotebookPageViewController::make<EDPostsPageViewController>(course());
    showInWindow(page);
    window->rotateToInterfaceOrientation(orientation, false);
    window->layoutIfNeeded();
    advance(1);
  }
  QVariant storedViewType() {
    return NSUserDefaults::standardUserDefaults()->objectForKey(kEDLastInSessionPostViewTypeKey);
  }
  bool switcherInBar() {
    for (const auto &item : page->navigationItem()->leftBarButtonItems())
      if (item->customView() && item->customView() == page->switcherControl()) return true;
    return false;
  }
  void tapSwitcher(int index) { tapView(page->switcherControl()->items().at(size_t(index))); }
  static NSDate localDate(int y, int mo, int d, int h = 12) {
    NSDateComponents c;
    c.setYear(y);
    c.setMonth(mo);
    c.setDay(d);
    c.setHour(h);
    return *NSCalendar::currentCalendar()->dateFromComponents(c);
  }
  std::shared_ptr<EDPost> post(const QString &id) {
    for (const auto &p : course()->posts())
      if (p->postID() == id) return p;
    return nullptr;
  }

  LaunchedScreens screens;
  EDPostsUberBrowseViewControllerPtr sidebar;
  std::shared_ptr<EDPostsPageViewController> page;
};

// Browse rows with their badges; the topics in rank order (equal ranks kept apart), the announcement
// topic only counted in All; out of session "All Posts" and no All row; without discussions two
// Browse rows, also in session (c2); a course that lost its topics lists none; an unknown key
// selects nothing.
TEST_F(EDPostsTabTest, SidebarRowsAndCounts) {
  course()->setAllowsDiscussion(true);
  showSidebar();
  ASSERT_TRUE(course()->isAllowingDiscussion());
  const QStringList browse = rows(0);
  ASSERT_EQ(browse.size(), 3);
  EXPECT_TRUE(browse[0].startsWith(QStringLiteral("Recent Posts"))) << browse.join(" | ").toStdString();
  EXPECT_TRUE(browse[1].startsWith(QStringLiteral("Assignments")));
  EXPECT_TRUE(browse[2].startsWith(QStringLiteral("Discussions")));
  unsigned all = 0;
  for (const auto &topic : course()->topics())
    if (topic->isRootLevel()) all += unsigned(topic->numberOfPosts());
  const QStringList topics = rows(1);
  ASSERT_EQ(topics.size(), 4) << topics.join(" | ").toStdString();
  EXPECT_EQ(topics[0], QStringLiteral("All %1 *").arg(all));
  EXPECT_TRUE(topics[1].startsWith(QStringLiteral("Light"))) << topics.join(" | ").toStdString();
  EXPECT_TRUE(topics[2].startsWith(QStringLiteral("Mirrors")) || topics[2].startsWith(QStringLiteral("Lenses")));
  EXPECT_TRUE(topics[3].startsWith(QStringLiteral("Mirrors")) || topics[3].startsWith(QStringLiteral("Lenses")));
  EXPECT_NE(topics[2].section(' ', 0, 0), topics[3].section(' ', 0, 0));

  sidebar->selectWithKey("no-such-topic");
  EXPECT_TRUE(sidebar->selectionKey().isNull());
  sidebar->selectWithKey("c1-t3");
  EXPECT_EQ(sidebar->selectionKey(), QStringLiteral("c1-t3"));

  course()->setInSession(false);
  course()->setAllowsDiscussion(false);
  sidebar->reloadData();
  EXPECT_EQ(rows(0).size(), 2);
  EXPECT_TRUE(rows(0)[0].startsWith(QStringLiteral("All Posts")));
  EXPECT_EQ(rows(1).size(), 3);
  EXPECT_TRUE(rows(1)[0].startsWith(QStringLiteral("Light")));

  for (const auto &topic : course()->topics())
    library->libraryMoc()->deleteObject(topic);
  ASSERT_TRUE(course()->saveContext());
  sidebar->reloadData();
  EXPECT_TRUE(rows(1).isEmpty());
  EXPECT_EQ(sidebar->postCountInAllTopics(), 0u);

  // The scenario's c2 is in session with its discussions off: no Discussions row.
  ASSERT_FALSE(course("c2")->isAllowingDiscussion());
  sidebar->setCourse(course("c2"));
  window->layoutIfNeeded();
  const QStringList c2 = rows(0);
  ASSERT_EQ(c2.size(), 2) << c2.join(" | ").toStdString();
  EXPECT_TRUE(c2[0].startsWith(QStringLiteral("Recent Posts"))) << c2.join(" | ").toStdString();
  EXPECT_TRUE(c2[1].startsWith(QStringLiteral("Assignments")));
  EXPECT_EQ(rows(1), (QStringList{"All 2 *", "Benches 2 *"}));
}

// The tablet page: the first load selects Recent Posts and the container shows them; a tapped
// topic shows that topic's posts, a tapped Assignments row the assignments, each move recorded
// as the tab's place; a navigation URL at a topic selects its row and shows its posts.
TEST_F(EDPostsTabTest, TabletPageFollowsTheSidebarAndRecordsItsPlace) {
  page = EDNotebookPageViewController::make<EDPostsPageViewController>(course());
  showInWindow(page);
  // Side by side.
  window->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, false);
  window->layoutIfNeeded();
  advance(1);
  const auto &detail = page->detailController();
  const auto &bar = page->browseController()->uberBrowseViewController();
  EXPECT_EQ(bar->selectionKey(), kEDPostsUberSelectionKeyRecentPosts);
  EXPECT_EQ(detail->contentType(), 0);
  EXPECT_EQ(detail->coursePostsViewController()->sectionHeaderType(), 0);
  EXPECT_EQ(detail->coursePostsViewController()->parentViewController(), detail);

  tapSidebarRow(2, 1); // the second topic row after All
  EXPECT_EQ(detail->topicID(), bar->orderedTopicsList().at(1).topicID);
  EXPECT_EQ(detail->coursePostsViewController()->sectionHeaderType(), 1);
  tapSidebarRow(1, 0);
  EXPECT_EQ(detail->contentType(), 1);
  EXPECT_EQ(place(), QStringLiteral("lmr-nav://c1?tab=posts&postView=list&detail=assignments"));
  tapSidebarRow(0, 0);
  EXPECT_EQ(place(), QStringLiteral("lmr-nav://c1?tab=posts&postView=list&detail=posts"));

  page->openWithUINavigationURL(EDUINavigationURL::uiNavigationURLWithCourseIDOptions("c1", "topicID=c1-t3"));
  EXPECT_EQ(detail->topicID(), QStringLiteral("c1-t3"));
  EXPECT_EQ(bar->selectionKey(), QStringLiteral("c1-t3"));
  EXPECT_EQ(detail->contentType(), 0);
}

// First launch stores the list; the calendar half of the landscape switcher shows the calendar, is
// remembered and shows Recent Posts; a touched day opens its one-day list and its place carries the
// day (24-hour clock, escaped); the list half clears the day. A navigation URL at a topic forces the
// list without touching the stored choice; the next page over a course in session opens in the
// calendar, one out of session in the list with no switcher, the choice left alone.
TEST_F(EDPostsTabTest, SwitcherRemembersTheViewTypeForCoursesInSessionOnly) {
  ASSERT_TRUE(course()->isInSession());
  ASSERT_FALSE(storedViewType().isValid());
  showPage(UIInterfaceOrientationLandscapeLeft);
  const auto &browser = page->browseController();
  EXPECT_EQ(storedViewType().toInt(), 1);
  EXPECT_EQ(browser->currentChildViewController(), browser->uberBrowseViewController());
  ASSERT_TRUE(switcherInBar());
  EXPECT_EQ(page->switcherControl()->selectedIndex(), 0);

  tapSwitcher(1);
  EXPECT_EQ(browser->postViewType(), 0);
  EXPECT_EQ(storedViewType().toInt(), 0);
  EXPECT_EQ(browser->currentChildViewController(), browser->calendarController());
  EXPECT_EQ(browser->uberBrowseViewController()->parentViewController(), nullptr);
  EXPECT_EQ(page->detailController()->contentType(), 0);
  EXPECT_EQ(page->detailController()->coursePostsViewController()->sectionHeaderType(), 0);
  EXPECT_EQ(place(), QStringLiteral("lmr-nav://c1?tab=posts&postView=calendar&detail=posts"));
  const auto &calendar = browser->calendarController();
  ASSERT_FALSE(calendar->months().empty());

  // A day after noon, so a 12-hour clock would show it otherwise.
  const NSDate day = localDate(2015, 1, 3, 15);
  browser->filterCourseWithDate(day, true);
  EXPECT_EQ(page->detailController()->contentType(), 2);
  EXPECT_EQ(calendar->filterDate(), day);
  NSDateFormatter zone;
  zone.setDateFormat(QStringLiteral("Z"));
  EXPECT_EQ(place(), QStringLiteral("lmr-nav://c1?tab=posts&postView=calendar&detail=assignments&filterDate=") +
                         EDUINavigationURL::escapedQueryValue(QStringLiteral("20150103T15:00:00") +
                                                              zone.stringFromDate(day)));
  EXPECT_TRUE(place().contains(QStringLiteral("%2B")) || place().contains(QStringLiteral("-")));

  tapSwitcher(0);
  EXPECT_EQ(browser->postViewType(), 1);
  EXPECT_EQ(storedViewType().toInt(), 1);
  EXPECT_FALSE(calendar->filterDate());
  EXPECT_FALSE(page->detailController()->filterDate());
  EXPECT_EQ(browser->currentChildViewController(), browser->uberBrowseViewController());

  tapSwitcher(1);
  page->openWithUINavigationURL(EDUINavigationURL::uiNavigationURLWithCourseIDOptions("c1", "topicID=c1-t3"));
  EXPECT_EQ(browser->postViewType(), 1);
  EXPECT_EQ(page->switcherControl()->selectedIndex(), 0);
  EXPECT_EQ(page->detailController()->coursePostsViewController()->sectionHeaderType(), 1);
  EXPECT_EQ(page->detailController()->topicID(), QStringLiteral("c1-t3"));
  EXPECT_EQ(storedViewType().toInt(), 0);

  // The next course in session opens in the calendar.
  page.reset();
  window.reset();
  showPage(UIInterfaceOrientationLandscapeLeft);
  EXPECT_EQ(page->browseController()->postViewType(), 0);
  EXPECT_EQ(page->browseController()->currentChildViewController(), page->browseController()->calendarController());
  EXPECT_EQ(page->switcherControl()->selectedIndex(), 1);

  page.reset();
  window.reset();
  course()->setInSession(false);
  for (const auto orientation : {UIInterfaceOrientationLandscapeLeft, UIInterfaceOrientationPortrait}) {
    SCOPED_TRACE(int(orientation));
    showPage(orientation);
    EXPECT_EQ(page->browseController()->postViewType(), 1);
    EXPECT_FALSE(switcherInBar());
    page.reset();
    window.reset();
  }
  EXPECT_EQ(storedViewType().toInt(), 0);
}

// In portrait the switcher is the list button: either half switches the view and opens the left
// side in a popover under it, and the switcher stays usable while the popover is open.
TEST_F(EDPostsTabTest, PortraitSwitcherOpensTheBrowserUnderTheTappedHalf) {
  showPage(UIInterfaceOrientationPortrait);
  ASSERT_TRUE(switcherInBar());
  const auto &popover = page->splitPopViewController()->popover();
  ASSERT_TRUE(popover);
  EXPECT_FALSE(popover->isPopoverVisible());
  tapSwitcher(1);
  EXPECT_EQ(page->browseController()->postViewType(), 0);
  ASSERT_TRUE(popover->isPopoverVisible());
  EXPECT_EQ(popover->popoverArrowDirection(), UIPopoverArrowDirectionUp);
  ASSERT_EQ(popover->passthroughViews().size(), 1u);
  EXPECT_EQ(popover->passthroughViews()[0], page->switcherControl());
  const auto anchorX = [&](int index) {
    const auto item = page->switcherControl()->items().at(size_t(index));
    return CGRectGetMidX(item->convertRectToView(item->bounds(), nullptr));
  };
  const CGRect shown = popover->popoverView()->convertRectToView(popover->popoverView()->bounds(), nullptr);
  EXPECT_LT(shown.origin.x, anchorX(1));
  EXPECT_GT(CGRectGetMaxX(shown), anchorX(1));
  EXPECT_EQ(popover->contentViewController(), page->browseController());

  tapSwitcher(0);
  EXPECT_EQ(page->browseController()->postViewType(), 1);
  EXPECT_TRUE(popover->isPopoverVisible());
}

// The calendar's data: a post published at the epoch is undated but its assignments count; an
// assignment due at the epoch is left out; the first date is the earliest due date when that comes
// before every post.
TEST_F(EDPostsTabTest, CalendarDataLeavesTheEpochOut) {
  const auto undated = post("c1-p1");
  ASSERT_TRUE(undated && !undated->assignments().empty());
  undated->setPublishTime(NSDate::dateWithTimeIntervalSince1970(0));
  const NSDate early = localDate(2014, 11, 2);
  undated->assignments().front()->setDueTime(early);
  std::shared_ptr<EDAssignment> epochDue;
  for (const auto &p : course()->posts())
    for (const auto &a : p->assignments())
      if (a != undated->assignments().front() && !epochDue) epochDue = a;
  ASSERT_TRUE(epochDue);
  epochDue->setDueTime(NSDate::dateWithTimeIntervalSince1970(0));
  showPage(UIInterfaceOrientationLandscapeLeft);
  tapSwitcher(1);
  const auto &calendar = page->browseController()->calendarController();
  for (const auto &p : calendar->posts()) EXPECT_NE(p->postID(), QStringLiteral("c1-p1"));
  ASSERT_FALSE(calendar->assignments().empty());
  for (const auto &a : calendar->assignments()) EXPECT_NE(a, epochDue);
  EXPECT_EQ(calendar->assignments().front(), undated->assignments().front());
  EXPECT_EQ(calendar->firstDate(), early);
  for (size_t i = 1; i < calendar->posts().size(); ++i)
    EXPECT_LE(*calendar->posts()[i - 1]->publishTime(), *calendar->posts()[i]->publishTime());
  ASSERT_TRUE(calendar->lastDate());
  EXPECT_GE(*calendar->lastDate(), *calendar->posts().back()->publishTime());
}

// On the phone the browser is the stack's root and a chosen row pushes the container.
TEST_F(EDPostsTabTest, PhoneRowPushesTheContainer) {
  const auto browser = showPhoneBrowser();
  const auto navigation = browser->navigationController();
  window->layoutIfNeeded();
  advance(1);
  EXPECT_EQ(navigation->viewControllers().size(), 1u);
  const auto table = browser->uberBrowseViewController()->tableView();
  tapView(rowWhere(table, [](const NSIndexPath &p) { return p.row() == 1 && p.section() == 0; }));
  advance(1);
  ASSERT_EQ(navigation->viewControllers().size(), 2u);
  EXPECT_EQ(navigation->topViewController(), browser->postDetailViewController());
  EXPECT_EQ(browser->postDetailViewController()->contentType(), 1);
  EXPECT_EQ(browser->postDetailViewController()->navigationItem()->title(), QStringLiteral("Assignments"));
}

// The tablet page in landscape: the sidebar beside a topic's posts.
TEST_F(EDPostsTabTest, TabletPagePicture) {
  page = EDNotebookPageViewController::make<EDPostsPageViewController>(course());
  showInWindow(page);
  window->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, false);
  window->layoutIfNeeded();
  advance(1);
  tapSidebarRow(1, 1); // the first topic after All
  window->layoutIfNeeded();
  advance(1);
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("posts-page-tablet-topic"), QStringLiteral("posts")));

  // The calendar beside a chosen day's one-day list.
  tapView(page->switcherControl()->items().at(1));
  page->browseController()->filterCourseWithDate(localDate(2015, 1, 2), true);
  window->layoutIfNeeded();
  advance(1);
  EXPECT_TRUE(
      matchesGolden(screenPicture(*window), QStringLiteral("posts-page-tablet-calendar"), QStringLiteral("posts")));
}

// The phone's companion: an assignment's material detail is pushed onto the Posts stack with the
// companion as its delegate, and every screen the stack shows makes the container recompose its
// bar (its title follows the list shown).
TEST_F(EDPostsTabTest, PhoneHelperPushesMaterialDetailAndRecomposesTheBar) {
  const auto browser = showPhoneBrowser();
  const auto navigation = browser->navigationController();
  const auto helper = EDPostsPhoneHelper::make();
  helper->setNavController(navigation);
  helper->setPostsController(browser->postDetailViewController());
  const auto container = browser->postDetailViewController();
  navigation->pushViewControllerAnimated(container, false);
  window->layoutIfNeeded();
  advance(1);
  container->setViewModeToAssignments();
  container->navigationItem()->setTitle(QString());
  helper->willShowViewController(container, false);
  EXPECT_EQ(container->navigationItem()->title(), QStringLiteral("Assignments"));

  const std::shared_ptr<EDMaterial> material = NSEntityDescription::insertNewObjectForEntityForName<EDMaterialBook>(
      EDMaterialBook::entityName, library->libraryMoc());
  ASSERT_TRUE(material);
  material->setMaterialID(QStringLiteral("m-posts-helper"));
  helper->presentInfoForMaterial(material);
  advance(1);
  const auto detail = std::dynamic_pointer_cast<EDMaterialDetailViewController>(navigation->topViewController());
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->material(), material);
  EXPECT_EQ(detail->detailDelegate(), std::static_pointer_cast<EDMaterialInfoViewDelegate>(helper));
}

// What the accessibility overlays read by key in the Posts tab's page and rows, and the methods
// they wrap, each still doing its own work.
TEST_F(EDPostsTabTest, AccessibilityKeysAndCallSites) {
  OverlayProbe probe;
  ASSERT_TRUE(probe.watch<void()>("EDNotebookPageViewController", "viewDidLoad"));
  ASSERT_TRUE(probe.watch<EDSimpleSegmentedViewPtr()>("EDPostsPageViewController", "segmentedControl"));
  ASSERT_TRUE(probe.watch<void()>("EDCoursePostsDetailViewController",
                                  "navigationController:willShowViewController:animated:"));
  ASSERT_TRUE(probe.watch<void()>("EDNotepadView", "initWithFrame:"));
  showPage(UIInterfaceOrientationLandscapeLeft);
  QStringList calls = probe.take();
  for (const char *call : {"EDNotebookPageViewController viewDidLoad",
                           "EDCoursePostsDetailViewController navigationController:willShowViewController:animated:"})
    EXPECT_TRUE(calls.contains(call)) << call;
  ASSERT_TRUE(page->navigationBar());
  EXPECT_EQ(page->navigationBar()->superview(), page->view());
  EXPECT_EQ(page->segmentedControl(), page->switcherControl());
  EXPECT_EQ(probe.take(), QStringList{"EDPostsPageViewController segmentedControl"});

  const auto table = page->detailController()->coursePostsViewController()->tableView();
  const auto cell = std::dynamic_pointer_cast<EDPostCell>(
      rowWhere(table, [&](const NSIndexPath &p) { return p.row() == 0 && p.section() == 0; }));
  ASSERT_TRUE(cell);
  const auto view = cell->postView();
  expectKeyReads({
      {page, "_navigationBar", NSObjectVariant(page->navigationBar())},
      {cell, "_postView", NSObjectVariant(view)},
      {view, "titleLabel", NSObjectVariant(view->titleLabel())},
      {view, "dateTimeLabel", NSObjectVariant(view->dateTimeLabel())},
      {view, "messageLabel", NSObjectVariant(view->messageLabel())},
      {view, "assignmentLabel", NSObjectVariant(view->assignmentLabel())},
      {view, "courseNameLabel", NSObjectVariant(view->courseNameLabel())},
      {view, "unreadImage", NSObjectVariant(view->unreadImage())},
  });

  // The phone's notepad pane has the done button.
  useDevice(QStringLiteral("phone"));
  QV::testing::resetDeviceAnswers();
  probe.take();
  const auto notepad = EDNotepadView::make(CGRectMake(0, 0, 320, 480));
  ASSERT_TRUE(notepad);
  EXPECT_EQ(probe.take(), QStringList{"EDNotepadView initWithFrame:"});
  expectKeyReads({{notepad, "_doneButton", NSObjectVariant(notepad->doneButton())}});
  // Later tests in this process ask the idiom again.
  useDevice(QStringLiteral("tablet"));
  QV::testing::resetDeviceAnswers();
}
