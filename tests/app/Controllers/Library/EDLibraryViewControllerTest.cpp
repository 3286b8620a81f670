#include "../../../platform/QuartzCore/GoldenImage.h"
#include "../Notebook/NotebookScenarioTest.h"
#include "OverlayProbe.h"

#include "Device/QVDevice.h"

#include "Controllers/Library/EDCourseCell.h"
#include "Controllers/Library/EDCourseCoverCache.h"
#include "Controllers/Library/EDCourseLibrariesContainingViewController.h"
#include "Controllers/Library/EDCourseShelfCell.h"
#include "Controllers/Library/EDEmptyBookshelfButton.h"
#include "Controllers/Library/EDLibraryListViewController.h"
#include "Controllers/Library/EDLibraryViewController.h"
#include "Controllers/Library/EDShelfViewController.h"
#include "Controllers/Notebook/EDNotebookViewController.h"
#include "Controllers/Teacher/EDTeacherAvatarButton.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDLegacyCourse.h"
#include "Network/EDStoreAccountController.h"
#include "Network/LMRDefaultsTeacherStatus.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Root/EDStudyViewController.h"
#include "Sync/EDEnrollStatesSync.h"

#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSFetchRequest.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "QuartzCore/CACompositor.h"
#include "Store/KSStoreThread.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "UIKit/_UIAlertWindow.h"

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

using namespace lumora::test;

namespace {

QString EDLibraryTest_text(const char *key) { return NSLocalizedString(QString::fromUtf8(key)); }

} // namespace

// The student library of the library scenario, synced by the landed library over TLS and shown
// in the real study screen, walked with touches and bar items as a student would.
class EDLibraryViewControllerTest : public NotebookScenarioTest {
protected:
  // The scenario's courses (and, asked, its two feed collections) in the store, covers cached;
  // c11 was asked for and is then refused by its teacher.
  void syncTheLibrary(const char *device, bool withFeeds = false) {
    NotebookScenarioTest::syncTheLibrary(device, {.refusedCourse = true, .feeds = withFeeds});
  }
  // The application's root in a key window of the device's screen, its library on screen.
  void show(const char *device) {
    useScenarioDevice(device);
    auto root = std::make_shared<EDRootViewController>();
    EDRootViewController::setSharedInstance(root);
    study = root->studyViewController();
    libraryScreen = study->libraryViewController();
    ASSERT_TRUE(libraryScreen);
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    settle();
  }
  void settle() {
    window->layoutIfNeeded();
    processEvents();
    advance(0.5);
    window->layoutIfNeeded();
    processEvents();
  }
  // The list's thumbnails are read from the image cache on its own queue: every shown row has
  // its own before a picture is taken.
  void waitForListThumbnails() {
    const auto table = libraryScreen->list()->tableView();
    ASSERT_TRUE(runUntil(
        [&] {
          for (const auto &visible : table->visibleCells())
            if (!visible->imageView()->image()) return false;
          return true;
        },
        0));
    settle();
  }
  std::shared_ptr<EDBaseCourse> course(const QString &id) {
    auto request = NSFetchRequest::fetchRequestWithEntityName(QStringLiteral("EDBaseCourse"));
    request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("courseID == %@"), id));
    NSErrorPtr error;
    const auto found = library->libraryMoc()->executeFetchRequestOf<EDBaseCourse>(request, &error);
    return found.empty() ? nullptr : found.front();
  }
  std::vector<std::shared_ptr<EDLegacyCourse>> collections() {
    auto request = NSFetchRequest::fetchRequestWithEntityName(EDLegacyCourse::entityName);
    NSErrorPtr error;
    return library->libraryMoc()->executeFetchRequestOf<EDLegacyCourse>(request, &error);
  }
  std::shared_ptr<EDShelfViewController> shelf() { return libraryScreen->shelf(); }
  std::vector<QString> shelfOrder() {
    std::vector<QString> ids;
    for (int i = 0; i < shelf()->gridView()->numberOfItems(); ++i)
      ids.push_back(shelf()->courseAtIndex(i)->courseID());
    return ids;
  }
  // A finger down and up at the middle of a view.
  void tapView(const UIViewPtr &view) {
    ASSERT_TRUE(view);
    const CGRect frame = view->convertRectToView(view->bounds(), nullptr);
    const CGPoint at = CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame));
    platform::sendTouches(window, {{1, UITouchPhaseBegan, at}});
    advance(0.05);
    platform::sendTouches(window, {{1, UITouchPhaseEnded, at}});
    processEvents();
  }
  void tapCover(const QString &courseID) { tapView(shelf()->cellForObject(course(courseID))); }
  void tapItem(const UIBarButtonItemPtr &item) {
    ASSERT_TRUE(item);
    if (const auto control = std::dynamic_pointer_cast<UIControl>(item->customView()))
      control->sendActionsForControlEvents(UIControlEventTouchUpInside);
    else
      item->sendAction();
    settle();
  }
  void tapAlert(const std::shared_ptr<UIAlertView> &alert, NSInteger index) {
    alert->buttonViewAtIndex(index)->sendActionsForControlEvents(UIControlEventTouchUpInside);
    advance(1.0);
    processEvents();
  }
  static QStringList buttons(const std::shared_ptr<UIAlertView> &alert) {
    QStringList titles;
    for (NSInteger i = 0; i < alert->numberOfButtons(); ++i)
      titles << alert->buttonTitleAtIndex(i);
    return titles;
  }

  EDStudyViewControllerPtr study;
  EDLibraryViewControllerPtr libraryScreen;
  std::vector<QString> opened;
};

class EDLibraryShelfDeviceTest : public EDLibraryViewControllerTest,
                                 public ::testing::WithParamInterface<const char *> {};

INSTANTIATE_TEST_SUITE_P(Devices, EDLibraryShelfDeviceTest, ::testing::Values("tablet", "phone"));

// The synced library on the shelf: every shown course, highest sort order first, binder covers from
// the cache, the default cover (its colour not stored) for courses whose art was bad or missing,
// pending and blocked courses dimmed; the bar items of the device.
TEST_P(EDLibraryShelfDeviceTest, TheScenarioLibraryStandsOnTheShelf) {
  ASSERT_NO_FATAL_FAILURE(syncTheLibrary(GetParam()));
  const auto c6 = course("c6");
  ASSERT_TRUE(c6);
  const auto storedBinder = c6->binderColorHex();
  ASSERT_NO_FATAL_FAILURE(show(GetParam()));
  ASSERT_EQ(libraryScreen->topViewController(), shelf());
  EXPECT_FALSE(shelf()->emptyView());

  const auto order = shelfOrder();
  EXPECT_EQ(order.size(), 12u);
  for (std::size_t i = 1; i < order.size(); ++i)
    EXPECT_GE(course(order[i - 1])->sortOrder(), course(order[i])->sortOrder()) << order[i].toStdString();

  const auto cell = [&](const char *id) {
    return std::dynamic_pointer_cast<EDCourseShelfCell>(shelf()->cellForObject(course(QString::fromLatin1(id))));
  };
  ASSERT_TRUE(cell("c10") && cell("c11") && cell("c1") && cell("c6"));
  EXPECT_TRUE(cell("c10")->showPendingDecoration());
  EXPECT_TRUE(cell("c11")->showBlockedDecoration());
  EXPECT_FALSE(cell("c1")->showPendingDecoration() || cell("c1")->showBlockedDecoration());
  EXPECT_EQ(cell("c1")->imageView()->image(), libraryScreen->coverCache()->shelfCoverForCourseID("c1"));
  EXPECT_EQ(cell("c6")->imageView()->image(), shelf()->defaultEnhancedCourseCover());
  EXPECT_EQ(cell("c7")->imageView()->image(), shelf()->defaultEnhancedCourseCover());
  EXPECT_EQ(course("c6")->binderColorHex(), storedBinder);

  // The bar: the catalogue (and on a tablet the add item) on the left; the toolbar above the shelf.
  const auto left = libraryScreen->navigationItem()->leftBarButtonItems();
  const bool pad = QVDeviceIsPadIdiom();
  ASSERT_EQ(left.size(), pad ? 2u : 1u);
  EXPECT_EQ(left[0]->title(), EDLibraryTest_text("Catalog"));
  // On a phone an in-session course with posts adds the posts and assignments button and its space.
  EXPECT_EQ(shelf()->embeddedToolbarItems().size(), pad ? 5u : 7u);
  EXPECT_EQ(shelf()->embeddedToolbarItems()[0], libraryScreen->_editBarButtonItem());
  EXPECT_EQ(study->librariesContainingViewController()->navigationItem()->leftBarButtonItems().size(), left.size());
  // The bar's title and its avatar item (sign-in and sign-out) on every device: the scenario's
  // student teaches no listed course, so the tablet too shows the library, not the teacher side.
  const auto container = study->librariesContainingViewController();
  EXPECT_EQ(container->selectedViewController(), study->libraryViewController());
  const auto shownItem = container->navigationItem();
  const auto title = std::dynamic_pointer_cast<UILabel>(shownItem->titleView());
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text(), QStringLiteral("Lumora"));
  const auto avatar = libraryScreen->avatarBarButtonItem();
  ASSERT_TRUE(avatar);
  const auto button = std::dynamic_pointer_cast<EDTeacherAvatarButton>(avatar->customView());
  ASSERT_TRUE(button);
  EXPECT_EQ(button->window(), window) << "the avatar is on the bar";

  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("library-shelf-") + QString::fromLatin1(GetParam()),
                            QStringLiteral("lib-shelf")));
}

class EDLibraryLaunchDeviceTest : public EDLibraryViewControllerTest,
                                  public ::testing::WithParamInterface<const char *> {};

INSTANTIATE_TEST_SUITE_P(Devices, EDLibraryLaunchDeviceTest, ::testing::Values("tablet", "phone-large", "phone"));

// As at launch: the library is on screen before the first sync, whose composed covers arrive
// while it shows; each cover takes the place of the placeholder on its shelf cell.
TEST_P(EDLibraryLaunchDeviceTest, CoversComposedWhileTheShelfShowsReplaceThePlaceholders) {
  useScenarioDevice(GetParam());
  EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
  library = EDCourseLibrary::sharedInstance();
  EDCourseCoverCache::startUp(dataDir());
  ASSERT_NO_FATAL_FAILURE(show(GetParam()));
  library->syncServerCourseList();
  ASSERT_TRUE(runUntil([&] { return library->serverCoursesSyncQueue()->operationCount() == 0; }, 0));
  library->setCourseSyncingSuspended(false);
  ASSERT_TRUE(runUntil([&] { return library->syncQueue()->operationCount() == 0; }, 0));
  settle();

  for (const char *id : {"c1", "c2", "c3"}) {
    SCOPED_TRACE(id);
    const auto cover = libraryScreen->coverCache()->shelfCoverForCourseID(QString::fromLatin1(id));
    ASSERT_TRUE(cover) << "the sync composed no cover";
    const auto cell =
        std::dynamic_pointer_cast<EDCourseShelfCell>(shelf()->cellForObject(course(QString::fromLatin1(id))));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->imageView()->image(), cover);
  }
}

class EDLibraryCoverArrivalTest : public EDLibraryViewControllerTest,
                                      public ::testing::WithParamInterface<const char *> {};

INSTANTIATE_TEST_SUITE_P(Modes, EDLibraryCoverArrivalTest, ::testing::Values("shelf", "list"));

// A phone run on the data folder a tablet run made: the phone's cover cache (one per device model
// and scale) holds none of the tablet's covers. The next course sync composes c1's cover with the
// binder colour already stored, so its save changes nothing in the store, and still the cover
// takes the placeholder's place on the shelf and in the list.
TEST_P(EDLibraryCoverArrivalTest, ACoverComposedForAnUnchangedCourseReplacesThePlaceholder) {
  const bool list = QString::fromLatin1(GetParam()) == QLatin1String("list");
  ASSERT_NO_FATAL_FAILURE(syncTheLibrary("tablet"));
  const auto binder = course("c1")->binderColorHex();
  EDCourseCoverCache::setSharedInstance(nullptr);
  useScenarioDevice("phone");
  const auto cache = EDCourseCoverCache::startUp(dataDir());
  ASSERT_FALSE(cache->hasCachedCovers(QStringLiteral("c1")));
  ASSERT_NO_FATAL_FAILURE(show("phone"));
  if (list) tapItem(libraryScreen->viewModeBarButtonItem());
  ASSERT_EQ(libraryScreen->topViewController(),
            list ? std::static_pointer_cast<UIViewController>(libraryScreen->list()) : shelf());
  const auto shownImage = [&]() -> UIImagePtr {
    if (!list) {
      const auto cell = shelf()->cellForObject(course(QStringLiteral("c1")));
      return cell ? cell->imageView()->image() : nullptr;
    }
    const auto path = libraryScreen->list()->dataSource()->indexPathForObject(course(QStringLiteral("c1")));
    const auto cell = path ? libraryScreen->list()->tableView()->cellForRowAtIndexPath(*path) : nullptr;
    return cell ? cell->imageView()->image() : nullptr;
  };
  if (!list) {
    EXPECT_EQ(shownImage(), shelf()->defaultEnhancedCourseCover());
  }

  library->refreshEnhancedCourseWithID(QStringLiteral("c1"));
  ASSERT_TRUE(runUntil([&] { return library->syncQueue()->operationCount() == 0; }, 0));
  settle();
  const auto cover = cache->shelfCoverForCourseID(QStringLiteral("c1"));
  ASSERT_TRUE(cover) << "the sync composed no cover";
  EXPECT_EQ(course("c1")->binderColorHex(), binder);
  const UIImagePtr expected =
      list ? cache->imageCache()->imageForKey(QStringLiteral("c1"), EDCourseCell::coverArtSize()) : cover;
  ASSERT_TRUE(expected);
  EXPECT_EQ(shownImage().get(), expected.get()) << "the cell keeps the placeholder";
}

// The view mode toggles between shelf and list and stays chosen for the next library; each sort
// type orders (and sections) the list and is kept too.
TEST_F(EDLibraryViewControllerTest, ShelfAndListAreKeptAndSortTypesOrderTheList) {
  ASSERT_NO_FATAL_FAILURE(syncTheLibrary("tablet"));
  ASSERT_NO_FATAL_FAILURE(show("tablet"));
  // The sections the list should have: one per provider or category of the shown courses.
  const auto distinctKeys = [&](int type) {
    std::set<QString> keys;
    for (const auto &id : shelfOrder()) {
      const auto c = course(id);
      keys.insert(type == 2 ? c->institutionName() : c->category());
    }
    return keys.size();
  };
  const std::size_t providers = distinctKeys(2), categories = distinctKeys(3);
  EXPECT_GT(categories, 1u);
  tapItem(libraryScreen->viewModeBarButtonItem());
  const auto list = libraryScreen->list();
  ASSERT_EQ(libraryScreen->topViewController(), list);
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey(QVLibraryViewControllerObjectViewTypeKey), 1);
  // A fresh installation sorts by titles.
  EXPECT_EQ(list->sortType(), 1);
  EXPECT_EQ(list->_sortingControl()->selectedSegmentIndex(), 1);

  const auto source = list->dataSource();
  struct Case {
    int type;
    bool sectioned;
  };
  for (const Case c : {Case{0, false}, Case{2, true}, Case{3, true}, Case{1, false}}) {
    SCOPED_TRACE(c.type);
    const auto control = list->_sortingControl();
    control->setSelectedSegmentIndex(c.type);
    control->sendActionsForControlEvents(UIControlEventValueChanged);
    settle();
    EXPECT_EQ(list->sortType(), c.type);
    NSUInteger rows = 0;
    for (NSUInteger s = 0; s < source->sectionsCount(); ++s) {
      rows += source->numberOfObjectsInSection(int(s));
      const QString title = list->titleForHeaderInSection(list->tableView(), NSInteger(s));
      if (c.sectioned) {
        EXPECT_FALSE(title.isEmpty());
        EXPECT_FALSE(title.startsWith(u'0') || title.startsWith(u'1')) << title.toStdString();
      }
      // Within a section the titles (or, on the shelf order, the sort orders) follow the type.
      const auto objects = source->objectsInSection(int(s));
      for (std::size_t i = 1; i < objects.size(); ++i) {
        const auto a = std::dynamic_pointer_cast<EDBaseCourse>(objects[i - 1]);
        const auto b = std::dynamic_pointer_cast<EDBaseCourse>(objects[i]);
        if (c.type == 0) {
          EXPECT_GE(a->sortOrder(), b->sortOrder());
        } else
          EXPECT_LE(a->sortName().localeAwareCompare(b->sortName()), 0)
              << a->sortName().toStdString() << " / " << b->sortName().toStdString();
      }
    }
    EXPECT_EQ(rows, 12u);
    EXPECT_EQ(source->sectionsCount(), !c.sectioned ? 1u : c.type == 2 ? providers : categories);
    if (c.type == 2) {
      ASSERT_NO_FATAL_FAILURE(waitForListThumbnails());
      EXPECT_TRUE(
          matchesGolden(picture(), QStringLiteral("library-list-providers-tablet"), QStringLiteral("lib-shelf")));
    }
  }

  // The next library (a relaunch) shows the list, by titles.
  window->setRootViewController(nullptr);
  ASSERT_NO_FATAL_FAILURE(show("tablet"));
  EXPECT_EQ(libraryScreen->topViewController(), libraryScreen->list());
  EXPECT_EQ(libraryScreen->list()->sortType(), 1);
  // Back to the shelf.
  tapItem(libraryScreen->viewModeBarButtonItem());
  EXPECT_EQ(libraryScreen->topViewController(), shelf());
}

// The search ignores case and accents; a search without hits shows no empty-shelf view; the
// library showing again clears it.
TEST_F(EDLibraryViewControllerTest, AnAccentedSearchFindsItsCourse) {
  ASSERT_NO_FATAL_FAILURE(syncTheLibrary("phone"));
  ASSERT_NO_FATAL_FAILURE(show("phone"));
  shelf()->setSearchText(QStringLiteral("ÓPTICS"));
  settle();
  EXPECT_EQ(shelfOrder(), std::vector<QString>{"c1"});
  shelf()->setSearchText(QStringLiteral("no such course"));
  settle();
  EXPECT_TRUE(shelfOrder().empty());
  EXPECT_FALSE(shelf()->emptyView());
  libraryScreen->viewWillAppear(false);
  settle();
  EXPECT_TRUE(shelf()->searchText().isEmpty());
  EXPECT_EQ(shelfOrder().size(), 12u);
}

// A store account change is told on the store thread while the main thread reads the bar: the
// student's avatar is dropped on the main queue, and the bar shows a fresh one.
TEST_F(EDLibraryViewControllerTest, AnAccountChangeToldOnTheStoreThreadRenewsTheAvatarOnTheMainThread) {
  ASSERT_NO_FATAL_FAILURE(syncTheLibrary("phone"));
  ASSERT_NO_FATAL_FAILURE(show("phone"));
  LMRDefaultsTeacherStatus::setTeacher(false);
  const auto before = libraryScreen->avatarBarButtonItem();
  ASSERT_TRUE(before);
  std::atomic<bool> told{false};
  ASSERT_TRUE(platform::performOnStoreThread([&told] {
    NSNotificationCenter::defaultCenter()->postNotificationName(kEDStoreAccountDidChangeNotification);
    told = true;
  }));
  while (!told) {
    EXPECT_EQ(libraryScreen->avatarBarButtonItem(), before);
    std::this_thread::yield();
  }
  settle();
  const auto after = libraryScreen->avatarBarButtonItem();
  ASSERT_TRUE(after);
  EXPECT_NE(after, before) << "the avatar was not dropped";
  ASSERT_TRUE(after->customView());
  EXPECT_EQ(after->customView()->window(), window) << "the fresh avatar is on the bar";
}

// Edit, two collections selected: the alert offers this device or all devices; Cancel keeps the
// selection; only "all devices" asks the server to forget them. An enhanced course's Delete
// leaves the enrolment alone.
TEST_F(EDLibraryViewControllerTest, DeletingTwoCollectionsThenOneCourse) {
  ASSERT_NO_FATAL_FAILURE(syncTheLibrary("tablet", true));
  const auto feeds = collections();
  ASSERT_EQ(feeds.size(), 2u);
  ASSERT_NO_FATAL_FAILURE(show("tablet"));
  tapItem(libraryScreen->_editBarButtonItem());
  ASSERT_TRUE(libraryScreen->isEditing());
  EXPECT_EQ(shelf()->embeddedToolbarItems().size(), 3u);
  EXPECT_FALSE(libraryScreen->_deleteBarButtonItem()->isEnabled());
  for (const auto &feed : feeds)
    ASSERT_NO_FATAL_FAILURE(tapView(shelf()->cellForObject(feed)));
  EXPECT_EQ(libraryScreen->bookEditingSet().size(), 2u);
  EXPECT_TRUE(libraryScreen->_deleteBarButtonItem()->isEnabled());
  EXPECT_TRUE(
      matchesGolden(picture(), QStringLiteral("library-editing-two-selected-tablet"), QStringLiteral("lib-shelf")));

  tapItem(libraryScreen->_deleteBarButtonItem());
  auto alert = topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->tag(), EDLibraryViewController::kDeleteAlertTag);
  EXPECT_EQ(alert->title(), EDLibraryTest_text("Delete_Multiple_Courses_Title"));
  EXPECT_TRUE(alert->message().contains(QStringLiteral("2")));
  EXPECT_EQ(buttons(alert), (QStringList{EDLibraryTest_text("Cancel"), EDLibraryTest_text("DeleteFromThisDevice"),
                                         EDLibraryTest_text("DeleteFromAllDevices")}));
  tapAlert(alert, 0);
  EXPECT_TRUE(libraryScreen->isEditing());
  EXPECT_EQ(libraryScreen->bookEditingSet().size(), 2u);

  // The deletions wait on the queue, so the marks they leave can be read.
  library->syncQueue()->setSuspended(true);
  tapItem(libraryScreen->_deleteBarButtonItem());
  tapAlert(topAlert(), 2);
  EXPECT_FALSE(libraryScreen->isEditing());
  for (const auto &feed : feeds) {
    EXPECT_TRUE(feed->miscFlags() & EDCourseMiscFlagUnenrollRequested);
    EXPECT_FALSE(feed->miscFlags() & EDCourseMiscFlagDeletedFromDeviceOnly);
  }

  const auto c1 = course("c1");
  tapItem(libraryScreen->_editBarButtonItem());
  ASSERT_NO_FATAL_FAILURE(tapCover("c1"));
  tapItem(libraryScreen->_deleteBarButtonItem());
  alert = topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), EDLibraryTest_text("Delete_Course_Title"));
  EXPECT_TRUE(alert->message().contains(QStringLiteral("Introduction to Optics")));
  EXPECT_EQ(buttons(alert), (QStringList{EDLibraryTest_text("Cancel"), EDLibraryTest_text("Delete")}));
  tapAlert(alert, 1);
  EXPECT_TRUE(c1->miscFlags() & EDCourseMiscFlagDeletedFromDeviceOnly);
  EXPECT_FALSE(c1->miscFlags() & EDCourseMiscFlagUnenrollRequested);
  EXPECT_FALSE(libraryScreen->isEditing());
}

// A pending course shows the approval alert, a blocked one the refusal, and neither opens; any
// other course opens in the study screen.
TEST_F(EDLibraryViewControllerTest, PendingAndBlockedCoursesAlertOthersOpen) {
  ASSERT_NO_FATAL_FAILURE(syncTheLibrary("phone"));
  ASSERT_NO_FATAL_FAILURE(show("phone"));
  struct Case {
    const char *id;
    const char *alertTitle; // null: opens
  };
  for (const Case c :
       {Case{"c10", "Pending Approval Title"}, Case{"c11", "Private request denied title"}, Case{"c1", nullptr}}) {
    SCOPED_TRACE(c.id);
    ASSERT_NO_FATAL_FAILURE(tapCover(QString::fromLatin1(c.id)));
    opened.clear();
    if (const auto notebook = study->notebookViewController())
      opened.push_back(notebook->course() ? notebook->course()->courseID() : QString());
    const auto alert = topAlert();
    if (!c.alertTitle) {
      EXPECT_FALSE(alert);
      EXPECT_EQ(opened, std::vector<QString>{"c1"});
      continue;
    }
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), EDLibraryTest_text(c.alertTitle));
    EXPECT_TRUE(opened.empty());
    tapAlert(alert, alert->cancelButtonIndex() >= 0 ? alert->cancelButtonIndex() : 0);
    // The refused course is deleted on the library's queue; the next tap waits until the shelf
    // has closed its gap.
    if (QLatin1String(c.id) == QLatin1String("c11")) {
      ASSERT_TRUE(runUntil(
          [&] {
            const auto order = shelfOrder();
            return std::find(order.begin(), order.end(), QStringLiteral("c11")) == order.end();
          },
          0));
      // The deletion's follow-up syncs load the other courses again for a moment, and a loading
      // course cannot be opened: wait until they are done.
      ASSERT_TRUE(runUntil(
          [&] {
            return library->syncQueue()->operationCount() == 0 &&
                   library->serverCoursesSyncQueue()->operationCount() == 0 && course("c1")->canManipulate();
          },
          0));
      settle();
    }
  }
}

// Course syncs wait while the shelf is dragged, and go on once it has stopped.
TEST_F(EDLibraryViewControllerTest, ADragPausesCourseSyncsUntilTheShelfStops) {
  ASSERT_NO_FATAL_FAILURE(syncTheLibrary("phone"));
  ASSERT_NO_FATAL_FAILURE(show("phone"));
  const auto grid = shelf()->gridView();
  const CGRect frame = grid->convertRectToView(grid->bounds(), nullptr);
  CGPoint at = CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame) + 100);
  platform::sendTouches(window, {{1, UITouchPhaseBegan, at}});
  for (int step = 0; step < 10; ++step) {
    advance(0.02);
    at.y -= 20;
    platform::sendTouches(window, {{1, UITouchPhaseMoved, at}});
  }
  EXPECT_TRUE(library->isCourseSyncingSuspended());
  // Held still before lifting: no fling, but the shelf was pulled past its end and springs back.
  advance(0.5);
  platform::sendTouches(window, {{1, UITouchPhaseMoved, at}});
  advance(0.5);
  platform::sendTouches(window, {{1, UITouchPhaseEnded, at}});
  processEvents();
  EXPECT_TRUE(library->isCourseSyncingSuspended());
  // Frame by frame until it rests.
  EXPECT_TRUE(runUntil([&] { return !library->isCourseSyncingSuspended(); }, 1.0 / 60, 300));
}

// Edit on the shelf, on the first launch of a user who teaches one of the courses (c12, whose
// record names the user its owner): the taught course is not offered for deletion, a studied one is;
// Done brings the taught course back.
TEST_F(EDLibraryViewControllerTest, ATaughtCourseCannotBeChosenForDeletionOnTheShelf) {
  ASSERT_NO_FATAL_FAILURE(NotebookScenarioTest::syncTheLibrary("phone", {}));
  const auto taught = course(QStringLiteral("c12"));
  ASSERT_TRUE(taught);
  EXPECT_TRUE(taught->isCourseTeacher()) << "the first sync knows the user teaches c12";
  ASSERT_NO_FATAL_FAILURE(show("phone"));
  ASSERT_TRUE(shelf()->cellForObject(taught));
  tapItem(libraryScreen->_editBarButtonItem());
  ASSERT_TRUE(libraryScreen->isEditing());
  const auto order = shelfOrder();
  EXPECT_EQ(std::count(order.begin(), order.end(), QStringLiteral("c12")), 0);
  // Wherever the taught course stood, a tap there chooses nothing that is taught.
  if (const auto cell = shelf()->cellForObject(taught)) {
    ASSERT_NO_FATAL_FAILURE(tapView(cell));
  }
  EXPECT_FALSE(libraryScreen->isObjectSelected(shelf(), taught));
  ASSERT_NO_FATAL_FAILURE(tapCover(QStringLiteral("c1")));
  EXPECT_TRUE(libraryScreen->isObjectSelected(shelf(), course(QStringLiteral("c1"))));
  for (const auto &chosen : libraryScreen->bookEditingSet())
    EXPECT_FALSE(std::dynamic_pointer_cast<EDBaseCourse>(chosen)->isCourseTeacher());
  tapItem(libraryScreen->_doneBarButtonItem());
  ASSERT_FALSE(libraryScreen->isEditing());
  EXPECT_EQ(shelfOrder().size(), order.size() + 1);
}

// Edit in the list on the phone: every row shows its selection mark in the room the row's
// content moved aside for, never over the thumbnail; a tapped row's mark is filled.
TEST_F(EDLibraryViewControllerTest, ListEditMarksStandBesideTheThumbnails) {
  ASSERT_NO_FATAL_FAILURE(syncTheLibrary("phone"));
  ASSERT_NO_FATAL_FAILURE(show("phone"));
  tapItem(libraryScreen->viewModeBarButtonItem());
  const auto list = libraryScreen->list();
  ASSERT_EQ(libraryScreen->topViewController(), list);
  tapItem(libraryScreen->_editBarButtonItem());
  ASSERT_TRUE(libraryScreen->isEditing());
  const auto table = list->tableView();
  const auto first =
      std::dynamic_pointer_cast<EDCourseCell>(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
  ASSERT_TRUE(first);
  ASSERT_NO_FATAL_FAILURE(tapView(first));
  settle();
  std::size_t rows = 0;
  for (const auto &visible : table->visibleCells()) {
    const auto cell = std::dynamic_pointer_cast<EDCourseCell>(visible);
    ASSERT_TRUE(cell);
    ++rows;
    const auto mark = cell->multiSelectedStateView();
    ASSERT_EQ(mark->superview(), cell->contentView());
    EXPECT_FALSE(CGRectIntersectsRect(mark->frame(), cell->imageView()->frame()))
        << cell->textLabel()->text().toStdString();
    EXPECT_EQ(cell->imageView()->frame().origin.x, 55);
  }
  EXPECT_GT(rows, 3u);
  const auto chosen =
      std::dynamic_pointer_cast<EDCourseCell>(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
  ASSERT_TRUE(chosen);
  EXPECT_TRUE(chosen->isMultiSelected());
  ASSERT_NO_FATAL_FAILURE(waitForListThumbnails());
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("library-list-editing-phone"), QStringLiteral("lib-shelf")));
}

// What the accessibility overlays read by key in the shelf and the list, and the library's
// methods they wrap, each still doing its own work.
TEST_F(EDLibraryViewControllerTest, AccessibilityKeysAndCallSitesOfShelfAndList) {
  ASSERT_NO_FATAL_FAILURE(syncTheLibrary("tablet"));
  OverlayProbe probe;
  ASSERT_TRUE(probe.watch<void()>("EDLibraryViewController", "_updateToolbarItems:"));
  ASSERT_TRUE(probe.watch<UIBarButtonItemPtr()>("EDLibraryViewController", "searchButtonItem"));
  ASSERT_TRUE(probe.watch<UIBarButtonItemPtr()>("EDLibraryViewController", "notepadBarButtonItem"));
  ASSERT_TRUE(probe.watch<UILabelPtr()>("EDCourseCell", "badgeLabel"));
  ASSERT_TRUE(probe.watch<void()>("EDEmptyBookshelfButton", "animationDidStop:finished:"));
  ASSERT_NO_FATAL_FAILURE(show("tablet"));
  QStringList calls = probe.take();
  for (const char *call : {"EDLibraryViewController _updateToolbarItems:", "EDLibraryViewController searchButtonItem"})
    EXPECT_TRUE(calls.contains(call)) << call;
  // Only the phone's bar shows it.
  EXPECT_TRUE(libraryScreen->notepadBarButtonItem());
  EXPECT_EQ(probe.take(), QStringList{"EDLibraryViewController notepadBarButtonItem"});
  const auto item = libraryScreen->viewModeBarButtonItem();

  const auto shelfCell = std::dynamic_pointer_cast<EDCourseShelfCell>(shelf()->cellForObject(course("c1")));
  ASSERT_TRUE(shelfCell);
  tapItem(item);
  const auto list = libraryScreen->list();
  ASSERT_EQ(libraryScreen->topViewController(), list);
  const auto row = std::dynamic_pointer_cast<EDCourseCell>(
      list->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
  ASSERT_TRUE(row);
  EXPECT_TRUE(probe.take().contains("EDCourseCell badgeLabel"));
  expectKeyReads({
      {libraryScreen, "_viewModeBarButtonItem", NSObjectVariant(item)},
      {shelfCell, "_binderSubtitle", NSObjectVariant(shelfCell->binderSubtitle())},
      {shelfCell, "_badgeLabel", NSObjectVariant(shelfCell->badgeLabel())},
      {row, "_badgeLabel", NSObjectVariant(row->badgeLabel())},
      {row, "_categoryLabel", NSObjectVariant(row->categoryLabel())},
      {row, "isMultiSelected", false},
  });

  // The empty shelf's button leaves once its animation finished, not before.
  auto button = EDEmptyBookshelfButton::button();
  window->addSubview(button);
  button->animationDidStop(nullptr, false);
  EXPECT_TRUE(button->superview());
  button->animationDidStop(nullptr, true);
  EXPECT_FALSE(button->superview());
  EXPECT_EQ(probe.take().count("EDEmptyBookshelfButton animationDidStop:finished:"), 2);
}
