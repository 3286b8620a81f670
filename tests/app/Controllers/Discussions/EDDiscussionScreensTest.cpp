// The discussion screens over the posts scenario, synced over TLS from the fixture server: the
// list, moderation by swipe, the replies list's read position, the thread's reply bar and the
// start-a-discussion form. The posts container is not built yet: a test host does what it does.

#include "../../../platform/QuartzCore/GoldenImage.h"
#include "../Posts/PostsScenarioFixture.h"
#include "AlertWindowProbe.h"
#include "FakeCredentialStorage.h"
#include "TeacherFixture.h"

#include "Controllers/Discussions/EDDiscussionCell.h"
#include "Controllers/Discussions/EDDiscussionComposeViewController.h"
#include "Controllers/Discussions/EDDiscussionDrilldownViewController.h"
#include "Controllers/Discussions/EDDiscussionReplyCell.h"
#include "Controllers/Discussions/EDDiscussionScreens.h"
#include "Controllers/Discussions/EDDiscussionsListViewController.h"
#include "Controllers/Discussions/EDRepliesListViewController.h"
#include "Library/EDDiscussionUtil.h"
#include "Model/EDDiscussion.h"
#include "Model/EDDiscussionReply.h"
#include "Model/EDPost.h"
#include "Network/LMRDefaultsTeacherStatus.h"
#include "Network/LMRTeacherSessionData.h"
#include "Shell/Categories/NSString+EDAdditions.h"
#include "Shell/Tables/EDTableSectionHeaderView.h"
#include "Sync/EDDiscussionsSync.h"

#include "CoreData/NSFetchRequest.h"
#include "Device/QVDevice.h"
#include "Foundation/NSNotificationCenter.h"
#include "QuartzCore/CACompositor.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIRefreshControl.h"
#include "UIKit/UIWindow.h"

#include <QJsonDocument>

#include <algorithm>

using namespace lumora::test;

namespace {

// The posts container's part: it is told of selections.
class ListHost : public EDDiscussionsListViewControllerDelegate {
public:
  QStringList selected;
  void didSelectDiscussion(EDDiscussionsListViewController *, const EDDiscussionPtr &discussion) override {
    selected << discussion->discussionID();
  }
};

QString ownPersonID() { return ED::personIDFromDSID(QString::number(defaultStoreFixtureAccount().dsid)); }

} // namespace

class EDDiscussionScreensTest : public PostsScenarioTest {
protected:
  void SetUp() override {
    PostsScenarioTest::SetUp();
    networkStatus = platform::currentNetworkStatus();
    platform::setNetworkStatus(2);
    UITableView::setRaisesOnInconsistentUpdate(true);
    EDDiscussionScreens::install();
  }
  void TearDown() override {
    window.reset();
    navigation.reset();
    UITableView::setRaisesOnInconsistentUpdate(false);
    platform::setNetworkStatus(networkStatus);
    QV::testing::resetDeviceAnswers();
    PostsScenarioTest::TearDown();
  }
  void show(const UIViewControllerPtr &root, CGSize size) {
    navigation = std::make_shared<UINavigationController>(root);
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, size.width, size.height));
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    processEvents();
  }
  EDDiscussionPtr discussion(const QString &id) {
    auto request = NSFetchRequest::fetchRequestWithEntityName(EDDiscussion::entityName);
    request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("discussionID == %@"), id));
    NSErrorPtr error;
    const auto found = library->libraryMoc()->executeFetchRequestOf<EDDiscussion>(request, &error);
    return found.empty() ? nullptr : found.front();
  }
  QStringList shownIDs(const EDDiscussionsListViewControllerPtr &list) {
    QStringList ids;
    const auto table = list->tableView();
    for (NSInteger s = 0; s < table->numberOfSections(); ++s) {
      QStringList section;
      for (NSInteger r = 0; r < table->numberOfRowsInSection(s); ++r)
        section << list->dataController()->discussionForIndexPath(NSIndexPath::indexPathForRow(r, s))->discussionID();
      ids << section.join(',');
    }
    return ids;
  }
  std::vector<QVariantMap> putBodies(const QString &pathEnd) {
    std::vector<QVariantMap> bodies;
    for (const auto &r : server->requests())
      if (r.method == "PUT" && r.path.endsWith(pathEnd))
        bodies.push_back(QJsonDocument::fromJson(r.body).toVariant().toMap());
    return bodies;
  }

  std::optional<NSIndexPath> indexPathOf(const EDDiscussionsListViewControllerPtr &list, const QString &id) {
    const auto table = list->tableView();
    for (NSInteger s = 0; s < table->numberOfSections(); ++s)
      for (NSInteger r = 0; r < table->numberOfRowsInSection(s); ++r) {
        const auto p = NSIndexPath::indexPathForRow(r, s);
        if (list->dataController()->discussionForIndexPath(p)->discussionID() == id) return p;
      }
    return std::nullopt;
  }
  // A finger drawn right to left over the row, then the animations run: the row as it shows then.
  std::shared_ptr<EDDiscussionCell> swipeRow(const UITableViewPtr &table, const NSIndexPath &path) {
    table->scrollToRowAtIndexPathAtScrollPositionAnimated(path, UITableViewScrollPositionTop, false);
    table->layoutIfNeeded();
    const CGRect r = table->rectForRowAtIndexPath(path);
    const CGFloat right = r.size.width - 75;
    UIEventGenerator(window).drag(table->convertPointToView({right, CGRectGetMidY(r)}, nullptr),
                                  table->convertPointToView({right - 180, CGRectGetMidY(r)}, nullptr), 8, 0.2);
    UIEventGenerator::wait(0.5);
    return std::dynamic_pointer_cast<EDDiscussionCell>(table->cellForRowAtIndexPath(path));
  }
  // The signed-in account's teacher session (on the tablet), with a token the teacher fixture issued.
  void startTheTeacherSession() {
    LMRDefaultsTeacherStatus::setTeacher(true);
    LMRDefaultsTeacherStatus::setAccountID(QString::number(defaultStoreFixtureAccount().dsid));
    const QByteArray token = server->scenario().teachers()->issueToken(defaultTeacherFixtureAccount().store.dsid);
    ASSERT_TRUE(LMRTeacherSessionData::setQxauth(QString::fromLatin1(token)));
  }

  // The replies of a discussion on the phone, once their sync has ended.
  std::shared_ptr<EDRepliesListViewController> showReplies(const QString &discussionID) {
    auto replies = std::make_shared<EDRepliesListViewController>();
    replies->setCourse(course());
    replies->setDiscussionID(discussionID);
    show(replies, CGSizeMake(375, 667));
    replies->reloadData(); // the thread's part
    waitForSyncs();
    processEvents();
    return replies;
  }
  // The form presented over `root`, its animation run and laid out.
  EDDiscussionComposeViewControllerPtr presentForm(const UIViewControllerPtr &root,
                                                   const EDDiscussionComposeViewData &data) {
    const auto form = EDDiscussionScreens::presentCompose(root, data);
    processEvents();
    window->layoutIfNeeded();
    advance(1);
    window->layoutIfNeeded();
    processEvents();
    return form;
  }
  // After a failed send: the alert, both texts as typed, Send and Cancel back, the form still up.
  void expectTheFormKept(const EDDiscussionComposeViewControllerPtr &form, const UIViewControllerPtr &root,
                         const QString &title, const QString &body) {
    ASSERT_TRUE(runUntil([&] { return !form->discussionCreateRequest(); }));
    processEvents();
    const auto alert = AlertWindowProbe::alert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), QStringLiteral("Discussion Not Posted"));
    _UIAlertWindow::reset();
    EXPECT_EQ(form->composeView()->titleTextField()->text(), title);
    EXPECT_EQ(form->composeView()->bodyTextView()->text(), body);
    EXPECT_TRUE(form->postBarItem()->isEnabled());
    EXPECT_TRUE(form->cancelBarItem()->isEnabled());
    EXPECT_TRUE(root->presentedViewController());
  }

  int networkStatus = 2;
  std::shared_ptr<UINavigationController> navigation;
  UIWindowPtr window;
  ScopedFake<FakeCredentialStorage> credentials;
};

// Week sections newest first with their titles, the rows, the followed filter (the same value
// again neither reloads nor scrolls), the empty label centred until the first discussion arrives,
// and the refresh ending only on this course's notification.
TEST_F(EDDiscussionScreensTest, ListShowsWeeksFiltersAndEndsItsRefresh) {
  useDevice(QStringLiteral("phone"));
  QV::testing::resetDeviceAnswers();
  auto host = std::make_shared<ListHost>();
  const auto list = EDDiscussionScreens::makeDiscussionsList(course(), host);
  ASSERT_TRUE(list);
  show(list, CGSizeMake(375, 667));
  ASSERT_NO_FATAL_FAILURE(waitForSyncs());
  ASSERT_FALSE(list->emptyContentLabel()->isHidden());
  list->viewWillLayoutSubviews();
  const CGRect empty = list->emptyContentLabel()->frame();
  EXPECT_EQ(empty.origin.x, 18);
  EXPECT_NEAR(CGRectGetMidY(empty), list->view()->bounds().size.height / 2, 1);

  ASSERT_NO_FATAL_FAILURE(syncTheDiscussions());
  processEvents();
  EXPECT_TRUE(list->emptyContentLabel()->isHidden());
  EXPECT_EQ(shownIDs(list), (QStringList{"c1-d4", "c1-d2", "c1-d1,c1-d5,c1-d3", "c1-d6,c1-d8,c1-d7"}));
  const auto table = list->tableView();
  for (NSInteger s = 0; s < 4; ++s) {
    const auto header = std::dynamic_pointer_cast<EDTableSectionHeaderView>(list->viewForHeaderInSection(table, s));
    ASSERT_TRUE(header);
    const auto first = list->dataController()->discussionForIndexPath(NSIndexPath::indexPathForRow(0, s));
    EXPECT_EQ(header->label()->text(), first->weekStringWithDateFormatterStyle(NSDateFormatterLongStyle));
    EXPECT_TRUE(header->label()->text().startsWith(QStringLiteral("Discussed Week of")));
  }
  table->layoutIfNeeded();
  const auto row =
      std::dynamic_pointer_cast<EDDiscussionCell>(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->title(), QStringLiteral("Mirror lab questions"));
  EXPECT_TRUE(row->isPostLevel());
  EXPECT_TRUE(row->navigationContextLabel()->text().contains(QStringLiteral(" > ")));
  EXPECT_EQ(row->accessoryType(), UITableViewCellAccessoryDisclosureIndicator);
  // The last row of a section but the last hides its separator.
  EXPECT_TRUE(row->hideCustomSeparator());
  const auto last =
      std::dynamic_pointer_cast<EDDiscussionCell>(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(2, 3)));
  if (last) {
    EXPECT_FALSE(last->hideCustomSeparator());
  }

  UIEventGenerator(window).tapView(row);
  processEvents();
  EXPECT_EQ(host->selected, QStringList{"c1-d4"});

  // Each row's look as the scenario has it: viewed (read, nothing new) or not, the counts, hidden and
  // removed.
  struct Look {
    NSInteger row, section;
    QString title;
    bool viewed;
    quint32 replies, unread;
    qint32 mode;
  };
  for (const Look &l : {Look{0, 2, "Why is the sky blue?", false, 2, 2, EDDiscussionViewModeNormal},
                        Look{1, 2, "Telescope night?", true, 0, 0, EDDiscussionViewModeNormal},
                        Look{0, 3, "Prism colours", false, 40, 10, EDDiscussionViewModeNormal},
                        Look{1, 3, "Lunch plans", false, 0, 0, EDDiscussionViewModeHidden},
                        Look{2, 3, QString(), false, 0, 0, EDDiscussionViewModeRemoved}}) {
    SCOPED_TRACE(l.title.toStdString());
    const auto at = NSIndexPath::indexPathForRow(l.row, l.section);
    table->scrollToRowAtIndexPathAtScrollPositionAnimated(at, UITableViewScrollPositionTop, false);
    table->layoutIfNeeded();
    const auto cell = std::dynamic_pointer_cast<EDDiscussionCell>(table->cellForRowAtIndexPath(at));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->title(), l.title);
    EXPECT_EQ(cell->isViewed(), l.viewed);
    EXPECT_EQ(cell->totalRepliesCount(), l.replies);
    EXPECT_EQ(cell->unreadRepliesCount(), l.unread);
    EXPECT_EQ(cell->viewMode(), l.mode);
    EXPECT_FALSE(cell->isPostLevel());
  }
  table->setContentOffset(CGPointZero);
  table->layoutIfNeeded();

  list->setShowFollowedOnly(true);
  EXPECT_EQ(shownIDs(list), (QStringList{"c1-d2", "c1-d6"}));
  list->setShowFollowedOnly(false);
  EXPECT_EQ(shownIDs(list), (QStringList{"c1-d4", "c1-d2", "c1-d1,c1-d5,c1-d3", "c1-d6,c1-d8,c1-d7"}));
  table->setContentOffset(CGPointMake(0, 40));
  list->setShowFollowedOnly(false);
  EXPECT_EQ(table->contentOffset().y, 40);

  const auto refresh = list->refreshControl();
  ASSERT_TRUE(refresh);
  refresh->beginRefreshing();
  auto center = NSNotificationCenter::defaultCenter();
  center->postNotificationName(kEDDiscussionsSyncDidGetDiscussionsNotification, {}, {{"courseID", "c2"}});
  center->postNotificationName(kEDDiscussionsSyncDidGetDiscussionsNotification, {}, {});
  processEvents();
  EXPECT_TRUE(refresh->isRefreshing());
  center->postNotificationName(kEDDiscussionsSyncDidGetDiscussionsNotification, {}, {{"courseID", "c1"}});
  processEvents();
  EXPECT_FALSE(refresh->isRefreshing());
}

// Who may swipe what, as one table: teacher or student, own or another's, hidden, redacted,
// offline; the title offered and what committing sends.
TEST_F(EDDiscussionScreensTest, ModerationRules) {
  using M = ED::EDDiscussionModeration;
  struct Case {
    bool reachable, teacher, own, redacted, hidden;
    QString title;
    std::optional<bool> isRedacted, isVisible;
  };
  const Case cases[] = {
      {true, true, true, false, false, "Delete", true, std::nullopt},
      {true, true, true, false, true, "Delete", true, std::nullopt},
      {true, true, false, false, false, "Hide", std::nullopt, false},
      {true, true, false, false, true, "Unhide", std::nullopt, true},
      {true, false, true, false, false, "Delete", true, std::nullopt},
      {true, false, true, false, true, QString(), std::nullopt, std::nullopt},
      {true, false, false, false, false, QString(), std::nullopt, std::nullopt},
      {true, true, false, true, false, QString(), std::nullopt, std::nullopt},
      {true, true, true, true, false, QString(), std::nullopt, std::nullopt},
      {false, true, true, false, false, QString(), std::nullopt, std::nullopt},
      {false, true, false, false, true, QString(), std::nullopt, std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(QStringLiteral("reachable %1 teacher %2 own %3 redacted %4 hidden %5")
                     .arg(c.reachable)
                     .arg(c.teacher)
                     .arg(c.own)
                     .arg(c.redacted)
                     .arg(c.hidden)
                     .toStdString());
    const M m = M::forItem(c.reachable, c.teacher, c.own, c.redacted, c.hidden);
    EXPECT_EQ(m.canEdit(), !c.title.isEmpty());
    EXPECT_EQ(m.title(), c.title);
    EXPECT_EQ(m.isRedacted(), c.isRedacted);
    EXPECT_EQ(m.isVisible(), c.isVisible);
  }
  // A person ID missing on either side is never the user's own.
  EXPECT_FALSE(M::forCurrentUser("c1", QString(), false, false).canEdit());
}

// The student swipes the own discussion: "Delete" is offered; a refusal (403) leaves the row and
// takes the spinner away; sent again, the fixture records the redaction and the row turns removed
// once the answer is stored; another's row offers nothing, and offline nothing can be swiped.
TEST_F(EDDiscussionScreensTest, StudentRemovesTheOwnDiscussionBySwipe) {
  useDevice(QStringLiteral("phone"));
  QV::testing::resetDeviceAnswers();
  discussions->addDiscussion(
      DiscussionFixture::discussionRecord("c1-d9", "c1", "My own question", ownPersonID(), QStringLiteral("STUDENT")));
  ASSERT_NO_FATAL_FAILURE(syncTheDiscussions());
  auto list = std::make_shared<EDDiscussionsListViewController>();
  list->setCourse(course());
  show(list, CGSizeMake(375, 667));
  ASSERT_NO_FATAL_FAILURE(waitForSyncs());
  const auto table = list->tableView();
  const std::optional<NSIndexPath> mine = indexPathOf(list, "c1-d9"), other = indexPathOf(list, "c1-d1");
  ASSERT_TRUE(mine && other);
  EXPECT_FALSE(list->canEditRowAtIndexPath(table, *other));
  EXPECT_EQ(list->titleForDeleteConfirmationButtonForRowAtIndexPath(table, *other), QString());
  platform::setNetworkStatus(0);
  EXPECT_FALSE(list->canEditRowAtIndexPath(table, *mine));
  platform::setNetworkStatus(2);
  ASSERT_TRUE(list->canEditRowAtIndexPath(table, *mine));

  UIEventGenerator gen(window);
  const auto swipeAndConfirm = [&] {
    const auto cell = swipeRow(table, *mine);
    ASSERT_TRUE(cell);
    ASSERT_TRUE(cell->deleteConfirmationButton());
    EXPECT_EQ(cell->deleteConfirmationButton()->titleForState(UIControlStateNormal), QStringLiteral("Delete"));
    gen.tapView(cell->deleteConfirmationButton());
    ASSERT_NO_FATAL_FAILURE(waitForSyncs());
    processEvents();
    window->layoutIfNeeded(); // the frame loop's layout pass
  };

  // The server refuses: the row stays as the store holds it, and its spinner goes.
  server->setFault(QString::fromLatin1(FixtureHost::kDirectory), "PUT",
                   QStringLiteral("/Servalon/QXStudent.svx/ra/courses/c1/discussions/c1-d9"),
                   FixtureFault::withStatus(403).once());
  ASSERT_NO_FATAL_FAILURE(swipeAndConfirm());
  EXPECT_FALSE(library->hasQueuedDiscussionUpdateOperationWithDiscussionID("c1-d9"));
  EXPECT_FALSE(discussion("c1-d9")->isRedacted());
  const auto refused = std::dynamic_pointer_cast<EDDiscussionCell>(table->cellForRowAtIndexPath(*mine));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->viewMode(), EDDiscussionViewModeNormal);
  EXPECT_TRUE(refused->spinnerView()->isHidden());

  ASSERT_NO_FATAL_FAILURE(swipeAndConfirm());
  const auto bodies = putBodies(QStringLiteral("/discussions/c1-d9"));
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[1], (QVariantMap{{"isRedacted", true}}));
  EXPECT_FALSE(library->hasQueuedDiscussionUpdateOperationWithDiscussionID("c1-d9"));
  processEvents();
  EXPECT_TRUE(discussion("c1-d9")->isRedacted());
  const auto removed = std::dynamic_pointer_cast<EDDiscussionCell>(table->cellForRowAtIndexPath(*mine));
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->viewMode(), EDDiscussionViewModeRemoved);
  EXPECT_FALSE(list->canEditRowAtIndexPath(table, *mine));
}

// Moderation by swipe over the scenario's rows as one table, with the teacher session on: the
// student's cases on c1, the teacher's on c3, which the account owns (taught from its first sync):
// the title offered, the PUT body the fixture records on that role's service, the row after; the
// teacher's hiding is what a student's next list then carries.
TEST_F(EDDiscussionScreensTest, ModerationBySwipeAsStudentAndTeacher) {
  useDevice(QStringLiteral("tablet"));
  QV::testing::resetDeviceAnswers();
  ASSERT_NO_FATAL_FAILURE(startTheTeacherSession());
  ASSERT_EQ(course("c1")->enrollState(), 0);
  ASSERT_EQ(course("c3")->enrollState(), 2);
  ASSERT_NO_FATAL_FAILURE(syncTheDiscussions("c1"));
  ASSERT_NO_FATAL_FAILURE(syncTheDiscussions("c3"));
  const CGSize screen = UIDeviceProfile::current().orientedPoints();
  struct Case {
    bool teacher;
    QString id, title;
    QVariantMap body;
    qint32 after;
    bool online = true;
  };
  const Case cases[] = {
      {false, "c1-d6", QString(), {}, EDDiscussionViewModeNormal},
      {false, "c1-d8", QString(), {}, EDDiscussionViewModeHidden},
      {false, "c1-d7", QString(), {}, EDDiscussionViewModeRemoved},
      {true, "c3-d2", QString(), {}, EDDiscussionViewModeNormal, false},
      {true, "c3-d2", "Hide", {{"isVisible", false}}, EDDiscussionViewModeHidden},
      {true, "c3-d3", "Unhide", {{"isVisible", true}}, EDDiscussionViewModeNormal},
      {true, "c3-d4", QString(), {}, EDDiscussionViewModeRemoved},
      {true, "c3-d1", "Delete", {{"isRedacted", true}}, EDDiscussionViewModeRemoved},
  };
  EDDiscussionsListViewControllerPtr list;
  for (const Case &c : cases) {
    SCOPED_TRACE((c.teacher ? "teacher " : "student ") + c.id.toStdString() + (c.online ? "" : " offline"));
    const QString courseID = c.id.section('-', 0, 0);
    if (!list || list->course()->courseID() != courseID) {
      list = std::make_shared<EDDiscussionsListViewController>();
      list->setCourse(course(courseID));
      show(list, screen);
      ASSERT_NO_FATAL_FAILURE(waitForSyncs());
    }
    const auto table = list->tableView();
    const auto path = indexPathOf(list, c.id);
    ASSERT_TRUE(path);
    platform::setNetworkStatus(c.online ? 2 : 0);
    EXPECT_EQ(list->canEditRowAtIndexPath(table, *path), !c.title.isEmpty());
    server->clearRequests();
    const auto cell = swipeRow(table, *path);
    platform::setNetworkStatus(2);
    ASSERT_TRUE(cell);
    if (c.title.isEmpty()) {
      EXPECT_FALSE(cell->deleteConfirmationButton());
    } else {
      ASSERT_TRUE(cell->deleteConfirmationButton());
      EXPECT_EQ(cell->deleteConfirmationButton()->titleForState(UIControlStateNormal), c.title);
      UIEventGenerator(window).tapView(cell->deleteConfirmationButton());
      ASSERT_NO_FATAL_FAILURE(waitForSyncs());
      processEvents();
    }
    std::vector<QVariantMap> bodies;
    for (const auto &r : server->requests())
      if (r.method == "PUT" && r.path.endsWith("/discussions/" + c.id)) {
        EXPECT_EQ(r.path.contains("/QXTeacher.svx/"), c.teacher) << r.path.toStdString();
        bodies.push_back(QJsonDocument::fromJson(r.body).toVariant().toMap());
      }
    EXPECT_EQ(bodies, c.body.isEmpty() ? std::vector<QVariantMap>() : std::vector<QVariantMap>{c.body});
    window->layoutIfNeeded(); // the frame loop's layout pass
    const auto now = indexPathOf(list, c.id);
    ASSERT_TRUE(now);
    const auto after = std::dynamic_pointer_cast<EDDiscussionCell>(table->cellForRowAtIndexPath(*now));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->viewMode(), c.after);
    EXPECT_TRUE(after->spinnerView()->isHidden());
  }
  EXPECT_EQ(discussions->discussion("c3-d2").value("isVisible"), QVariant(false));
  EXPECT_EQ(discussions->discussion("c3-d3").value("isVisible"), QVariant(true));
}

// The scenario's long thread: 40 replies oldest first, each row's look as the scenario has it
// (the link, the instructor's, the removed and the hidden one), the last reachable by scrolling.
TEST_F(EDDiscussionScreensTest, RepliesShowTheLongThreadsRows) {
  useDevice(QStringLiteral("phone"));
  QV::testing::resetDeviceAnswers();
  ASSERT_NO_FATAL_FAILURE(syncTheDiscussions());
  const auto replies = showReplies("c1-d6");
  const auto table = replies->tableView();
  ASSERT_EQ(table->numberOfRowsInSection(0), 40);
  struct Look {
    NSInteger row;
    QString body;
    bool instructor;
    qint32 mode;
  };
  for (const Look &l : {Look{0, "A colour chart: https://optics.lumora.test/prism", false, EDDiscussionViewModeNormal},
                        Look{4, "Good question: each colour bends by its own angle.", true, EDDiscussionViewModeNormal},
                        Look{6, QString(), false, EDDiscussionViewModeRemoved},
                        Look{8, "Reply 9 on the prism.", false, EDDiscussionViewModeHidden},
                        Look{39, "Reply 40 on the prism.", false, EDDiscussionViewModeNormal}}) {
    SCOPED_TRACE(l.row);
    const auto at = NSIndexPath::indexPathForRow(l.row, 0);
    table->scrollToRowAtIndexPathAtScrollPositionAnimated(at, UITableViewScrollPositionTop, false);
    table->layoutIfNeeded();
    const auto cell = std::dynamic_pointer_cast<EDDiscussionReplyCell>(table->cellForRowAtIndexPath(at));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->body(), l.body);
    EXPECT_EQ(cell->authorIsInstructor(), l.instructor);
    EXPECT_EQ(cell->viewMode(), l.mode);
  }
}

// "LOADING" until the replies sync ends (here failing), then the message; leaving raises the read position only:
// a later visit that saw older replies keeps the later time and the larger count; the next
// discussions sync sends the time (the fixture's status PUT).
TEST_F(EDDiscussionScreensTest, RepliesLoadThenKeepTheReadPositionRaisedOnly) {
  useDevice(QStringLiteral("phone"));
  QV::testing::resetDeviceAnswers();
  ASSERT_NO_FATAL_FAILURE(syncTheDiscussions());
  // The sync fails: its notification still ends the loading text.
  server->setFault(QString::fromLatin1(FixtureHost::kDirectory), "GET",
                   QStringLiteral("/Servalon/QXStudent.svx/ra/courses/c1/discussions/c1-d3/replies"),
                   FixtureFault::withStatus(500).once());
  auto empty = std::make_shared<EDRepliesListViewController>();
  empty->setCourse(course());
  empty->setDiscussionID("c1-d3");
  // Held until the screen shows: a sync that ended first would leave the thread's reload below
  // nothing to wait for.
  library->syncQueue()->setSuspended(true);
  show(empty, CGSizeMake(375, 667));
  empty->reloadData(); // the thread's part
  EXPECT_EQ(empty->tableView()->backgroundView(), empty->loadingView());
  EXPECT_EQ(empty->loadingView()->text(), QStringLiteral("Loading…"));
  library->syncQueue()->setSuspended(false);
  // The end is the notification reaching the screen on the main queue, not the queue emptying.
  ASSERT_TRUE(runUntil([&] { return empty->tableView()->backgroundView() == empty->messageView(); }, 0));
  EXPECT_FALSE(empty->messageView()->isHidden());
  window.reset();

  const auto replies = showReplies("c1-d1");
  window->layoutIfNeeded();
  EXPECT_EQ(replies->tableView()->numberOfRowsInSection(0), 2);
  EXPECT_TRUE(replies->messageView()->isHidden());
  ASSERT_TRUE(replies->latestViewedReply());
  EXPECT_EQ(replies->latestViewedReply()->replyID(), "c1-r2");
  replies->beginAppearanceTransitionAnimated(false, false);
  replies->endAppearanceTransition();
  auto d1 = discussion("c1-d1");
  const auto newest = d1->latestViewedItemCreateTime();
  ASSERT_TRUE(newest);
  EXPECT_EQ(d1->numberReadReplies(), 2u);
  EXPECT_TRUE(d1->latestViewedItemCreateTimeRequiresSync());

  // A visit that saw only the older reply lowers nothing.
  replies->beginAppearanceTransitionAnimated(true, false);
  replies->endAppearanceTransition();
  replies->willDisplayCellForRowAtIndexPath(replies->tableView(), nullptr, NSIndexPath::indexPathForRow(0, 0));
  EXPECT_EQ(replies->latestViewedReply()->replyID(), "c1-r1");
  replies->beginAppearanceTransitionAnimated(false, false);
  replies->endAppearanceTransition();
  EXPECT_EQ(d1->latestViewedItemCreateTime(), newest);
  EXPECT_EQ(d1->numberReadReplies(), 2u);

  library->syncDiscussionsWithCourseID("c1", true, true);
  ASSERT_NO_FATAL_FAILURE(waitForSyncs());
  bool sent = false;
  for (const QVariantList &put : discussions->putStatuses())
    for (const QVariant &status : put)
      if (status.toMap().value("discussionId") == "c1-d1") sent = true;
  EXPECT_TRUE(sent);
}

// The thread: a reply typed with keys, trimmed and sent: the spinner, then the reply last, the
// discussion followed and moved to this week; the placeholder and blank text are never sent; a
// failure keeps the text; each discussion keeps its own draft.
TEST_F(EDDiscussionScreensTest, ThreadSendsAReplyAndKeepsDraftsPerDiscussion) {
  useDevice(QStringLiteral("tablet"));
  QV::testing::resetDeviceAnswers();
  ASSERT_NO_FATAL_FAILURE(syncTheDiscussions());
  const auto thread = EDDiscussionScreens::makeDiscussionThread();
  ASSERT_TRUE(thread);
  // The container's part: the thread gets its discussion before it is pushed.
  show(std::make_shared<UIViewController>(), CGSizeMake(768, 1024));
  EDDiscussionScreens::openDiscussion(discussion("c1-d3"), thread, navigation, window->bounds());
  processEvents();
  advance(1);
  processEvents();
  ASSERT_NO_FATAL_FAILURE(waitForSyncs());
  EXPECT_EQ(navigation->topViewController(), thread);
  ASSERT_FALSE(thread->viewIsAppearing());
  window->layoutIfNeeded();
  EXPECT_TRUE(discussion("c1-d3")->isRead());
  const auto &bar = thread->discussionDrilldownView()->composeReplyView();
  const auto textView = bar->textView();
  EXPECT_EQ(textView->text(), QStringLiteral("Write a reply"));
  EXPECT_FALSE(bar->submitButton()->isEnabled());

  UIEventGenerator gen(window);
  gen.tapView(textView);
  processEvents();
  EXPECT_TRUE(textView->isFirstResponder());
  EXPECT_EQ(textView->text(), QString());
  gen.typeText(QStringLiteral("   "));
  processEvents();
  EXPECT_FALSE(bar->submitButton()->isEnabled());
  gen.typeText(QStringLiteral("Count me in.  "));
  processEvents();
  EXPECT_TRUE(bar->submitButton()->isEnabled());

  // Another discussion shows its own (empty) draft; back, the typed text is there.
  thread->setDiscussion(discussion("c1-d1"));
  EXPECT_EQ(thread->draftForDiscussionID("c1-d3"), QStringLiteral("   Count me in.  "));
  EXPECT_NE(textView->text(), QStringLiteral("   Count me in.  "));
  thread->setDiscussion(discussion("c1-d3"));
  EXPECT_EQ(textView->text(), QStringLiteral("   Count me in.  "));
  processEvents();

  // A failed send keeps the text.
  server->setFault(QString::fromLatin1(FixtureHost::kDirectory), "POST",
                   QStringLiteral("/Servalon/QXStudent.svx/ra/courses/c1/discussions/c1-d3/replies"),
                   FixtureFault::withStatus(500).once());
  gen.tapView(bar->submitButton());
  EXPECT_TRUE(bar->showSubmittingSpinner());
  EXPECT_FALSE(textView->isEditable());
  ASSERT_TRUE(runUntil([&] { return !thread->replyCreateRequest(); }));
  processEvents();
  EXPECT_EQ(textView->text(), QStringLiteral("   Count me in.  "));
  EXPECT_TRUE(textView->isEditable());
  const auto alert = AlertWindowProbe::alert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), QStringLiteral("Reply Not Posted"));
  _UIAlertWindow::reset();

  thread->submitReplyTapped();
  ASSERT_TRUE(runUntil([&] { return !thread->replyCreateRequest(); }));
  ASSERT_NO_FATAL_FAILURE(waitForSyncs());
  processEvents();
  // The fixture keeps what a failed answer was sent for too: the last one is this send's.
  const auto replies = discussions->replies("c1-d3");
  ASSERT_FALSE(replies.empty());
  EXPECT_EQ(replies.back().toMap().value("body"), QStringLiteral("Count me in."));
  EXPECT_EQ(thread->draftForDiscussionID("c1-d3"), QString());
  const auto d3 = discussion("c1-d3");
  ASSERT_TRUE(runUntil([&] { return d3->isFollowed(); }, 0)); // stored on a global queue
  ASSERT_TRUE(d3->latestItemCreateTime());
  EXPECT_EQ(d3->weekIdentifier(), EDDiscussionUtil::weekIdentifierForDate(*d3->latestItemCreateTime()));
  const auto table = thread->repliesListViewController()->tableView();
  // The reply reaches the list through the background save's merge, after the follow mark.
  ASSERT_TRUE(runUntil([&] {
    const NSInteger shown = table->numberOfRowsInSection(0);
    if (shown < 1) return false;
    const auto last = thread->repliesListViewController()->dataController()->replyForIndexPath(
        NSIndexPath::indexPathForRow(shown - 1, 0));
    return last && last->body() == QStringLiteral("Count me in.");
  }));
  const NSInteger rows = table->numberOfRowsInSection(0);
  const auto lastReply = thread->repliesListViewController()->dataController()->replyForIndexPath(
      NSIndexPath::indexPathForRow(rows - 1, 0));
  EXPECT_EQ(lastReply->body(), QStringLiteral("Count me in."));
  EXPECT_EQ(thread->discussionDrilldownView()->discussionDetailView()->repliesCount(), quint32(rows));
}

// Compose for a post: Send only with a title; the post's ID and course are sent, the placeholder
// is no details; success dismisses and the new discussion shows followed.
TEST_F(EDDiscussionScreensTest, ComposeForAPostSendsItsIDAndStoresTheDiscussionFollowed) {
  useDevice(QStringLiteral("phone"));
  QV::testing::resetDeviceAnswers();
  ASSERT_NO_FATAL_FAILURE(syncTheDiscussions());
  auto root = std::make_shared<UIViewController>();
  show(root, CGSizeMake(375, 667));
  std::shared_ptr<EDPost> post;
  for (const auto &p : course()->postDataSources())
    if (p->postID() == "c1-p3") post = std::dynamic_pointer_cast<EDPost>(p);
  ASSERT_TRUE(post);
  EDDiscussionComposeViewData data;
  data.course = course();
  data.post = post;
  const auto form = presentForm(root, data);
  ASSERT_TRUE(form);
  ASSERT_TRUE(form->isViewLoaded());
  EXPECT_TRUE(form->view()->window());
  EXPECT_FALSE(form->postBarItem()->isEnabled());
  EXPECT_EQ(form->composeView()->relatedPostLabel()->text(), QStringLiteral("Related Post: ") + post->title());
  EXPECT_EQ(form->composeView()->bodyTextView()->text(), QStringLiteral("Details (optional)"));
  UIEventGenerator gen(window);
  ASSERT_TRUE(form->composeView()->titleTextField()->isFirstResponder());
  gen.typeText(QStringLiteral("  Where is the lab?  "));
  processEvents();
  EXPECT_TRUE(form->postBarItem()->isEnabled());
  // Details typed exactly as the placeholder are no details.
  form->composeView()->bodyTextView()->setText(QStringLiteral("Details (optional)"));

  // A failed send keeps both texts; Send and Cancel come back.
  server->setFault(QString::fromLatin1(FixtureHost::kDirectory), "POST",
                   QStringLiteral("/Servalon/QXStudent.svx/ra/courses/c1/posts/c1-p3/discussions"),
                   FixtureFault::withStatus(500).once());
  form->didTapPost();
  EXPECT_FALSE(form->postBarItem()->isEnabled());
  EXPECT_FALSE(form->cancelBarItem()->isEnabled());
  ASSERT_NO_FATAL_FAILURE(
      expectTheFormKept(form, root, QStringLiteral("  Where is the lab?  "), QStringLiteral("Details (optional)")));

  form->didTapPost();
  EXPECT_FALSE(form->cancelBarItem()->isEnabled());
  ASSERT_TRUE(runUntil([&] { return !form->discussionCreateRequest(); }));
  ASSERT_NO_FATAL_FAILURE(waitForSyncs());
  processEvents();
  advance(1);
  processEvents();
  EXPECT_FALSE(root->presentedViewController());
  // The answer is stored on a global queue and merged into the main context.
  std::shared_ptr<EDDiscussion> created;
  const auto find = [&] {
    auto request = NSFetchRequest::fetchRequestWithEntityName(EDDiscussion::entityName);
    NSErrorPtr error;
    for (const auto &d : library->libraryMoc()->executeFetchRequestOf<EDDiscussion>(request, &error))
      if (d->title() == "Where is the lab?") created = d;
    return created != nullptr;
  };
  ASSERT_TRUE(runUntil(find, 0));
  EXPECT_TRUE(created->isFollowed());
  ASSERT_TRUE(created->post());
  EXPECT_EQ(created->post()->postID(), "c1-p3");
  int posts = 0;
  for (const auto &r : server->requests())
    if (r.method == "POST" && r.path.endsWith("/posts/c1-p3/discussions")) {
      ++posts;
      const QVariantMap body = QJsonDocument::fromJson(r.body).toVariant().toMap();
      EXPECT_EQ(body.value("title"), "Where is the lab?");
      EXPECT_FALSE(body.contains("body"));
    }
  EXPECT_EQ(posts, 2);
}

// The list's refresh waits out a slow answer and then shows what it brought; a failed one ends
// the refresh and leaves the rows as they were. A dropped replies answer still ends the loading
// text and keeps the stored replies.
TEST_F(EDDiscussionScreensTest, ListAndRepliesOutlastSlowAndFailedAnswers) {
  useDevice(QStringLiteral("phone"));
  QV::testing::resetDeviceAnswers();
  ASSERT_NO_FATAL_FAILURE(syncTheDiscussions());
  const QString host = QString::fromLatin1(FixtureHost::kDirectory);
  const QString base = QStringLiteral("/Servalon/QXStudent.svx/ra/courses/c1/discussions");
  auto list = std::make_shared<EDDiscussionsListViewController>();
  list->setCourse(course());
  show(list, CGSizeMake(375, 667));
  ASSERT_NO_FATAL_FAILURE(waitForSyncs());
  const QStringList before = shownIDs(list);
  const auto refresh = list->refreshControl();
  ASSERT_TRUE(refresh);

  server->setFault(host, "GET", base, FixtureFault::delay(20).once());
  discussions->addDiscussion(DiscussionFixture::discussionRecord("c1-d10", "c1", "Late arrival"));
  const auto listGets = [&] {
    const auto requests = server->requests();
    return std::count_if(requests.begin(), requests.end(),
                         [&](const FixtureRequest &r) { return r.method == "GET" && r.path == base; });
  };
  const auto getsBefore = listGets();
  refresh->beginRefreshing();
  list->pulledToRefresh();
  // The clock moves only once the server holds the slow request: its 20 seconds are counted from
  // there, and the sync waits 30 for an answer.
  ASSERT_TRUE(runUntil([&] { return listGets() > getsBefore; }, 0));
  advance(10);
  processEvents();
  EXPECT_TRUE(refresh->isRefreshing());
  EXPECT_EQ(shownIDs(list), before);
  ASSERT_TRUE(runUntil([&] { return !refresh->isRefreshing(); }, 1));
  ASSERT_NO_FATAL_FAILURE(waitForSyncs());
  processEvents();
  const QStringList grown = shownIDs(list);
  EXPECT_TRUE(grown.join(',').split(',').contains("c1-d10")) << grown.join('|').toStdString();

  server->setFault(host, "GET", base, FixtureFault::withStatus(500).once());
  discussions->addDiscussion(DiscussionFixture::discussionRecord("c1-d11", "c1", "Never seen"));
  refresh->beginRefreshing();
  list->pulledToRefresh();
  ASSERT_NO_FATAL_FAILURE(waitForSyncs());
  processEvents();
  EXPECT_FALSE(refresh->isRefreshing());
  EXPECT_EQ(shownIDs(list), grown);
  window.reset();

  server->setFault(host, "GET", base + "/c1-d1/replies", FixtureFault::drop().once());
  const auto replies = showReplies("c1-d1");
  EXPECT_NE(replies->tableView()->backgroundView(), replies->loadingView());
  EXPECT_EQ(replies->tableView()->numberOfRowsInSection(0), 2);
  EXPECT_TRUE(replies->messageView()->isHidden());
}

// An answer no parser takes, or one that says the account is not authorized, fails a reply and a
// new discussion alike: the failure alert, and the typed texts kept to send again.
TEST_F(EDDiscussionScreensTest, SendsRefusedOrGarbledKeepTheTexts) {
  useDevice(QStringLiteral("tablet"));
  QV::testing::resetDeviceAnswers();
  ASSERT_NO_FATAL_FAILURE(syncTheDiscussions());
  const QString host = QString::fromLatin1(FixtureHost::kDirectory);
  const QString base = QStringLiteral("/Servalon/QXStudent.svx/ra/courses/c1/discussions");
  struct Case {
    const char *name;
    FixtureFault fault;
  };
  for (const Case &c :
       {Case{"garbage", FixtureFault::garbage()}, Case{"not authorized", FixtureFault::notAuthorized()}}) {
    SCOPED_TRACE(c.name);
    // A reply. The screens go before their window, as a host lets them go.
    {
      const auto thread = EDDiscussionScreens::makeDiscussionThread();
      show(std::make_shared<UIViewController>(), CGSizeMake(768, 1024));
      EDDiscussionScreens::openDiscussion(discussion("c1-d3"), thread, navigation, window->bounds());
      processEvents();
      advance(1);
      ASSERT_NO_FATAL_FAILURE(waitForSyncs());
      window->layoutIfNeeded();
      const auto &bar = thread->discussionDrilldownView()->composeReplyView();
      UIEventGenerator gen(window);
      gen.tapView(bar->textView());
      gen.typeText(QStringLiteral("Count me in."));
      processEvents();
      server->setFault(host, "POST", base + "/c1-d3/replies", FixtureFault(c.fault).once());
      gen.tapView(bar->submitButton());
      ASSERT_TRUE(runUntil([&] { return !thread->replyCreateRequest(); }));
      processEvents();
      const auto replyAlert = AlertWindowProbe::alert();
      ASSERT_TRUE(replyAlert);
      EXPECT_EQ(replyAlert->title(), QStringLiteral("Reply Not Posted"));
      _UIAlertWindow::reset();
      EXPECT_EQ(bar->textView()->text(), QStringLiteral("Count me in."));
      EXPECT_TRUE(bar->textView()->isEditable());
      EXPECT_TRUE(bar->submitButton()->isEnabled());
      bar->textView()->resignFirstResponder();
    }
    window.reset();
    navigation.reset();

    // A discussion of the course.
    {
      auto root = std::make_shared<UIViewController>();
      show(root, CGSizeMake(768, 1024));
      EDDiscussionComposeViewData data;
      data.course = course();
      const auto form = presentForm(root, data);
      ASSERT_TRUE(form);
      ASSERT_TRUE(form->composeView()->titleTextField()->isFirstResponder());
      UIEventGenerator(window).typeText(QStringLiteral("Lab on Friday?"));
      form->composeView()->bodyTextView()->setText(QStringLiteral("Or is it Monday?"));
      processEvents();
      server->setFault(host, "POST", base, FixtureFault(c.fault).once());
      form->didTapPost();
      ASSERT_NO_FATAL_FAILURE(
          expectTheFormKept(form, root, QStringLiteral("Lab on Friday?"), QStringLiteral("Or is it Monday?")));
    }
    window.reset();
    navigation.reset();
  }
}

// A pull on a course without discussions ends at once: no sync is queued, so no notification
// would end it.
TEST_F(EDDiscussionScreensTest, APullOnACourseWithoutDiscussionsEndsAtOnce) {
  useDevice(QStringLiteral("phone"));
  QV::testing::resetDeviceAnswers();
  const auto c2 = course("c2");
  ASSERT_TRUE(c2);
  ASSERT_FALSE(c2->allowsDiscussion()) << "the scenario's c2 has its discussions off";
  auto list = std::make_shared<EDDiscussionsListViewController>();
  list->setCourse(c2);
  show(list, CGSizeMake(375, 667));
  ASSERT_NO_FATAL_FAILURE(waitForSyncs());
  server->clearRequests();
  list->refreshControl()->beginRefreshing();
  list->pulledToRefresh();
  EXPECT_FALSE(list->refreshControl()->isRefreshing());
  EXPECT_TRUE(library->queuedDiscussionsSyncOperationsForCourseID("c2", 0).empty());
  ASSERT_NO_FATAL_FAILURE(waitForSyncs());
  for (const auto &r : server->requests())
    EXPECT_FALSE(r.path.contains("/courses/c2/discussions")) << r.path.toStdString();
}

// The keyboard: the bar rides above it; on a phone in landscape the header goes while it shows
// and comes back after; on a tablet in landscape the header is at most 130 high; the tablet bar
// grows to 64 for a second line, keeping its bottom, and a condensed phone header opens in full
// on a tap unless the discussion is removed.
TEST_F(EDDiscussionScreensTest, TheReplyBarFollowsTheKeyboard) {
  ASSERT_NO_FATAL_FAILURE(syncTheDiscussions());
  struct Case {
    const char *device;
    bool landscape;
  };
  for (const Case &c : {Case{"phone", true}, Case{"tablet", true}, Case{"tablet", false}, Case{"phone", false}}) {
    SCOPED_TRACE(std::string(c.device) + (c.landscape ? " landscape" : " portrait"));
    auto profile = *UIDeviceProfile::builtInProfileNamed(QString::fromLatin1(c.device));
    if (c.landscape) profile.statusBarOrientation = UIInterfaceOrientationLandscapeLeft;
    useProfile(profile);
    QV::testing::resetDeviceAnswers();
    const CGSize screen = profile.orientedPoints();
    const auto thread = EDDiscussionScreens::makeDiscussionThread();
    show(std::make_shared<UIViewController>(), screen);
    EDDiscussionScreens::openDiscussion(discussion("c1-d1"), thread, navigation, window->bounds());
    processEvents();
    advance(1);
    window->layoutIfNeeded();
    const auto &content = thread->discussionDrilldownView();
    const auto &bar = content->composeReplyView();
    const auto header = content->discussionDetailView();
    const bool pad = QString::fromLatin1(c.device) == QStringLiteral("tablet");
    EXPECT_EQ(header->condensed(), !pad);

    UIEventGenerator gen(window);
    gen.tapView(bar->textView());
    advance(1);
    window->layoutIfNeeded();
    ASSERT_TRUE(thread->keyboardVisible());
    EXPECT_NEAR(CGRectGetMaxY(bar->convertRectToView(bar->bounds(), nullptr)), UIKeyboard::frame().origin.y, 1);
    EXPECT_EQ(header->isHidden(), !pad && c.landscape);
    if (pad && c.landscape) {
      EXPECT_LE(header->frame().size.height, 130);
    }
    if (pad) {
      const CGFloat bottom = CGRectGetMaxY(bar->frame());
      gen.typeText(QStringLiteral("A first line of the reply that goes on and on, then a second line, and more "
                                  "words still so that the text needs more than one line of the bar."));
      advance(1);
      EXPECT_EQ(bar->frame().size.height, 64);
      EXPECT_EQ(CGRectGetMaxY(bar->frame()), bottom);
    }
    bar->textView()->resignFirstResponder();
    advance(1);
    window->layoutIfNeeded();
    EXPECT_FALSE(thread->keyboardVisible());
    EXPECT_FALSE(header->isHidden());
    EXPECT_FALSE(content->constrainedHeight());
    EXPECT_NEAR(CGRectGetMaxY(bar->frame()), content->bounds().size.height, 1);

    if (!pad && !c.landscape) {
      gen.tapView(header);
      advance(1);
      const auto full = std::dynamic_pointer_cast<EDDiscussionDetailedView>(navigation->topViewController()->view());
      ASSERT_TRUE(full);
      EXPECT_TRUE(full->noMaxHeight());
      EXPECT_EQ(full->title(), discussion("c1-d1")->title());
      navigation->popViewControllerAnimated(false);
      processEvents();
      discussion("c1-d1")->clearToRedactedState();
      thread->reloadData();
      EXPECT_FALSE(thread->detailViewTapRecognizer()->isEnabled());
    }
    window.reset();
    navigation.reset();
  }
}

class EDDiscussionScreensGoldenTest : public EDDiscussionScreensTest,
                                      public ::testing::WithParamInterface<const char *> {
protected:
  // Once the animations have run, after the frame loop's layout pass.
  QImage picture() {
    advance(1);
    window->layoutIfNeeded();
    return CACompositor::renderImage(*window->layer(), window->bounds().size, UIDeviceProfile::current().scale);
  }
};

// The empty list, the list of the scenario's discussions, a thread with its replies (the bar
// grown over the keyboard on the tablet) and the form for a post's discussion.
TEST_P(EDDiscussionScreensGoldenTest, ScreensGolden) {
  const QString device = QString::fromLatin1(GetParam());
  const bool pad = device == QStringLiteral("tablet");
  useDevice(device);
  QV::testing::resetDeviceAnswers();
  const CGSize screen = UIDeviceProfile::current().orientedPoints();
  const QString prefix = QStringLiteral("discussion-screens-") + device;

  auto list = std::make_shared<EDDiscussionsListViewController>();
  list->setCourse(course());
  show(list, screen);
  ASSERT_NO_FATAL_FAILURE(waitForSyncs());
  EXPECT_TRUE(matchesGolden(picture(), prefix + QStringLiteral("-empty"), QStringLiteral("discussions")));
  // By the instructor under her own name: the scenario's records of p-ada say "Ada Lens".
  QVariantMap instructorReply = DiscussionFixture::replyRecord("c1-r5", "Rayleigh, see https://optics.lumora.test/sky",
                                                               QStringLiteral("p-ada"), QStringLiteral("OWNER"));
  instructorReply.insert(
      "author", QVariantMap{{"firstName", "Ada"}, {"lastName", "Lens"}, {"personId", "p-ada"}, {"role", "OWNER"}});
  discussions->addReply("c1-d1", instructorReply);
  ASSERT_NO_FATAL_FAILURE(syncTheDiscussions());
  processEvents();
  EXPECT_TRUE(matchesGolden(picture(), prefix + QStringLiteral("-list"), QStringLiteral("discussions")));
  window.reset();
  navigation.reset();

  const auto thread = EDDiscussionScreens::makeDiscussionThread();
  show(std::make_shared<UIViewController>(), screen);
  EDDiscussionScreens::openDiscussion(discussion("c1-d1"), thread, navigation, window->bounds());
  processEvents();
  advance(1);
  ASSERT_NO_FATAL_FAILURE(waitForSyncs());
  processEvents();
  EXPECT_TRUE(matchesGolden(picture(), prefix + QStringLiteral("-thread"), QStringLiteral("discussions")));
  if (pad) {
    UIEventGenerator gen(window);
    gen.tapView(thread->discussionDrilldownView()->composeReplyView()->textView());
    gen.typeText(QStringLiteral("Thanks! So the sunset is red because the blue has been scattered away on the long "
                                "path through the air?"));
    advance(1);
    EXPECT_TRUE(matchesGolden(picture(), prefix + QStringLiteral("-thread-keyboard"), QStringLiteral("discussions")));
    thread->discussionDrilldownView()->composeReplyView()->textView()->resignFirstResponder();
    advance(1);
  }
  window.reset();
  navigation.reset();

  auto root = std::make_shared<UIViewController>();
  show(root, screen);
  EDDiscussionComposeViewData data;
  data.course = course();
  for (const auto &p : course()->postDataSources())
    if (p->postID() == "c1-p3") data.post = p;
  const auto form = EDDiscussionScreens::presentCompose(root, data);
  processEvents();
  window->layoutIfNeeded();
  advance(1);
  form->setAuthorDisplayName(QStringLiteral("Sam Reed"));
  form->composeView()->titleTextField()->resignFirstResponder();
  advance(1);
  EXPECT_TRUE(matchesGolden(picture(), prefix + QStringLiteral("-compose"), QStringLiteral("discussions")));
}

INSTANTIATE_TEST_SUITE_P(Devices, EDDiscussionScreensGoldenTest, ::testing::Values("phone", "tablet"),
                         [](const auto &info) { return std::string(info.param); });
