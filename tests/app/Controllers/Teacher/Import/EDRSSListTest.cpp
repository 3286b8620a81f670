// The course's feed subscriptions: fetched when the list shows, rows with their texts and the
// editing layout, and a removal confirmed first, shown at once, announced when the server took
// it, and put back with an alert when it refused.

#include "ImportScreensTest.h"
#include "../../../../platform/QuartzCore/GoldenImage.h"

#include "Controllers/Teacher/Import/EDRSSListViewController.h"
#include "Teacher/LMRMaterialService.h"

#include "UIKit/UINavigationItem.h"

using namespace lumora::test;

class EDRSSListTest : public ImportScreensTest {
protected:
  void SetUp() override {
    ImportScreensTest::SetUp();
    openCourse();
  }
  void subscribe(const QString &address) {
    LMRURLPreviewPtr preview;
    bool done = false;
    LMRMaterialService().previewForURL(address, [&](const LMRURLPreviewPtr &p, const NSErrorPtr &) {
      preview = p;
      done = true;
    });
    ASSERT_TRUE(runUntil([&] { return done; }, 0));
    done = false;
    LMRMaterialService().createAndAddFeedMaterialToCourseFromURL(preview, [&](const auto &, const auto &) { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }, 0));
  }
  std::shared_ptr<EDRSSListViewController> showList() {
    list = std::make_shared<EDRSSListViewController>();
    server->clearRequests();
    present(list);
    // The fetch the appearance started, answered and handled.
    EXPECT_TRUE(runUntil([&] { return gets() > 0; }, 0));
    waitForOtherThreads();
    processEvents();
    settle();
    return list;
  }
  QStringList rowTitles() {
    QStringList titles;
    for (NSInteger row = 0; row < list->tableView()->numberOfRowsInSection(0); ++row) {
      const auto cell = std::dynamic_pointer_cast<EDRSSTableViewCell>(
          list->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
      titles.append(cell ? cell->rssTitle()->text() : QStringLiteral("?"));
    }
    return titles;
  }
  int gets() const {
    int n = 0;
    for (const auto &r : server->requestsTo(QLatin1String(FixtureHost::kTeacherPod)))
      n += r.method == "GET" && r.path.endsWith(QLatin1String("/feeds"));
    return n;
  }
  int deletes() const {
    int n = 0;
    for (const auto &r : server->requestsTo(QLatin1String(FixtureHost::kTeacherPod))) n += r.method == "DELETE";
    return n;
  }
  std::shared_ptr<EDRSSListViewController> list;
};

TEST_F(EDRSSListTest, ACourseWithoutFeedsShowsAnEmptyList) {
  showList();
  EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 0);
  EXPECT_EQ(list->navigationItem()->title(), "Subscribed Feeds");
  EXPECT_EQ(list->navigationItem()->rightBarButtonItem(), list->editButton());
}

// Rows in the server's order; editing moves the icons from x 17 to x 45, the texts with them, and
// Done comes back to Edit.
TEST_F(EDRSSListTest, RowsShowTheFeedsAndMoveWhileEditing) {
  subscribe(QStringLiteral("https://feeds.other.test/bio.rss"));
  subscribe(QStringLiteral("https://feeds.other.test/chem.rss"));
  showList();
  ASSERT_EQ(rowTitles(), (QStringList{"Feed /bio.rss", "Feed /chem.rss"}));
  const auto cell = std::static_pointer_cast<EDRSSTableViewCell>(
      list->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
  EXPECT_EQ(cell->feedURL()->text(), "https://feeds.other.test/bio.rss");
  EXPECT_TRUE(cell->materialCount()->text().startsWith("Materials added: "));
  EXPECT_EQ(cell->rssImageView()->frame().origin.x, 17);

  list->didTapEdit();
  settle();
  EXPECT_EQ(list->navigationItem()->rightBarButtonItem(), list->doneButton());
  EXPECT_EQ(cell->rssImageView()->frame().origin.x, 45);
  EXPECT_EQ(cell->rssTitle()->frame().origin.x, std::ceil(CGRectGetMaxX(cell->rssImageView()->frame()) + 8));
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("import-feeds-editing"), QStringLiteral("teacher")));
  list->didTapDone();
  EXPECT_EQ(list->navigationItem()->rightBarButtonItem(), list->editButton());
}

// Cancel keeps the feed; Remove Feed takes the row at once, deletes it on the server and posts the
// nil feed notice; a refused delete puts the row back and says so; a row the list lost while the
// alert was up sends nothing.
TEST_F(EDRSSListTest, RemovingAFeedIsConfirmedShownAndUndoneOnFailure) {
  subscribe(QStringLiteral("https://feeds.other.test/bio.rss"));
  subscribe(QStringLiteral("https://feeds.other.test/chem.rss"));
  showList();
  const auto table = list->tableView();
  EXPECT_EQ(list->titleForDeleteConfirmationButtonForRowAtIndexPath(table, NSIndexPath::indexPathForRow(0, 0)), "Remove");
  server->clearRequests();

  list->commitEditingStyleForRowAtIndexPath(table, UITableViewCellEditingStyleDelete, NSIndexPath::indexPathForRow(0, 0));
  QString title;
  ASSERT_TRUE(closeAlert(0, &title));
  EXPECT_EQ(title, "Remove Feed");
  EXPECT_EQ(rowTitles().size(), 2);
  EXPECT_EQ(deletes(), 0);

  // Refused: back in its place, with an alert; nothing announced.
  const QString firstId = list->feedsArray().front()->externalId();
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "DELETE",
                   QLatin1String(TeacherFixturePath::kBase) + QStringLiteral("/courses/c1/feeds/") + firstId,
                   teacherFault(TeacherErrorScenario::ServerError));
  list->commitEditingStyleForRowAtIndexPath(table, UITableViewCellEditingStyleDelete, NSIndexPath::indexPathForRow(0, 0));
  ASSERT_TRUE(closeAlert(1));
  EXPECT_EQ(rowTitles(), QStringList{"Feed /chem.rss"}) << "gone at once";
  ASSERT_TRUE(runUntil([&] { return alertShown(); }, 0.1));
  QString message;
  ASSERT_TRUE(closeAlert(0, nullptr, &message));
  EXPECT_EQ(message, "Unable to remove this feed. Please try again later.");
  EXPECT_EQ(rowTitles(), (QStringList{"Feed /bio.rss", "Feed /chem.rss"}));
  EXPECT_TRUE(posted.isEmpty());

  server->clearFaults();
  list->commitEditingStyleForRowAtIndexPath(table, UITableViewCellEditingStyleDelete, NSIndexPath::indexPathForRow(0, 0));
  ASSERT_TRUE(closeAlert(1));
  ASSERT_TRUE(runUntil([&] { return !posted.isEmpty(); }, 0.1));
  EXPECT_EQ(posted, QStringList{"rssFeedDidUpdateNotification(nil)"});
  EXPECT_EQ(rowTitles(), QStringList{"Feed /chem.rss"});
  const auto feeds = teachers->course(QStringLiteral("c1"))->value(QStringLiteral("feeds")).toList();
  ASSERT_EQ(feeds.size(), 1);
  EXPECT_EQ(feeds.front().toMap().value(QStringLiteral("url")), "https://feeds.other.test/chem.rss");

  // The list is fetched again (here: emptied on the server) while the confirmation is up.
  const int before = deletes();
  list->commitEditingStyleForRowAtIndexPath(table, UITableViewCellEditingStyleDelete, NSIndexPath::indexPathForRow(0, 0));
  auto record = *teachers->course(QStringLiteral("c1"));
  record[QStringLiteral("feeds")] = QVariantList{};
  teachers->putCourse(teacher.store.dsid, record);
  list->updateRSSList();
  ASSERT_TRUE(runUntil([&] { return list->feedsArray().isEmpty(); }, 0.1));
  ASSERT_TRUE(closeAlert(1));
  processEvents();
  EXPECT_EQ(deletes(), before);
}
