#include "LumoraTest.h"
#include "MemoryBooksSource.h"

#include "Bookshelf/QVBookshelfImageGenerator.h"
#include "Bookshelf/QVLibraryBooksViewController.h"

#include "UIKit/UIBarButtonItem.h"

using namespace lumora::test;

namespace {

// A mode with a plain search field and a section key path the test chooses.
class Mode : public QVLibraryBooksViewController {
public:
  using QVLibraryBooksViewController::QVLibraryBooksViewController;
  UITextFieldPtr searchField() override {
    if (!m_searchField) m_searchField = std::make_shared<UITextField>(CGRectMake(0, 0, 178, 31));
    return m_searchField;
  }
  void repopulateDisplay() override {
    QVLibraryBooksViewController::repopulateDisplay();
    ++repopulated;
  }
  QString sectionNameKeyPathForDataSource(const QVLibraryBooksDataSourcePtr &) override { return keyPath; }
  bool wantsEmbeddedToolbar() override { return wantsToolbar; }

  QString keyPath;
  bool wantsToolbar = true;
  int repopulated = 0;
};

// Answers only the object and end-of-batch messages.
class PartialDelegate : public QVLibraryBooksDataSourceDelegate {
public:
  std::vector<NSSortDescriptorPtr> sortDescriptorsForDataSource(const QVLibraryBooksDataSourcePtr &) override {
    return {};
  }
  QString sectionNameKeyPathForDataSource(const QVLibraryBooksDataSourcePtr &) override { return {}; }
  NSPredicatePtr predicateForDataSource(const QVLibraryBooksDataSourcePtr &) override { return nullptr; }
  bool respondsToDidChangeObject() const override { return true; }
  void didChangeObjectAtIndexPathForChangeTypeNewIndexPath(const QVLibraryBooksDataSourcePtr &,
                                                           const NSManagedObjectPtr &,
                                                           const std::optional<NSIndexPath> &, int type,
                                                           const std::optional<NSIndexPath> &) override {
    changes.push_back(type);
  }
  bool respondsToDataSourceDidChangeContent() const override { return true; }
  void dataSourceDidChangeContent(const QVLibraryBooksDataSourcePtr &) override { ++ends; }
  // Never answered, so never sent.
  void dataSourceWillChangeContent(const QVLibraryBooksDataSourcePtr &) override { ++begins; }

  std::vector<int> changes;
  int begins = 0, ends = 0;
};

} // namespace

class TestCoverCell : public QVGridViewCell {
public:
  using QVGridViewCell::QVGridViewCell;
};

class QVLibraryBooksViewControllerTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice("phone");
    mode = QVViewController::make<Mode>();
    source = std::make_shared<MemoryBooksSource>(3);
    mode->setDataSource(source);
  }

  std::shared_ptr<Mode> mode;
  std::shared_ptr<MemoryBooksSource> source;
};

TEST_F(QVLibraryBooksViewControllerTest, TheAbstractSourceAnswersNothingAndPassesOnOnlyWhatItsDelegateAnswers) {
  QVLibraryBooksDataSource abstract;
  abstract.reloadData();
  EXPECT_EQ(abstract.sectionsCount(), 0u);
  EXPECT_TRUE(abstract.currentSectionNameKeyPath().isNull());
  EXPECT_EQ(abstract.numberOfObjectsInSection(0), 0u);
  EXPECT_TRUE(abstract.allObjects().empty());
  EXPECT_EQ(abstract.objectAtIndexPath(NSIndexPath::indexPathForRow(0, 0)), nullptr);
  EXPECT_FALSE(abstract.indexPathForObject(std::make_shared<NSManagedObject>()).has_value());
  EXPECT_TRUE(abstract.nameForSection(0).isNull());

  auto partial = std::make_shared<PartialDelegate>();
  source->setDelegate(partial);
  const auto flags = source->delegateFlags();
  EXPECT_FALSE(flags.hasWillChangeContent);
  EXPECT_FALSE(flags.hasDidChangeSection);
  EXPECT_TRUE(flags.hasDidChangeObject);
  EXPECT_TRUE(flags.hasDidChangeContent);
  source->insert(1);
  source->update(0);
  EXPECT_EQ(partial->changes, (std::vector<int>{QVLibraryBooksChangeInsert, QVLibraryBooksChangeUpdate}));
  EXPECT_EQ(partial->begins, 0);
  EXPECT_EQ(partial->ends, 2);

  // A nil delegate is taken silently and keeps the flags; the source then tells no one.
  source->setDelegate(nullptr);
  EXPECT_TRUE(source->delegateFlags().hasDidChangeObject);
  source->insert(0);
  EXPECT_EQ(partial->changes.size(), 2u);
}

TEST_F(QVLibraryBooksViewControllerTest, TheMainPredicateReloadsOnlyWhenTheFilterOrTheSectionsChange) {
  const auto hidden = NSPredicate::predicateWithFormat(QStringLiteral("hidden == 0"));
  mode->setMainPredicate(hidden);
  EXPECT_EQ(source->reloads, 1);
  EXPECT_EQ(mode->repopulated, 1);
  EXPECT_EQ(source->delegate(), mode); // repopulating makes the mode the source's delegate

  struct Step {
    const char *name;
    NSPredicatePtr predicate;
    QString keyPath;
    int reloads;
  } steps[] = {
      {"the same predicate", hidden, {}, 1},
      {"an equal one", NSPredicate::predicateWithFormat(QStringLiteral("hidden == 0")), {}, 1},
      {"the same with other sections", hidden, QStringLiteral("institution"), 2},
      {"and again with those sections", hidden, QStringLiteral("institution"), 2},
      {"nil is stored without a reload", nullptr, QStringLiteral("institution"), 2},
      {"a predicate after nil", hidden, QStringLiteral("institution"), 3},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.name);
    mode->keyPath = step.keyPath;
    mode->setMainPredicate(step.predicate);
    EXPECT_EQ(source->reloads, step.reloads);
    EXPECT_EQ(mode->mainPredicate() == nullptr, step.predicate == nullptr);
  }
}

TEST_F(QVLibraryBooksViewControllerTest, SearchTextSearchesOnlyWhenItChanges) {
  mode->setSearchText(QStringLiteral("bio"));
  EXPECT_EQ(mode->searchText(), "bio");
  EXPECT_EQ(source->reloads, 1);
  mode->setSearchText(QStringLiteral("bio"));
  EXPECT_EQ(source->reloads, 1);
  mode->setSearchText(QString()); // nil clears the field and searches
  EXPECT_TRUE(mode->searchText().isEmpty());
  EXPECT_EQ(source->reloads, 2);
  mode->setSearchTextWithoutSearching(QStringLiteral("chem"));
  EXPECT_EQ(mode->searchText(), "chem");
  EXPECT_EQ(source->reloads, 2);
  EXPECT_EQ(mode->searchBarItem()->customView(), mode->searchField());
  EXPECT_EQ(mode->searchBarItem(), mode->searchBarItem());
}

TEST_F(QVLibraryBooksViewControllerTest, EmbeddedToolbarIs62PointsHighAndGoesWithItsLastItem) {
  mode->view()->setFrame(CGRectMake(0, 0, 320, 480));
  const auto items = std::vector<UIBarButtonItemPtr>{UIBarButtonItem::flexibleSpaceItem()};
  mode->setEmbeddedToolbarItems(items);
  const auto first = mode->existingEmbeddedToolbar();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->frame(), CGRectMake(0, 0, 320, 62));
  EXPECT_EQ(first->items(), items);
  EXPECT_EQ(mode->contentOffsetForTop(), CGPointMake(0, 62));

  mode->setEmbeddedToolbarItems({});
  EXPECT_EQ(mode->existingEmbeddedToolbar(), nullptr);
  mode->setEmbeddedToolbarItems({UIBarButtonItem::fixedSpaceItemOfWidth(10)});
  const auto second = mode->existingEmbeddedToolbar();
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->frame().size, CGSizeMake(320, 62));

  // A mode that wants none has its content's top at zero.
  auto plain = QVViewController::make<Mode>();
  plain->wantsToolbar = false;
  EXPECT_EQ(plain->contentOffsetForTop(), CGPointMake(0, 0));
  EXPECT_EQ(plain->embeddedToolbar(), nullptr);
}

TEST_F(QVLibraryBooksViewControllerTest, OnlyGridCellClassesBecomeThePrototype) {
  static const NSClassDeclaration declarations[] = {{"TestCoverCell", "QVGridViewCell"}};
  NSRegisterClassDeclarations(declarations, 1);
  EXPECT_EQ(mode->cellPrototype(), nullptr);
  EXPECT_EQ(mode->makePrototypeCell(CGRectMake(0, 0, 10, 10))->className(), "QVGridViewCell");

  mode->setCellPrototype<TestCoverCell>();
  EXPECT_EQ(NSStringFromClass(mode->cellPrototype()), "TestCoverCell");
  // A class that is no grid cell leaves the prototype as it was.
  mode->setCellPrototype(NSClassFromString(QStringLiteral("UIView")),
                         [](const CGRect &frame) { return std::make_shared<QVGridViewCell>(frame); });
  EXPECT_EQ(NSStringFromClass(mode->cellPrototype()), "TestCoverCell");
  const auto cell = mode->makePrototypeCell(CGRectMake(0, 0, 90, 120));
  EXPECT_TRUE(std::dynamic_pointer_cast<TestCoverCell>(cell));
  EXPECT_EQ(cell->frame(), CGRectMake(0, 0, 90, 120));
  mode->setCellPrototype(NSClassFromString(QStringLiteral("QVGridViewCell")),
                         [](const CGRect &frame) { return std::make_shared<QVGridViewCell>(frame); });
  EXPECT_EQ(NSStringFromClass(mode->cellPrototype()), "QVGridViewCell");
}

TEST_F(QVLibraryBooksViewControllerTest, ShelfArtGeneratorIsTheKitsUnlessAMakerIsRegistered) {
  const auto own = QVBookshelfImageGenerator::make();
  ASSERT_NE(own, nullptr);
  const auto &ownObject = *own;
  EXPECT_EQ(typeid(ownObject), typeid(QVBookshelfImageGenerator));

  struct Generator : QVBookshelfImageGenerator {};
  QVBookshelfImageGenerator::setMaker([] { return std::make_shared<Generator>(); });
  const auto made = QVBookshelfImageGenerator::make();
  const auto &madeObject = *made;
  EXPECT_EQ(typeid(madeObject), typeid(Generator));
  QVBookshelfImageGenerator::setMaker({});
  const auto again = QVBookshelfImageGenerator::make();
  const auto &againObject = *again;
  EXPECT_EQ(typeid(againObject), typeid(QVBookshelfImageGenerator));
}
