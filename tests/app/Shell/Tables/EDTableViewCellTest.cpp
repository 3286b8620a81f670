#include "LumoraTest.h"

#include "Shell/Tables/EDTableViewCell.h"
#include "Shell/Tables/EDTableViewController.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Device/QVDevice.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

using namespace lumora::test;

namespace {

class PlayingCell : public EDTableViewCell {
public:
  using EDTableViewCell::EDTableViewCell;
  bool isPlaying() const override { return playing; }
  bool playing = false;
};

// A list whose rows can be deleted by a swipe or in edit mode.
class EditableList : public EDTableViewController {
public:
  using EDTableViewController::EDTableViewController;
  void commitEditingStyleForRowAtIndexPath(const UITableViewPtr &, UITableViewCellEditingStyle,
                                           const NSIndexPath &) override {}
};

} // namespace

class EDTableViewCellTest : public LumoraTest, public ::testing::WithParamInterface<const char *> {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice(GetParam());
    QV::testing::resetDeviceAnswers();
  }
  void TearDown() override {
    QV::testing::resetDeviceAnswers();
    LumoraTest::TearDown();
  }
};

// The initialiser's look: fonts, highlighted greys and the enabled background installed although
// `enabled` reads NO (kept as the system has it); setEnabled swaps both selected backgrounds.
TEST_P(EDTableViewCellTest, NewCellShowsTheEnabledBackgroundUntilSetEnabled) {
  auto cell = EDTableViewCell::make(UITableViewCellStyleValue1, QStringLiteral("EDTableViewCell"));
  EXPECT_EQ(EDTableViewCell::cellHeight(), 20);
  EXPECT_EQ(cell->textLabel()->font()->pointSize(), 17);
  EXPECT_EQ(cell->detailTextLabel()->font()->pointSize(), 16);
  EXPECT_TRUE(cell->textLabel()->highlightedTextColor()->isEqual(UIColor::colorWithWhite(68 / 255.0, 1)));
  EXPECT_TRUE(cell->detailTextLabel()->highlightedTextColor()->isEqual(UIColor::colorWithWhite(58 / 255.0, 1)));
  EXPECT_FALSE(cell->isEnabled());
  EXPECT_EQ(cell->selectedBackgroundView(), cell->customSelectedBackgroundView());
  EXPECT_EQ(cell->multipleSelectionBackgroundView(), cell->customSelectedBackgroundView());
  EXPECT_TRUE(cell->customSelectedBackgroundView()->backgroundColor()->isEqual(
      EDThemeNotebook::sharedTheme()->cellSelectionColor()));
  EXPECT_EQ(cell->customSelectedBackgroundView()->autoresizingMask(), UIViewAutoresizingFlexibleWidth);

  cell->setEnabled(false);
  EXPECT_EQ(cell->selectedBackgroundView(), cell->customDisabledSelectedBackgroundView());
  EXPECT_EQ(cell->multipleSelectionBackgroundView(), cell->customDisabledSelectedBackgroundView());
  EXPECT_TRUE(cell->customDisabledSelectedBackgroundView()->backgroundColor()->isEqual(UIColor::clearColor()));
  cell->setEnabled(true);
  EXPECT_EQ(cell->selectedBackgroundView(), cell->customSelectedBackgroundView());

  cell->setData(EDTableCellData::cellDataWithTitleDetailTextMetadata("Week 3", "12", {}));
  EXPECT_EQ(cell->textLabel()->text(), "Week 3");
  EXPECT_EQ(cell->detailTextLabel()->text(), "12");
}

// The separator: one device pixel in the theme's colour along the bottom, from the left margin to
// past the right edge; hidden by the flag, shown again on reuse until the next layout applies it.
// A value-one row makes its value label only when asked: laid out without one, the title takes the
// frame it takes beside an empty one, and a value label asked for after layout has the cell's look
// and its trailing place. The other styles make theirs at once (their titles sit by it).
TEST_P(EDTableViewCellTest, ValueLabelMadeOnlyWhenAskedLooksAndSitsAsAnEarlyOne) {
  const auto contentLabels = [](const EDTableViewCellPtr &cell) {
    std::size_t n = 0;
    for (const UIViewPtr &v : cell->contentView()->subviews())
      n += std::dynamic_pointer_cast<UILabel>(v) != nullptr;
    return n;
  };
  auto early = EDTableViewCell::make(UITableViewCellStyleValue1, QString());
  auto late = EDTableViewCell::make(UITableViewCellStyleValue1, QString());
  (void)early->detailTextLabel();
  for (const auto &cell : {early, late}) {
    cell->textLabel()->setText(QStringLiteral("Week 3"));
    cell->setFrame(CGRectMake(0, 0, 320, 44));
    cell->layoutIfNeeded();
  }
  EXPECT_EQ(contentLabels(late), 1u);
  EXPECT_EQ(late->textLabel()->frame(), early->textLabel()->frame());

  for (const auto &cell : {early, late}) {
    cell->detailTextLabel()->setText(QStringLiteral("12"));
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
  }
  EXPECT_EQ(contentLabels(late), 2u);
  EXPECT_EQ(late->detailTextLabel()->font()->pointSize(), 16);
  EXPECT_TRUE(late->detailTextLabel()->highlightedTextColor()->isEqual(UIColor::colorWithWhite(58 / 255.0, 1)));
  EXPECT_EQ(late->detailTextLabel()->frame(), early->detailTextLabel()->frame());
  EXPECT_EQ(late->textLabel()->frame(), early->textLabel()->frame());
  EXPECT_GT(late->detailTextLabel()->frame().origin.x, late->textLabel()->frame().origin.x);

  for (const auto style : {UITableViewCellStyleSubtitle, UITableViewCellStyleValue2}) {
    auto cell = EDTableViewCell::make(style, QString());
    EXPECT_EQ(contentLabels(cell), 2u) << style;
    EXPECT_EQ(cell->detailTextLabel()->font()->pointSize(), 16) << style;
  }
}

TEST_P(EDTableViewCellTest, SeparatorFollowsMarginFlagAndReuse) {
  auto cell = EDTableViewCell::make(UITableViewCellStyleValue1, QString());
  cell->setFrame(CGRectMake(0, 0, 320, 44));
  const CGFloat pixel = 1 / UIScreen::mainScreen()->scale();
  struct Case {
    CGFloat margin;
    CGRect expected;
  };
  for (const Case &c :
       {Case{0, CGRectMake(0, 44 - pixel, 480, pixel)}, Case{15, CGRectMake(15, 44 - pixel, 480, pixel)}}) {
    cell->setCustomSeparatorLeftMargin(c.margin);
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->customSeparatorView()->frame(), c.expected);
  }
  const UIViewPtr separator = cell->customSeparatorView();
  EXPECT_EQ(separator->superview(), cell->contentView());
  EXPECT_TRUE(separator->backgroundColor()->isEqual(EDThemeNotebook::sharedTheme()->cellSeparatorColor()));
  cell->setHideCustomSeparator(true);
  EXPECT_TRUE(separator->isHidden());
  cell->prepareForReuse();
  EXPECT_FALSE(separator->isHidden());
  cell->layoutIfNeeded();
  EXPECT_TRUE(separator->isHidden());
  cell->setHideCustomSeparator(false);
  cell->layoutIfNeeded();
  EXPECT_FALSE(separator->isHidden());
}

// A playing row places its marker ("np_current_track" in the key colour) at x 10, 2 points above
// the middle; the first layout that finds it not playing drops the marker, and playing again
// makes a new hidden one.
TEST_P(EDTableViewCellTest, NowPlayingIconLivesWhilePlaying) {
  auto cell = EDTableViewCell::make<PlayingCell>(UITableViewCellStyleValue1, QString());
  cell->setFrame(CGRectMake(0, 0, 320, 60));
  cell->playing = true;
  cell->layoutIfNeeded();
  ASSERT_TRUE(cell->hasNowPlayingIcon());
  const UIImageViewPtr icon = cell->nowPlayingIcon();
  ASSERT_TRUE(icon->image());
  EXPECT_EQ(icon->image()->renderingMode(), UIImageRenderingModeAlwaysTemplate);
  EXPECT_TRUE(icon->isHidden());
  const CGSize size = icon->bounds().size;
  EXPECT_EQ(icon->frame(), CGRectMake(10, std::round((60 - size.height) * 0.5) - 2, size.width, size.height));
  cell->contentView()->addSubview(icon);

  cell->playing = false;
  cell->setNeedsLayout();
  cell->layoutIfNeeded();
  EXPECT_FALSE(cell->hasNowPlayingIcon());
  EXPECT_FALSE(icon->superview());
  cell->playing = true;
  cell->setNeedsLayout();
  cell->layoutIfNeeded();
  ASSERT_TRUE(cell->hasNowPlayingIcon());
  EXPECT_NE(cell->nowPlayingIcon(), icon);
  EXPECT_TRUE(cell->nowPlayingIcon()->isHidden());
}

// A swipe left on a row outside edit mode reads as swiped; the confirmation opened from the edit
// control in edit mode reads as not swiped. Synthetic touches in a shown list.
TEST_P(EDTableViewCellTest, SwipeReadsAsEditingSwiped) {
  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  auto list = QVViewController::make<EditableList>();
  EDTableCellDataList data;
  for (const char *title : {"Notes", "Slides", "Reading"})
    data << EDTableCellData::cellDataWithTitleDetailTextMetadata(title, {}, {});
  list->setCellData(data);
  window->setRootViewController(list);
  window->makeKeyAndVisible();
  window->layoutIfNeeded();
  const auto table = list->tableView();
  const auto cell =
      std::dynamic_pointer_cast<EDTableViewCell>(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0)));
  ASSERT_TRUE(cell);
  EXPECT_FALSE(cell->isEditingSwiped());

  UIEventGenerator input(window);
  const CGPoint row = table->convertPointToView(CGPointMake(0, 44 + 22), window);
  input.swipe(CGPointMake(280, row.y), CGPointMake(60, row.y));
  advance(1);
  EXPECT_EQ(cell->state(), UITableViewCellStateShowingDeleteConfirmationMask);
  EXPECT_TRUE(cell->isEditingSwiped());
  EXPECT_FALSE(cell->isEditingNotSwiped());

  // A tap elsewhere closes it; edit mode then shows the edit control, whose tap opens the
  // confirmation beside it.
  input.tap(table->convertPointToView(CGPointMake(160, 22), window));
  advance(1);
  EXPECT_FALSE(cell->isEditingSwiped());
  list->setEditingAnimated(true, false);
  table->setEditingAnimated(true, false);
  advance(1);
  EXPECT_EQ(cell->state(), UITableViewCellStateShowingEditControlMask);
  EXPECT_TRUE(cell->isEditingNotSwiped());
  ASSERT_TRUE(cell->editControl());
  input.tapView(cell->editControl());
  advance(1);
  EXPECT_EQ(cell->state(),
            UITableViewCellStateShowingEditControlMask | UITableViewCellStateShowingDeleteConfirmationMask);
  EXPECT_FALSE(cell->isEditingSwiped());
  EXPECT_TRUE(cell->isEditingNotSwiped());
}

// Before OS 8 reuse forgets the last state; from 8 on it keeps it until the next report.
TEST_P(EDTableViewCellTest, ReuseClearsStateOnlyBeforeEight) {
  struct Case {
    const char *version;
    UITableViewCellStateMask afterReuse;
  };
  for (const Case &c : {Case{"7.1", 0}, Case{"8.0", UITableViewCellStateShowingDeleteConfirmationMask}}) {
    UIDeviceProfile profile = UIDeviceProfile::current();
    profile.systemVersion = QString::fromLatin1(c.version);
    useProfile(profile);
    QV::testing::resetDeviceAnswers();
    auto cell = EDTableViewCell::make();
    cell->willTransitionToState(UITableViewCellStateShowingDeleteConfirmationMask);
    cell->prepareForReuse();
    EXPECT_EQ(cell->state(), c.afterReuse) << c.version;
  }
}

INSTANTIATE_TEST_SUITE_P(Devices, EDTableViewCellTest, ::testing::Values("phone", "tablet"),
                         [](const auto &info) { return std::string(info.param); });
