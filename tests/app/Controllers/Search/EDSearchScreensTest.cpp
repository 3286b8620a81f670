// The search sheet over the planted library, walked by synthetic touches and keys: the library's
// list of courses and a course's sections, drill-down and back, see-all pages, the header's two
// faces, the field's short texts and Return, strings kept per scope, and opening a result.

#include "../../../platform/QuartzCore/GoldenImage.h"
#include "SearchLibraryTest.h"
#include "../../Accessibility/ScreenReaderOn.h"

#include "Controllers/Library/EDCourseCoverCache.h"
#include "Controllers/Search/EDSearchContentViewController.h"
#include "Controllers/Search/EDSearchNavigationController.h"
#include "Controllers/Search/EDSearchResultCell.h"
#include "Controllers/Search/EDSearchScreens.h"
#include "Controllers/Search/EDSearchTableViewController.h"
#include "Controllers/Search/EDSearchView.h"
#include "Controllers/Search/EDSearchViewController.h"

#include "CoreData/NSFetchRequest.h"
#include "Shell/Root/EDRootViewController.h"
#include "Device/QVDevice.h"
#include "Model/EDEnhancedCourse.h"
#include "QuartzCore/CACompositor.h"
#include "Teacher/LMRCourse.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIWindow.h"

using namespace lumora::test;

namespace {

class EDSearchScreensTest : public SearchLibraryTest {
protected:
  void SetUp() override {
    SearchLibraryTest::SetUp();
    EDSearchScreens::install();
    search = EDSearchViewController::sharedController();
  }
  void TearDown() override {
    if (window) window->setRootViewController(nullptr);
    window.reset();
    presenter.reset();
    search.reset();
    EDSearchViewController::setMaker({});
    QV::testing::resetDeviceAnswers();
    // The opened result made the root facade, which holds the cover cache.
    EDRootViewController::setSharedInstance(nullptr);
    EDCourseCoverCache::setSharedInstance(nullptr);
    SearchLibraryTest::TearDown();
  }
  void showPresenter(const QString &device) {
    useDevice(device);
    QV::testing::resetDeviceAnswers();
    const CGSize size = UIDeviceProfile::current().orientedPoints();
    presenter = std::make_shared<UIViewController>();
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, size.width, size.height));
    window->setRootViewController(presenter);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    processEvents();
  }
  EDEnhancedCoursePtr course(const QString &courseID) {
    auto request = NSFetchRequest::fetchRequestWithEntityName(EDEnhancedCourse::entityName);
    request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("courseID == %@"), courseID));
    const auto found = main->executeFetchRequestOf<EDEnhancedCourse>(request, nullptr);
    return found.empty() ? nullptr : found.front();
  }
  void present(const std::shared_ptr<EDBaseCourse> &scope) {
    search->presentForViewControllerForCourse(presenter, scope);
    settle();
  }
  // Searches started by the screens run to their end; animations and the layout pass follow.
  void settle() {
    processEvents();
    EDSearchEngine::sharedInstance()->searchQueue()->waitUntilAllOperationsAreFinished();
    processEvents();
    advance(1);
    window->layoutIfNeeded();
  }
  std::shared_ptr<EDSearchView> topView() {
    const auto top = std::dynamic_pointer_cast<EDSearchContentViewController>(search->contentController()->topViewController());
    return top ? top->searchView() : nullptr;
  }
  UITableViewPtr topTable() { return topView()->tableViewController()->tableView(); }
  // Each row's title (course rows: the course's long name), section by section.
  QStringList rows() {
    QStringList out;
    const auto table = topTable();
    for (NSInteger s = 0; s < table->numberOfSections(); ++s) {
      QStringList section;
      for (NSInteger r = 0; r < table->numberOfRowsInSection(s); ++r) {
        const auto cell = topView()->tableViewController()->cellForRowAtIndexPath(table, NSIndexPath::indexPathForRow(r, s));
        if (const auto result = std::dynamic_pointer_cast<EDSearchResultCell>(cell))
          section << result->titleLabel()->text() + (result->accessoryView() ? QStringLiteral(" >") : QString());
        else
          section << cell->textLabel()->text();
      }
      out << section.join(QStringLiteral(" | "));
    }
    return out;
  }
  void tapRow(NSInteger row, NSInteger section = 0) {
    const auto table = topTable();
    table->scrollToRowAtIndexPathAtScrollPositionAnimated(NSIndexPath::indexPathForRow(row, section),
                                                          UITableViewScrollPositionMiddle, false);
    window->layoutIfNeeded();
    const auto cell = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, section));
    ASSERT_TRUE(cell);
    UIEventGenerator(window).tapView(cell);
    settle();
  }
  QImage picture() {
    advance(1);
    window->layoutIfNeeded();
    return CACompositor::renderImage(*window->layer(), window->bounds().size, UIDeviceProfile::current().scale);
  }

  EDSearchViewControllerPtr search;
  UIViewControllerPtr presenter;
  std::shared_ptr<UIWindow> window;
};

TEST_F(EDSearchScreensTest, LibrarySearchTypesDrillsDownAndComesBack) {
  showPresenter(QStringLiteral("phone"));
  present(nullptr);
  const auto root = topView();
  ASSERT_TRUE(root);
  EXPECT_EQ(root->mode(), 0);
  EXPECT_TRUE(root->searchField()->isFirstResponder()) << "nothing remembered: the field waits for a text";
  EXPECT_FALSE(search->recentSearchSession());
  EXPECT_EQ(topTable()->contentInset().top, 74);

  UIEventGenerator keys(window);
  keys.typeText(QStringLiteral("qu"));
  settle();
  EXPECT_FALSE(search->recentSearchSession()) << "two characters search nothing";
  keys.typeText(QStringLiteral("o"));
  settle();
  ASSERT_TRUE(search->recentSearchSession());
  EXPECT_EQ(search->recentSearchSession()->searchString(), QStringLiteral("quo"));
  const QStringList courses = rows().first().split(QStringLiteral(" | "));
  ASSERT_EQ(courses.size(), 4);
  EXPECT_EQ(courses.first(), QStringLiteral("Quokka Ecology >"));
  EXPECT_EQ(courses.at(1), course(QStringLiteral("c004"))->longName() + QStringLiteral(" >"));

  // Back to two characters after a finished search: the list empties.
  keys.backspace();
  settle();
  EXPECT_FALSE(search->recentSearchSession());
  EXPECT_EQ(topTable()->numberOfSections(), 1);
  EXPECT_EQ(topTable()->numberOfRowsInSection(0), 0);
  keys.typeText(QStringLiteral("okka"));
  settle();
  ASSERT_TRUE(search->recentSearchSession());

  tapRow(0);
  const auto pushed = topView();
  ASSERT_NE(pushed, root);
  EXPECT_EQ(pushed->mode(), 1);
  EXPECT_EQ(topTable()->contentInset().top, 64);
  EXPECT_EQ(pushed->searchTermLabel()->text(), QStringLiteral("“quokka”"));
  EXPECT_EQ(rows(), (QStringList{QStringLiteral("Quokka facts | Outline"),
                                 QStringLiteral("Quokka counts | ") + rows().at(1).section(QStringLiteral(" | "), 1),
                                 QStringLiteral("a quokka smiled | Course Note"), QStringLiteral("Quokka survey")}));

  UIEventGenerator(window).tapView(pushed->backButton());
  settle();
  EXPECT_EQ(topView(), root);
  EXPECT_EQ(rows().first().split(QStringLiteral(" | ")).size(), 4) << "going back keeps the list of courses";
}

TEST_F(EDSearchScreensTest, CourseSearchOnReturnShowsAllAndOpensAResultOnceTheKeyboardIsDown) {
  showPresenter(QStringLiteral("tablet"));
  const auto c001 = course(QStringLiteral("c001"));
  c001->setEnrollState(2);
  save();
  present(c001);
  const auto root = topView();
  EXPECT_EQ(root->mode(), 2);
  EXPECT_EQ(topTable()->contentInset().top, 54);
  ASSERT_TRUE(root->searchField()->isFirstResponder());

  UIEventGenerator keys(window);
  // Two characters search too when Return is pressed.
  keys.typeText(QStringLiteral("er"));
  settle();
  EXPECT_FALSE(search->recentSearchSession());
  keys.pressReturn();
  settle();
  ASSERT_TRUE(search->recentSearchSession());
  EXPECT_FALSE(root->searchField()->isFirstResponder()) << "Return puts the keyboard away";
  const auto session = search->recentSearchSession();
  const auto posts = session->searchResultsOfType(EDSearchResultTypePost);
  ASSERT_TRUE(posts);
  ASSERT_GT(posts->size(), 3u);
  const QStringList sections = rows();
  const qsizetype postSection = sections.indexOf(
      [&] {
        for (const auto &s : sections)
          if (s.contains(QStringLiteral("posts…"))) return s;
        return QString();
      }());
  ASSERT_GE(postSection, 0) << sections.join('\n').toStdString();
  EXPECT_TRUE(sections.at(postSection).endsWith(QStringLiteral("See all %1 posts…").arg(posts->size())));
  EXPECT_EQ(sections.at(postSection).count(QStringLiteral(" | ")), 3) << "three posts and the see-all row";

  tapRow(3, postSection);
  const auto all = topView();
  EXPECT_EQ(all->mode(), 3);
  EXPECT_EQ(topTable()->contentInset().top, 44);
  EXPECT_EQ(topTable()->numberOfSections(), 1);
  EXPECT_EQ(NSUInteger(topTable()->numberOfRowsInSection(0)), posts->size());

  // The keyboard is up when a post is chosen: it goes first, then the sheet, then the post opens
  // in the teacher's screens.
  UIEventGenerator(window).tapView(all->backButton());
  settle();
  root->searchField()->becomeFirstResponder();
  tapRow(0, postSection);
  // Back on the root page the course's string was searched again: the session is a new one.
  const auto session2 = search->recentSearchSession();
  ASSERT_TRUE(session2);
  EXPECT_FALSE(root->searchField()->isFirstResponder());
  EXPECT_FALSE(presenter->presentedViewController()) << "the search is dismissed";
  const auto opened = session2->currentSearchUINavigationURL();
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->courseID(), QStringLiteral("c001"));
  EXPECT_FALSE(opened->valueForParameter(QStringLiteral("postID")).isEmpty());
  EXPECT_EQ(opened->valueForParameter(QStringLiteral("isTeacher")), QStringLiteral("YES"));
  EXPECT_TRUE(session2->suspendClearingSearchURL());
  EXPECT_EQ(session2->highlightStringForResultTypeAsset(EDSearchResultTypePost,
                                                       opened->valueForParameter(QStringLiteral("postID"))),
            QStringLiteral("er"));
  EXPECT_EQ(search->defaultSearchStringForCourseID(QStringLiteral("c001")), QStringLiteral("er"));

  // Each scope keeps its own string: the library has none, c001 shows its results again at once.
  present(nullptr);
  EXPECT_TRUE(topView()->searchField()->text().isEmpty());
  EXPECT_FALSE(search->recentSearchSession());
  search->dismiss(false);
  settle();
  present(c001);
  EXPECT_TRUE(search->isDrilledIntoCourse());
  EXPECT_EQ(topView()->searchField()->text(), QStringLiteral("er"));
  ASSERT_TRUE(search->recentSearchSession()) << "the remembered string is searched at once";
  search->dismiss(false);
  settle();
  const auto shown = search->recentSearchSession();
  present(c001);
  EXPECT_EQ(search->recentSearchSession(), shown) << "the same scope shows its results without a new search";
}

TEST_F(EDSearchScreensTest, ATeacherCourseSearchesItsLocalCourseElseTheLibrary) {
  showPresenter(QStringLiteral("phone"));
  auto taught = std::make_shared<LMRCourse>();
  taught->setExternalId(QStringLiteral("c005"));
  search->presentForViewControllerForTeacherCourse(presenter, taught);
  settle();
  EXPECT_EQ(search->course(), course(QStringLiteral("c005")));
  EXPECT_EQ(topView()->mode(), 2);
  search->dismiss(false);
  settle();
  taught->setExternalId(QStringLiteral("nowhere"));
  search->presentForViewControllerForTeacherCourse(presenter, taught);
  settle();
  EXPECT_FALSE(search->course());
  EXPECT_EQ(topView()->mode(), 0);
}

TEST_F(EDSearchScreensTest, AHeldSearchThatEndsAfterANewerOneIsDropped) {
  showPresenter(QStringLiteral("phone"));
  present(nullptr);
  // The first search ends on its thread, but its delivery waits for the main queue, which starts a
  // second search first.
  topView()->searchField()->setText(QStringLiteral("zebra"));
  search->performSearchForText(QStringLiteral("Rottnest"));
  EDSearchEngine::sharedInstance()->searchQueue()->waitUntilAllOperationsAreFinished();
  search->performSearchForText(QStringLiteral("zebra"));
  processEvents();
  // The second search may already have landed too on a loaded machine; the first never shows.
  const auto early = search->recentSearchSession();
  EXPECT_TRUE(!early || early->searchString() == QStringLiteral("zebra")) << "the late first session is dropped";
  EXPECT_EQ(search->isSearchComplete(), bool(early));
  settle();
  ASSERT_TRUE(search->recentSearchSession());
  EXPECT_EQ(search->recentSearchSession()->searchString(), QStringLiteral("zebra"));
  EXPECT_TRUE(search->isSearchComplete());
  EXPECT_TRUE(topView()->tableViewController()->tableView()->emptyContentView()) << "No Results";
}

class EDSearchScreensGoldenTest : public EDSearchScreensTest, public ::testing::WithParamInterface<const char *> {};

// The library's list of courses with their covers, a course's sections under the term header, a
// see-all page and the empty list.
TEST_P(EDSearchScreensGoldenTest, ScreensGolden) {
  const QString device = QString::fromLatin1(GetParam());
  const QString prefix = QStringLiteral("search-") + device;
  showPresenter(device);
  present(nullptr);
  UIEventGenerator keys(window);
  keys.typeText(QStringLiteral("quokka"));
  settle();
  EXPECT_TRUE(matchesGolden(picture(), prefix + QStringLiteral("-library"), QStringLiteral("search")));
  tapRow(0);
  EXPECT_TRUE(matchesGolden(picture(), prefix + QStringLiteral("-course"), QStringLiteral("search")));
  search->dismiss(false);
  settle();

  present(course(QStringLiteral("c001")));
  keys.typeText(QStringLiteral("er"));
  keys.pressReturn();
  settle();
  const QStringList sections = rows();
  for (qsizetype s = 0; s < sections.size(); ++s)
    if (sections.at(s).contains(QStringLiteral("posts…"))) tapRow(3, s);
  EXPECT_EQ(topView()->mode(), 3);
  EXPECT_TRUE(matchesGolden(picture(), prefix + QStringLiteral("-showall"), QStringLiteral("search")));
  UIEventGenerator(window).tapView(topView()->backButton());
  settle();

  const auto &field = topView()->searchField();
  field->becomeFirstResponder();
  field->setText(QString());
  keys.typeText(QStringLiteral("zebra"));
  settle();
  EXPECT_TRUE(topView()->tableViewController()->tableView()->emptyContentView());
  EXPECT_TRUE(matchesGolden(picture(), prefix + QStringLiteral("-noresults"), QStringLiteral("search")));
}

INSTANTIATE_TEST_SUITE_P(Devices, EDSearchScreensGoldenTest, ::testing::Values("phone", "tablet"),
                         [](const auto &info) { return std::string(info.param); });

} // namespace

namespace {

// The student's results as the screen reader walks them: the library's courses, then one course's
// sections under the term header.
TEST_P(EDSearchScreensGoldenTest, ResultsAsTheScreenReaderWalksThem) {
  const QString device = QString::fromLatin1(GetParam());
  const ScreenReaderOn reader([this](double s) { advance(s); });
  showPresenter(device);
  present(nullptr);
  UIEventGenerator keys(window);
  keys.typeText(QStringLiteral("quokka"));
  settle();
  reader.expectGolden(window, QStringLiteral("search-results-library-") + device);
  tapRow(0);
  reader.expectGolden(window, QStringLiteral("search-results-course-") + device);
}

} // namespace
