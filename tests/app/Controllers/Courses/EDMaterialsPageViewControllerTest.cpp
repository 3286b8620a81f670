#include "../../../platform/QuartzCore/GoldenImage.h"
#include "../../Shell/Views/ShellViewsPictures.h"
#include "../../Sync/EDMaterialDownloaderFixture.h"
#include "../LaunchedScreens.h"

#include "Controllers/Courses/EDMaterialBrowseViewController.h"
#include "Controllers/Courses/EDMaterialsPageViewController.h"
#include "Controllers/Courses/EDMaterialsViewControllerHelper.h"
#include "Controllers/Library/EDCourseCoverCache.h"
#include "Shell/Controls/EDToggleBarButtonItem.h"
#include "Shell/Navigation/EDCurrentUIContext.h"
#include "Shell/Root/EDRootViewController.h"

#include "Foundation/NSUserDefaults.h"
#include "StoreKit/SKStoreProductViewController.h"
#include "StoreUI/KUStorePageViewController.h"
#include "UIKit/NSAttributedString.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/PlatformWindow.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>

#include <QFile>
#include <QFileInfo>
#include <algorithm>

using namespace lumora::test;

class EDMaterialsPageTest : public MaterialDownloaderTest {
protected:
  void SetUp() override {
    MaterialDownloaderTest::SetUp();
    platform::resetTouches();
    course = enhancedCourse(QStringLiteral("c1"));
    course->setLongName(QStringLiteral("Introduction to Optics"));
    course->setShortName(QStringLiteral("OPT101"));
    course->setSubscribed(true);
    lecture1 = material(QStringLiteral("video"), course, QStringLiteral("v1"));
    lecture1->setTitle(QStringLiteral("Lecture 1"));
    lecture2 = downloaded(QStringLiteral("video"), QStringLiteral("v2"), QStringLiteral("lecture 2"));
    reader = downloaded(QStringLiteral("book"), QStringLiteral("b1"), QStringLiteral("Reader"));
    app = material(QStringLiteral("app"), course, QStringLiteral("a1"));
    app->setTitle(QStringLiteral("Ray Tracer"));
    app->setDownloadState(EDMaterialDownloaded);
    link = material(QStringLiteral("link"), course, QStringLiteral("l&1=x"));
    link->setTitle(QStringLiteral("Notes online"));
    int rank = 0;
    for (const auto &m : {lecture1, lecture2, reader, app, link})
      m->setRank(++rank);
    save();
  }
  void TearDown() override {
    if (window) window->setRootViewController(nullptr);
    window.reset();
    page.reset();
    EDRootViewController::setSharedInstance(nullptr);
    NSUserDefaults::resetStandardUserDefaults();
    // The roots of the tap cases open the shared cover cache.
    EDCourseCoverCache::setSharedInstance(nullptr);
    platform::resetTouches();
    MaterialDownloaderTest::TearDown();
  }
  // A material on the device: its file in Documents.
  std::shared_ptr<EDMaterial> downloaded(const QString &type, const QString &id, const QString &title,
                                         const QString &extension = QStringLiteral("bin")) {
    auto m = material(type, course, id);
    m->setTitle(title);
    m->setDownloadState(EDMaterialDownloaded);
    const QString relative = QStringLiteral("c1/") + id + QLatin1Char('.') + extension;
    const QString path = dataDir() + QStringLiteral("/Documents/") + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("data");
    m->setAssetLocalURL(relative);
    return m;
  }
  bool fileExists(const QString &id) const {
    return QFile::exists(dataDir() + QStringLiteral("/Documents/c1/") + id + QStringLiteral(".bin"));
  }

  void showPage() {
    page = EDNotebookPageViewController::make<EDMaterialsPageViewController>(course);
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(page);
    window->makeKeyAndVisible();
    window->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, false);
    window->layoutIfNeeded();
    advance(1);
  }
  EDMaterialBrowseViewControllerPtr browser() const { return page->materialsBrowser(); }
  EDMaterialsViewControllerPtr list() const { return page->materialsDetail(); }
  // "Title count" of each browser row.
  QStringList rows(const EDMaterialBrowseViewControllerPtr &b) const {
    QStringList out;
    for (const auto &row : b->cellData())
      out << row->title() + QLatin1Char(' ') + row->detailText();
    return out;
  }
  QString contextURL() const {
    const auto &url = EDCurrentUIContext::sharedCurrentUIContext()->uiNavigationURL();
    return url ? url->string() : QString();
  }
  // At the view's centre as the window has it.
  void tapView(const UIViewPtr &view) {
    window->layoutIfNeeded();
    const CGRect r = view->convertRectToView(view->bounds(), nullptr);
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
  // After layout, which may hand the row to another cell.
  UITableViewCellPtr listRow(NSInteger row) const {
    window->layoutIfNeeded();
    return list()->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0));
  }
  QString title() const { return page->navigationItem()->title(); }
  // The phone's Materials stack: the browser of the course at the root of a navigation controller
  // titled as the tab, shown in a window.
  std::shared_ptr<UINavigationController>
  showPhoneStack(const EDMaterialBrowseViewControllerPtr &browser,
                 const std::shared_ptr<EDMaterialsViewControllerHelper> &helper) {
    auto navigation = std::make_shared<UINavigationController>(browser);
    navigation->setTitle(QStringLiteral("Materials"));
    helper->setNavController(navigation);
    helper->setMaterialBrowseController(browser);
    browser->setCourse(course);
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    advance(1);
    return navigation;
  }

  std::shared_ptr<EDEnhancedCourse> course;
  std::shared_ptr<EDMaterial> lecture1, lecture2, reader, app, link;
  std::shared_ptr<EDMaterialsPageViewController> page;
  UIWindowPtr window;
  // The screens' makers as the launch sets them.
  const LaunchedScreens launched;
};

// The type rows and their counts: every material of a subscribed course, only the downloaded ones
// of an unsubscribed course, and while editing only what can be removed, without applications. A
// type without materials has no row; a course with nothing downloaded has no rows while editing.
// The counts are the same whether the changes are saved or still in the context, and a material
// without a type counts only under "All".
TEST_F(EDMaterialsPageTest, TypeRowsCountBySubscriptionAndEditing) {
  useDevice(QStringLiteral("tablet"));
  auto untyped = material(QStringLiteral("image"), course, QStringLiteral("u1"));
  untyped->setMaterialType(QString());
  save();
  auto b = EDMaterialBrowseViewController::make();
  b->setCourse(course);
  const struct {
    bool subscribed, editing;
    QStringList rows;
  } cases[] = {
      {true, false, {"All 6", "Videos 2", "Books 1", "Apps 1", "Web Links 1"}},
      {false, false, {"All 3", "Videos 1", "Books 1", "Apps 1"}},
      {true, true, {"All 2", "Videos 1", "Books 1"}},
      {false, true, {"All 2", "Videos 1", "Books 1"}},
  };
  for (const bool saved : {false, true}) {
    for (const auto &c : cases) {
      SCOPED_TRACE(c.rows.join(QStringLiteral(", ")).toStdString() + (saved ? " saved" : " unsaved"));
      course->setSubscribed(c.subscribed);
      if (saved) save();
      b->setEditing(c.editing);
      b->updateMaterialsPage();
      EXPECT_EQ(rows(b), c.rows);
    }
  }
  main->deleteObject(untyped);
  save();
  b->setEditing(false);
  EXPECT_EQ(b->browseTableOrderedMaterialTypes(), (QStringList{"all", "video", "book", "app"}));
  for (const auto &m : {lecture2, reader})
    m->setDownloadState(EDMaterialNotDownloaded);
  b->setEditing(true);
  EXPECT_TRUE(b->cellData().isEmpty());
  EXPECT_TRUE(b->browseTableOrderedMaterialTypes().isEmpty());

  // Nothing at all: no rows, and the list's fetch falls back to every material.
  auto empty = EDMaterialBrowseViewController::make();
  empty->setCourse(enhancedCourse(QStringLiteral("c2")));
  EXPECT_TRUE(empty->cellData().isEmpty());
  EXPECT_EQ(empty->selectedMaterialType(), QStringLiteral("all"));
}

// A material that joins or leaves the course rebuilds the rows; the selected row follows its
// type when rows above it come or go.
TEST_F(EDMaterialsPageTest, RowsFollowTheCourseAndTheSelectionFollowsItsType) {
  useDevice(QStringLiteral("tablet"));
  auto b = EDMaterialBrowseViewController::make();
  b->setCourse(course);
  b->setSelectedIndexPath(NSIndexPath::indexPathForRow(2, 0));
  ASSERT_EQ(b->selectedMaterialType(), QStringLiteral("book"));
  auto song = material(QStringLiteral("audio"), course, QStringLiteral("s1"));
  processEvents();
  EXPECT_EQ(rows(b).mid(0, 3), (QStringList{"All 6", "Audio 1", "Videos 2"}));
  EXPECT_EQ(b->selectedIndexPath().row(), 3);
  EXPECT_EQ(b->selectedMaterialType(), QStringLiteral("book"));
  main->deleteObject(reader);
  processEvents();
  EXPECT_EQ(b->selectedMaterialType(), QStringLiteral("all"));
  EXPECT_EQ(b->selectedIndexPath().row(), 0);
}

// The list's fetch: the selected type (the first row when none is selected), downloaded only and
// no applications while editing, ordered by rank, date added and title without regard to case.
TEST_F(EDMaterialsPageTest, ListFetchFollowsTheSelectedTypeAndOrdersByTitleIgnoringCase) {
  useDevice(QStringLiteral("tablet"));
  for (const auto &m : {lecture1, lecture2}) {
    m->setRank(0);
    m->setDateAdded(NSDate::dateWithTimeIntervalSinceReferenceDate(1000));
  }
  save();
  showPage();
  EXPECT_EQ(browser()->selectedIndexPath().row(), 0);
  auto ids = [&] {
    QStringList out;
    for (const auto &o : list()->fetchedResultsController()->fetchedObjects())
      out << std::dynamic_pointer_cast<EDMaterial>(o)->materialID();
    return out;
  };
  EXPECT_EQ(ids(), (QStringList{"v1", "v2", "b1", "a1", "l&1=x"}));
  tapView(browser()->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0)));
  EXPECT_EQ(list()->materialType(), QStringLiteral("video"));
  // "Lecture 1" before "lecture 2": the title decides, not its case.
  EXPECT_EQ(ids(), (QStringList{"v1", "v2"}));
  list()->setShowingDownloadedOnly(true);
  EXPECT_EQ(ids(), (QStringList{"v2"}));
  list()->setShowingDownloadedOnly(false);
  browser()->setSelectedIndexPath(EDUtil::notFoundIndexPath());
  list()->reloadData();
  EXPECT_EQ(ids().size(), 5);
  // A controller other than a materials list gets no answers.
  auto other = QVViewController::make<EDCoreDataTableViewController>();
  EXPECT_FALSE(browser()->managedObjectContextForController(other.get()));
  EXPECT_TRUE(browser()->entityNameForController(other.get()).isEmpty());
  EXPECT_FALSE(browser()->predicateForController(other.get()));
}

// Edit mode on the tablet: the black bold title, Remove disabled, Select All; one and two
// selected rows; Select None; Remove deletes the selected files through the material manager,
// the counts drop and editing stays on; Done brings back the course's bar.
TEST_F(EDMaterialsPageTest, EditModeSelectsAndRemovesDownloadedMaterials) {
  useDevice(QStringLiteral("tablet"));
  showPage();
  const auto normalLeft = page->navigationItem()->leftBarButtonItems();
  ASSERT_EQ(normalLeft.size(), 3u);
  EXPECT_EQ(normalLeft[1]->width(), 18);
  EXPECT_EQ(normalLeft[2]->title(), QStringLiteral("Edit"));
  const QString courseTitle = title();
  tapItem(normalLeft[2]);
  ASSERT_TRUE(page->isEditing());
  EXPECT_TRUE(list()->isEditing());
  EXPECT_TRUE(browser()->isEditing());
  EXPECT_EQ(title(), QStringLiteral("Select Items to Remove"));
  const QVariantMap attributes = page->navigationBar()->titleTextAttributes();
  EXPECT_TRUE(attributes.value(NSForegroundColorAttributeName).value<UIColorPtr>()->isEqual(UIColor::blackColor()));
  EXPECT_EQ(attributes.value(NSFontAttributeName).value<UIFontPtr>()->pointSize(), 17);
  const auto select = page->selectButtonItem();
  const auto remove = page->removeButtonItem();
  EXPECT_EQ(page->navigationItem()->leftBarButtonItems().size(), 1u);
  EXPECT_EQ(page->navigationItem()->rightBarButtonItems(), (std::vector<UIBarButtonItemPtr>{select, remove}));
  EXPECT_FALSE(remove->isEnabled());
  EXPECT_TRUE(select->isEnabled());
  EXPECT_EQ(select->title(), QStringLiteral("Select All"));
  EXPECT_EQ(rows(browser()), (QStringList{"All 2", "Videos 1", "Books 1"}));
  ASSERT_EQ(list()->tableView()->numberOfRowsInSection(0), 2);

  tapView(listRow(0));
  EXPECT_EQ(title(), QStringLiteral("1 Item Selected"));
  EXPECT_TRUE(remove->isEnabled());
  EXPECT_EQ(select->title(), QStringLiteral("Select None"));
  tapItem(select);
  EXPECT_EQ(title(), QStringLiteral("Select Items to Remove"));
  EXPECT_FALSE(remove->isEnabled());
  tapItem(select);
  EXPECT_EQ(title(), QStringLiteral("2 Items Selected"));

  tapItem(remove);
  EXPECT_FALSE(fileExists(QStringLiteral("v2")));
  EXPECT_FALSE(fileExists(QStringLiteral("b1")));
  EXPECT_EQ(lecture2->downloadState(), EDMaterialNotDownloaded);
  EXPECT_TRUE(page->isEditing());
  EXPECT_EQ(title(), QStringLiteral("Select Items to Remove"));
  EXPECT_TRUE(browser()->cellData().isEmpty());
  EXPECT_EQ(list()->tableView()->numberOfRowsInSection(0), 0);
  EXPECT_FALSE(select->isEnabled());
  EXPECT_EQ(select->title(), QStringLiteral("Select All"));

  tapItem(page->navigationItem()->leftBarButtonItems().front());
  EXPECT_FALSE(page->isEditing());
  EXPECT_FALSE(list()->isEditing());
  EXPECT_EQ(title(), courseTitle);
  EXPECT_EQ(page->navigationItem()->leftBarButtonItems().size(), 3u);
  EXPECT_EQ(rows(browser()), (QStringList{"All 5", "Videos 2", "Books 1", "Apps 1", "Web Links 1"}));
}

// The place written: the tab alone with no type row and no card; with the video row and a card
// open, the type and the card's material, its identifier escaped. A URL turns off downloaded-only
// and selects the first row.
TEST_F(EDMaterialsPageTest, PlaceIsWrittenAndAURLOpensAllMaterials) {
  useDevice(QStringLiteral("tablet"));
  showPage();
  // Written as the page appears, before its list picks the first row.
  EXPECT_EQ(contextURL(), QStringLiteral("lmr-nav://c1?tab=materials"));
  EXPECT_EQ(browser()->selectedIndexPath().row(), 0);
  page->updateCurrentUIContext();
  EXPECT_EQ(contextURL(), QStringLiteral("lmr-nav://c1?tab=materials&browser=all"));

  tapView(browser()->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(4, 0)));
  ASSERT_EQ(list()->materialType(), QStringLiteral("link"));
  const auto row = std::dynamic_pointer_cast<EDMaterialCell>(listRow(0));
  ASSERT_TRUE(row);
  row->infoButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  processEvents();
  ASSERT_TRUE(list()->infoPopoverVisible());
  page->updateCurrentUIContext();
  const QString written = contextURL();
  EXPECT_EQ(written, QStringLiteral("lmr-nav://c1?tab=materials&browser=link&infopopover=open&materialID=l%261%3Dx"));
  EXPECT_EQ(EDUINavigationURL::initWithString(written)->valueForParameter(QStringLiteral("materialID")),
            QStringLiteral("l&1=x"));
  list()->popoverControllerDidDismissPopover(list()->infoPopoverController());

  list()->setShowingDownloadedOnly(true);
  page->openWithUINavigationURL(EDUINavigationURL::initWithString(written));
  advance(1);
  EXPECT_FALSE(list()->showingDownloadedOnly());
  EXPECT_EQ(browser()->selectedIndexPath().row(), 0);
  EXPECT_EQ(list()->materialType(), QStringLiteral("all"));
  EXPECT_TRUE(list()->infoPopoverVisible());
  EXPECT_EQ(list()->materialDisplayedInPopover(), link);
}

// What a tap on a material row does, on the tablet page and on the phone.
TEST_F(EDMaterialsPageTest, TapOnAMaterialOpensShowsInTheStoreDownloadsOrDoesNothing) {
  enum Outcome { Presented, StoreSheet, StorePage, Download, Nothing };
  auto notes =
      downloaded(QStringLiteral("document"), QStringLiteral("notes"), QStringLiteral("Notes"), QStringLiteral("txt"));
  auto store = material(QStringLiteral("app"), course, QStringLiteral("store"));
  store->setDownloadURL(QString());
  store->setStoreURL(QStringLiteral("https://store.lumora.test/app/optics?id=4242"));
  auto item = material(QStringLiteral("app"), course, QStringLiteral("item"));
  item->setDownloadURL(QString());
  item->setStoreURL(QStringLiteral("https://store.lumora.test/app/optics?id=77"));
  item->setTarvidID(77);
  auto pageOnly = material(QStringLiteral("app"), course, QStringLiteral("page"));
  pageOnly->setDownloadURL(QString());
  pageOnly->setStoreURL(QStringLiteral("https://store.lumora.test/app/optics"));
  auto lecture3 = material(QStringLiteral("video"), course, QStringLiteral("v3"));
  auto episode = material(QStringLiteral("video"), course, QStringLiteral("episode"));
  episode->setDownloadURL(QString());
  episode->setPodcastID(9);
  save();
  const struct {
    const char *device;
    std::shared_ptr<EDMaterial> material;
    Outcome outcome;
  } cases[] = {
      {"tablet", notes, Presented},   {"tablet", store, StoreSheet}, {"tablet", lecture1, Download},
      {"tablet", episode, Nothing},   {"phone", notes, Presented},   {"phone", item, StoreSheet},
      {"phone", pageOnly, StorePage}, {"phone", lecture3, Download}, {"phone", episode, Nothing},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.device) + " " + c.material->materialID().toStdString());
    useDevice(QString::fromLatin1(c.device));
    auto root = std::make_shared<EDRootViewController>();
    EDRootViewController::setSharedInstance(root);
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    advance(1);
    auto cell = EDTableViewCell::make<EDMaterialCell>();
    cell->setData(EDMaterialCellData::cellDataWithMaterial(c.material));
    const std::size_t downloads = fake->addedDownloads().size();
    auto browser = EDMaterialBrowseViewController::make();
    auto navigation = std::make_shared<UINavigationController>(browser);
    if (QString::fromLatin1(c.device) == QLatin1String("tablet"))
      EDMaterialsPageViewController::openMaterialOfCell(cell);
    else
      browser->materialsViewControllerDidSelectCell(nullptr, cell);
    advance(1);
    const auto presented = root->presentedViewController();
    EXPECT_EQ(c.outcome == StoreSheet, bool(std::dynamic_pointer_cast<SKStoreProductViewController>(presented)));
    EXPECT_EQ(c.outcome == Presented, presented && !std::dynamic_pointer_cast<SKStoreProductViewController>(presented));
    EXPECT_EQ(c.outcome == StorePage, navigation->viewControllers().size() == 2u);
    EXPECT_EQ(c.outcome == Download, fake->addedDownloads().size() == downloads + 1);
    if (c.outcome == StorePage) {
      const auto pushed = std::dynamic_pointer_cast<KUStorePageViewController>(navigation->topViewController());
      ASSERT_TRUE(pushed && pushed->URLRequestProperties());
      const auto &properties = *pushed->URLRequestProperties();
      EXPECT_EQ(properties.URL().absoluteString(), c.material->storeURL());
      EXPECT_EQ(properties.allowedRetryCount(), 0);
      EXPECT_EQ(properties.timeoutInterval(), 15);
      EXPECT_EQ(properties.clientIdentifier(), QStringLiteral("Lumora"));
    }
    if (presented) root->dismissViewControllerAnimatedCompletion(false, nullptr);
    advance(1);
    window->setRootViewController(nullptr);
    EDRootViewController::setSharedInstance(nullptr);
  }
}

// The tablet page, normal and editing.
TEST_F(EDMaterialsPageTest, TabletPagePictures) {
  useDevice(QStringLiteral("tablet"));
  showPage();
  EXPECT_TRUE(
      matchesGolden(screenPicture(*window), QStringLiteral("materials-page-tablet"), QStringLiteral("course-views")));
  page->onEditButtonClick(nullptr);
  advance(1);
  tapView(listRow(1));
  ASSERT_EQ(list()->tableView()->indexPathsForSelectedRows(), std::vector{NSIndexPath::indexPathForRow(1, 0)});
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("materials-page-editing-tablet"),
                            QStringLiteral("course-views")));
}

// The phone stack: a type row pushes a fresh list titled with the type and the count as the
// browser counted it (in the locale's digits), with a back button and Edit; editing puts Remove
// and the toggle on the left and Done on the right, Remove keeps editing on, and Done brings back
// the earlier items. Back at the browser the list is let go.
TEST_F(EDMaterialsPageTest, PhoneStackDrillsInAndRunsTheEditingBar) {
  useDevice(QStringLiteral("phone"));
  auto browser = EDMaterialBrowseViewController::make();
  auto helper = std::make_shared<EDMaterialsViewControllerHelper>();
  const auto navigation = showPhoneStack(browser, helper);
  EXPECT_TRUE(browser->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0))->accessoryView());

  tapView(browser->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0)));
  ASSERT_EQ(navigation->viewControllers().size(), 2u);
  const auto list = std::dynamic_pointer_cast<EDMaterialsViewController>(navigation->topViewController());
  ASSERT_TRUE(list);
  EXPECT_EQ(list, browser->materialDetailViewController());
  EXPECT_EQ(list->navigationTitle(), QStringLiteral("Videos (2)"));
  EXPECT_EQ(list->navigationItem()->title(), QStringLiteral("Videos (2)"));
  EXPECT_EQ(list->materialType(), QStringLiteral("video"));
  helper->willShowViewController(list, false);
  const auto left = list->navigationItem()->leftBarButtonItems();
  ASSERT_EQ(left.size(), 1u);
  const auto right = list->navigationItem()->rightBarButtonItems();
  ASSERT_FALSE(right.empty());
  EXPECT_EQ(right.back()->title(), QStringLiteral("Edit"));
  EXPECT_TRUE(
      matchesGolden(screenPicture(*window), QStringLiteral("materials-list-phone"), QStringLiteral("course-views")));

  helper->onEditButtonClick(nullptr);
  advance(1);
  EXPECT_TRUE(list->isEditing());
  const auto editingLeft = list->navigationItem()->leftBarButtonItems();
  ASSERT_EQ(editingLeft.size(), 2u);
  EXPECT_EQ(editingLeft[0], helper->removeButtonItem());
  EXPECT_EQ(editingLeft[1], helper->selectButtonItem());
  EXPECT_FALSE(helper->removeButtonItem()->isEnabled());
  EXPECT_EQ(helper->removeButtonItem()->tag(), 4321);
  const auto done = list->navigationItem()->rightBarButtonItems();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0]->title(), QStringLiteral("Done"));
  EXPECT_EQ(done[0]->tag(), 4321);
  ASSERT_EQ(list->tableView()->numberOfRowsInSection(0), 1);
  EXPECT_TRUE(helper->selectButtonItem()->isEnabled());
  helper->selectButtonTap(helper->selectButtonItem());
  advance(1);
  EXPECT_TRUE(helper->removeButtonItem()->isEnabled());
  EXPECT_EQ(helper->selectButtonItem()->title(), QStringLiteral("Select None"));
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("materials-list-editing-phone"),
                            QStringLiteral("course-views")));
  helper->removeButtonTap(nullptr);
  advance(1);
  EXPECT_FALSE(fileExists(QStringLiteral("v2")));
  EXPECT_TRUE(list->isEditing());
  EXPECT_FALSE(helper->removeButtonItem()->isEnabled());
  EXPECT_EQ(helper->selectButtonItem()->toggleState(), 0u);
  EXPECT_FALSE(helper->selectButtonItem()->isEnabled());
  helper->onCancelButtonClick(nullptr);
  advance(1);
  EXPECT_FALSE(list->isEditing());
  EXPECT_EQ(list->navigationItem()->leftBarButtonItems(), left);
  EXPECT_EQ(list->navigationItem()->rightBarButtonItems(), right);

  helper->onBackButtonClick(nullptr);
  advance(1);
  helper->willShowViewController(browser, false);
  EXPECT_EQ(navigation->viewControllers().size(), 1u);
  tapView(browser->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
  EXPECT_NE(navigation->topViewController(), list);
  EXPECT_EQ(browser->materialDetailViewController()->navigationTitle(), QStringLiteral("All (5)"));
}

// A count with digit grouping reads back as the browser counted it.
TEST_F(EDMaterialsPageTest, PhoneTitleCountKeepsItsGrouping) {
  useDevice(QStringLiteral("phone"));
  for (int i = 0; i < 1230; ++i) {
    auto m = NSEntityDescription::insertNewObjectForEntityForName<EDMaterialAV>(EDMaterialAV::entityName, main);
    m->setMaterialType(QStringLiteral("video"));
    m->setMaterialID(QStringLiteral("bulk%1").arg(i));
    m->setCourse(course);
  }
  save();
  auto browser = EDMaterialBrowseViewController::make();
  auto navigation = std::make_shared<UINavigationController>(browser);
  auto helper = std::make_shared<EDMaterialsViewControllerHelper>();
  helper->setNavController(navigation);
  helper->setMaterialBrowseController(browser);
  browser->setCourse(course);
  browser->tableView()->reloadData();
  helper->tableViewControllerDidSelectCellAtIndex(
      browser.get(), browser->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0)), 1);
  EXPECT_EQ(browser->materialDetailViewController()->navigationTitle(), QStringLiteral("Videos (1,232)"));
}

// A store page pushed on the phone's stack gets the default bar and no back item, and keeps the
// interface in portrait.
TEST_F(EDMaterialsPageTest, PhoneStorePageGetsTheDefaultBarInPortrait) {
  useDevice(QStringLiteral("phone"));
  auto browser = EDMaterialBrowseViewController::make();
  auto navigation = std::make_shared<UINavigationController>(browser);
  auto helper = std::make_shared<EDMaterialsViewControllerHelper>();
  helper->setNavController(navigation);
  helper->setMaterialBrowseController(browser);
  browser->setCourse(course);
  EXPECT_EQ(browser->supportedInterfaceOrientations(), NSUInteger(UIInterfaceOrientationMaskAllButUpsideDown));
  link->setStoreURL(QStringLiteral("https://store.lumora.test/app/optics"));
  EDMaterialsViewController::pushStorePageForMaterial(link, navigation);
  const auto storePage = navigation->topViewController();
  ASSERT_EQ(navigation->viewControllers().size(), 2u);
  navigation->navigationBar()->setBarStyle(UIBarStyleBlack);
  helper->willShowViewController(storePage, false);
  EXPECT_EQ(navigation->navigationBar()->barStyle(), UIBarStyleDefault);
  EXPECT_FALSE(storePage->navigationItem()->leftBarButtonItem());
  EXPECT_EQ(browser->supportedInterfaceOrientations(), NSUInteger(UIInterfaceOrientationMaskPortrait));
}

// The downloaded Syllabus opened from the Materials list, on the phone's stack and the tablet's
// page: the preview shows its bar with the title and Done, and Done brings the Materials list
// back, the root's preview item let go.
TEST_F(EDMaterialsPageTest, TheSyllabusOpensInThePreviewAndDoneReturnsToTheMaterialsList) {
  const auto syllabus = downloaded(QStringLiteral("document"), QStringLiteral("syllabus"), QStringLiteral("Syllabus"),
                                   QStringLiteral("txt"));
  save();
  // The welcome page has been seen.
  NSUserDefaults::standardUserDefaults()->setInteger(1, QStringLiteral("EDWelcomeScreenVersion"));
  for (const char *device : {"phone", "tablet"}) {
    SCOPED_TRACE(device);
    const bool tablet = QString::fromLatin1(device) == QLatin1String("tablet");
    useDevice(QString::fromLatin1(device));
    auto root = std::make_shared<EDRootViewController>();
    EDRootViewController::setSharedInstance(root);
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    UIViewControllerPtr shown;
    EDMaterialBrowseViewControllerPtr b;
    auto helper = std::make_shared<EDMaterialsViewControllerHelper>();
    if (tablet) {
      page = EDNotebookPageViewController::make<EDMaterialsPageViewController>(course);
      shown = page;
      root->pushViewControllerAnimated(page, false);
      advance(1);
      b = browser();
    } else {
      b = EDMaterialBrowseViewController::make();
      helper->setNavController(root);
      helper->setMaterialBrowseController(b);
      b->setCourse(course);
      root->pushViewControllerAnimated(b, false);
      advance(1);
    }
    window->layoutIfNeeded();
    const QStringList types = rows(b);
    const auto documents =
        std::find_if(types.begin(), types.end(), [](const QString &r) { return r.startsWith("Doc"); });
    ASSERT_NE(documents, types.end()) << types.join(", ").toStdString();
    const auto documentsRow =
        b->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(documents - types.begin(), 0));
    ASSERT_TRUE(documentsRow) << types.join(", ").toStdString();
    tapView(documentsRow);
    const auto materials =
        tablet ? list() : std::dynamic_pointer_cast<EDMaterialsViewController>(root->topViewController());
    ASSERT_TRUE(materials);
    if (!tablet) shown = materials;
    window->layoutIfNeeded();
    const auto row = materials->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
    ASSERT_TRUE(row);
    tapView(row);
    advance(1);

    const auto preview = std::dynamic_pointer_cast<QLPreviewController>(root->presentedViewController());
    ASSERT_TRUE(preview) << "the Syllabus opened";
    window->layoutIfNeeded();
    ASSERT_FALSE(preview->navigationBar()->isHidden());
    EXPECT_EQ(preview->navigationBar()->topItem()->title(), QStringLiteral("Syllabus"));
    EXPECT_TRUE(matchesGolden(screenPicture(*window),
                              QStringLiteral("preview-syllabus-%1").arg(QString::fromLatin1(device)),
                              QStringLiteral("course-views")));
    const auto done = preview->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(done);
    ASSERT_NO_FATAL_FAILURE(tapItem(done));
    advance(1);
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_FALSE(root->curQLItem()) << "the delegate heard the dismissal";
    EXPECT_EQ(root->topViewController(), shown) << "back on the Materials list";
    window->setRootViewController(nullptr);
    EDRootViewController::setSharedInstance(nullptr);
    page.reset();
  }
}

// The phone on the Materials list turned by the window's keys: the interface turns with the
// device, the window and the list take the turned size, and the list stays on top.
TEST_F(EDMaterialsPageTest, ThePhoneOnTheMaterialsListTurnedByTheWindowKeys) {
  useDevice(QStringLiteral("phone"));
  auto browser = EDMaterialBrowseViewController::make();
  auto helper = std::make_shared<EDMaterialsViewControllerHelper>();
  const auto navigation = showPhoneStack(browser, helper);
  tapView(browser->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0)));
  const auto materials = std::dynamic_pointer_cast<EDMaterialsViewController>(navigation->topViewController());
  ASSERT_TRUE(materials);
  platform::HostWindow host(false);
  auto turn = [&](int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::ControlModifier);
    QCoreApplication::sendEvent(&host, &event);
    advance(1);
    window->layoutIfNeeded();
  };
  const struct {
    int key;
    UIInterfaceOrientation interface;
    QSize pixels;
    CGFloat width;
  } turns[] = {
      {Qt::Key_Left, UIInterfaceOrientationLandscapeRight, {1334, 750}, 667},
      {Qt::Key_Left, UIInterfaceOrientationLandscapeRight, {1334, 750}, 667}, // upside down: not on a phone
      {Qt::Key_Right, UIInterfaceOrientationLandscapeRight, {1334, 750}, 667},
      {Qt::Key_Right, UIInterfaceOrientationPortrait, {750, 1334}, 375},
  };
  for (const auto &t : turns) {
    turn(t.key);
    EXPECT_EQ(UIDeviceProfile::current().statusBarOrientation, t.interface);
    EXPECT_EQ(host.size(), t.pixels);
    EXPECT_EQ(materials->tableView()->bounds().size.width, t.width);
    EXPECT_EQ(navigation->topViewController(), materials);
  }
}
