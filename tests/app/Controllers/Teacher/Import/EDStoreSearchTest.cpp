// The store search against the fixture's search and item lookup: the screen's states, its filters
// and "See More", the list of one kind, the rows' marks and texts, and adding a hit to the open
// course or the library, through a recording row behind the rows' hook; then the rows as the
// launch registers them (the teacher material cell in store mode) and "View in store".

#include "ImportScreensTest.h"
#include "../TeacherTaps.h"
#include "../../../Accessibility/ScreenReaderOn.h"
#include "../../../../platform/QuartzCore/GoldenImage.h"

#include "Controllers/Teacher/Import/EDStoreSearchMaterialDetailViewController.h"
#include "Controllers/Teacher/Import/EDStoreSearchMaterialViewController.h"
#include "Controllers/Teacher/Import/EDTeacherImportScreens.h"
#include "Controllers/Teacher/Materials/EDTeacherMaterialCell.h"
#include "Controllers/Teacher/Materials/EDTeacherMaterialsScreens.h"
#include "StoreKit/SKStoreProductViewController.h"

#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"

using namespace lumora::test;

namespace {

// What a row was given.
class RecordingHitCell : public EDStoreHitCell {
public:
  using EDStoreHitCell::EDStoreHitCell;
  void showRow(const EDStoreHitRow &r) override { row = r; }
  void showAddedToCourse(bool added) override { row.isAddedToCourse = added; }
  void showArtwork(const EDStoreHitArtwork &a) override { artwork = a; }
  EDStoreHitRow row;
  std::optional<EDStoreHitArtwork> artwork;
};

} // namespace

class EDStoreSearchTest : public ImportScreensTest {
protected:
  void SetUp() override {
    ImportScreensTest::SetUp();
    EDStoreHitCell::setMaker([](const QString &id) { return std::make_shared<RecordingHitCell>(UITableViewCellStyleDefault, id); });
    const auto catalogue = server->scenario().catalogue();
    const auto add = [&](std::uint64_t id, const char *kind, const QString &name, QVariantMap record = {}) {
      StoreFixtureItem item;
      item.id = id;
      item.kind = QString::fromLatin1(kind);
      item.name = name;
      record.insert(QStringLiteral("productUrl"), QStringLiteral("https://store.lumora.test/item/%1").arg(id));
      item.record = record;
      catalogue->addItem(item);
    };
    const QVariantList free{QVariantMap{{"price", 0.0}, {"priceFormatted", "Free"}}};
    const QVariantList paid{QVariantMap{{"price", 1.99}, {"priceFormatted", "$1.99"}}};
    add(12345, "song", "Physics Waltz", {{"artistName", "The Spectra"}, {"offers", paid}});
    add(12346, "song", "Physics Blues", {{"artistName", "The Spectra"}, {"offers", free}});
    for (int i = 0; i < 40; ++i) add(20000 + i, "musicVideo", QStringLiteral("Physics Live %1").arg(i), {{"offers", paid}});
    for (int i = 0; i < 6; ++i)
      add(30000 + i, "ebook", QStringLiteral("Physics Book %1").arg(i),
          {{"description", "A book"},
           {"userRating", i == 0 ? QVariantMap{{"valueCurrentVersion", 0}, {"value", 4}, {"ratingCount", 120}}
                                 : QVariantMap{}}});
  }
  void TearDown() override {
    EDStoreHitCell::setMaker(nullptr);
    ImportScreensTest::TearDown();
  }

  std::shared_ptr<EDStoreSearchMaterialViewController> showSearch(const QList<LMRMaterialPtr> &materials = {}) {
    search = std::dynamic_pointer_cast<EDStoreSearchMaterialViewController>(EDTeacherImportScreens::makeStoreSearch(materials));
    // As the add-material menu shows it: a page sheet.
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 1024, 768));
    root = std::make_shared<UIViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    navigation = std::make_shared<EDModalNavigationViewController>(search);
    navigation->setModalPresentationStyle(UIModalPresentationPageSheet);
    root->presentViewControllerAnimatedCompletion(navigation, false);
    settle();
    return search;
  }
  bool runSearch(const QString &text) {
    search->searchBar()->setText(text);
    search->searchBarSearchButtonClicked(search->searchBar());
    return runUntil([&] { return search->loadingView()->alpha() == 0 && (search->searchResult() || !search->messageView()->text().isEmpty()); }, 0.1);
  }
  QStringList sectionTitles() {
    QStringList titles;
    const auto table = search->tableView();
    for (NSInteger s = 0; s < search->numberOfSectionsInTableView(table); ++s)
      titles.append(search->tableViewDataSource()[s]->pillTitle() +
                    (search->heightForFooterInSection(table, s).value_or(0) > 0 ? QStringLiteral("+") : QString()));
    return titles;
  }
  std::shared_ptr<RecordingHitCell> rowAt(const std::shared_ptr<EDStoreHitListViewController> &list, NSInteger section,
                                          NSInteger row) {
    // The table's own row, scrolled into view.
    const NSIndexPath path = NSIndexPath::indexPathForRow(row, section);
    list->tableView()->scrollToRowAtIndexPathAtScrollPositionAnimated(path, UITableViewScrollPositionTop, false);
    list->tableView()->layoutIfNeeded();
    return std::dynamic_pointer_cast<RecordingHitCell>(list->tableView()->cellForRowAtIndexPath(path));
  }

  std::shared_ptr<EDStoreSearchMaterialViewController> search;
  std::shared_ptr<EDModalNavigationViewController> navigation;
};

// Opening shows the keyboard and the invitation; a search fills three sections in answer order
// with filters for their kinds and "See More" where the store holds more than shown (5 is not
// more); a filter narrows and "All" restores.
TEST_F(EDStoreSearchTest, SearchShowsKindsFiltersAndSeeMore) {
  showSearch();
  EXPECT_TRUE(search->searchBar()->isFirstResponder());
  EXPECT_TRUE(search->searchBar()->window()) << "the field is in the bar";
  EXPECT_EQ(search->navigationItem()->titleView(), search->searchBar());
  EXPECT_EQ(search->messageView()->text(), "Enter your Corvane Store search above.");
  EXPECT_FALSE(search->messageView()->isHidden());

  ASSERT_TRUE(runSearch(QStringLiteral("physics")));
  ASSERT_TRUE(search->segmentedView());
  EXPECT_EQ(search->segmentedView()->segmentedItems(), (QStringList{"All", "Music", "Books"}));
  EXPECT_EQ(sectionTitles(), (QStringList{"Songs", "Music Videos+", "Books+"}));
  EXPECT_TRUE(search->messageView()->isHidden());
  EXPECT_EQ(search->numberOfRowsInSection(search->tableView(), 2), 3);

  search->didSelectFilter(QStringLiteral("Books"), nullptr);
  EXPECT_EQ(sectionTitles(), QStringList{"Books+"});
  EXPECT_EQ(search->segmentedView()->segmentedControl()->selectedSegmentIndex(), 2);
  search->didSelectFilter(QStringLiteral("All"), nullptr);
  EXPECT_EQ(sectionTitles(), (QStringList{"Songs", "Music Videos+", "Books+"}));

}

// Another search starts on "All" whatever filter was chosen, with one filter bar of its own kinds,
// whose segments narrow that search's results.
TEST_F(EDStoreSearchTest, EachSearchHasItsOwnFilterBarOnAll) {
  showSearch();
  const auto bars = [&] {
    int n = 0;
    for (const auto &v : search->view()->subviews()) n += std::dynamic_pointer_cast<EDStoreSearchSegmentedView>(v) != nullptr;
    return n;
  };
  const auto choose = [&](NSInteger index) {
    const auto control = search->segmentedView()->segmentedControl();
    control->setSelectedSegmentIndex(index);
    search->segmentedView()->segmentedValueChanged(control);
  };
  ASSERT_TRUE(runSearch(QStringLiteral("physics")));
  choose(2);
  ASSERT_EQ(sectionTitles(), QStringList{"Books+"});
  const QStringList all{"Songs", "Music Videos+", "Books+"};
  // The search, its filters, its sections, and those of its first filter after "All".
  for (const auto &[text, items, sections, music] :
       {std::tuple{"physics", QStringList{"All", "Music", "Books"}, all, QStringList{"Songs", "Music Videos+"}},
        std::tuple{"waltz", QStringList{"All", "Music"}, QStringList{"Songs"}, QStringList{"Songs"}},
        std::tuple{"physics", QStringList{"All", "Music", "Books"}, all, QStringList{"Songs", "Music Videos+"}}}) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(runSearch(QString::fromLatin1(text)));
    EXPECT_EQ(search->segmentedView()->segmentedItems(), items);
    EXPECT_EQ(search->segmentedView()->segmentedControl()->numberOfSegments(), NSUInteger(items.size()));
    EXPECT_EQ(search->segmentedView()->segmentedControl()->selectedSegmentIndex(), 0);
    EXPECT_EQ(sectionTitles(), sections);
    EXPECT_EQ(bars(), 1);
    EXPECT_EQ(search->view()->subviews().back(), search->segmentedView()) << "the bar lies over the table";
    choose(1);
    EXPECT_EQ(sectionTitles(), music);
  }
  ASSERT_TRUE(runSearch(QStringLiteral("physics")));
  EXPECT_EQ(search->segmentedView()->segmentedControl()->selectedSegmentIndex(), 0);
  choose(2);
  EXPECT_EQ(sectionTitles(), QStringList{"Books+"}) << "the kept bar filters the new results";
}

// A failed search says "No results found"; after a good one, a failed one keeps what shows and no
// message; answers that are not JSON or lack a group list fail; groups without hits leave "No
// results" and the "All" filter alone; only the newest search's answer changes the screen.
TEST_F(EDStoreSearchTest, FailuresEmptyAnswersAndTheNewestSearch) {
  const QString host = QLatin1String(FixtureHost::kSearch);
  const QString path = QLatin1String(TeacherMaterialFixturePath::kSearch);
  showSearch();
  for (const auto &fault : {FixtureFault::withStatus(500), FixtureFault::withStatus(200, "<html>"),
                            FixtureFault::withStatus(200, "{\"query\": \"x\"}")}) {
    server->clearFaults();
    server->setFault(host, "GET", path, fault);
    search->messageView()->setText(QString());
    ASSERT_TRUE(runSearch(QStringLiteral("physics")));
    EXPECT_EQ(search->messageView()->text(), "No results found");
    EXPECT_FALSE(search->messageView()->isHidden());
  }
  server->clearFaults();
  ASSERT_TRUE(runSearch(QStringLiteral("nothing matches this")));
  EXPECT_EQ(search->messageView()->text(), "No results");
  EXPECT_FALSE(search->messageView()->isHidden());
  ASSERT_TRUE(search->segmentedView());
  EXPECT_EQ(search->segmentedView()->segmentedItems(), QStringList{"All"});

  ASSERT_TRUE(runSearch(QStringLiteral("physics")));
  server->setFault(host, "GET", path, FixtureFault::withStatus(500));
  search->searchBar()->setText(QStringLiteral("waltz"));
  search->searchBarSearchButtonClicked(search->searchBar());
  ASSERT_TRUE(runUntil([&] { return search->messageView()->text() == "No results found"; }, 0.1));
  EXPECT_EQ(sectionTitles().size(), 3) << "the earlier results stay";
  EXPECT_TRUE(search->messageView()->isHidden());

  // A slow first answer arriving after a second search changes nothing.
  server->clearFaults();
  auto slow = FixtureFault::delay(5);
  slow.times = 1;
  server->setFault(host, "GET", path, slow);
  search->searchBar()->setText(QStringLiteral("blues"));
  search->searchBarSearchButtonClicked(search->searchBar());
  search->searchBar()->setText(QStringLiteral("waltz"));
  search->searchBarSearchButtonClicked(search->searchBar());
  ASSERT_TRUE(runUntil([&] { return search->searchResult() && search->searchResult()->query() == "waltz"; }, 0.1));
  advance(6);
  ASSERT_TRUE(runUntil([&] { return server->requestsTo(host).size() >= 2; }, 0.5));
  for (int i = 0; i < 20; ++i) advance(0.5);
  EXPECT_EQ(search->searchResult()->query(), "waltz");
  EXPECT_EQ(search->searchTerm(), "waltz");
  ASSERT_EQ(search->tableViewDataSource().size(), 1);
  EXPECT_EQ(search->tableViewDataSource()[0]->hits()[0]->name(), "Physics Waltz");
}

// "See More" lists one kind for the text of the search shown (not the edited field) under the
// kind's title; another kind starts empty behind the overlay; Done closes the whole search.
TEST_F(EDStoreSearchTest, SeeMoreListsOneKind) {
  showSearch();
  ASSERT_TRUE(runSearch(QStringLiteral("physics")));
  search->searchBar()->setText(QStringLiteral("edited"));
  server->clearRequests();
  search->didTapFooter(2);
  const auto detail = search->storeSearchMaterialDetailViewController();
  ASSERT_TRUE(runUntil([&] { return navigation->topViewController() == detail; }, 0.1));
  EXPECT_EQ(detail->navigationItem()->title(), "Books");
  EXPECT_EQ(detail->storeItemType(), "ebook");
  EXPECT_EQ(detail->searchString(), "physics");
  ASSERT_TRUE(runUntil([&] { return detail->numberOfSectionsInTableView(detail->tableView()) == 1; }, 0.1));
  EXPECT_EQ(detail->numberOfRowsInSection(detail->tableView(), 0), 6);
  const auto sent = server->requestsTo(QLatin1String(FixtureHost::kSearch));
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().query, "term=physics&count=50&bubbles=ebook");

  navigation->popViewControllerAnimated(false);
  settle();
  EXPECT_TRUE(detail->tableViewDataSource().isEmpty()) << "emptied once gone";
  search->didTapFooter(1);
  ASSERT_TRUE(runUntil([&] { return navigation->topViewController() == detail; }, 0.1));
  EXPECT_TRUE(detail->tableViewDataSource().isEmpty()) << "never the hits of the kind shown before";
  ASSERT_TRUE(runUntil([&] { return detail->numberOfSectionsInTableView(detail->tableView()) == 1; }, 0.1));
  EXPECT_EQ(detail->numberOfRowsInSection(detail->tableView(), 0), 40);
  EXPECT_EQ(detail->navigationItem()->title(), "Music Videos");

  detail->didTapDone();
  ASSERT_TRUE(dismissed());
}

// The rows: marks of items the teacher has (as text: 012345 is not 12345), prices, ratings, no
// View in store without an identifier, artwork only into a row still showing its hit.
TEST_F(EDStoreSearchTest, RowsShowMarksPricesAndRatings) {
  auto owned = std::make_shared<LMRMaterial>();
  owned->setContentReference(QStringLiteral("12345"));
  auto padded = std::make_shared<LMRMaterial>();
  padded->setContentReference(QStringLiteral("030000"));
  showSearch({owned, padded});
  ASSERT_TRUE(runSearch(QStringLiteral("physics")));
  // Each row read before the next scroll reuses its cell.
  const auto rowOf = [&](NSInteger section, NSInteger row) {
    const auto cell = rowAt(search, section, row);
    return cell ? std::make_shared<EDStoreHitRow>(cell->row) : nullptr;
  };
  const auto waltz = rowOf(0, 0), rated = rowOf(2, 0), unrated = rowOf(2, 1);
  const auto blues = rowAt(search, 0, 1);
  ASSERT_TRUE(waltz && blues && rated && unrated);
  EXPECT_EQ(waltz->title, "Physics Waltz");
  EXPECT_EQ(waltz->subtitle, "The Spectra");
  EXPECT_TRUE(waltz->isAddedToCourse);
  EXPECT_EQ(waltz->price, "$1.99");
  EXPECT_EQ(waltz->viewInStore, "View in store");
  EXPECT_FALSE(waltz->isShowingRating) << "a song shows no rating";
  EXPECT_FALSE(blues->row.isAddedToCourse);
  EXPECT_EQ(blues->row.price, "FREE");
  EXPECT_FALSE(rated->isAddedToCourse) << "030000 is not 30000";
  EXPECT_TRUE(rated->isShowingRating);
  EXPECT_TRUE(rated->ratingImage);
  EXPECT_EQ(rated->reviews, "(120)");
  EXPECT_FALSE(unrated->ratingImage);
  EXPECT_EQ(unrated->reviews, "No Customer Ratings");
  EXPECT_EQ(unrated->price, "FREE") << "no offer is free";

  // Artwork that arrives for a hit the row no longer shows stays out.
  const auto hit = search->tableViewDataSource()[0]->hits()[1];
  blues->setHit(search->tableViewDataSource()[0]->hits()[0]);
  blues->artwork.reset();
  search->updateMaterialImage(UIImage::imageNamed(QStringLiteral("SmallStarFull")), blues, hit);
  EXPECT_FALSE(blues->artwork);
  blues->setHit(hit);
  search->updateMaterialImage(nullptr, blues, hit);
  ASSERT_TRUE(blues->artwork);
  EXPECT_TRUE(blues->artwork->isDefaultThumbnail);

  EDStoreSearchMaterialMetadata anonymous;
  EXPECT_TRUE(EDStoreHitRows::rowForHit(std::make_shared<EDStoreSearchMaterialMetadata>(), nullptr, {owned})
                  .viewInStore.isEmpty());
}

// Adding a hit in a course sends the item's description and the course's next student sync has
// it; a 409 for a listed one says it exists; a failed add gives the row back with an alert and
// ends the flow without a material; without a course the hit goes to the library.
TEST_F(EDStoreSearchTest, AddingHits) {
  openCourse();
  showSearch();
  ASSERT_TRUE(runSearch(QStringLiteral("physics")));
  auto cell = rowAt(search, 2, 0);
  ASSERT_TRUE(cell);
  search->didTapAddStoreItem(cell);
  EXPECT_TRUE(cell->row.isAddedToCourse) << "at once";
  ASSERT_TRUE(runUntil([&] { return !posted.isEmpty(); }, 0));
  EXPECT_EQ(posted, QStringList{"didAddMaterial(Physics Book 0)"});
  bool logged = false;
  for (const auto &change : server->scenario().course(QStringLiteral("c1")).changeLog())
    logged |= change.toMap().value(QStringLiteral("record")).toMap().value(QStringLiteral("contentReference")) == "30000";
  EXPECT_TRUE(logged) << "the student's next sync receives the store item";
  EXPECT_TRUE(root->presentedViewController()) << "the search stays open";

  openCourse();
  search->tableViewDataSource()[2]->hits()[0]->setIsAdded(false);
  posted.clear();
  search->didTapAddStoreItem(rowAt(search, 2, 0));
  ASSERT_TRUE(runUntil([&] { return !posted.isEmpty(); }, 0));
  EXPECT_EQ(posted, QStringList{"materialAlreadyExists(Physics Book 0)"});

  const QString course = QLatin1String(TeacherFixturePath::kBase) + QStringLiteral("/courses/c1/materials");
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "POST", course, teacherFault(TeacherErrorScenario::ServerError));
  posted.clear();
  cell = rowAt(search, 2, 1);
  search->didTapAddStoreItem(cell);
  ASSERT_TRUE(runUntil([&] { return !posted.isEmpty(); }, 0));
  EXPECT_EQ(posted, QStringList{"didSelectMaterial(nil)"});
  EXPECT_FALSE(cell->row.isAddedToCourse) << "offered again";
  EXPECT_FALSE(search->tableViewDataSource()[2]->hits()[1]->isAdded());
  QString message;
  ASSERT_TRUE(closeAlert(0, nullptr, &message));
  EXPECT_EQ(message, "Unable to add this item. Please try again later.");

  server->clearFaults();
  LMRQXSession::sharedInstance()->teacherSessionData()->setCurrentFullCourse(nullptr);
  posted.clear();
  search->didTapAddStoreItem(rowAt(search, 0, 1));
  ASSERT_TRUE(runUntil([&] { return !posted.isEmpty(); }, 0));
  EXPECT_EQ(posted, QStringList{"didAddMaterial(Physics Blues)"});
  bool inLibrary = false;
  for (const auto &m : materials->library(teacher.store.dsid))
    inLibrary |= m.toMap().value(QStringLiteral("contentReference")) == "12346";
  EXPECT_TRUE(inLibrary);
}

namespace {

// The rows the launch registers: the teacher material cell in store mode.
class EDStoreRowsTest : public EDStoreSearchTest {
protected:
  void SetUp() override {
    EDStoreSearchTest::SetUp();
    EDTeacherMaterialsScreens::install();
    StoreFixtureItem app;
    app.id = 40000;
    app.kind = QStringLiteral("software");
    app.name = QStringLiteral("Physics Lab");
    app.record = {{"productUrl", "https://store.lumora.test/item/40000"},
                  {"artistName", "Lumen Apps"},
                  {"offers", QVariantList{QVariantMap{{"price", 2.99}, {"priceFormatted", "$2.99"}}}}};
    server->scenario().catalogue()->addItem(app);
  }
  std::shared_ptr<EDTeacherMaterialCell> cellAt(NSInteger section, NSInteger row) {
    const NSIndexPath path = NSIndexPath::indexPathForRow(row, section);
    search->tableView()->scrollToRowAtIndexPathAtScrollPositionAnimated(path, UITableViewScrollPositionTop, false);
    search->tableView()->layoutIfNeeded();
    return std::dynamic_pointer_cast<EDTeacherMaterialCell>(search->tableView()->cellForRowAtIndexPath(path));
  }
};

} // namespace

// Real rows: texts and marks in the cell's labels, added and rated rows, software's rounded
// artwork; Add and "View in store" taken by touch; the sheet's Done brings the search back.
TEST_F(EDStoreRowsTest, RowsAreTeacherMaterialCellsInStoreMode) {
  auto owned = std::make_shared<LMRMaterial>();
  owned->setContentReference(QStringLiteral("12345"));
  openCourse();
  showSearch({owned});
  ASSERT_TRUE(runSearch(QStringLiteral("physics")));
  settle();
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("store-search-rows"), QStringLiteral("teacher")));

  const auto waltz = cellAt(0, 0);
  ASSERT_TRUE(waltz);
  EXPECT_TRUE(waltz->isStoreCell());
  EXPECT_EQ(waltz->materialTitle()->text(), "Physics Waltz");
  EXPECT_EQ(waltz->priceLabel()->text(), "$1.99");
  EXPECT_EQ(waltz->addButton()->titleForState(UIControlStateNormal), "Added");
  EXPECT_FALSE(waltz->isUserInteractionEnabled()) << "an added row takes no more touches";

  const auto blues = cellAt(0, 1);
  ASSERT_TRUE(blues);
  EXPECT_EQ(blues->addButton()->titleForState(UIControlStateNormal), "Add");
  tapMiddleOfView(blues->addButton(), [&](double s) { advance(s); });
  EXPECT_EQ(blues->addButton()->titleForState(UIControlStateNormal), "Added") << "at once";
  ASSERT_TRUE(runUntil([&] { return !posted.isEmpty(); }, 0));
  EXPECT_EQ(posted, QStringList{"didAddMaterial(Physics Blues)"});

  const auto book = cellAt(2, 0);
  ASSERT_TRUE(book);
  tapMiddleOfView(book->viewInStoreLabel(), [&](double s) { advance(s); });
  advance(1);
  ASSERT_FALSE(book->storeInformationWrapperView()->isHidden());
  const auto sheet = std::dynamic_pointer_cast<SKStoreProductViewController>(search->presentedViewController());
  ASSERT_TRUE(sheet) << "the product sheet over the search";
  EXPECT_EQ(sheet->parameters().value(SKStoreProductParameterITunesItemIdentifier).toULongLong(), 30000u);
  EXPECT_TRUE(search->materialViewer());
  ASSERT_TRUE(runUntil([&] { return !sheet->shownTitle().isEmpty() || !sheet->shownError().isEmpty(); }, 0.1));
  sheet->doneButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  advance(1);
  EXPECT_FALSE(search->presentedViewController());
  EXPECT_EQ(root->presentedViewController(), navigation) << "the search stays";
}

// The search opens with its whole field in the bar (380 points, the keyboard up), over the
// invitation to search.
TEST_F(EDStoreRowsTest, TheSearchOpensWithItsWholeField) {
  showSearch();
  settle();
  EXPECT_EQ(search->searchBar()->frame().size, CGSizeMake(380, 28));
  EXPECT_TRUE(search->searchBar()->isFirstResponder());
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("store-search-empty"), QStringLiteral("teacher")));
}

// The results as the screen reader walks the sheet: the search field, the kinds' filter, the
// sections with their real rows and "See More".
TEST_F(EDStoreRowsTest, TheResultsAsTheScreenReaderWalksThem) {
  const ScreenReaderOn reader([this](double s) { advance(s); });
  auto owned = std::make_shared<LMRMaterial>();
  owned->setContentReference(QStringLiteral("12345"));
  openCourse();
  showSearch({owned});
  ASSERT_TRUE(runSearch(QStringLiteral("physics")));
  settle();
  reader.expectGolden(window, QStringLiteral("teacher-store-search-tablet"));
}
