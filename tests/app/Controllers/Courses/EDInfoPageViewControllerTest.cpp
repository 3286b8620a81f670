#include "../../../platform/QuartzCore/GoldenImage.h"
#include "../../Shell/Views/ShellViewsPictures.h"
#include "EDInfoPagesFixture.h"

#include "Controllers/Courses/EDInfoBrowseViewController.h"
#include "Controllers/Courses/EDInfoCourseHeaderView.h"
#include "Controllers/Courses/EDInfoPageViewController.h"
#include "Controllers/Courses/EDInfoViewControllerHelper.h"
#include "Controllers/Search/EDSearchNavigationController.h"
#include "Controllers/Search/EDSearchViewController.h"
#include "Library/EDUtil.h"
#include "Model/EDMaterial.h"
#include "Shell/Navigation/EDCurrentUIContext.h"
#include "Shell/Tables/EDCellSimpleIcon.h"

#include "CoreData/NSEntityDescription.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/PlatformWindow.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

#include <QCoreApplication>
#include <QKeyEvent>

using namespace lumora::test;

namespace {

// The search screens come later: this records what the Info page asks of them.
class EDInfoPageTestSearchSession : public EDSearchSession {
public:
  void setSuspendClearingSearchURL(bool suspend) override { suspends.push_back(suspend); }
  QString highlightStringForResultTypeAsset(int, const QString &) override { return {}; }
  std::vector<bool> suspends;
};

class EDInfoPageTestSearch : public EDSearchViewController {
public:
  void presentForViewControllerForCourse(const UIViewControllerPtr &controller,
                                         const std::shared_ptr<EDBaseCourse> &course) override {
    presented.emplace_back(controller, course);
  }
  void setDelegate(const std::weak_ptr<EDSearchViewControllerDelegate> &delegate) override {
    delegateCleared = !delegate.lock();
  }
  std::shared_ptr<EDSearchSession> recentSearchSession() override { return session; }
  std::vector<std::pair<UIViewControllerPtr, std::shared_ptr<EDBaseCourse>>> presented;
  bool delegateCleared = false;
  std::shared_ptr<EDInfoPageTestSearchSession> session = std::make_shared<EDInfoPageTestSearchSession>();
};

} // namespace

class EDInfoPageViewControllerTest : public InfoPagesTest {
protected:
  void TearDown() override {
    if (window) window->setRootViewController(nullptr);
    window.reset();
    page.reset();
    EDSearchViewController::setMaker({});
    EDCurrentUIContext::sharedCurrentUIContext()->setUiNavigationURL(
        EDUINavigationURL::initWithString(QStringLiteral("lmr-nav://none")));
    platform::resetTouches();
    InfoPagesTest::TearDown();
  }

  void showPage(const QString &courseID, UIInterfaceOrientation orientation = UIInterfaceOrientationLandscapeLeft) {
    page = EDNotebookPageViewController::make<EDInfoPageViewController>(course(courseID));
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(page);
    window->makeKeyAndVisible();
    window->rotateToInterfaceOrientation(orientation, false);
    window->layoutIfNeeded();
    advance(1);
  }
  EDInfoBrowseViewControllerPtr list() const { return page->infoBrowseViewController(); }
  QString shownPageID() const { return list()->infoDetailViewController()->selectedInfoPageID(); }
  QString contextURL() const {
    const auto &url = EDCurrentUIContext::sharedCurrentUIContext()->uiNavigationURL();
    return url ? url->string() : QString();
  }
  void tapRow(NSInteger row) {
    window->layoutIfNeeded();
    const auto cell = list()->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0));
    ASSERT_TRUE(cell);
    const CGRect r = cell->convertRectToView(cell->bounds(), nullptr);
    UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r)));
    advance(1);
  }
  void tapItem(const UIBarButtonItemPtr &item) {
    window->layoutIfNeeded();
    const CGRect frame = item->frameInView(nullptr);
    ASSERT_FALSE(CGRectIsNull(frame));
    UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)));
    advance(1);
  }
  // The bar item whose custom view is the settings button (the one after the base's items).
  UIBarButtonItemPtr settingsItem() const {
    const auto items = page->navigationItem()->rightBarButtonItems();
    return items.size() >= 4 ? items[items.size() - 4] : nullptr;
  }
  std::shared_ptr<EDWebPage> addPage(const QString &courseID, const QString &pageID, NSInteger order, double created) {
    auto webPage = NSEntityDescription::insertNewObjectForEntityForName<EDWebPage>(EDWebPage::entityName, moc());
    webPage->setPageID(pageID);
    webPage->setPageType(QStringLiteral("custom"));
    webPage->setTitle(pageID);
    webPage->setOrder(order);
    webPage->setDateCreated(NSDate::dateWithTimeIntervalSinceReferenceDate(created));
    webPage->setCourse(course(courseID));
    return webPage;
  }

  std::shared_ptr<EDInfoPageViewController> page;
  UIWindowPtr window;
};

// The tablet page lists c1's pages in their order and shows the first; a tapped row shows its page
// and writes the place; a URL opens the page it names, also when the page's identifier holds "&"
// and "=" (pages of equal order are listed oldest first); a URL naming no page, or none at all,
// keeps the selection and still lets the search clear its URL again.
TEST_F(EDInfoPageViewControllerTest, TabletPageSelectsWritesAndOpensPlaces) {
  useInfoDevice(QStringLiteral("tablet"));
  ASSERT_NO_FATAL_FAILURE(syncTheLibrary());
  auto search = std::make_shared<EDInfoPageTestSearch>();
  EDSearchViewController::setMaker([search] { return search; });
  // Equal order: the older one first.
  addPage(QStringLiteral("c1"), QStringLiteral("late"), 5000, 2000);
  addPage(QStringLiteral("c1"), QStringLiteral("lab&id=2"), 5000, 1000);
  showPage(QStringLiteral("c1"));

  QStringList titles;
  for (const auto &row : list()->cellData())
    titles << row->title();
  ASSERT_EQ(list()->browseTableOrderedInfoPages().size(), 6u);
  EXPECT_EQ(list()->browseTableOrderedInfoPages()[4]->pageID(), QStringLiteral("lab&id=2"));
  EXPECT_EQ(list()->browseTableOrderedInfoPages()[5]->pageID(), QStringLiteral("late"));
  EXPECT_EQ(titles.front(), QStringLiteral("Overview"));
  EXPECT_EQ(list()->selectedIndexPath().row(), 0);
  EXPECT_EQ(shownPageID(), QStringLiteral("c1desc"));
  EXPECT_EQ(contextURL(), QStringLiteral("lmr-nav://c1?tab=info&browser=c1desc&infoID=c1desc"));
  EXPECT_EQ(page->title(), QStringLiteral("Info"));

  tapRow(3);
  EXPECT_EQ(shownPageID(), QStringLiteral("c1-pg-lab"));
  EXPECT_EQ(contextURL(), QStringLiteral("lmr-nav://c1?tab=info&browser=c1-pg-lab&infoID=c1-pg-lab"));

  tapRow(4);
  const QString written = contextURL();
  EXPECT_EQ(written, QStringLiteral("lmr-nav://c1?tab=info&browser=lab%26id%3D2&infoID=lab%26id%3D2"));
  const auto back = EDUINavigationURL::initWithString(written);
  EXPECT_EQ(back->valueForParameter(QStringLiteral("infoID")), QStringLiteral("lab&id=2"));
  EXPECT_TRUE(back->valueForParameter(QStringLiteral("id")).isNull());

  page->openWithUINavigationURL(EDUINavigationURL::initWithString(QStringLiteral("lmr-nav://c1?infoID=c1outline")));
  EXPECT_EQ(list()->selectedIndexPath().row(), 2);
  EXPECT_EQ(shownPageID(), QStringLiteral("c1outline"));
  page->openWithUINavigationURL(back);
  EXPECT_EQ(list()->selectedIndexPath().row(), 4);
  EXPECT_EQ(shownPageID(), QStringLiteral("lab&id=2"));
  // The last row.
  page->openWithUINavigationURL(EDUINavigationURL::initWithString(QStringLiteral("lmr-nav://c1?infoID=late")));
  EXPECT_EQ(list()->selectedIndexPath().row(), 5);
  for (const char *text : {"lmr-nav://c1?infoID=c1-gone", "lmr-nav://c1?tab=info"}) {
    SCOPED_TRACE(text);
    page->openWithUINavigationURL(EDUINavigationURL::initWithString(QString::fromLatin1(text)));
    EXPECT_EQ(list()->selectedIndexPath().row(), 5);
    EXPECT_EQ(shownPageID(), QStringLiteral("late"));
  }
  EXPECT_EQ(search->session->suspends, (std::vector<bool>{false, false, false, false, false}));

  // The search sheet over this course; the page does not stay its delegate.
  const auto items = page->navigationItem()->rightBarButtonItems();
  ASSERT_GE(items.size(), 4u);
  EXPECT_EQ(items[items.size() - 3]->width(), 26);
  EXPECT_EQ(items.back()->width(), 8);
  tapItem(items[items.size() - 2]);
  ASSERT_EQ(search->presented.size(), 1u);
  EXPECT_EQ(search->presented[0].first, page);
  EXPECT_EQ(search->presented[0].second, course(QStringLiteral("c1")));
  EXPECT_TRUE(search->delegateCleared);
}

// Without pages nothing is selected and the place is the tab alone; setting up a row past the
// pages changes nothing.
TEST_F(EDInfoPageViewControllerTest, CourseWithoutPagesSelectsNothing) {
  useInfoDevice(QStringLiteral("tablet"));
  ASSERT_NO_FATAL_FAILURE(syncTheLibrary());
  auto bare =
      NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, moc());
  bare->setCourseID(QStringLiteral("bare"));
  showPage(QStringLiteral("bare"));
  EXPECT_TRUE(list()->cellData().isEmpty());
  EXPECT_EQ(list()->selectedIndexPath().row(), NSNotFound);
  EXPECT_TRUE(list()->infoDetailViewController()->infoPageIDs().isEmpty());
  EXPECT_EQ(contextURL(), QStringLiteral("lmr-nav://bare?tab=info"));
  list()->setupInfoPageByIndex(3);
  EXPECT_TRUE(shownPageID().isEmpty());
  // The search button opens the search sheet over the course.
  const auto items = page->navigationItem()->rightBarButtonItems();
  tapItem(items[items.size() - 2]);
  const auto search = EDSearchViewController::sharedController();
  ASSERT_TRUE(search);
  EXPECT_EQ(search->course(), course(QStringLiteral("bare")));
  EXPECT_EQ(page->presentedViewController(), std::static_pointer_cast<UIViewController>(search->contentController()));
}

// The settings panel in its popover under the cog: closed by a turn of the device and opened again
// with the same panel; leaving the page drops both. Mark All reaches every material of the course,
// downloaded or not, of every type.
TEST_F(EDInfoPageViewControllerTest, SettingsPopoverClosesOnRotationAndMarksEveryMaterial) {
  useInfoDevice(QStringLiteral("tablet"));
  ASSERT_NO_FATAL_FAILURE(syncTheLibrary());
  showPage(QStringLiteral("c1"));
  ASSERT_TRUE(settingsItem());
  tapItem(settingsItem());
  const auto popover = page->settingsPopoverController();
  const auto panel = page->settingsView();
  ASSERT_TRUE(popover->isPopoverVisible());
  EXPECT_EQ(popover->popoverContentSize(), EDUtil::subscriptionFrameForCourse(course(QStringLiteral("c1"))).size);
  EXPECT_EQ(popover->popoverArrowDirection(), UIPopoverArrowDirectionUp);
  EXPECT_EQ(panel->settingsDelegate(), page);

  window->rotateToInterfaceOrientation(UIInterfaceOrientationPortrait, false);
  advance(1);
  EXPECT_FALSE(popover->isPopoverVisible());
  window->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, false);
  advance(1);
  tapItem(settingsItem());
  EXPECT_EQ(page->settingsPopoverController(), popover);
  EXPECT_EQ(page->settingsView(), panel);
  EXPECT_TRUE(popover->isPopoverVisible());

  const auto materials = course(QStringLiteral("c1"))->materials();
  ASSERT_GE(materials.size(), 4u);
  for (const auto &m : materials)
    ASSERT_NE(m->downloadState(), 4) << m->materialID().toStdString();
  page->materialSettingsViewMarkAllWatched(panel.get());
  for (const auto &m : materials)
    EXPECT_EQ(m->viewed(), 2) << m->materialID().toStdString();
  EXPECT_FALSE(moc()->hasChanges());
  page->materialSettingsViewMarkAllUnwatched(panel.get());
  for (const auto &m : materials)
    EXPECT_EQ(m->viewed(), 0) << m->materialID().toStdString();

  page->beginAppearanceTransitionAnimated(false, false);
  page->endAppearanceTransition();
  EXPECT_FALSE(popover->isPopoverVisible());
  EXPECT_FALSE(panel->superview());
  EXPECT_NE(page->settingsView(), panel);
}

// The tablet turned by the window's keys with the settings popover up: a turn that leaves the
// interface as it was keeps the popover; a real turn runs the rotation sequence, which closes it,
// and the window and the page take the turned size; opened again it lies within the turned screen.
TEST_F(EDInfoPageViewControllerTest, TheTabletTurnedByTheWindowKeysWithThePopoverUp) {
  useInfoDevice(QStringLiteral("tablet"));
  ASSERT_NO_FATAL_FAILURE(syncTheLibrary());
  showPage(QStringLiteral("c1"));
  platform::HostWindow host(false);
  EXPECT_EQ(host.size(), QSize(2048, 1536));
  auto turn = [&](int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::ControlModifier);
    QCoreApplication::sendEvent(&host, &event);
    advance(1);
    window->layoutIfNeeded();
  };
  tapItem(settingsItem());
  const auto popover = page->settingsPopoverController();
  ASSERT_TRUE(popover->isPopoverVisible());

  turn(Qt::Key_Right); // the device catches up with the landscape interface
  EXPECT_EQ(UIDevice::currentDevice()->orientation(), UIDeviceOrientationLandscapeRight);
  EXPECT_TRUE(popover->isPopoverVisible());
  EXPECT_EQ(host.size(), QSize(2048, 1536));

  turn(Qt::Key_Left);
  EXPECT_EQ(UIDeviceProfile::current().statusBarOrientation, UIInterfaceOrientationPortrait);
  EXPECT_FALSE(popover->isPopoverVisible()) << "the page closes it on a turn";
  EXPECT_EQ(host.size(), QSize(1536, 2048));
  EXPECT_EQ(page->view()->bounds().size, (CGSize{768, 1024}));

  turn(Qt::Key_Left);
  EXPECT_EQ(host.size(), QSize(2048, 1536));
  EXPECT_EQ(page->view()->bounds().size, (CGSize{1024, 768}));
  tapItem(settingsItem());
  ASSERT_TRUE(popover->isPopoverVisible());
  const UIViewPtr content = popover->contentViewController()->view();
  const CGRect shown = content->convertRectToView(content->bounds(), nullptr);
  EXPECT_TRUE(CGRectContainsRect(window->bounds(), shown)) << "within the turned screen";
  popover->dismissPopoverAnimated(false);
  turn(Qt::Key_Right);
  EXPECT_EQ(UIDevice::currentDevice()->orientation(), UIDeviceOrientationPortrait);
}

// The tablet page in landscape with the overview shown.
TEST_F(EDInfoPageViewControllerTest, TabletPagePicture) {
  useInfoDevice(QStringLiteral("tablet"));
  ASSERT_NO_FATAL_FAILURE(syncTheLibrary());
  showPage(QStringLiteral("c1"));
  EXPECT_TRUE(
      matchesGolden(screenPicture(*window), QStringLiteral("info-page-tablet"), QStringLiteral("course-views")));
}

// On the phone the list is the stack's root, under the course header, each row with a chevron; a
// tapped row pushes its page with a back button titled as the stack; the root gets none, and each
// appearance clears the highlight and builds the header again. The large phone indents the rows.
TEST_F(EDInfoPageViewControllerTest, PhoneStackPushesThePageWithABackButton) {
  for (const char *device : {"phone", "phone-large"}) {
    SCOPED_TRACE(device);
    useInfoDevice(QString::fromLatin1(device));
    if (!library) {
      ASSERT_NO_FATAL_FAILURE(syncTheLibrary());
    }
    auto browse = EDInfoBrowseViewController::make();
    browse->setCourse(course(QStringLiteral("c1")));
    auto navigation = std::make_shared<UINavigationController>(browse);
    navigation->setTitle(QStringLiteral("Info"));
    auto helper = std::make_shared<EDInfoViewControllerHelper>();
    helper->setNavController(navigation);
    helper->setInfoController(browse);
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    advance(1);
    helper->willShowViewController(browse, false);
    EXPECT_FALSE(browse->navigationItem()->leftBarButtonItem());
    EXPECT_EQ(browse->selectedIndexPath().row(), NSNotFound);
    const auto header = std::dynamic_pointer_cast<EDInfoCourseHeaderView>(browse->tableView()->tableHeaderView());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->courseTitleLabel()->text(), course(QStringLiteral("c1"))->longName());
    const CGFloat inset = QString::fromLatin1(device) == QLatin1String("phone-large") ? 20 : 15;
    EXPECT_EQ(header->contentInsets().left, inset);
    const auto cell = std::dynamic_pointer_cast<EDCellSimpleIcon>(
        browse->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0)));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->accessoryView());
    EXPECT_EQ(cell->leftMargin(), inset);
    if (inset == 15) {
      EXPECT_TRUE(
          matchesGolden(screenPicture(*window), QStringLiteral("info-list-phone"), QStringLiteral("course-views")));
    }

    const CGRect r = cell->convertRectToView(cell->bounds(), nullptr);
    UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r)));
    advance(1);
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    const auto detail = navigation->topViewController();
    EXPECT_EQ(detail, browse->infoDetailViewController());
    EXPECT_EQ(browse->infoDetailViewController()->selectedInfoPageID(), QStringLiteral("c1instructor"));
    helper->willShowViewController(detail, false);
    const auto backItem = detail->navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(backItem);
    helper->onBackButtonClick(nullptr);
    advance(1);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_FALSE(browse->tableView()->indexPathForSelectedRow());
    EXPECT_NE(browse->tableView()->tableHeaderView(), header);
    window->setRootViewController(nullptr);
  }
}
