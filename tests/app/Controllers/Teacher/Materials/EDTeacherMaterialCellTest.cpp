// The teacher material row: thumbnails at the screen's scale within their 80-point box, the line
// under the title, the marks, the veils of added and offline rows, edit mode's shifts, the store
// mode's price, rating and Add button, and taps told to the delegate.

#include "../TeacherTaps.h"
#include "TestImages.h"
#include "TouchWindowTest.h"

#include "Controllers/Teacher/Materials/EDTeacherMaterialCell.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UITableView.h"

using namespace lumora::test;

namespace {

struct Taps : EDTeacherMaterialCellDelegate {
  bool answersInfo() const override { return true; }
  bool answersStore() const override { return store; }
  void didTapInfoButton(const EDTeacherMaterialCellPtr &) override { ++info; }
  void didTapAddStoreItem(const EDTeacherMaterialCellPtr &) override { ++add; }
  void didTapViewInWareloft(const EDTeacherMaterialCellPtr &) override { ++link; }
  bool store = false;
  int info = 0, add = 0, link = 0;
};

// One row in a table, so that the row sees the table's editing.
struct OneRow : UITableViewDataSource {
  NSInteger numberOfRowsInSection(const UITableViewPtr &, NSInteger) override { return 1; }
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &table, const NSIndexPath &path) override {
    return table->dequeueReusableCellWithIdentifierForIndexPath(EDTeacherMaterialCell::kReuseIdentifier, path);
  }
  bool canMoveRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &) override { return true; }
};

class EDTeacherMaterialCellTest : public TouchWindowTest {
protected:
  void SetUp() override {
    TouchWindowTest::SetUp();
    useDevice(QStringLiteral("tablet"));
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 768, 1024));
    window->makeKeyAndVisible();
    table = std::make_shared<UITableView>(CGRectMake(0, 0, 704, 500));
    table->setRowHeight(98);
    table->registerClassForCellReuseIdentifier<EDTeacherMaterialCell>(EDTeacherMaterialCell::kReuseIdentifier);
    table->setDataSource(rows);
    window->addSubview(table);
    table->layoutIfNeeded();
    cell = std::dynamic_pointer_cast<EDTeacherMaterialCell>(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(cell);
    cell->setDelegate(taps);
    cell->materialTitle()->setText(QStringLiteral("Lenses and mirrors"));
    cell->subtitle()->setText(QStringLiteral("Ada Lumen"));
    cell->sizeLabel()->setText(QStringLiteral("12 pages"));
  }
  void lay() {
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
  }
  static UIImagePtr image(int width, int height) { return UIImage::imageWithData(solidPNG(width, height, Qt::darkGray)); }

  std::shared_ptr<OneRow> rows = std::make_shared<OneRow>();
  std::shared_ptr<Taps> taps = std::make_shared<Taps>();
  UITableViewPtr table;
  EDTeacherMaterialCellPtr cell;
};

TEST_F(EDTeacherMaterialCellTest, ThumbnailsAreShownAtTheScreensScaleWithinTheirBox) {
  struct Case {
    int width, height;
    bool placeholder;
    CGSize shown;
  };
  const Case cases[] = {
      {300, 150, false, CGSizeMake(80, 40)},  // halved, then fitted to the box
      {120, 80, false, CGSizeMake(60, 40)},   // halved, already inside
      {100, 120, true, CGSizeMake(100, 120)}, // a placeholder keeps its own size
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.width);
    cell->thumbnail()->setImage(image(c.width, c.height));
    cell->setIsDefaultThumbnail(c.placeholder);
    lay();
    const CGRect frame = cell->thumbnail()->frame();
    EXPECT_EQ(frame.size.width, c.shown.width);
    EXPECT_EQ(frame.size.height, c.shown.height);
    // Centred in the box.
    EXPECT_EQ(frame.origin.x, (80 - c.shown.width) / 2);
    EXPECT_EQ(frame.origin.y, (80 - c.shown.height) / 2);
  }
  EXPECT_EQ(cell->thumbnailWrapper()->frame(), CGRectMake(15, 9, 80, 80));
}

TEST_F(EDTeacherMaterialCellTest, TheSizeLineFollowsTheSubtitleAndTheMarksFollowTheSize) {
  cell->setIsRSS(true);
  cell->setIsExplicit(true);
  lay();
  const CGFloat withSubtitle = CGRectGetMaxY(cell->subtitle()->frame()) + 5;
  EXPECT_EQ(cell->materialIconView()->frame().origin.y, withSubtitle);
  EXPECT_EQ(cell->sizeLabel()->frame().origin.y, withSubtitle - 1);
  EXPECT_FALSE(cell->rssIconView()->isHidden());
  EXPECT_EQ(cell->rssIconView()->frame().origin.x, CGRectGetMaxX(cell->sizeLabel()->frame()) + 8);
  EXPECT_EQ(cell->explicitIconView()->frame().origin.x, CGRectGetMaxX(cell->rssIconView()->frame()) + 8);
  const CGFloat explicitWidth = cell->metadataWrapperView()->frame().size.width;

  cell->subtitle()->setText(QString());
  cell->setIsRSS(false);
  cell->setIsExplicit(false);
  lay();
  EXPECT_EQ(cell->materialIconView()->frame().origin.y, CGRectGetMaxY(cell->materialTitle()->frame()) + 5);
  EXPECT_TRUE(cell->rssIconView()->isHidden());
  EXPECT_TRUE(cell->explicitIconView()->isHidden());
  EXPECT_EQ(cell->metadataWrapperView()->frame().size.width, explicitWidth + 17);
  // The block sits 20 points right of the box and 20 short of the info button.
  EXPECT_EQ(cell->metadataWrapperView()->frame().origin.x, 115);
  EXPECT_EQ(CGRectGetMaxX(cell->metadataWrapperView()->frame()), cell->infoButton()->frame().origin.x - 20);
}

TEST_F(EDTeacherMaterialCellTest, EditModeMovesTheBoxAndHidesTheInfoButton) {
  lay();
  EXPECT_FALSE(cell->infoButton()->isHidden());
  EXPECT_EQ(cell->infoButton()->frame().origin.x, 704 - 44 - 10);
  table->setEditingAnimated(true, false);
  table->layoutIfNeeded();
  lay();
  EXPECT_EQ(cell->thumbnailWrapper()->frame().origin.x, 45);
  EXPECT_TRUE(cell->infoButton()->isHidden());
}

// A library row already in the course: the veil with its check mark, no touches (its info
// button's included); offline: the other veil on top.
TEST_F(EDTeacherMaterialCellTest, AnAddedRowIsVeiledAndTakesNoTaps) {
  lay();
  tapMiddleOfView(cell->infoButton(), [this](double s) { advance(s); });
  EXPECT_EQ(taps->info, 1);
  EXPECT_TRUE(cell->selectedView()->isHidden());
  EXPECT_TRUE(cell->offlineView()->isHidden());

  cell->setIsAddedToCourse(true);
  cell->setIsOffline(true);
  lay();
  EXPECT_FALSE(cell->selectedView()->isHidden());
  EXPECT_FALSE(cell->disabledCheckmarkImageView()->isHidden());
  EXPECT_EQ(cell->disabledCheckmarkImageView()->frame().origin.x, 11);
  EXPECT_FALSE(cell->offlineView()->isHidden());
  EXPECT_EQ(cell->subviews().back(), cell->offlineView());
  EXPECT_FALSE(cell->isUserInteractionEnabled());
  tapMiddleOfView(cell->infoButton(), [this](double s) { advance(s); });
  EXPECT_EQ(taps->info, 1);
}

TEST_F(EDTeacherMaterialCellTest, StoreRowsShowPriceRatingAndAddOrAdded) {
  taps->store = true;
  cell->setIsStoreCell(true);
  cell->setIsShowingRating(true);
  cell->priceLabel()->setText(QStringLiteral("FREE"));
  cell->viewInStoreLabel()->setText(QStringLiteral("View in store"));
  cell->numberOfReviewsLabel()->setText(QStringLiteral("(12)"));
  lay();
  EXPECT_TRUE(cell->infoButton()->isHidden());
  EXPECT_TRUE(cell->materialIconView()->isHidden());
  EXPECT_EQ(cell->sizeLabel()->frame().origin.x, 0);
  EXPECT_EQ(cell->addButton()->titleForState(UIControlStateNormal), QStringLiteral("Add"));
  EXPECT_EQ(cell->storeInformationWrapperView()->frame().origin.x, 480);
  EXPECT_EQ(cell->materialTitle()->frame().size.width <= EDTeacherMaterialCell::kStoreTitleWidth, true);
  // No stars image: the reviews start at the block's left edge.
  EXPECT_EQ(cell->numberOfReviewsLabel()->frame().origin.x, 0);
  tapMiddleOfView(cell->addButton(), [this](double s) { advance(s); });
  tapMiddleOfView(cell->storeInformationWrapperView(), [this](double s) { advance(s); });
  EXPECT_EQ(taps->add, 1);
  EXPECT_EQ(taps->link, 1);

  cell->setIsAddedToCourse(true);
  cell->setIsLumoraContent(true);
  lay();
  EXPECT_EQ(cell->addButton()->titleForState(UIControlStateNormal), QStringLiteral("Added"));
  EXPECT_FALSE(cell->selectedView()->isHidden());
  EXPECT_TRUE(cell->disabledCheckmarkImageView()->isHidden());
  EXPECT_TRUE(cell->priceLabel()->isHidden());
  EXPECT_TRUE(cell->viewInStoreLabel()->isHidden());
  tapMiddleOfView(cell->addButton(), [this](double s) { advance(s); });
  EXPECT_EQ(taps->add, 1);
}

} // namespace
