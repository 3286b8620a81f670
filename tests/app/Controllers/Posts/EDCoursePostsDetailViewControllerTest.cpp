// The posts container over the posts scenario's course synced by the library, at the root of a
// navigation stack in a window: its view modes and the lists they configure, the date filter with
// the type it returns to and the tablet's "Show All", the bar of each child on tablet and phone, and
// a discussion drilled into by a tap, stepped through and followed against the fixture's routes.

#include "PostsListFixture.h"

#include "../LaunchedScreens.h"

#include "Controllers/Posts/EDCoursePostsDetailViewController.h"

#include "Controllers/Posts/EDPostCell.h"
#include "Controllers/Teacher/EDTeacherPost.h"

#include "Model/EDDiscussion.h"
#include "Model/EDPost.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRObjectMapper.h"

#include "CoreData/NSManagedObjectContext.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationItem.h"

#include <QDateTime>

#include <algorithm>
#include <functional>

using namespace lumora::test;

namespace {

class Recorder : public EDCoursePostsDetailViewControllerDelegate, public EDCourseDateFiltering {
public:
  QList<bool> switches;
  QStringList filters;
  QStringList posts;
  void coursePostDetailViewControllerDidSwitchPosts(EDCoursePostsDetailViewController *,
                                                    const std::shared_ptr<EDPost> &post) override {
    posts << (post ? post->postID() : QStringLiteral("nil"));
  }
  void coursePostDetailViewControllerDidSwitchToAssignments(EDCoursePostsDetailViewController *,
                                                            bool assignments) override {
    switches << assignments;
  }
  void filterCourseWithDate(const std::optional<NSDate> &date, bool pop) override {
    filters << QStringLiteral("%1 %2").arg(date ? QStringLiteral("day") : QStringLiteral("nil"), pop ? "pop" : "stay");
  }
};

NSDate day(const char *iso) { return NSDate::fromQDateTime(QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate)); }

} // namespace

class EDCoursePostsDetailViewControllerTest : public PostsListTest {
protected:
  void TearDown() override {
    container.reset();
    navigation.reset();
    PostsListTest::TearDown();
  }
  void show() {
    container = EDCoursePostsDetailViewController::make();
    container->setDelegate(recorder);
    container->setDateFilterDelegate(recorder);
    container->setCourse(course());
    navigation = std::make_shared<UINavigationController>(container);
    showInWindow(navigation);
    window->layoutIfNeeded();
    advance(1);
  }
  void tapItem(const UIBarButtonItemPtr &item) {
    ASSERT_TRUE(item);
    window->layoutIfNeeded();
    const CGRect r = item->customView() ? item->customView()->convertRectToView(item->customView()->bounds(), nullptr)
                                        : item->frameInView(nullptr);
    ASSERT_FALSE(CGRectIsNull(r));
    UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r)));
    advance(1);
  }

  // The discussion screens the container hosts.
  LaunchedScreens screens;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  EDCoursePostsDetailViewControllerPtr container;
  UINavigationControllerPtr navigation;
};

// Each view mode shows its list and configures the posts list; the delegate hears each switch
// (assignments or not); on the tablet the bar is hidden over the posts and assignments lists and
// shown over the discussions.
TEST_F(EDCoursePostsDetailViewControllerTest, ViewModesConfigureTheLists) {
  show();
  const auto &posts = container->coursePostsViewController();
  EXPECT_EQ(container->currentChildViewController(), posts);
  const struct {
    const char *name;
    std::function<void()> apply;
    int type;
    QString topic;
    NSInteger sections;
    int published;
    bool barHidden;
  } cases[] = {
      {"topic", [&] { container->setViewModeToPostsByTopic("c1-t3"); }, 0, "c1-t3", 1, 1, true},
      {"drafts", [&] { container->setViewModeToDrafts(); }, 0, QString(), 1, 2, true},
      {"recent", [&] { container->setViewModeToRecentPosts(); }, 0, QString(), 0, 1, true},
      {"assignments", [&] { container->setViewModeToAssignments(); }, 1, QString(), 0, 1, true},
      {"discussions", [&] { container->setViewModeToDiscussions(); }, 3, QString(), 0, 1, false},
  };
  for (const auto &c : cases) {
    c.apply();
    window->layoutIfNeeded();
    EXPECT_EQ(container->contentType(), c.type) << c.name;
    EXPECT_EQ(container->currentChildViewController(), container->viewControllerForContentType(c.type)) << c.name;
    EXPECT_EQ(container->topicID(), c.topic) << c.name;
    EXPECT_EQ(posts->topicID(), c.topic) << c.name;
    EXPECT_EQ(posts->sectionHeaderType(), c.sections) << c.name;
    EXPECT_EQ(posts->publishedState(), c.published) << c.name;
    EXPECT_EQ(navigation->isNavigationBarHidden(), c.barHidden) << c.name;
  }
  EXPECT_EQ(recorder->switches, (QList<bool>{false, false, false, true, false}));
  // In session: the assignments by due week.
  EXPECT_EQ(container->courseAssignmentsViewController()->sectionHeaderType(), 0);
  EXPECT_EQ(container->topicNameForTopicID("c1-t3"), QStringLiteral("Mirrors"));
  EXPECT_TRUE(container->topicNameForTopicID("no-such-topic").isNull());
}

// A day while the discussions are shown switches to the one-day list and a second day keeps the
// type to return to; clearing the day returns to the discussions. On the tablet "Show All" is the
// left item exactly while a day is set, and its tap asks the filtering delegate to clear and pop.
TEST_F(EDCoursePostsDetailViewControllerTest, DateFilterAndShowAll) {
  show();
  container->setViewModeToDiscussions();
  container->setFilterDate(day("2015-01-02T12:00:00Z"));
  EXPECT_EQ(container->contentType(), 2);
  EXPECT_EQ(container->currentChildViewController(), container->courseSingleDayViewController());
  EXPECT_EQ(container->courseSingleDayViewController()->filterDate(), day("2015-01-02T12:00:00Z"));
  EXPECT_FALSE(navigation->isNavigationBarHidden());
  EXPECT_EQ(container->filterDateLabel()->text(), QStringLiteral("January 2, 2015"));
  EXPECT_FALSE(container->filterDateLabel()->isHidden());
  EXPECT_TRUE(container->discussionsFilterSegmentedControl()->isHidden());
  const auto left = container->navigationItem()->leftBarButtonItem();
  ASSERT_TRUE(left);
  EXPECT_EQ(left->customView(), container->unfilterButton());

  container->setFilterDate(day("2014-12-29T12:00:00Z"));
  EXPECT_EQ(container->previousContentType(), 3);
  // The same day again: nothing changes, the controls are brought up to date.
  container->setFilterDate(day("2014-12-29T12:00:00Z"));
  EXPECT_EQ(container->contentType(), 2);
  EXPECT_TRUE(container->navigationItem()->leftBarButtonItem());

  tapItem(container->navigationItem()->leftBarButtonItem());
  EXPECT_EQ(recorder->filters, QStringList{"nil pop"});
  // The browser answers by clearing the day.
  container->setFilterDate(std::nullopt);
  EXPECT_EQ(container->contentType(), 3);
  EXPECT_EQ(container->currentChildViewController(), container->discussionsListViewController());
  EXPECT_FALSE(container->navigationItem()->leftBarButtonItem());
}

// On the phone the container's own bar carries the titles; the discussions list sits under the
// white strip with the All / Followed control, the other lists fill the view; no "Show All".
TEST_F(EDCoursePostsDetailViewControllerTest, PhoneTitlesAndHeaderBar) {
  // The scenario's background work may still ask for the idiom: let it end before the device
  // changes, or it stores the tablet's answer after the reset.
  waitForOtherThreads();
  useDevice(QStringLiteral("phone"));
  QV::testing::resetDeviceAnswers();
  PostsThemeIdiom::follow();
  show();
  EXPECT_EQ(container->navigationItem()->title(), QStringLiteral("Recent Posts"));
  container->setViewModeToPostsByTopic(QString());
  EXPECT_EQ(container->navigationItem()->title(), QStringLiteral("All Posts By Topic"));
  container->setViewModeToPostsByTopic("c1-t3");
  EXPECT_EQ(container->navigationItem()->title(), QStringLiteral("Mirrors"));
  container->setViewModeToAssignments();
  EXPECT_EQ(container->navigationItem()->title(), QStringLiteral("Assignments"));
  EXPECT_EQ(container->courseAssignmentsViewController()->view()->frame().origin.y, 0);

  container->setViewModeToDiscussions();
  window->layoutIfNeeded();
  const auto &bar = container->headerBar();
  ASSERT_TRUE(bar);
  const auto list = container->discussionsListViewController()->view();
  EXPECT_EQ(list->frame().origin.y, bar->frame().size.height);
  EXPECT_EQ(bar->superview(), container->view());
  EXPECT_EQ(container->discussionsFilterSegmentedControl()->superview(), bar);
  const auto right = container->navigationItem()->rightBarButtonItems();
  ASSERT_EQ(right.size(), 1u);
  EXPECT_EQ(right.front()->title(), QStringLiteral("Start a Discussion"));
  container->setFilterDate(day("2015-01-02T12:00:00Z"));
  EXPECT_FALSE(container->navigationItem()->leftBarButtonItem());
}

// A tapped discussion is drilled into with the stepper and Follow; stepping opens the next row,
// marks it read and saves, and the list's selection follows; the stepper is off at the ends.
// Follow is disabled while its request is queued, then reads "Unfollow"; a failed request keeps it.
TEST_F(EDCoursePostsDetailViewControllerTest, DiscussionDrilldownStepsAndFollows) {
  ASSERT_NO_FATAL_FAILURE(syncTheDiscussions());
  show();
  container->setViewModeToDiscussions();
  ASSERT_NO_FATAL_FAILURE(waitForSyncs());
  const auto list = container->discussionsListViewController();
  const auto table = list->tableView();
  table->reloadData();
  window->layoutIfNeeded();
  // The next row: in the first week, else the next week's first (a step across sections).
  const NSIndexPath next = table->numberOfRowsInSection(0) > 1 ? NSIndexPath::indexPathForRow(1, 0)
                                                               : NSIndexPath::indexPathForRow(0, 1);
  const auto first = list->dataController()->discussionForIndexPath(NSIndexPath::indexPathForRow(0, 0));
  const auto second = list->dataController()->discussionForIndexPath(next);
  ASSERT_TRUE(first && second);
  tapView(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
  const auto thread = container->discussionDrilldownViewController();
  ASSERT_EQ(navigation->topViewController(), thread);
  EXPECT_TRUE(container->isDrilledDown());
  EXPECT_EQ(thread->discussion(), first);

  auto items = thread->navigationItem()->rightBarButtonItems();
  ASSERT_EQ(items.size(), 2u);
  const auto stepper = items.front()->customView();
  ASSERT_EQ(stepper->subviews().size(), 2u);
  EXPECT_FALSE(std::static_pointer_cast<UIControl>(stepper->subviews()[0])->isEnabled());
  EXPECT_TRUE(std::static_pointer_cast<UIControl>(stepper->subviews()[1])->isEnabled());
  EXPECT_EQ(items.back(), container->followBarButtonItem());

  second->setRead(false);
  tapView(stepper->subviews()[1]);
  EXPECT_EQ(thread->discussion(), second);
  EXPECT_TRUE(second->isRead());
  EXPECT_FALSE(library->libraryMoc()->hasChanges());
  ASSERT_TRUE(table->indexPathForSelectedRow());
  EXPECT_EQ(*table->indexPathForSelectedRow(), next);
  EXPECT_TRUE(std::static_pointer_cast<UIControl>(stepper->subviews()[0])->isEnabled());

  // Follow the shown discussion (or unfollow it when it is followed), the answer held back.
  const auto &follow = container->followBarButtonItem();
  const bool wasFollowed = second->isFollowed();
  EXPECT_EQ(follow->title(), wasFollowed ? QStringLiteral("Unfollow") : QStringLiteral("Follow"));
  const QString route = QStringLiteral("/Servalon/QXStudent.svx/ra/courses/c1/discussions/%1/%2")
                            .arg(second->discussionID(), wasFollowed ? "unfollow" : "follow");
  const QString host = QString::fromLatin1(FixtureHost::kDirectory);
  server->setFault(host, wasFollowed ? "DELETE" : "POST", route, FixtureFault::delay(5).once());
  tapItem(follow);
  EXPECT_FALSE(follow->isEnabled());
  ASSERT_TRUE(runUntil([&] { return !library->hasQueuedFollowOperationWithDiscussionID(second->discussionID()); }));
  // The answer's notice is posted after the operation has left the queue.
  EXPECT_TRUE(runUntil([&] { return follow->isEnabled(); }, 0));
  EXPECT_EQ(follow->title(), wasFollowed ? QStringLiteral("Follow") : QStringLiteral("Unfollow"));

  // Refused: the title stays.
  const QString back = QStringLiteral("/Servalon/QXStudent.svx/ra/courses/c1/discussions/%1/%2")
                           .arg(second->discussionID(), wasFollowed ? "follow" : "unfollow");
  server->setFault(host, wasFollowed ? "POST" : "DELETE", back, FixtureFault::withStatus(500));
  const QString before = follow->title();
  tapItem(follow);
  ASSERT_TRUE(runUntil([&] { return !library->hasQueuedFollowOperationWithDiscussionID(second->discussionID()); }));
  processEvents();
  EXPECT_EQ(follow->title(), before);
}

// A tapped post is drilled into (marked read) with the stepper on the tablet's bar; the next
// post is shown, marked read and saved, the list's selection follows and the delegate hears it.
TEST_F(EDCoursePostsDetailViewControllerTest, PostDrilldownSteps) {
  show();
  const auto &list = container->coursePostsViewController();
  const auto table = list->tableView();
  window->layoutIfNeeded();
  ASSERT_GT(table->numberOfRowsInSection(0), 0);
  const auto first = list->dataController()->postForIndexPath(NSIndexPath::indexPathForRow(0, 0));
  const auto cell = std::dynamic_pointer_cast<EDPostCell>(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
  ASSERT_TRUE(first && cell);
  tapView(cell->postView()->titleLabel());
  const auto &drilldown = container->postDrilldownViewController();
  ASSERT_EQ(navigation->topViewController(), drilldown);
  EXPECT_TRUE(container->isDrilledDown());
  EXPECT_EQ(container->drilledDownPostID(), first->postID());
  EXPECT_TRUE(first->isRead());
  EXPECT_FALSE(navigation->isNavigationBarHidden());

  const auto items = drilldown->navigationItem()->rightBarButtonItems();
  ASSERT_EQ(items.size(), 1u);
  const auto stepper = items.front()->customView();
  ASSERT_EQ(stepper->subviews().size(), 2u);
  EXPECT_FALSE(std::static_pointer_cast<UIControl>(stepper->subviews()[0])->isEnabled());
  const NSIndexPath next = table->numberOfRowsInSection(0) > 1 ? NSIndexPath::indexPathForRow(1, 0)
                                                               : NSIndexPath::indexPathForRow(0, 1);
  const auto second = list->dataController()->postForIndexPath(next);
  ASSERT_TRUE(second);
  second->setRead(false);
  tapView(stepper->subviews()[1]);
  EXPECT_EQ(drilldown->post(), second);
  EXPECT_TRUE(second->isRead());
  EXPECT_FALSE(library->libraryMoc()->hasChanges());
  ASSERT_TRUE(table->indexPathForSelectedRow());
  EXPECT_EQ(*table->indexPathForSelectedRow(), next);
  EXPECT_EQ(recorder->posts, QStringList{second->postID()});
  EXPECT_TRUE(std::static_pointer_cast<UIControl>(stepper->subviews()[0])->isEnabled());
}

// In teacher mode a reloaded course re-points the open post drill-down at the same post of the new
// course (its new title shown); a reload that lost the post pops the stack to its root. The
// spinner the teacher's tab shows while it refetches covers the drill-down and goes.
TEST_F(EDCoursePostsDetailViewControllerTest, TeacherReloadRepointsTheOpenPost) {
  LMRQXSession::setSharedInstance(std::make_shared<LMRQXSession>());
  const auto session = LMRQXSession::sharedInstance();
  const auto load = [&](const std::function<void(QVariantList &)> &edit) {
    QVariantMap json = postsScenarioJSON("teacher-course.json");
    QVariantList posts = json.value("posts").toList();
    edit(posts);
    json.insert("posts", posts);
    const auto course = session->objectMapper()->newObjectFromJSONObject<LMRCourse>(json);
    session->teacherSessionData()->setCurrentFullCourse(course);
    return course;
  };
  load([](QVariantList &) {});
  container = EDCoursePostsDetailViewController::make(true);
  container->setCourse(course());
  navigation = std::make_shared<UINavigationController>(container);
  showInWindow(navigation);
  window->layoutIfNeeded();
  advance(1);
  LMRPostPtr first;
  for (const auto &post : EDTeacherPost::sessionCourse()->posts())
    if (post->externalId() == QStringLiteral("P1")) first = post;
  ASSERT_TRUE(first);
  const auto opened = EDTeacherPost::initWithPost(first);
  container->drillIntoPost(opened);
  advance(1);
  const auto &drilldown = container->postDrilldownViewController();
  ASSERT_EQ(navigation->topViewController(), drilldown);

  container->showLoadingSpinner();
  EXPECT_TRUE(drilldown->loadingView() && drilldown->loadingView()->superview() == drilldown->view());
  load([](QVariantList &posts) {
    for (auto &post : posts) {
      QVariantMap map = post.toMap();
      if (map.value("externalId") == "P1") map.insert("title", "First light, revised");
      post = map;
    }
  });
  container->setCourse(nullptr);
  container->hideLoadingSpinner();
  EXPECT_FALSE(drilldown->loadingView());
  ASSERT_EQ(navigation->topViewController(), drilldown);
  ASSERT_TRUE(drilldown->post());
  EXPECT_NE(drilldown->post(), opened);
  EXPECT_EQ(drilldown->post()->postID(), QStringLiteral("P1"));
  EXPECT_EQ(drilldown->post()->title(), QStringLiteral("First light, revised"));

  load([](QVariantList &posts) {
    posts.erase(std::remove_if(posts.begin(), posts.end(),
                               [](const QVariant &p) { return p.toMap().value("externalId") == "P1"; }),
                posts.end());
  });
  container->setCourse(course());
  advance(1);
  EXPECT_EQ(navigation->topViewController(), container);
  EXPECT_EQ(navigation->viewControllers().size(), 1u);

  processEvents(); // the session's course announcements
  LMRQXSession::setSharedInstance(nullptr);
}
