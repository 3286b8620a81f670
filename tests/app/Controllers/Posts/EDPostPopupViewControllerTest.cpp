// The post card and the drill-down page over the posts scenario's course synced by the library:
// the card's course title and button, its drill-down without discussions, teacher mode, the card
// in the real study screen (shown, closed by the same post, the course button); the page's link
// policy, its message cut and the search highlight cleared with the search.

#include "../../../platform/QuartzCore/GoldenImage.h"
#include "../LaunchedScreens.h"
#include "PostsListFixture.h"

#include "Controllers/Library/EDCourseCoverCache.h"
#include "Controllers/Posts/EDIndexCardView.h"
#include "Controllers/Posts/EDPostCell.h"
#include "Controllers/Posts/EDPostDrilldownView.h"
#include "Controllers/Posts/EDPostPopupViewController.h"
#include "Controllers/Search/EDSearchViewController.h"

#include "Model/EDEnhancedCourse.h"
#include "Model/EDPost.h"
#include "Shell/Root/EDStudyViewController.h"

#include "Foundation/NSNotificationCenter.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/UILabel.h"

using namespace lumora::test;

namespace {

class Tapped : public EDPostPopupViewControllerDelegate {
public:
  QStringList posts;
  void popupViewControllerTappedPost(EDPostPopupViewController *, const std::shared_ptr<EDPost> &post) override {
    posts << post->postID();
  }
};

// The latest search found "light" in posts: its hits are what the page marks.
class FoundLight : public EDSearchSession {
public:
  void setSuspendClearingSearchURL(bool) override {}
  QString highlightStringForResultTypeAsset(int type, const QString &) override {
    return type == 3 ? QStringLiteral("light") : QString();
  }
};

class Marks : public EDPostDrilldownViewDelegate {
public:
  QStringList marks;
  void postDrilldownViewMarkAsWatched(EDPostDrilldownView *) override { marks << "watched"; }
  void postDrilldownViewMarkAsUnWatched(EDPostDrilldownView *) override { marks << "unwatched"; }
};

class SearchWithSession : public EDSearchViewController {
public:
  void presentForViewControllerForCourse(const UIViewControllerPtr &, const std::shared_ptr<EDBaseCourse> &) override {}
  void setDelegate(const std::weak_ptr<EDSearchViewControllerDelegate> &) override {}
  std::shared_ptr<EDSearchSession> recentSearchSession() override { return session; }
  std::shared_ptr<EDSearchSession> session = std::make_shared<FoundLight>();
};

} // namespace

class EDPostPopupViewControllerTest : public PostsListTest {
protected:
  void TearDown() override {
    card.reset();
    EDSearchViewController::setMaker({});
    if (window) window->setRootViewController(nullptr);
    window.reset();
    EDRootViewController::setSharedInstance(nullptr);
    // Made by the study screen; gone before the process ends its queues.
    EDCourseCoverCache::setSharedInstance(nullptr);
    PostsListTest::TearDown();
  }
  std::shared_ptr<EDPost> post(const QString &id) {
    for (const auto &p : course()->posts())
      if (p->postID() == id) return p;
    return nullptr;
  }
  void showCard(const QString &postID, bool teacherMode = false) {
    card = EDPostPopupViewController::make(teacherMode);
    card->setPost(post(postID));
    card->setDelegate(tapped);
    showInWindow(card);
    card->view()->setFrame(CGRectMake(0, 0, 644, 480));
    window->layoutIfNeeded();
    advance(1);
  }

  std::shared_ptr<Tapped> tapped = std::make_shared<Tapped>();
  EDPostPopupViewControllerPtr card;
};

// The course title from the names there are; the button keeps its chevron and its tap without
// any, and leaves 30 points each side of the header.
TEST_F(EDPostPopupViewControllerTest, CourseTitleAndButton) {
  const auto c1 = course();
  struct Case {
    const char *shortName, *longName, *title;
  };
  for (const Case &c : {Case{"OPT101", "Introduction to Optics", "OPT101: Introduction to Optics"},
                        Case{"", "Introduction to Optics", "Introduction to Optics"}, Case{"OPT101", "", "OPT101"},
                        Case{"", "", ""}}) {
    SCOPED_TRACE(c.title);
    c1->setShortName(QString::fromLatin1(c.shortName));
    c1->setLongName(QString::fromLatin1(c.longName));
    EXPECT_EQ(EDPostPopupHeaderView::titleNameForPost(post("c1-p2")), QString::fromLatin1(c.title));
  }
  c1->setShortName(QStringLiteral("OPT101"));
  c1->setLongName(QStringLiteral("Introduction to Optics, with a very long name that cannot fit on the card's bar at all "
                                 "however small the font"));
  showCard(QStringLiteral("c1-p2"));
  const auto &button = card->headerView()->headerCourseButton();
  ASSERT_TRUE(button);
  EXPECT_EQ(button->frame().origin.x, 30);
  EXPECT_EQ(button->frame().size.width, 644 - 60);
  EXPECT_EQ(card->headerView()->frame().size.height, 44);
  EXPECT_EQ(card->drilldownController()->view()->frame().origin.y, 44);
  tapView(button);
  EXPECT_EQ(tapped->posts, QStringList{"c1-p2"});

  c1->setShortName(QString());
  c1->setLongName(QString());
  showCard(QStringLiteral("c1-p4"));
  tapView(card->headerView()->headerCourseButton());
  EXPECT_EQ(tapped->posts, (QStringList{"c1-p2", "c1-p4"}));
}

// The card's drill-down never has discussions; a student has the toggle, a teacher inert boxes
// and none.
TEST_F(EDPostPopupViewControllerTest, DrilldownWithoutDiscussionsByMode) {
  ASSERT_TRUE(course()->isAllowingDiscussion());
  showCard(QStringLiteral("c1-p8"));
  EXPECT_EQ(card->drilldownController()->tableView()->numberOfSections(), 1);
  showCard(QStringLiteral("c1-p2"));
  EXPECT_EQ(card->drilldownController()->tableView()->numberOfSections(), 2);
  EXPECT_FALSE(card->drilldownController()->hasDiscussionSection());
  const auto full = std::dynamic_pointer_cast<EDPostFullCell>(
      card->drilldownController()->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
  ASSERT_TRUE(full);
  EXPECT_TRUE(full->postView()->markAsViewedButton());
  window->layoutIfNeeded();
  EXPECT_TRUE(matchesGolden(CACompositor::renderImage(*card->view()->layer(), CGSizeMake(644, 480), 1),
                            QStringLiteral("post-card"), QStringLiteral("posts")));

  showCard(QStringLiteral("c1-p2"), true);
  EXPECT_TRUE(card->drilldownController()->teacherMode());
  const auto teacherFull = std::dynamic_pointer_cast<EDPostFullCell>(
      card->drilldownController()->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
  ASSERT_TRUE(teacherFull);
  EXPECT_FALSE(teacherFull->postView()->markAsViewedButton());
}

// In the real study screen: a post from the notepad opens its card over the library, the same
// post again closes it (and the lists hear it go); the course button closes it too.
TEST_F(EDPostPopupViewControllerTest, CardInTheStudyScreen) {
  LaunchedScreens screens;
  auto root = std::make_shared<EDRootViewController>();
  EDRootViewController::setSharedInstance(root);
  showInWindow(root);
  window->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, false);
  window->layoutIfNeeded();
  advance(1);
  const auto study = root->studyViewController();
  ASSERT_TRUE(study);
  int dismissed = 0;
  QString dismissedPost;
  const int observer = 0;
  NSNotificationCenter::defaultCenter()->addObserver(
      &observer,
      [&](const NSNotification &n) {
        ++dismissed;
        const auto p = std::dynamic_pointer_cast<EDPost>(n.userInfo().value("post").value<NSManagedObjectPtr>());
        dismissedPost = p ? p->postID() : QString();
      },
      QStringLiteral("postPopupDismissed"));

  study->didSelectPostFromRectWithController(post("c1-p2"), CGRectMake(10, 10, 100, 40), nullptr);
  advance(1);
  const auto shown = std::dynamic_pointer_cast<EDPostPopupViewController>(study->indexCardController()->popup());
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->post()->postID(), QStringLiteral("c1-p2"));
  EXPECT_TRUE(post("c1-p2")->isRead());
  EXPECT_EQ(shown->view()->frame().size, CGSizeMake(644, 480));

  study->didSelectPostFromRectWithController(post("c1-p2"), CGRectMake(10, 10, 100, 40), nullptr);
  advance(1);
  EXPECT_FALSE(study->indexCardController()->popup());
  EXPECT_EQ(dismissed, 1);
  EXPECT_EQ(dismissedPost, QStringLiteral("c1-p2"));

  study->didSelectPostFromRectWithController(post("c1-p4"), CGRectZero, nullptr);
  advance(1);
  const auto again = std::dynamic_pointer_cast<EDPostPopupViewController>(study->indexCardController()->popup());
  ASSERT_TRUE(again);
  again->postPopupHeaderViewTappedTitleForPost(again->headerView().get(), again->post());
  advance(1);
  EXPECT_FALSE(study->indexCardController()->popup());
  EXPECT_EQ(dismissed, 2);
  NSNotificationCenter::defaultCenter()->removeObserver(&observer);
}

// The page: only its own document loads once; a tapped web or mail link opens outside and the
// page stays; frames, redirects, refreshes and other schemes are refused.
TEST_F(EDPostPopupViewControllerTest, DrilldownPageLinkPolicy) {
  auto cardView = std::make_shared<EDIndexCardView>();
  showInWindow(std::make_shared<UIViewController>());
  window->addSubview(cardView);
  cardView->setDataFromPost(post("c1-p2"));
  const auto page = cardView->messageScrollView();
  const auto web = page->messageView();
  ASSERT_TRUE(runUntil([&] { return !page->contentHidden(); }, 0.1, 50));
  EXPECT_EQ(web->request().URL().absoluteString(), QStringLiteral("vivoridu:///"));
  EXPECT_TRUE(page->isInIndexCard());
  EXPECT_EQ(page->messagePageProperties().value("background-color"), QStringLiteral("transparent"));

  struct Case {
    const char *url;
    UIWebViewNavigationType type;
    bool opened;
  };
  const Case cases[] = {
      {"https://www.lumora.test/optics", UIWebViewNavigationTypeLinkClicked, true},
      {"http://www.lumora.test/plain", UIWebViewNavigationTypeLinkClicked, true},
      {"mailto:teacher@lumora.test", UIWebViewNavigationTypeLinkClicked, true},
      {"https://www.lumora.test/embed", UIWebViewNavigationTypeOther, false},  // a frame
      {"https://www.lumora.test/moved", UIWebViewNavigationTypeOther, false},  // a redirect or refresh
      {"https://www.lumora.test/again", UIWebViewNavigationTypeReload, false},
      {"https://www.lumora.test/form", UIWebViewNavigationTypeFormSubmitted, false},
      {"file:///etc/passwd", UIWebViewNavigationTypeLinkClicked, false},
      {"javascript:alert(1)", UIWebViewNavigationTypeLinkClicked, false},
      {"lmr-nav://course/c1", UIWebViewNavigationTypeLinkClicked, false},
      {"vivoridu:///", UIWebViewNavigationTypeOther, false}, // the document again, after its load
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.url);
    const qsizetype before = desktopOpenedURLs().size();
    EXPECT_FALSE(
        page->shouldStartLoadWithRequest(web, NSURLRequest(NSURL::URLWithString(QString::fromLatin1(c.url))), c.type));
    EXPECT_EQ(desktopOpenedURLs().size(), before + (c.opened ? 1 : 0));
    if (c.opened) {
      EXPECT_EQ(desktopOpenedURLs().back(), QString::fromLatin1(c.url));
    }
  }
  EXPECT_EQ(web->request().URL().absoluteString(), QStringLiteral("vivoridu:///"));
  EXPECT_FALSE(page->contentHidden());
}

// A long message is cut at 10 000 characters, never inside a tag, an entity or a surrogate pair.
TEST_F(EDPostPopupViewControllerTest, DrilldownPageMessageCut) {
  const QString a9999(9999, QLatin1Char('a'));
  const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
  struct Case {
    const char *name;
    QString message, expected;
  };
  const Case cases[] = {
      {"10 001 characters", QString(10001, QLatin1Char('b')), QString(10000, QLatin1Char('b'))},
      {"exactly 10 000", QString(10000, QLatin1Char('c')), QString(10000, QLatin1Char('c'))},
      {"a tag at the cut", a9999.left(9990) + QStringLiteral("<a href='x'>y</a>"), a9999.left(9990)},
      {"an entity at the cut", a9999.left(9996) + QStringLiteral("&amp;bc"), a9999.left(9996)},
      {"a surrogate pair at the cut", a9999 + face, a9999},
      {"a closed tag before the cut", a9999.left(9990) + QStringLiteral("<b>x</b>zzzz"),
       a9999.left(9990) + QStringLiteral("<b>x</b>zz")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EDPostDrilldownView::truncatedMessage(c.message), c.expected);
  }
}

// The latest search's word is marked in the loaded page and in the title; clearing the search
// removes it from the page at once and from the title at the next layout.
TEST_F(EDPostPopupViewControllerTest, DrilldownPageHighlightClearedWithTheSearch) {
  auto search = std::make_shared<SearchWithSession>();
  EDSearchViewController::setMaker([search] { return search; });
  auto cardView = std::make_shared<EDIndexCardView>();
  showInWindow(std::make_shared<UIViewController>());
  window->addSubview(cardView);
  cardView->setDataFromPost(post("c1-p1"));
  const auto page = cardView->messageScrollView();
  ASSERT_TRUE(runUntil([&] { return !page->contentHidden(); }, 0.1, 50));
  window->layoutIfNeeded();
  EXPECT_EQ(page->messageView()->highlightString(), QStringLiteral("light"));
  EXPECT_EQ(page->titleLabel()->highlightString(), QStringLiteral("light"));

  search->session.reset();
  NSNotificationCenter::defaultCenter()->postNotificationName(QStringLiteral("EDSearchSessionDidClearNavigationURL"));
  EXPECT_TRUE(page->messageView()->highlightString().isEmpty());
  window->layoutIfNeeded();
  EXPECT_TRUE(page->titleLabel()->highlightString().isEmpty());
}

// The page's toggle asks its delegate by the state it shows; a teacher's page has none and its
// message starts below the date; a course out of session shows no date.
TEST_F(EDPostPopupViewControllerTest, DrilldownPageToggleDateAndTeacherMode) {
  showInWindow(std::make_shared<UIViewController>());
  auto page = EDPostDrilldownView::viewWithFrame(CGRectMake(0, 0, 644, 436));
  window->addSubview(page);
  auto marks = std::make_shared<Marks>();
  page->setMarkdelegate(marks);
  page->setData(EDPostCellData::cellDataWithPost(post("c1-p2")));
  ASSERT_TRUE(runUntil([&] { return !page->contentHidden(); }, 0.1, 50));
  window->layoutIfNeeded();
  EXPECT_FALSE(page->dateLabel()->text().isEmpty());
  ASSERT_TRUE(page->markAsViewedButton());
  tapView(page->markAsViewedButton());
  EXPECT_EQ(marks->marks, QStringList{"watched"});
  EXPECT_EQ(page->assignmentWidgets().size(), 2u);

  auto teacher = EDPostDrilldownView::viewWithFrame(CGRectMake(0, 0, 644, 436), true);
  window->addSubview(teacher);
  course()->setInSession(false);
  teacher->setData(EDPostCellData::cellDataWithPost(post("c1-p2")));
  ASSERT_TRUE(runUntil([&] { return !teacher->contentHidden(); }, 0.1, 50));
  window->layoutIfNeeded();
  EXPECT_FALSE(teacher->markAsViewedButton());
  EXPECT_TRUE(teacher->dateLabel()->text().isEmpty());
  EXPECT_EQ(teacher->messageView()->frame().origin.y, CGRectGetMaxY(teacher->dateLabel()->frame()));
}
