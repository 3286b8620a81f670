// The Posts tab over the posts scenario's course synced by the library: the sidebar's rows and
// counts (out of session, without discussions, a course that lost its topics), the tablet page in
// a window with its sidebar tapped as a user would and the place it records, a navigation URL at a
// topic, and the phone's browser pushing the container for a chosen row.

#include "PostsListFixture.h"

#include "../LaunchedScreens.h"
#include "../../../platform/QuartzCore/GoldenImage.h"

#include "Controllers/Posts/EDPostsBrowseRootViewController.h"
#include "Controllers/Courses/EDMaterialDetailViewController.h"
#include "Controllers/Posts/EDPostsPageViewController.h"
#include "Controllers/Posts/EDPostsPhoneHelper.h"
#include "Controllers/Posts/EDPostsUberBrowseViewController.h"

#include "Model/EDMaterialBook.h"
#include "Model/EDTopic.h"
#include "Shell/Navigation/EDCurrentUIContext.h"
#include "Shell/Navigation/EDUINavigationURL.h"
#include "Shell/Tables/EDBrowseTableViewCell.h"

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

  LaunchedScreens screens;
  EDPostsUberBrowseViewControllerPtr sidebar;
  std::shared_ptr<EDPostsPageViewController> page;
};

// Browse rows with their badges; the topics in rank order (equal ranks kept apart), the announcement
// topic only counted in All; out of session "All Posts" and no All row; without discussions two
// Browse rows; a course that lost its topics lists none; an unknown key selects nothing.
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
