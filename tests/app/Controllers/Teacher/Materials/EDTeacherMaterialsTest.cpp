// The Materials tab and its list over the fixture's course and library routes, on a tablet: the
// bars of normal, edit and offline mode, the selection count, removal and reordering reaching the
// server (and their failures brought back from it), the reload rule, kinds and the folded search,
// and My Materials' loading, refresh and deletion. Pictures are checked against goldens in
// tests/fixtures/teacher.

#include "../../../../platform/QuartzCore/GoldenImage.h"
#include "../../../Teacher/TeacherMaterialTest.h"
#include "../../LaunchedScreens.h"
#include "FakeMediaBackend.h"
#include "OverlayProbe.h"
#include "ServiceRegistryScope.h"
#include "TestPhotoLibrary.h"
#include "TeacherFixtureRoutes.h"

#include "Controllers/Library/EDCourseCoverCache.h"
#include "Controllers/Teacher/EDFileUploadMetadataViewController.h"
#include "Controllers/Teacher/EDTeacherCoursesViewController.h"
#include "Controllers/Teacher/Import/EDEnhancedLinkMetadataViewController.h"
#include "Controllers/Teacher/Import/EDStoreSearchMaterialViewController.h"
#include "Controllers/Teacher/Materials/EDEditMetadataViewController.h"
#include "Controllers/Teacher/Materials/EDFilterTableCell.h"
#include "Controllers/Teacher/Materials/EDTeacherMaterialsViewController.h"
#include "Controllers/Teacher/Materials/LMRMaterialViewer.h"
#include "Controllers/Teacher/Media/EDMediaAssetPickerViewController.h"
#include "Controllers/Teacher/Media/EDMediaGroupPickerViewController.h"
#include "Controllers/Teacher/Media/EDMediaPickerController.h"
#include "Teacher/EDAssetUploadStream.h"
#include "Services/Applications/URLOpenPolicy.h"
#include "Network/LMRImageUtils.h"
#include "Shell/Root/EDRootViewController.h"
#include "Sync/EDMaterialManager.h"
#include "Teacher/LMRMaterial.h"
#include "SystemConfiguration/SCNetworkReachability.h"

#include "UIKit/UIAlertView.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIRefreshControl.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UITabBarItem.h"
#include "UIKit/UIWindow.h"
#include "UIKit/_UIAlertWindow.h"

#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>

using namespace lumora::test;

namespace {

class EDTeacherMaterialsTest : public TeacherMaterialTest {
protected:
  void SetUp() override {
    TeacherMaterialTest::SetUp();
    useProfile(*UIDeviceProfile::builtInProfileNamed(QStringLiteral("tablet")));
    screens = std::make_unique<LaunchedScreens>();
    putMaterials({material("A", "Atoms", "doc"), material("B", "Beams", "software"), material("C", "Colour", "video"),
                  material("D", "Diffraction", "doc")});
  }
  void TearDown() override {
    platform::setNetworkStatus(2);
    dismissAlerts();
    if (window) window->setRootViewController(nullptr);
    window.reset();
    tab.reset();
    list.reset();
    if (const auto images = LMRImageUtils::sharedInstance()) images->downloadQueue()->waitUntilAllOperationsAreFinished();
    waitForOtherThreads();
    processEvents();
    // Turned back once no window is left to rotate.
    UIDevice::currentDevice()->setOrientation(UIDeviceOrientationPortrait);
    EDRootViewController::setSharedInstance(nullptr);
    EDCourseCoverCache::setSharedInstance(nullptr);
    processEvents();
    screens.reset();
    EDMaterialManager::setSharedInstance(nullptr);
    LMRImageUtils::setSharedInstance(nullptr);
    TeacherMaterialTest::TearDown();
  }

  static QVariantMap material(const char *id, const char *name, const char *type, int rank = -1) {
    return materialRecord(QLatin1String(id), QString::fromUtf8(name), rank < 0 ? QVariant() : QVariant(rank),
                          QLatin1String(type));
  }
  // The server's C1 with these materials, ranked in order, and it as the session's course.
  void putMaterials(QVariantList records) {
    QVariantMap course = *teachers->course(QStringLiteral("C1"));
    for (qsizetype i = 0; i < records.size(); ++i) {
      auto m = records[i].toMap();
      if (!m.contains(QStringLiteral("rank"))) m[QStringLiteral("rank")] = i;
      records[i] = m;
    }
    course[QStringLiteral("materials")] = records;
    teachers->putCourse(teacher.store.dsid, course);
    openCourse(this->course);
  }

  // The tab in a tab bar in a landscape window, told of the course as the container tells it.
  void showTab() {
    landscape();
    tab = EDTeacherViewController::initForTeacher<EDTeacherMaterialsViewController>();
    tabs = std::make_shared<UITabBarController>();
    tabs->setViewControllers({std::make_shared<UIViewController>(), tab});
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    tabs->setSelectedViewController(tab);
    tab->currentCourseDidUpdate();
    settle();
    // The feeds section comes with the course's feeds, fetched from the server.
    if (!teachers->course(QStringLiteral("C1"))->value(QStringLiteral("feeds")).toList().isEmpty()) {
      ASSERT_TRUE(runUntil([&] { return tab->leftVC()->tableView()->numberOfSections() == 2; }, 0));
    }
    settle();
  }
  void landscape() {
    UIDevice::currentDevice()->setOrientation(UIDeviceOrientationLandscapeLeft);
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 1024, 768));
  }
  void settle() {
    if (window) window->layoutIfNeeded();
    waitForOtherThreads();
    processEvents();
    advance(0.5);
    if (window) window->layoutIfNeeded();
  }
  const EDTeacherMaterialsListViewControllerPtr &rows() const { return tab ? tab->rightVC() : list; }
  QStringList shownNames() const {
    QStringList names;
    for (const auto &m : rows()->shownList()) names << m->name();
    return names;
  }
  void select(int row) {
    const auto table = rows()->tableView();
    const NSIndexPath path = NSIndexPath::indexPathForRow(row, 0);
    table->selectRowAtIndexPathAnimatedScrollPosition(path, false, UITableViewScrollPositionNone);
    rows()->didSelectRowAtIndexPath(table, path);
  }
  QString editTitle() { return tab->editNavigationTitle()->text(); }
  // Runs until the request under the list's overlay has ended and the overlay has faded out.
  void waitForOverlay() {
    EXPECT_TRUE(runUntil([&] { return rows()->tableView()->isScrollEnabled(); }, 0));
    settle();
    EXPECT_TRUE(runUntil([&] { return rows()->loadingView()->isHidden(); }, 0.1));
  }
  int dismissAlerts() {
    int n = 0;
    while (const auto alert = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top())) {
      alert->dismissWithClickedButtonIndexAnimated(alert->cancelButtonIndex(), false);
      processEvents();
      ++n;
    }
    return n;
  }
  std::vector<FixtureRequest> sent(const QByteArray &method, const QString &prefix) const {
    std::vector<FixtureRequest> found;
    for (const auto &r : podRequests())
      if (r.method == method && r.path.startsWith(podPath(prefix))) found.push_back(r);
    return found;
  }
  QImage picture() { return screenPicture(*window); }

  std::unique_ptr<LaunchedScreens> screens;
  UIWindowPtr window;
  UITabBarControllerPtr tabs;
  EDTeacherMaterialsViewControllerPtr tab;
  EDTeacherMaterialsListViewControllerPtr list;
};

TEST_F(EDTeacherMaterialsTest, TheTabListsTheCourseByRankWithAddAndEdit) {
  putMaterials({material("A", "Atoms", "doc", 3), material("B", "Beams &amp; Rays", "software", 1),
                material("C", "", "video", 2)});
  showTab();
  EXPECT_EQ(shownNames(), (QStringList{"Beams &amp; Rays", "", "Atoms"}));
  const auto cell = std::dynamic_pointer_cast<EDTeacherMaterialCell>(
      rows()->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->materialTitle()->text(), QStringLiteral("Beams & Rays"));
  EXPECT_TRUE(tab->addBarButtonItem());
  EXPECT_TRUE(tab->editBarButtonItem());
  EXPECT_TRUE(rows()->messageView()->isHidden());
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("materials-tab-normal"), QStringLiteral("teacher")));

  // Without materials: no Edit, and the empty text.
  putMaterials({});
  tab->currentCourseDidUpdate();
  settle();
  EXPECT_TRUE(shownNames().isEmpty());
  EXPECT_FALSE(tab->editBarButtonItem());
  EXPECT_FALSE(rows()->messageView()->isHidden());
  EXPECT_EQ(rows()->messageView()->text(), QStringLiteral("This course has no materials yet. Tap + to add some."));
}

// A tapped material opens by its kind with a new viewer each time: web links outside, through the
// open-URL policy; the list stays.
TEST_F(EDTeacherMaterialsTest, ATappedMaterialOpensInTheViewer) {
  QStringList opened;
  platform::setDesktopURLOpener([&](const NSURL &url) {
    opened << url.absoluteString();
    return true;
  });
  putMaterials({material("A", "Atoms", "web"), material("B", "Beams", "web")});
  showTab();
  select(1);
  settle();
  EXPECT_EQ(opened, QStringList{"https://www.other.test/B"});
  const auto first = rows()->materialViewer();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->viewControllerToPresentMaterial(), rows());
  rows()->tableView()->deselectRowAtIndexPathAnimated(NSIndexPath::indexPathForRow(1, 0), false);
  select(0);
  settle();
  EXPECT_EQ(opened, (QStringList{"https://www.other.test/B", "https://www.other.test/A"}));
  EXPECT_NE(rows()->materialViewer(), first);
  EXPECT_EQ(tabs->selectedViewController(), tab) << "the list stays";
  platform::resetURLOpenHandlers();
}

// Edit mode: the counted title, Select All / None, Trash only with a selection, the other tabs off.
TEST_F(EDTeacherMaterialsTest, EditModeCountsTheSelection) {
  showTab();
  tab->didtapEdit(nullptr);
  settle();
  EXPECT_EQ(editTitle(), QStringLiteral("Edit Materials"));
  ASSERT_TRUE(tab->selectAllBarButtonItem() && tab->trashBarButtonItem());
  EXPECT_EQ(tab->selectAllBarButtonItem()->title(), QStringLiteral("Select All"));
  EXPECT_FALSE(tab->trashBarButtonItem()->isEnabled());
  EXPECT_FALSE(tabs->tabBar()->items().front()->isEnabled());
  EXPECT_TRUE(tab->courseTitleString().isNull());

  select(1);
  EXPECT_EQ(editTitle(), QStringLiteral("1 selected material"));
  EXPECT_TRUE(tab->trashBarButtonItem()->isEnabled());
  EXPECT_EQ(tab->selectAllBarButtonItem()->title(), QStringLiteral("Select None"));
  settle();
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("materials-tab-editing"), QStringLiteral("teacher")));

  // Select All with one already selected holds each material once.
  tab->selectAllBarButtonItem()->setTitle(QStringLiteral("Select All"));
  tab->didTapSelectAll(tab->selectAllBarButtonItem());
  EXPECT_EQ(rows()->selectedMaterials().size(), 4);
  EXPECT_EQ(editTitle(), QStringLiteral("4 selected materials"));
  tab->didTapSelectAll(tab->selectAllBarButtonItem());
  EXPECT_TRUE(rows()->selectedMaterials().isEmpty());
  EXPECT_EQ(editTitle(), QStringLiteral("Edit Materials"));

  tab->didTapDone(nullptr);
  settle();
  EXPECT_FALSE(rows()->tableView()->isEditing());
  EXPECT_TRUE(tabs->tabBar()->items().front()->isEnabled());
  EXPECT_TRUE(sent("PUT", QStringLiteral("/courses/C1/materials")).empty()); // nothing moved
}

// Three removals, the second refused: all three are asked for, the refused one comes back from
// the server, the overlay ends and the teacher hears of it once.
TEST_F(EDTeacherMaterialsTest, ARefusedRemovalComesBackFromTheServer) {
  showTab();
  tab->didtapEdit(nullptr);
  select(0);
  select(1);
  select(2);
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "DELETE", podPath(QStringLiteral("/courses/C1/materials/B")),
                   teacherFault(TeacherErrorScenario::ServerError));
  // Trash asks first: the confirmation names the three, Done and Select All wait for it.
  tab->didTapTrash(tab->trashBarButtonItem());
  settle();
  ASSERT_TRUE(tab->deleteConfirmationPopover());
  EXPECT_TRUE(tab->deleteConfirmationPopover()->isPopoverVisible());
  EXPECT_EQ(tab->materialDeleteConfirmationViewController()->numberOfSelectedMaterials(), 3);
  EXPECT_FALSE(tab->doneBarButtonItem()->isEnabled());
  tab->materialDeleteConfirmationViewController()->didTapRemoveMaterialsFromCourse(nullptr);
  // Edit and + wait for the removals: read before any answer is handled, which on a quick machine
  // may be within the settling below.
  EXPECT_FALSE(tab->editBarButtonItem()->isEnabled());
  EXPECT_FALSE(tab->addBarButtonItem()->isEnabled());
  settle();
  EXPECT_FALSE(tab->deleteConfirmationPopover()->isPopoverVisible());
  EXPECT_TRUE(runUntil([&] { return sent("GET", QStringLiteral("/courses/C1")).size() >= 1; }, 0));
  waitForOverlay();
  EXPECT_EQ(sent("DELETE", QStringLiteral("/courses/C1/materials/")).size(), 3u);
  EXPECT_EQ(shownNames(), (QStringList{"Beams", "Diffraction"}));
  EXPECT_EQ(courseMaterialIds(), (QStringList{"B@1", "D@3"}));
  EXPECT_TRUE(rows()->selectedMaterials().isEmpty());
  EXPECT_FALSE(rows()->tableView()->isEditing());
  EXPECT_TRUE(tab->addBarButtonItem()->isEnabled());
  EXPECT_LE(dismissAlerts(), 1);
}

// D dragged to the top: the ranks are written at once and sent as one map at Done; a refused map
// brings the server's order back.
TEST_F(EDTeacherMaterialsTest, MovedRanksGoAsOneMapAtDoneAndARefusalRestoresTheOrder) {
  struct Case {
    const char *name;
    bool refused;
    QStringList shown;
    QStringList server;
  };
  const Case cases[] = {
      {"accepted", false, {"Diffraction", "Atoms", "Beams", "Colour"}, {"A@1", "B@2", "C@3", "D@0"}},
      {"refused", true, {"Atoms", "Beams", "Colour", "Diffraction"}, {"A@0", "B@1", "C@2", "D@3"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    putMaterials({material("A", "Atoms", "doc"), material("B", "Beams", "software"), material("C", "Colour", "video"),
                  material("D", "Diffraction", "doc")});
    showTab();
    if (c.refused)
      server->setFault(QLatin1String(FixtureHost::kTeacherPod), "PUT", podPath(QStringLiteral("/courses/C1/materials")),
                       teacherFault(TeacherErrorScenario::ServerError));
    tab->didtapEdit(nullptr);
    const auto table = rows()->tableView();
    ASSERT_TRUE(rows()->canMoveRowAtIndexPath(table, NSIndexPath::indexPathForRow(3, 0)));
    rows()->moveRowAtIndexPathToIndexPath(table, NSIndexPath::indexPathForRow(3, 0), NSIndexPath::indexPathForRow(0, 0));
    EXPECT_EQ(rows()->materialsDataSource()->at(0)->rank().toInt(), 0);
    EXPECT_EQ(rows()->materialsDataSource()->at(3)->rank().toInt(), 3);
    tab->didTapDone(nullptr);
    EXPECT_TRUE(runUntil([&] { return !sent("PUT", QStringLiteral("/courses/C1/materials")).empty(); }, 0));
    waitForOverlay();
    const auto puts = sent("PUT", QStringLiteral("/courses/C1/materials"));
    ASSERT_EQ(puts.size(), 1u);
    const QVariantMap rankMap = jsonOf(puts[0].body).toMap().value(QStringLiteral("rankMap")).toMap();
    EXPECT_EQ(rankMap.value(QStringLiteral("D")).toInt(), 0);
    EXPECT_EQ(rankMap.value(QStringLiteral("A")).toInt(), 1);
    EXPECT_EQ(shownNames(), c.shown);
    EXPECT_EQ(courseMaterialIds(), c.server);
    EXPECT_EQ(dismissAlerts(), c.refused ? 1 : 0);
    server->clearFaults();
    server->clearRequests();
    if (window) window->setRootViewController(nullptr);
  }
}

// The course's reload replaces the list when ids or order differ, not only the count.
TEST_F(EDTeacherMaterialsTest, AReloadFollowsTheCourseAtTheSameCount) {
  showTab();
  putMaterials({material("D", "Diffraction", "doc"), material("A", "Atoms", "doc"), material("B", "Beams", "software"),
                material("E", "Echoes", "audio")});
  tab->currentCourseDidUpdate();
  settle();
  EXPECT_EQ(shownNames(), (QStringList{"Diffraction", "Atoms", "Beams", "Echoes"}));
}

// Kinds and search: "doc" and "software" filter by the type tables; a search folds case and
// diacritics over the whole list whatever the kind, and an empty field shows all again.
TEST_F(EDTeacherMaterialsTest, KindsFilterAndTheSearchFoldsCaseAndDiacritics) {
  putMaterials({material("A", "Paul Éluard, poems", "doc"), material("B", "Beams", "software"),
                material("C", "ELUARD on film", "video"), material("D", "Diffraction", "doc_pdf"),
                material("E", "Straße der Optik", "video")});
  showTab();
  struct Case {
    const char *type;
    QStringList shown;
  };
  const Case kinds[] = {{"doc", {"Paul Éluard, poems", "Diffraction"}}, {"software", {"Beams"}}, {"audio", {}}};
  for (const auto &c : kinds) {
    SCOPED_TRACE(c.type);
    tab->didSelect(QLatin1String(c.type));
    EXPECT_EQ(shownNames(), c.shown);
  }
  EXPECT_EQ(rows()->messageView()->text(), QStringLiteral("There is no audio here."));

  tab->didSelect(QStringLiteral("software"));
  rows()->textDidChange(nullptr, QStringLiteral("eluard"));
  EXPECT_EQ(shownNames(), (QStringList{"Paul Éluard, poems", "ELUARD on film"}));
  EXPECT_EQ(rows()->selectionType(), QStringLiteral("search"));
  // Both sides folded, the query too; a sharp s is "ss".
  const struct {
    const char *query;
    QStringList shown;
  } searches[] = {{"ÉLUARD", {"Paul Éluard, poems", "ELUARD on film"}},
                  {"strasse", {"Straße der Optik"}},
                  {"STRAẞE", {"Straße der Optik"}}};
  for (const auto &q : searches) {
    SCOPED_TRACE(q.query);
    rows()->textDidChange(nullptr, QString::fromUtf8(q.query));
    EXPECT_EQ(shownNames(), q.shown);
  }
  rows()->textDidChange(nullptr, QStringLiteral("zzz"));
  EXPECT_TRUE(shownNames().isEmpty());
  EXPECT_EQ(rows()->messageView()->text(), QStringLiteral("No Results"));
  rows()->textDidChange(nullptr, QString());
  EXPECT_EQ(shownNames().size(), 5);
  EXPECT_EQ(rows()->selectionType(), QStringLiteral("all"));

  // A renamed material, and one put before the rest, are matched by their names as they are now.
  const auto &all = rows()->materialsDataSource();
  all->at(1)->setName(QStringLiteral("Beams after Éluard"));
  auto added = std::make_shared<LMRMaterial>();
  added->setExternalId(QStringLiteral("F"));
  added->setName(QStringLiteral("Eluard again"));
  all->insert(0, added);
  all->at(1)->setName(QStringLiteral("Paul Eluard"));
  rows()->textDidChange(nullptr, QStringLiteral("éluard"));
  EXPECT_EQ(shownNames(), (QStringList{"Eluard again", "Paul Eluard", "Beams after Éluard", "ELUARD on film"}));

  // Renamed after its name was folded: found by the new name, no longer by the old one.
  rows()->textDidChange(nullptr, QStringLiteral("diffraction"));
  EXPECT_EQ(shownNames(), (QStringList{"Diffraction"}));
  all->at(4)->setName(QStringLiteral("Réfraction"));
  rows()->textDidChange(nullptr, QStringLiteral("diffraction"));
  EXPECT_TRUE(shownNames().isEmpty());
  rows()->textDidChange(nullptr, QStringLiteral("refraction"));
  EXPECT_EQ(shownNames(), (QStringList{"Réfraction"}));
  // The matches stay the materials found, whatever the list does after.
  all->removeAt(4);
  EXPECT_EQ(shownNames(), (QStringList{"Réfraction"}));
}

// A keystroke that keeps the matches leaves the rows as they were; once a material changed
// meanwhile, the same matches show it as it is now.
TEST_F(EDTeacherMaterialsTest, AKeystrokeWithTheSameMatchesShowsAMaterialChangedMeanwhile) {
  putMaterials({material("A", "Optics one", "doc"), material("B", "Optics two", "doc"), material("C", "Waves", "doc")});
  showTab();
  const auto titles = [&] {
    settle();
    QStringList shown;
    for (NSInteger r = 0; r < rows()->tableView()->numberOfRowsInSection(0); ++r)
      if (const auto cell = std::dynamic_pointer_cast<EDTeacherMaterialCell>(
              rows()->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(r, 0))))
        shown << cell->materialTitle()->text();
    return shown;
  };
  rows()->textDidChange(nullptr, QStringLiteral("opt"));
  EXPECT_EQ(titles(), (QStringList{"Optics one", "Optics two"}));
  const auto first = rows()->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
  rows()->textDidChange(nullptr, QStringLiteral("opti"));
  EXPECT_EQ(titles(), (QStringList{"Optics one", "Optics two"}));
  EXPECT_EQ(rows()->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)), first)
      << "the same rows: kept as they are";
  rows()->shownList().at(1)->setName(QStringLiteral("Optics three"));
  rows()->textDidChange(nullptr, QStringLiteral("optic"));
  EXPECT_EQ(titles(), (QStringList{"Optics one", "Optics three"}));
  // Another filter between two keystrokes with the same matches: the search shows its own again.
  tab->didSelect(QStringLiteral("doc"));
  EXPECT_EQ(shownNames().size(), 3);
  rows()->textDidChange(nullptr, QStringLiteral("optics"));
  EXPECT_EQ(titles(), (QStringList{"Optics one", "Optics three"}));
}

// Losing the connection while editing ends edit mode; offline the bar offers Add only and rows
// take no taps.
TEST_F(EDTeacherMaterialsTest, OfflineEndsEditModeAndLeavesAddAlone) {
  showTab();
  tab->didtapEdit(nullptr);
  select(0);
  platform::setNetworkStatus(0);
  settle();
  EXPECT_FALSE(rows()->tableView()->isEditing());
  EXPECT_TRUE(tab->addBarButtonItem());
  EXPECT_FALSE(tab->editBarButtonItem());
  EXPECT_FALSE(rows()->shouldHighlightRowAtIndexPath(rows()->tableView(), NSIndexPath::indexPathForRow(0, 0)));
  settle();
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("materials-tab-offline"), QStringLiteral("teacher")));
  // Back online while the tab still shows: its overlay's fade ends before the window goes.
  platform::setNetworkStatus(2);
  settle();
  EXPECT_TRUE(tab->editBarButtonItem());
}

// My Materials: the library loads under the overlay, Edit appears with materials, a failed
// refresh ends the indicator and keeps the rows, and Trash asks before deleting.
TEST_F(EDTeacherMaterialsTest, MyMaterialsLoadsRefreshesAndAsksBeforeDeleting) {
  const auto made = EDTeacherScreens::makeMyMaterials();
  list = std::dynamic_pointer_cast<EDTeacherMaterialsListViewController>(made);
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->isMyMaterialsMode());
  landscape();
  const auto navigation = std::make_shared<UINavigationController>(list);
  window->setRootViewController(navigation);
  window->makeKeyAndVisible();
  waitForOverlay();
  EXPECT_EQ(shownNames(), (QStringList{"Atlas", "Zoo"}));
  EXPECT_EQ(list->navigationItem()->title(), QStringLiteral("My Materials"));
  EXPECT_EQ(list->navigationItem()->rightBarButtonItems().front(), list->editButton());
  EXPECT_EQ(list->filterButton()->title(), QStringLiteral("Materials (2)"));
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("my-materials"), QStringLiteral("teacher")));

  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "GET", podPath(QStringLiteral("/teachers/5150/materials")),
                   teacherFault(TeacherErrorScenario::ServerError));
  ASSERT_TRUE(list->refreshControl());
  list->refreshControl()->beginRefreshing();
  list->refreshMaterials();
  // The pull's indicator ends with the refused answer.
  EXPECT_TRUE(runUntil([&] { return !list->refreshControl()->isRefreshing(); }, 0));
  settle();
  EXPECT_EQ(sent("GET", QStringLiteral("/teachers/5150/materials")).size(), 2u); // the load and the pull
  EXPECT_EQ(shownNames(), (QStringList{"Atlas", "Zoo"}));
  EXPECT_LE(dismissAlerts(), 1);
  server->clearFaults();
  server->clearRequests();

  list->didTapEditTeacherMaterials(nullptr);
  select(0);
  EXPECT_TRUE(list->trashBarButtonItem()->isEnabled());
  list->didTapDelete(nullptr);
  processEvents();
  const auto ask = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top());
  ASSERT_TRUE(ask);
  EXPECT_EQ(ask->title(), QStringLiteral("Are you sure you want to remove materials from Syllabrix"));
  ask->dismissWithClickedButtonIndexAnimated(0, false); // Cancel
  processEvents();
  EXPECT_TRUE(list->trashBarButtonItem()->isEnabled());
  EXPECT_TRUE(sent("DELETE", QStringLiteral("/teachers/")).empty());

  list->didTapDelete(nullptr);
  processEvents();
  const auto again = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top());
  ASSERT_TRUE(again);
  again->dismissWithClickedButtonIndexAnimated(1, false); // Remove
  processEvents();
  EXPECT_TRUE(runUntil([&] { return !sent("DELETE", QStringLiteral("/teachers/5150/materials/M1")).empty(); }, 0));
  waitForOverlay();
  EXPECT_EQ(shownNames(), (QStringList{"Zoo"}));
  EXPECT_FALSE(list->tableView()->isEditing());
}

// The scenario's broken answers, each with what the screen shows for it: My Materials' pull over
// a library cut short, an object in place of the list, or a 500 keeps the rows it had, ends the
// pull and tells the teacher once; a material from My Materials refused by the course (500 on
// the association) brings the course's own rows back after the overlay, with one alert.
TEST_F(EDTeacherMaterialsTest, BrokenAnswersKeepTheRowsAndAlertOnce) {
  const QString library = podPath(QStringLiteral("/teachers/5150/materials"));
  const struct {
    const char *name;
    FixtureFault fault;
  } pulls[] = {
      {"library truncated", FixtureFault::truncatedAt(12)},
      {"an object instead of a list", FixtureFault::withStatus(200, R"({"materials":[{"externalId":"M9"}]})")},
      {"500", teacherFault(TeacherErrorScenario::ServerError)},
  };
  list = std::dynamic_pointer_cast<EDTeacherMaterialsListViewController>(EDTeacherScreens::makeMyMaterials());
  ASSERT_TRUE(list);
  landscape();
  window->setRootViewController(std::make_shared<UINavigationController>(list));
  window->makeKeyAndVisible();
  waitForOverlay();
  ASSERT_EQ(shownNames(), (QStringList{"Atlas", "Zoo"}));
  for (const auto &c : pulls) {
    SCOPED_TRACE(c.name);
    server->setFault(QLatin1String(FixtureHost::kTeacherPod), "GET", library, c.fault);
    list->refreshControl()->beginRefreshing();
    list->refreshMaterials();
    EXPECT_TRUE(runUntil([&] { return !list->refreshControl()->isRefreshing(); }, 0));
    settle();
    EXPECT_EQ(shownNames(), (QStringList{"Atlas", "Zoo"}));
    EXPECT_EQ(list->filterButton()->title(), QStringLiteral("Materials (2)"));
    EXPECT_EQ(dismissAlerts(), 1);
    server->clearFaults();
  }
  window->setRootViewController(nullptr);
  list.reset();

  // The association refused.
  showTab();
  const QStringList before = shownNames();
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "POST", podPath(QStringLiteral("/courses/C1/materials")),
                   teacherFault(TeacherErrorScenario::ServerError));
  auto atlas = std::make_shared<LMRMaterial>();
  atlas->setExternalId(QStringLiteral("M1"));
  atlas->setName(QStringLiteral("Atlas"));
  rows()->setMaterialsToAdd({atlas});
  rows()->updateTableView();
  EXPECT_TRUE(runUntil([&] { return !sent("POST", QStringLiteral("/courses/C1/materials")).empty(); }, 0));
  waitForOverlay();
  EXPECT_EQ(shownNames(), before);
  EXPECT_FALSE(courseMaterialIds().join(u',').contains(QStringLiteral("M1")));
  EXPECT_EQ(dismissAlerts(), 1);
}

// My Materials' filter button opens the filter list in a 320 × 350 popover whose choice filters
// the list and closes it; a row's info button opens its info popover pointing right, whose Edit
// closes it and opens the material's form as a form sheet: Edit Material Info for a document,
// the link form for a web link.
TEST_F(EDTeacherMaterialsTest, MyMaterialsOpensTheFilterListTheInfoPopoverAndItsEditForm) {
  materials->putMaterial(teacher.store.dsid, materialRecord(QStringLiteral("M3"), QStringLiteral("Notes"), {},
                                                            QStringLiteral("doc")));
  list = std::dynamic_pointer_cast<EDTeacherMaterialsListViewController>(EDTeacherScreens::makeMyMaterials());
  ASSERT_TRUE(list);
  landscape();
  const auto navigation = std::make_shared<UINavigationController>(list);
  window->setRootViewController(navigation);
  window->makeKeyAndVisible();
  waitForOverlay();
  ASSERT_EQ(shownNames(), (QStringList{"Atlas", "Zoo", "Notes"}));

  UIEventGenerator gen(window);
  list->didTapFilterButton(list->filterButton());
  settle();
  const auto filters = list->listPopoverController();
  ASSERT_TRUE(filters && filters->isPopoverVisible());
  const auto filterNavigation = std::dynamic_pointer_cast<UINavigationController>(filters->contentViewController());
  ASSERT_TRUE(filterNavigation);
  EXPECT_EQ(filterNavigation->preferredContentSize(), CGSizeMake(320, 350));
  const auto page = std::dynamic_pointer_cast<EDTeacherMaterialsPageViewController>(filterNavigation->topViewController());
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->isAddingFromTeacherMaterials() == list->isAddingFromTeacherMaterials());
  UITableViewCellPtr documents;
  for (const auto &row : page->tableView()->visibleCells())
    if (const auto filter = std::dynamic_pointer_cast<EDFilterTableCell>(row); filter && filter->title()->text() == "Documents")
      documents = row;
  ASSERT_TRUE(documents);
  gen.tapView(documents);
  settle();
  EXPECT_EQ(list->selectionType(), QStringLiteral("doc"));
  EXPECT_EQ(shownNames(), (QStringList{"Notes"}));
  EXPECT_FALSE(filters->isPopoverVisible());

  struct Case {
    const char *name;
    bool webLink;
  };
  for (const Case &c : {Case{"Notes", false}, Case{"Atlas", true}}) {
    SCOPED_TRACE(c.name);
    list->didSelectIndexPathWithSelectionType(NSIndexPath::indexPathForRow(0, 0), c.webLink ? "all" : "doc");
    settle();
    const auto cell = std::dynamic_pointer_cast<EDTeacherMaterialCell>(
        list->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(cell);
    gen.tapView(cell->infoButton());
    settle();
    const auto popover = list->listPopoverController();
    ASSERT_TRUE(popover && popover->isPopoverVisible());
    EXPECT_EQ(popover->popoverArrowDirection(), UIPopoverArrowDirectionRight);
    const auto infoNavigation = std::dynamic_pointer_cast<UINavigationController>(popover->contentViewController());
    const auto info = std::dynamic_pointer_cast<EDTeacherMaterialInfoViewController>(infoNavigation->topViewController());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->material()->name(), QString::fromLatin1(c.name));
    info->didTapEdit();
    settle();
    EXPECT_FALSE(popover->isPopoverVisible());
    const auto sheet = std::dynamic_pointer_cast<UINavigationController>(list->presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->modalPresentationStyle(), UIModalPresentationFormSheet);
    if (c.webLink) {
      const auto form = std::dynamic_pointer_cast<EDEnhancedLinkMetadataViewController>(sheet->topViewController());
      ASSERT_TRUE(form);
      EXPECT_TRUE(form->isEditingMaterial());
      EXPECT_EQ(form->material()->name(), "Atlas");
    } else {
      const auto form = std::dynamic_pointer_cast<EDEditMetadataViewController>(sheet->topViewController());
      ASSERT_TRUE(form);
      EXPECT_EQ(form->material()->name(), "Notes");
    }
    list->dismissViewControllerAnimatedCompletion(false);
    settle();
  }

  // The library's Add: its menu without the library row, three rows in 132 points.
  list->didTapAddToTeacherMaterials(list->addButton());
  settle();
  const auto menu = list->addMaterialViewController();
  EXPECT_EQ(list->presentedViewController(), menu);
  EXPECT_EQ(menu->currentConfiguration(), 1);
  EXPECT_FALSE(menu->fromMyMaterialsButton());
  EXPECT_EQ(menu->preferredContentSize(), CGSizeMake(280, 132));
  EXPECT_EQ(menu->searchStore()->frame().origin.y, 0);
  list->dismissViewControllerAnimatedCompletion(false);
  settle();
}

// The tab's Add opens a fresh menu in a popover at the item: an owner's four rows (176 points),
// each under a line but the first; a contributor's three (132), Search Store on top. Search Store
// opens the store search as a page sheet (the menu goes first); offline, a row shows the alert
// and opens nothing.
TEST_F(EDTeacherMaterialsTest, TheAddMenuByRoleItsStoreRowAndOffline) {
  showTab();
  tab->didTapAdd(tab->addBarButtonItem());
  settle();
  const auto menu = tab->addMaterialViewController();
  ASSERT_TRUE(menu);
  EXPECT_EQ(tab->presentedViewController(), menu);
  EXPECT_EQ(menu->currentConfiguration(), 0);
  EXPECT_EQ(menu->preferredContentSize(), CGSizeMake(280, 176));
  const auto rowsOf = [](const EDAddMaterialsViewControllerPtr &m) {
    QStringList out;
    for (const auto &row : {m->fromMyMaterialsButton(), m->searchStore(), m->existingPhotoVideo(), m->corvaneWebLinkButton()})
      if (row && !row->isHidden())
        out << QStringLiteral("%1@%2").arg(row->titleForState(UIControlStateNormal)).arg(row->frame().origin.y);
    return out;
  };
  EXPECT_EQ(rowsOf(menu), (QStringList{"My Materials@0", "Search Store@44", "Existing Photo or Video@88",
                                       "Corvane or Web Link@132"}));
  EXPECT_EQ(menu->fromMyMaterialsButton()->layer()->sublayers().size() < menu->searchStore()->layer()->sublayers().size(),
            true);
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("materials-add-menu"), QStringLiteral("teacher")));

  menu->didTapSearchStore(menu->searchStore());
  settle();
  const auto store = std::dynamic_pointer_cast<UINavigationController>(tab->presentedViewController());
  ASSERT_TRUE(store);
  EXPECT_EQ(store->modalPresentationStyle(), UIModalPresentationPageSheet);
  EXPECT_TRUE(std::dynamic_pointer_cast<EDStoreSearchMaterialViewController>(store->topViewController()));
  tab->dismissViewControllerAnimatedCompletion(false);
  settle();

  // A contributor's menu, made afresh: no library row.
  LMRQXSession::sharedInstance()->teacherSessionData()->setCurrentLiteCourses(
      {liteCourse(QStringLiteral("C1"), QStringLiteral("EDITOR"))});
  openCourse(liteCourse(QStringLiteral("C1"), QStringLiteral("EDITOR")));
  tab->didTapAdd(tab->addBarButtonItem());
  settle();
  const auto contributors = tab->addMaterialViewController();
  ASSERT_NE(contributors, menu);
  EXPECT_TRUE(contributors->isContributor());
  EXPECT_EQ(contributors->preferredContentSize(), CGSizeMake(280, 132));
  EXPECT_EQ(rowsOf(contributors), (QStringList{"Search Store@0", "Existing Photo or Video@44", "Corvane or Web Link@88"}));

  platform::setNetworkStatus(0);
  settle();
  contributors->didTapExistingPhotoVideo(contributors->existingPhotoVideo());
  processEvents();
  const auto alert = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top());
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), QStringLiteral("No Internet Connection"));
  EXPECT_EQ(alert->message(), QStringLiteral("You must be online to perform these actions."));
  EXPECT_FALSE(contributors->mediaPicker());
  EXPECT_EQ(dismissAlerts(), 1);
  tab->dismissViewControllerAnimatedCompletion(false);
  settle();
}


// The add menu's Existing Photo or Video over the device's library (Media/DCIM, a photo and a
// video written here): a photo reaches the upload form as PNG data of its pixels, a video as a
// stream over the library's asset (never read whole), each form presented by the tab.
TEST_F(EDTeacherMaterialsTest, TheAddMenusPhotoGoesAsPNGAndItsVideoStreamsFromTheAsset) {
  ScopedFake<FakeMediaBackend> media;
  writeAsset("100APPLE/IMG_0001.JPG", photoJPEG(640, 480));
  writeAsset("100APPLE/IMG_0002.MOV", movieIndexOnly());
  const QString moviePath = ALAssetsLibrary::assetsDirectory() + "/100APPLE/IMG_0002.MOV";
  media->addMedia(NSURL::fileURLWithPath(moviePath), FakeMediaBackend::video(7, {64, 48}, QColor(200, 200, 40)));
  showTab();
  // Add, the row, the saved photos' album, then the asset of that name: the form it brings.
  const auto pick = [&](const QString &name) -> std::shared_ptr<EDFileUploadMetadataViewController> {
    tab->didTapAdd(tab->addBarButtonItem());
    settle();
    const auto menu = tab->addMaterialViewController();
    if (!menu) return nullptr;
    menu->didTapExistingPhotoVideo(menu->existingPhotoVideo());
    settle();
    const auto picker = menu->mediaPicker();
    if (!picker || tab->presentedViewController() != picker) return nullptr;
    advance(1);
    const auto albums = std::dynamic_pointer_cast<EDMediaGroupPickerViewController>(picker->viewControllers().front());
    if (!albums || albums->mediaGroups().isEmpty()) return nullptr;
    albums->didSelectRowAtIndexPath(albums->tableView(), NSIndexPath::indexPathForRow(0, 0));
    advance(1);
    const auto grid = std::dynamic_pointer_cast<EDMediaAssetPickerViewController>(picker->topViewController());
    if (!grid) return nullptr;
    for (size_t i = 0; i < grid->assets().size(); ++i)
      if (grid->assets()[i]->defaultRepresentation()->filename() == name) grid->chooseAssetAtIndex(NSInteger(i));
    // The picker goes, then the form comes once its data is ready.
    std::shared_ptr<EDFileUploadMetadataViewController> form;
    runUntil(
        [&] {
          waitForOtherThreads();
          if (const auto shown = std::dynamic_pointer_cast<UINavigationController>(tab->presentedViewController()))
            form = std::dynamic_pointer_cast<EDFileUploadMetadataViewController>(shown->topViewController());
          return form != nullptr;
        },
        0.1);
    settle();
    return form;
  };

  const auto photo = pick(QStringLiteral("IMG_0001.JPG"));
  ASSERT_TRUE(photo);
  EXPECT_FALSE(photo->uploadStream());
  const QByteArray png = photo->mediaData();
  EXPECT_TRUE(png.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)));
  const QImage decoded = QImage::fromData(png, "PNG");
  ASSERT_EQ(decoded.size(), QSize(640, 480));
  // The photo's halves, as near as its JPEG keeps them.
  const auto near = [&](int x, const QColor &want) {
    const QColor got = decoded.pixelColor(x, 240);
    return qAbs(got.red() - want.red()) < 16 && qAbs(got.green() - want.green()) < 16 &&
           qAbs(got.blue() - want.blue()) < 16;
  };
  EXPECT_TRUE(near(20, QColor(200, 60, 40)));
  EXPECT_TRUE(near(620, QColor(40, 90, 200)));
  tab->dismissViewControllerAnimatedCompletion(false);
  settle();

  const auto video = pick(QStringLiteral("IMG_0002.MOV"));
  ASSERT_TRUE(video);
  EXPECT_TRUE(video->mediaData().isEmpty());
  const auto stream = std::dynamic_pointer_cast<EDAssetUploadStream>(video->uploadStream());
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->bodyLength(), std::uint64_t(QFileInfo(moviePath).size()));
  tab->dismissViewControllerAnimatedCompletion(false);
  settle();
}

} // namespace

// The list's filter button read by key, and its count update wrapped, as the accessibility
// overlays need them.
TEST_F(EDTeacherMaterialsTest, AccessibilityKeyAndCallSiteOfMyMaterials) {
  OverlayProbe probe;
  ASSERT_TRUE(probe.watch<void()>("EDTeacherMaterialsListViewController", "updateMaterialCount"));
  list = std::dynamic_pointer_cast<EDTeacherMaterialsListViewController>(EDTeacherScreens::makeMyMaterials());
  ASSERT_TRUE(list);
  landscape();
  window->setRootViewController(std::make_shared<UINavigationController>(list));
  window->makeKeyAndVisible();
  waitForOverlay();
  ASSERT_FALSE(shownNames().isEmpty());
  EXPECT_TRUE(probe.take().contains("EDTeacherMaterialsListViewController updateMaterialCount"));
  expectKeyReads({{list, "_filterButton", NSObjectVariant(list->filterButton())}});
}
