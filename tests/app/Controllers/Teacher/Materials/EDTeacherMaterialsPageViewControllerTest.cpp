// The materials filter list over the scenario's course: rows for the kinds the course holds with
// their counts, the selection types its rows send, the feeds section from the course's
// subscriptions with its popover, the picker form without feeds, and the fall back to "all" when
// the last subscription goes.

#include "../Import/ImportScreensTest.h"
#include "../TeacherTaps.h"
#include "../../../../platform/QuartzCore/GoldenImage.h"

#include "Controllers/Teacher/Materials/EDTeacherMaterialsPageViewController.h"
#include "Network/LMRStackableJSONCache.h"
#include "Teacher/LMRMaterialService.h"

#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"

using namespace lumora::test;

namespace {

QVariantMap EDMaterialsPageTest_material(const char *id, const char *type, const char *origin = "upload") {
  return {{"externalId", QLatin1String(id)}, {"name", QLatin1String(id)}, {"mediaType", QLatin1String(type)},
          {"materialOrigin", QLatin1String(origin)}, {"course", "c1"}};
}

// Records what the list tells; answers the index-path message only when asked to.
struct EDMaterialsPageTest_Delegate : EDTeacherMaterialsPageDelegate {
  bool answersIndexPath = true;
  QStringList heard;
  bool didSelectIndexPathWithSelectionType(const NSIndexPath &indexPath, const QString &type) override {
    if (!answersIndexPath) return false;
    heard.append(QStringLiteral("%1.%2:%3").arg(indexPath.section()).arg(indexPath.row()).arg(type));
    return true;
  }
  void didSelect(const QString &type) override { heard.append(type); }
};

class EDTeacherMaterialsPageTest : public ImportScreensTest {
protected:
  void SetUp() override {
    ImportScreensTest::SetUp();
    teachers->editCourse(QStringLiteral("c1"), [](QVariantMap &r) {
      r["materials"] = QVariantList{
          EDMaterialsPageTest_material("d1", "doc_pdf"),         EDMaterialsPageTest_material("d2", "doc_docx"),
          EDMaterialsPageTest_material("d3", "document"),        EDMaterialsPageTest_material("s1", "software"),
          EDMaterialsPageTest_material("v1", "video_mp4"),       EDMaterialsPageTest_material("r1", "audio_mp3", "rss"),
          EDMaterialsPageTest_material("r2", "audio_mp3", "rss")};
    });
    // A course kept from an earlier test under the same version would answer for this one.
    LMRStackableJSONCache::sharedInstance()->emptyAllCaches();
    openCourse();
    ASSERT_EQ(LMRQXSession::currentCourse()->materials().size(), 7);
  }
  void TearDown() override {
    list.reset();
    ImportScreensTest::TearDown();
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
    LMRMaterialService().createAndAddFeedMaterialToCourseFromURL(preview, [&](const auto &f, const auto &) {
      if (f) feedIds.append(f->externalId());
      done = true;
    });
    ASSERT_TRUE(runUntil([&] { return done; }, 0));
  }
  int feedGets() const {
    int n = 0;
    for (const auto &r : server->requestsTo(QLatin1String(FixtureHost::kTeacherPod)))
      n += r.method == "GET" && r.path.endsWith(QLatin1String("/feeds"));
    return n;
  }
  // The list as the tab's left pane (or a picker), in a navigation controller over a plain root.
  void show(bool picker = false) {
    list = std::make_shared<EDTeacherMaterialsPageViewController>();
    list->setMaterialsDataSource(std::make_shared<LMRMaterialList>(LMRQXSession::currentCourse()->materials()));
    list->setRssMaterials(std::make_shared<LMRMaterialList>(LMRQXSession::currentCourse()->rssMaterials()));
    list->setIsAddingFromTeacherMaterials(picker);
    list->setDelegate(delegate);
    server->clearRequests();
    auto navigation = std::make_shared<UINavigationController>(list);
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 1024, 768));
    root = std::make_shared<UIViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    navigation->view()->setFrame(CGRectMake(0, 0, 320, 768));
    root->addChildViewController(navigation);
    root->view()->addSubview(navigation->view());
    navigation->didMoveToParentViewController(root);
    waitForFeeds();
  }
  void waitForFeeds() {
    if (!list->isAddingFromTeacherMaterials()) {
      EXPECT_TRUE(runUntil([&] { return feedGets() > 0; }, 0));
    }
    waitForOtherThreads();
    processEvents();
    settle();
  }
  // "title count" of each row, section by section.
  QStringList rows() {
    QStringList out;
    const auto table = list->tableView();
    for (NSInteger s = 0; s < table->numberOfSections(); ++s)
      for (NSInteger r = 0; r < table->numberOfRowsInSection(s); ++r) {
        const auto cell =
            std::dynamic_pointer_cast<EDFilterTableCell>(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(r, s)));
        out.append(cell ? cell->title()->text() + u' ' + cell->countLabel()->text() : QStringLiteral("?"));
      }
    return out;
  }

  std::shared_ptr<EDTeacherMaterialsPageViewController> list;
  std::shared_ptr<EDMaterialsPageTest_Delegate> delegate = std::make_shared<EDMaterialsPageTest_Delegate>();
  QStringList feedIds;
};

} // namespace

// Only the kinds the course holds get rows, in the fixed order after "all"; the feeds section
// and its header come with a subscription; the first appearance tells the delegate "all".
TEST_F(EDTeacherMaterialsPageTest, RowsCountsAndTheFeedsSection) {
  subscribe(QStringLiteral("https://feeds.other.test/bio.rss"));
  show();
  EXPECT_EQ(list->navigationItem()->title(), "My Materials");
  EXPECT_EQ(list->allMaterialTypes(), (QStringList{"all", "audio", "video", "document", "app"}));
  EXPECT_EQ(list->tableView()->numberOfSections(), 2);
  EXPECT_EQ(rows().size(), 6);
  EXPECT_EQ(rows().last(), "Feed Materials 2");
  EXPECT_EQ(list->materialCountForType(QStringLiteral("all")), 7u);
  EXPECT_EQ(list->materialCountForType(QStringLiteral("document")), 3u);
  EXPECT_EQ(list->materialCountForType(QStringLiteral("app")), 1u);
  EXPECT_EQ(list->heightForHeaderInSection(list->tableView(), 0), 0.0);
  EXPECT_EQ(list->heightForHeaderInSection(list->tableView(), 1), 26.0);
  ASSERT_FALSE(delegate->heard.isEmpty());
  EXPECT_EQ(delegate->heard.last(), "0.0:all");
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("materials-filter-feeds"), QStringLiteral("teacher")));
}

// Each row's selection type, through a tap on the row; a delegate that handles the index-path
// message hears only that one, another hears the plain one.
TEST_F(EDTeacherMaterialsPageTest, RowsSendTheirSelectionTypes) {
  subscribe(QStringLiteral("https://feeds.other.test/bio.rss"));
  show();
  const struct {
    NSInteger section, row;
    bool answersIndexPath;
    const char *heard;
  } cases[] = {
      {0, 3, true, "0.3:doc"},  {0, 4, true, "0.4:software"}, {0, 2, true, "0.2:video"},
      {1, 0, true, "1.0:RSS"},  {0, 0, false, "all"},          {0, 1, false, "audio"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.heard);
    delegate->answersIndexPath = c.answersIndexPath;
    delegate->heard.clear();
    const auto path = NSIndexPath::indexPathForRow(c.row, c.section);
    const auto cell = list->tableView()->cellForRowAtIndexPath(path);
    ASSERT_TRUE(cell);
    tapMiddleOfView(cell, [this](double s) { advance(s); });
    advance(0.5);
    EXPECT_EQ(delegate->heard, QStringList{QLatin1String(c.heard)});
    EXPECT_EQ(list->currentSelection(), path);
  }
}

// The feeds row's info button opens the subscriptions list in a popover, the same one each time.
TEST_F(EDTeacherMaterialsPageTest, TheFeedsPopoverIsMadeOnce) {
  subscribe(QStringLiteral("https://feeds.other.test/bio.rss"));
  show();
  const auto cell = std::dynamic_pointer_cast<EDFilterTableCell>(
      list->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 1)));
  ASSERT_TRUE(cell);
  cell->infoTapped(cell->infoButton());
  settle();
  const auto popover = list->rssPopoverController();
  ASSERT_TRUE(popover);
  EXPECT_TRUE(popover->isPopoverVisible());
  const auto navigation = std::dynamic_pointer_cast<UINavigationController>(popover->contentViewController());
  ASSERT_TRUE(navigation);
  EXPECT_TRUE(std::dynamic_pointer_cast<EDRSSListViewController>(navigation->topViewController()));
  EXPECT_EQ(navigation->preferredContentSize(), CGSizeMake(380, 380));
  list->dismissRSSPopover();
  EXPECT_FALSE(popover->isPopoverVisible());
  cell->infoTapped(cell->infoButton());
  settle();
  EXPECT_EQ(list->rssPopoverController(), popover);
  EXPECT_TRUE(popover->isPopoverVisible());
  list->dismissRSSPopover();
}

// A picker never has the feeds section and never asks for the subscriptions; without
// subscriptions a course list has no feeds section either.
TEST_F(EDTeacherMaterialsPageTest, NoFeedsSectionInAPickerOrWithoutSubscriptions) {
  subscribe(QStringLiteral("https://feeds.other.test/bio.rss"));
  show(true);
  EXPECT_EQ(list->tableView()->numberOfSections(), 1);
  EXPECT_EQ(feedGets(), 0);
  EXPECT_FALSE(list->isCourseMaterials());
}

// When the last subscription goes, the delegate is told "all" and row 0 is chosen, even with the
// feeds row chosen before.
TEST_F(EDTeacherMaterialsPageTest, TheLastSubscriptionGoingFallsBackToAll) {
  subscribe(QStringLiteral("https://feeds.other.test/bio.rss"));
  show();
  list->didSelectRowAtIndexPath(list->tableView(), NSIndexPath::indexPathForRow(0, 1));
  ASSERT_EQ(list->currentSelection(), NSIndexPath::indexPathForRow(0, 1));
  bool removed = false;
  ASSERT_EQ(feedIds.size(), 1);
  LMRMaterialService().deleteFeedWithExternalId(feedIds[0], [&](const NSErrorPtr &) { removed = true; });
  ASSERT_TRUE(runUntil([&] { return removed; }, 0));
  delegate->heard.clear();
  server->clearRequests();
  list->updateMaterialTypeListForCourseMaterials();
  waitForFeeds();
  EXPECT_EQ(list->tableView()->numberOfSections(), 1);
  ASSERT_FALSE(delegate->heard.isEmpty());
  EXPECT_EQ(delegate->heard.first(), "0.0:all");
  EXPECT_EQ(list->currentSelection(), NSIndexPath::indexPathForRow(0, 0));
}
