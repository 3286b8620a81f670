// The course notebook's posts, assignments and calendar as the screen reader meets them over the
// posts scenario synced by the library: days of a month as elements (28 to 31, built again for
// another month), assignment widgets collapsed and expanded, check buttons that speak their state,
// the post detail's delayed focus on its bar, the index card as a modal surface, and the spoken
// sequences of the posts list, a post and the calendar on both devices.

#include "../Controllers/LaunchedScreens.h"
#include "../Controllers/Posts/PostsListFixture.h"
#include "ScreenReaderOverlays.h"
#include "SpokenGolden.h"

#include "Accessibility/QVLibraryOverlays.h"
#include "Controllers/Discussions/EDDiscussionScreens.h"
#include "Controllers/Discussions/EDDiscussionsListViewController.h"
#include "Controllers/Discussions/EDRepliesListViewController.h"
#include "Controllers/Posts/EDAssignmentCell.h"
#include "Controllers/Posts/EDAssignmentDetailedCell.h"
#include "Controllers/Posts/EDAssignmentWidget.h"
#include "Controllers/Posts/EDAssignmentWidgetDetail.h"
#include "Controllers/Posts/EDCourseAssignmentsViewController.h"
#include "Controllers/Posts/EDCoursePostDrilldownViewController.h"
#include "Controllers/Posts/EDCoursePostsDetailViewController.h"
#include "Controllers/Posts/EDCoursePostsViewController.h"
#include "Controllers/Posts/EDIndexCardView.h"
#include "Controllers/Posts/EDNotepadView.h"
#include "Controllers/Posts/EDMonthlyCalendarsBrowseViewController.h"
#include "Controllers/Posts/EDPostCell.h"
#include "Controllers/Posts/EDPostDrilldownView.h"
#include "Controllers/Posts/EDPostsPageViewController.h"
#include "Controllers/Posts/EDUserPostsViewController.h"
#include "Controllers/Notebook/EDNotebookPageViewController.h"
#include "Model/EDAssignment.h"
#include "Model/EDPost.h"
#include "Shell/Controls/EDSimpleButton.h"
#include "Shell/Controls/EDSimpleSegmentedView.h"

#include "Foundation/NSCalendar.h"
#include "Foundation/NSDateComponents.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSObjCRuntimeOverlays.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "UIKit/UIAccessibilityInspector.h"
#include "UIKit/UIButton.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"

using namespace lumora::test;

namespace {

NSDate utcNoon(int y, int mo, int d) {
  NSDateComponents c;
  c.setYear(y);
  c.setMonth(mo);
  c.setDay(d);
  c.setHour(12);
  return *NSCalendar::currentCalendar()->dateFromComponents(c);
}

} // namespace

class EDPostsOverlaysTest : public PostsListTest {
protected:
  void SetUp() override {
    PostsListTest::SetUp();
    turnOnScreenReaderWithOverlays();
    advance(1.1);
    inspector = UIAccessibilityInspector::start();
  }
  void TearDown() override {
    // Delayed focus requests run before the screens go.
    advance(2);
    inspector.reset();
    calendars.reset();
    container.reset();
    navigation.reset();
    drilldown.reset();
    assignments.reset();
    PostsListTest::TearDown();
    turnOffScreenReaderAndOverlays();
  }

  void useIdiom(const char *device) {
    useDevice(QString::fromLatin1(device));
    QV::testing::resetDeviceAnswers();
    PostsThemeIdiom::follow();
  }
  // The course's month calendars from December 2014 to February 2015: posts on 29 and 31 December
  // and in January, an assignment due 3 January, nothing in February.
  void showCalendars() {
    std::vector<EDPostDataSourcePtr> posts{post("c1-p1"), post("c1-p4"), post("c1-p2")};
    std::vector<EDAssignmentDataSourcePtr> assignments{assignment("c1-a3"), assignment("c1-a5")};
    calendars = EDMonthlyCalendarsBrowseViewController::make();
    showInWindow(calendars);
    calendars->setPostsAssignments(posts, assignments, post("c1-p1")->publishTime(), utcNoon(2015, 2, 10));
    window->layoutIfNeeded();
    advance(1);
  }
  // The posts list of the course in the detail pane, as the notebook shows it.
  void showPostsList() {
    container = EDCoursePostsDetailViewController::make();
    container->setCourse(course());
    navigation = std::make_shared<UINavigationController>(container);
    showInWindow(navigation);
    window->layoutIfNeeded();
    advance(1);
  }
  // The teacher dates the term and attaches the course's notes to a third assignment of "Rays in
  // practice", due before today; the student's next sync brings it all.
  void syncAnAssignmentWithMaterial() {
    auto c1 = server->scenario().course("c1");
    const QVariantList changes{
        // The term runs around today, so that a date past is overdue.
        QVariantMap{{"course", QVariantMap{{"startDate", "2014-01-06T00:00:00.000 +0000"},
                                           {"endDate", "2015-06-30T00:00:00.000 +0000"}}}},
        QVariantMap{{"put", "materials"},
                    {"record", QVariantMap{{"externalId", "c1-m1"},
                                           {"name", "Week 1 notes"},
                                           {"materialOrigin", "upload"},
                                           {"mediaType", "doc"},
                                           {"fileName", "Week 1 Notes.pdf"},
                                           {"fileSize", 17870},
                                           {"referenceLocation", "https://cdn1.lumora-cdn.test/media/c1/week1.pdf"},
                                           {"rank", 1}}}},
        QVariantMap{{"put", "activities"},
                    {"record", QVariantMap{{"externalId", "c1-a11"},
                                           {"post", "c1-p2"},
                                           {"message", "Annotate the week's notes"},
                                           {"rank", 3},
                                           {"dueDate", "2014-02-20T12:00:00.000 +0000"},
                                           {"materials", QStringList{"c1-m1"}}}}},
    };
    for (const QVariant &change : changes) {
      QString error;
      ASSERT_GT(c1.appendChange(change.toMap(), &error), 0) << error.toStdString();
    }
    library->refreshEnhancedCourseWithID("c1");
    ASSERT_NO_FATAL_FAILURE(waitForSyncs());
    ASSERT_TRUE(assignment(QStringLiteral("c1-a11")));
    ASSERT_TRUE(assignment(QStringLiteral("c1-a11"))->hasMaterial());
  }
  void showPost(const QString &id) {
    drilldown = EDCoursePostDrilldownViewController::make(false);
    showInWindow(std::make_shared<UINavigationController>(drilldown));
    drilldown->setPost(post(id));
    window->layoutIfNeeded();
    advance(1);
  }
  // The course's assignments list, as the notebook's assignments view shows it.
  void showAssignments() {
    assignments = EDCourseAssignmentsViewController::make();
    showInWindow(std::make_shared<UINavigationController>(assignments));
    assignments->setCourse(course());
    assignments->reloadData();
    window->layoutIfNeeded();
    advance(1);
  }
  std::shared_ptr<EDAssignmentDetailedCell> assignmentsRow(const QString &id) {
    return std::dynamic_pointer_cast<EDAssignmentDetailedCell>(rowWhere(assignments->tableView(), [&](const NSIndexPath &p) {
      return assignments->dataController()->assignmentForIndexPath(p)->assignmentID() == id;
    }));
  }
  std::shared_ptr<EDAssignmentDetailedCell> assignmentRow(NSInteger row) {
    return std::dynamic_pointer_cast<EDAssignmentDetailedCell>(
        rowWhere(drilldown->tableView(), [row](const NSIndexPath &p) { return p.section() == 1 && p.row() == row; }));
  }
  void expectGolden(const QString &name) {
    window->layoutIfNeeded();
    expectSpokenGolden(*inspector, window, fixturePath(QStringLiteral("accessibility/%1.txt").arg(name)));
  }
  std::vector<UIAccessibilityNotifications> notified() {
    std::vector<UIAccessibilityNotifications> numbers;
    for (const auto &n : inspector->notifications())
      numbers.push_back(n.notification);
    return numbers;
  }

  LaunchedScreens screens;
  std::shared_ptr<UIAccessibilityInspector> inspector;
  EDMonthlyCalendarsBrowseViewControllerPtr calendars;
  EDCoursePostsDetailViewControllerPtr container;
  UINavigationControllerPtr navigation;
  EDCoursePostDrilldownViewControllerPtr drilldown;
  EDCourseAssignmentsViewControllerPtr assignments;
};

// A month with posts or assignments is read day by day, one element per day of the month it
// shows now: a view given another month (a reused row) speaks the new month's days. A month with
// nothing is the row alone, saying so.
TEST_F(EDPostsOverlaysTest, MonthDaysAreElementsOfTheMonthShown) {
  showCalendars();
  const auto december = calendars->months().at(0);
  const auto view = december->calendarView();
  ASSERT_EQ(view->accessibilityElementCount(), 31);
  EXPECT_FALSE(december->isAccessibilityElement()) << "its days speak";
  const auto first = view->accessibilityElementAtIndex(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(view->indexOfAccessibilityElement(first), 0);
  EXPECT_EQ(view->accessibilityElementAtIndex(31), nullptr);
  const auto day = [&](NSInteger i) { return view->accessibilityElementAtIndex(i)->accessibilityLabel().toStdString(); };
  EXPECT_EQ(day(28), "Dec 29, has post");
  EXPECT_EQ(day(30), "Dec 31, has post");
  EXPECT_EQ(view->_accessibilityChildren().size(), 31u) << "the private child list answers the same days";
  // Each day sits over its own number, in the calendar's own coordinates on screen.
  const CGRect cell = view->rectForDay(28);
  const CGRect expected = view->convertRectToView(
      CGRectMake(cell.origin.x + cell.size.width / 4, cell.origin.y - cell.size.height / 4, cell.size.width,
                 cell.size.height),
      nullptr);
  EXPECT_EQ(view->accessibilityElementAtIndex(28)->accessibilityFrame(), expected);

  struct Case {
    int year, month, days;
    const char *lastDay;
  };
  const Case cases[] = {
      {2015, 2, 28, "Feb 28"},
      {2016, 2, 29, "Feb 29"},
      {2015, 4, 30, "Apr 30"},
      {2015, 1, 31, "Jan 31"},
  };
  const auto marked = post("c1-p3");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lastDay);
    marked->setPublishTime(utcNoon(c.year, c.month, 10));
    december->setCalendarMonth(utcNoon(c.year, c.month, 1));
    december->setPostsAssignments({marked}, {});
    view->refreshDays();
    ASSERT_EQ(view->accessibilityElementCount(), c.days);
    EXPECT_EQ(day(c.days - 1), c.lastDay);
    EXPECT_TRUE(QString::fromStdString(day(9)).endsWith(QStringLiteral("has post"))) << day(9);
    EXPECT_FALSE(QString::fromStdString(day(10)).endsWith(QStringLiteral("has post"))) << day(10);
  }

  // A month without posts or assignments: the row is the element and says the month is empty.
  december->setPostsAssignments({}, {});
  view->refreshDays();
  EXPECT_EQ(view->accessibilityElementCount(), NSNotFound);
  EXPECT_TRUE(december->isAccessibilityElement());
  EXPECT_EQ(december->accessibilityLabel().toStdString(), "January 2015, No posts or assignments this month");
}

// A collapsed widget is its check button, its text and its accessory; expanding it puts the
// detail between them and tells the reader. An overdue assignment says so between its title and
// date; a widget that can expand hints how, except inside a post's own view.
TEST_F(EDPostsOverlaysTest, AssignmentWidgetsCollapsedAndExpanded) {
  ASSERT_NO_FATAL_FAILURE(syncAnAssignmentWithMaterial());
  showAssignments();
  const auto row = assignmentsRow(QStringLiteral("c1-a11"));
  ASSERT_TRUE(row);
  const auto widget = row->assignmentView();
  ASSERT_TRUE(widget->supportsExpandGesture());
  ASSERT_FALSE(widget->isExpanded());
  const auto collapsed = widget->accessibilityElements();
  ASSERT_EQ(collapsed.size(), 3u);
  EXPECT_EQ(collapsed[0], widget->checkButton());
  EXPECT_EQ(collapsed[0]->accessibilityIdentifier(), QStringLiteral("CheckButton"));
  EXPECT_EQ(collapsed[1]->accessibilityLabel(), widget->accessibilityLabel()) << "the text element speaks the widget";
  EXPECT_EQ(collapsed[1]->accessibilityHint(), QStringLiteral("Double-tap to show the assignment's details"));
  EXPECT_EQ(collapsed[2], widget->accessoryView());
  EXPECT_EQ(collapsed[2]->accessibilityLabel(),
            QStringLiteral("Details for %1").arg(widget->titleLabel()->accessibilityLabel()));
  EXPECT_EQ(widget->accessibilityActivationPoint(), widget->checkButton()->accessibilityActivationPoint());
  ASSERT_TRUE(widget->assignment()->isOverdue());
  EXPECT_EQ(widget->accessibilityLabel(),
            QStringLiteral("%1, Overdue, %2")
                .arg(widget->titleLabel()->accessibilityLabel(), widget->dateLabel()->accessibilityLabel()));
  const auto onTime = assignmentsRow(QStringLiteral("c1-a9"))->assignmentView();
  EXPECT_FALSE(onTime->assignment()->isOverdue());
  EXPECT_EQ(onTime->accessibilityLabel(),
            QStringLiteral("%1, %2").arg(onTime->titleLabel()->accessibilityLabel(),
                                         onTime->dateLabel()->accessibilityLabel()));

  inspector->clearNotifications();
  const auto again = assignmentsRow(QStringLiteral("c1-a11"));
  ASSERT_EQ(again, row);
  tapView(widget->titleLabel());
  ASSERT_TRUE(widget->isExpanded());
  const auto heard = notified();
  EXPECT_NE(std::find(heard.begin(), heard.end(), UIAccessibilityLayoutChangedNotification), heard.end());
  const auto expanded = widget->accessibilityElements();
  ASSERT_EQ(expanded.size(), 4u);
  EXPECT_EQ(expanded[0], collapsed[0]);
  EXPECT_EQ(expanded[1], collapsed[1]) << "one text element per widget";
  EXPECT_EQ(expanded[2], UIAccessibilityPtr(widget->detailWidget()));
  EXPECT_EQ(expanded[3], collapsed[2]);
  EXPECT_EQ(expanded[1]->accessibilityHint(), QStringLiteral("Double-tap to hide the assignment's details"));

  // Setting the state it already has tells the reader nothing.
  inspector->clearNotifications();
  widget->setExpanded(true);
  EXPECT_TRUE(notified().empty());

  // Inside a post's own view (the index card's) a widget gives no hint.
  const auto card = std::make_shared<EDIndexCardView>();
  card->setDataFromPost(post("c1-p2"));
  card->layoutIfNeeded();
  const auto &inCard = card->messageScrollView()->assignmentWidgets();
  ASSERT_FALSE(inCard.empty());
  EXPECT_TRUE(inCard.front()->accessibilityHint().isEmpty());
}

// The assignments list's rows: the check button names the assignment and its state, never as
// "selected", with a hint; the text beside it covers the rest of the row.
TEST_F(EDPostsOverlaysTest, AssignmentRowCheckButtonsSpeakTheirState) {
  const auto list = EDUserAssignmentsViewController::make();
  showInWindow(list);
  window->layoutIfNeeded();
  advance(1);
  const auto results = list->fetchedResultsController();
  const auto row = std::dynamic_pointer_cast<EDAssignmentCell>(rowWhere(list->tableView(), [&](const NSIndexPath &p) {
    const auto a = std::dynamic_pointer_cast<EDAssignment>(results->objectAtIndexPath(p));
    return a && a->assignmentID() == QLatin1String("c1-a2");
  }));
  ASSERT_TRUE(row);
  const auto button = row->checkButton();
  const QString title = row->messageLabel()->accessibilityLabel();
  ASSERT_FALSE(title.isEmpty());
  EXPECT_FALSE(row->isAccessibilityElement());
  EXPECT_EQ(button->accessibilityLabel(), title + QStringLiteral(", not done"));
  EXPECT_EQ(button->accessibilityHint(), QStringLiteral("Double-tap to mark the assignment done or not done"));
  ASSERT_TRUE(UIAccessibilityInspector::activate(button));
  advance(1);
  ASSERT_TRUE(button->isSelected());
  EXPECT_EQ(button->accessibilityLabel(), title + QStringLiteral(", done"));
  EXPECT_EQ(button->accessibilityTraits() & UIAccessibilityTraitSelected, 0u);
  EXPECT_TRUE(row->accessibilityLabel().startsWith(title + QStringLiteral(", "))) << row->accessibilityLabel().toStdString();

  const auto frame = NSOverlayDispatcher<CGRect()>::perform(*row, NS_SELECTOR("_accessibilityTextElementFrame"));
  ASSERT_TRUE(frame);
  const CGRect r = button->convertRectToView(button->bounds(), row);
  const CGRect b = row->bounds();
  EXPECT_EQ(*frame, row->convertRectToView(CGRectMake(CGRectGetMaxX(r), b.origin.y, b.size.width - r.size.width,
                                                       b.size.height),
                                           nullptr));
}

// A push in the detail pane: the reader is sent to the pane's bar 1.25 s later, not before.
TEST_F(EDPostsOverlaysTest, PostDetailFocusesItsBarAfterAPush) {
  showPostsList();
  const auto table = container->coursePostsViewController()->tableView();
  const auto cell = std::dynamic_pointer_cast<EDPostCell>(
      rowWhere(table, [](const NSIndexPath &p) { return p.row() == 0 && p.section() == 0; }));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->accessibilityLabel(), cell->postView()->accessibilityLabel());
  // The list's own first appearance has had its focus.
  advance(1);
  EXPECT_EQ(inspector->focusedElement(), navigation->navigationBar());
  inspector->clearNotifications();
  const CGRect r = cell->convertRectToView(cell->bounds(), nullptr);
  UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r)));
  advance(1.2);
  ASSERT_TRUE(container->isDrilledDown());
  const auto focusRequests = [&] {
    int n = 0;
    for (const auto &note : inspector->notifications())
      if (note.notification == QVAccessibilityFocusNotification && note.element.lock() == navigation->navigationBar()) ++n;
    return n;
  };
  EXPECT_EQ(focusRequests(), 0);
  advance(0.1);
  EXPECT_EQ(focusRequests(), 1);
  EXPECT_EQ(inspector->focusedElement(), navigation->navigationBar());
}

// The posts page's calendar/list switch is named; a switch of one segment (an earlier overlay
// shrinks it) is logged and the page goes on.
TEST_F(EDPostsOverlaysTest, PostsPageSwitchSegmentsAreNamed) {
  const auto page = EDNotebookPageViewController::make<EDPostsPageViewController>(course());
  showInWindow(page);
  window->layoutIfNeeded();
  const auto control = page->segmentedControl();
  ASSERT_EQ(control->items().size(), 2u);
  EXPECT_EQ(control->items()[0]->accessibilityLabel(), QStringLiteral("Calendar"));
  EXPECT_EQ(control->items()[1]->accessibilityLabel(), QStringLiteral("List"));
  EXPECT_EQ(page->navigationBar()->accessibilityIdentifier(), QStringLiteral("NavBarAboveNavController"));

  NSOverlayResetForTesting();
  QV::testing::resetSafeCategories();
  const auto single = std::make_shared<EDSimpleSegmentedView>(
      std::vector<UIImagePtr>{control->items()[0]->imageForState(UIControlStateNormal)});
  ASSERT_EQ(single->items().size(), 1u);
  using Getter = EDSimpleSegmentedViewPtr();
  ASSERT_TRUE(NSOverlayInstall(QStringLiteral("Shrink"), QStringLiteral("EDPostsPageViewController"),
                               {NSOverlayMethod::make<Getter>(QStringLiteral("segmentedControl"),
                                                              [single](NSObject &, const NSSuper<Getter> &) { return single; })}));
  EDAccessibilityInstallSafeCategories();
  EXPECT_EQ(page->segmentedControl(), single);
  EXPECT_EQ(single->items().front()->accessibilityLabel(), QStringLiteral("Calendar"));
}

// The index card is a surface of its own: the reader reads only it, and escape asks its popup to
// close.
TEST_F(EDPostsOverlaysTest, IndexCardIsModalAndEscapeClosesIt) {
  showPostsList();
  const auto card = std::make_shared<EDIndexCardView>();
  card->setDataFromPost(post("c1-p2"));
  window->addSubview(card);
  window->layoutIfNeeded();
  for (const auto &e : inspector->elements()) {
    bool inCard = false;
    for (auto node = e.element; node && !inCard; node = node->accessibilityContainer())
      inCard = node == card;
    EXPECT_TRUE(inCard) << e.spokenText().toStdString();
  }
  int dismissals = 0;
  NSNotificationCenter::defaultCenter()->addObserver(
      &dismissals, [&](const NSNotification &) { ++dismissals; }, QVAXDismissPopupNotification);
  EXPECT_TRUE(UIAccessibilityInspector::escape(card->messageScrollView()));
  EXPECT_EQ(dismissals, 1);
  NSNotificationCenter::defaultCenter()->removeObserver(&dismissals);
  card->removeFromSuperview();
}

// The walks: the posts list, a post opened from it (its assignments expanded), the assignments
// list with a widget collapsed and then expanded, and the month calendars, each a golden text.
class EDPostsWalkTest : public EDPostsOverlaysTest {
protected:
  void TearDown() override {
    // Later tests in this process ask the idiom again.
    useIdiom("tablet");
    EDPostsOverlaysTest::TearDown();
  }
  void walk(const char *device) {
    ASSERT_NO_FATAL_FAILURE(syncAnAssignmentWithMaterial());
    useIdiom(device);
    const QString suffix = QString::fromLatin1(device);
    showPostsList();
    advance(1);
    expectGolden(QStringLiteral("posts-list-") + suffix);

    const auto table = container->coursePostsViewController()->tableView();
    const auto cell = rowWhere(table, [](const NSIndexPath &p) { return p.row() == 0 && p.section() == 0; });
    ASSERT_TRUE(cell);
    ASSERT_TRUE(UIAccessibilityInspector::activate(cell->accessibilityCellElement()));
    advance(2);
    ASSERT_TRUE(container->isDrilledDown());
    expectGolden(QStringLiteral("posts-post-") + suffix);

    showAssignments();
    expectGolden(QStringLiteral("assignments-collapsed-") + suffix);
    const auto row = assignmentsRow(QStringLiteral("c1-a11"));
    ASSERT_TRUE(row);
    tapView(row->assignmentView()->titleLabel());
    ASSERT_TRUE(row->assignmentView()->isExpanded());
    expectGolden(QStringLiteral("assignments-expanded-") + suffix);

    showCalendars();
    expectGolden(QStringLiteral("posts-calendar-") + suffix);
  }
};

TEST_F(EDPostsWalkTest, Tablet) { walk("tablet"); }
TEST_F(EDPostsWalkTest, Phone) { walk("phone"); }

// The tablet's Posts page upright: its sidebar opens in a popover from the bar. With it up the
// reader reads only the popover, and escape closes it.
TEST_F(EDPostsWalkTest, TabletSidebarPopover) {
  const auto page = EDNotebookPageViewController::make<EDPostsPageViewController>(course());
  showInWindow(page);
  window->layoutIfNeeded();
  advance(1);
  const auto split = page->splitPopViewController();
  ASSERT_TRUE(split->popoverMode());
  const auto item = page->splitPopBarButton();
  ASSERT_TRUE(item);
  const CGRect r = item->customView() ? item->customView()->convertRectToView(item->customView()->bounds(), nullptr)
                                      : item->frameInView(nullptr);
  UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r)));
  advance(1.5);
  ASSERT_TRUE(split->popover() && split->popover()->isPopoverVisible());
  expectGolden(QStringLiteral("posts-sidebar-popover-tablet"));
  const auto elements = inspector->elements();
  ASSERT_FALSE(elements.empty());
  EXPECT_TRUE(UIAccessibilityInspector::escape(elements.front().element));
  advance(1);
  EXPECT_FALSE(split->popover() && split->popover()->isPopoverVisible());
}

// The course's discussions synced from the server: the list by week, then a long thread.
class EDDiscussionsWalkTest : public EDPostsWalkTest {
protected:
  void SetUp() override {
    EDPostsWalkTest::SetUp();
    networkStatus = platform::currentNetworkStatus();
    platform::setNetworkStatus(2);
  }
  void TearDown() override {
    platform::setNetworkStatus(networkStatus);
    EDPostsWalkTest::TearDown();
  }
  void walkDiscussions(const char *device) {
    ASSERT_NO_FATAL_FAILURE(syncTheDiscussions());
    useIdiom(device);
    const QString suffix = QString::fromLatin1(device);
    const auto list = EDDiscussionScreens::makeDiscussionsList(course(), {});
    ASSERT_TRUE(list);
    showInWindow(std::make_shared<UINavigationController>(list));
    window->layoutIfNeeded();
    ASSERT_NO_FATAL_FAILURE(waitForSyncs());
    advance(1);
    expectGolden(QStringLiteral("discussions-list-") + suffix);

    const auto replies = std::make_shared<EDRepliesListViewController>();
    replies->setCourse(course());
    replies->setDiscussionID(QStringLiteral("c1-d6"));
    showInWindow(std::make_shared<UINavigationController>(replies));
    replies->reloadData();
    ASSERT_NO_FATAL_FAILURE(waitForSyncs());
    advance(1);
    expectGolden(QStringLiteral("discussions-thread-") + suffix);
  }
  int networkStatus = 0;
};

TEST_F(EDDiscussionsWalkTest, Tablet) { walkDiscussions("tablet"); }
TEST_F(EDDiscussionsWalkTest, Phone) { walkDiscussions("phone"); }

// The phone's assignments pad names its close button and keeps its rows in its own place in the
// reading order.
TEST_F(EDPostsWalkTest, PhoneNotepadDoneButton) {
  useIdiom("phone");
  const auto notepad = EDNotepadView::make(CGRectMake(0, 0, 320, 480));
  ASSERT_TRUE(notepad);
  ASSERT_TRUE(notepad->doneButton());
  EXPECT_EQ(notepad->doneButton()->accessibilityLabel(), QStringLiteral("Done with assignments"));
  EXPECT_TRUE(notepad->_accessibilityServesAsContainingParentForOrder());
}
