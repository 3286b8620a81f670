// The shared UI kit's members that the accessibility overlays read by key, and its methods they
// wrap: each hook runs and the method's own work still happens.

#include "Shell/Controls/EDCellButton.h"
#include "Shell/Tables/EDCellSimpleBubble.h"
#include "Shell/Tables/EDCellSimpleIcon.h"
#include "Shell/Tables/EDTableSectionHeaderView.h"
#include "Shell/Tables/EDTableView.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Shell/Views/EDAvatarView.h"
#include "Shell/Views/EDBackgroundedLabel.h"
#include "Shell/Views/EDDateView.h"
#include "Shell/Views/EDMoreView.h"
#include "Shell/Views/QVExpandingCoreTextView.h"

#include "LumoraTest.h"
#include "OverlayProbe.h"

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIFont.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UITableViewCell.h"

using namespace lumora::test;

namespace {

// Keeps the heights the text view asks its delegate for, in call order, so a test can check both
// how often it asked and what for.
class HeightLog : public QVExpandingCoreTextViewDelegate {
public:
  void buttonViewWasTappedAndWantsToBe(const QVExpandingCoreTextViewPtr &, CGFloat height) override {
    heights.push_back(height);
  }
  // One entry per delegate call, so the size doubles as the call count.
  std::vector<CGFloat> heights;
};

// Wraps an object as a variant so that views of different classes can share the expected-value
// column of one table of key reads.
QVariant same(const NSObjectPtr &o) { return NSObjectVariant(o); }

// A data source whose row count the test sets by hand. Changing the count tells the table nothing,
// so each change has to be followed by a reload or by a batch of matching inserts or deletes.
class CountedRows : public UITableViewDataSource {
public:
  NSInteger numberOfRowsInSection(const UITableViewPtr &, NSInteger) override { return count; }
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &) override {
    return std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, QStringLiteral("row"));
  }
  // Must already hold the count after the batch when endUpdates runs: 0 before, three inserts, so
  // 3.
  NSInteger count = 0;
};

} // namespace

class ShellAccessibilityHooksTest : public LumoraTest {};

TEST_F(ShellAccessibilityHooksTest, KitViewsReadByKey) {
  auto avatar = EDAvatarView::viewWithFallbackMode(EDAvatarView::kFallbackMonogram);
  auto badge = EDBackgroundedLabel::viewWithFrame();
  auto cellButton = EDCellButton::buttonWithTitle(QStringLiteral("Reminders"));
  auto toggle = std::make_shared<UISwitch>();
  cellButton->setCustomRightView(toggle);
  auto bubble = std::make_shared<EDCellSimpleBubble>();
  auto icon = std::make_shared<EDCellSimpleIcon>();
  auto date = EDDateView::viewWithFrame();
  auto more = EDMoreView::viewWithFrame();
  auto header = EDTableSectionHeaderView::make(CGRectMake(0, 0, 320, 30));
  auto table = EDTableView::make(CGRectMake(0, 0, 320, 400));
  auto empty = std::make_shared<UIView>();
  table->setEmptyContentView(empty);

  // Each row is an object, a key and the value expected under it. The expected value comes from
  // the typed accessor, or is the very object set above, so a key has to lead to the same instance
  // and not just to a similar view.
  expectKeyReads({
      {avatar, "_avatarButton", same(avatar->avatarButton())},
      {badge, "_labelView", same(badge->labelView())},
      {cellButton, "customRightView", same(toggle)},
      {cellButton, "rightLabel", same(cellButton->rightLabel())},
      {bubble, "_titleLabel", same(bubble->titleLabel())},
      {bubble, "_countLabel", same(bubble->countLabel())},
      {icon, "_titleLabel", same(icon->titleLabel())},
      {icon, "_countLabel", same(icon->countLabel())},
      {date, "dateLabel", same(date->dateLabel())},
      {date, "timeLabel", same(date->timeLabel())},
      {more, "_moreLabel", same(more->moreLabel())},
      {header, "_label", same(header->label())},
      {table, "_emptyContentView", same(empty)},
  });
}

TEST_F(ShellAccessibilityHooksTest, KitCallSitesRunHooksThenTheirOwnWork) {
  OverlayProbe probe;
  // The watches go in before any view is built, because the avatar's initialiser runs inside its
  // factory and would otherwise pass unrecorded.
  ASSERT_TRUE(probe.watch<void()>("EDAvatarView", "initWithFallbackMode:"));
  ASSERT_TRUE(probe.watch<void()>("EDTableView", "updateNoContentVisibility"));
  ASSERT_TRUE(probe.watch<void()>("QVExpandingCoreTextView", "tapped:"));
  // These are class methods that return an item, so the watch is typed with that return value,
  // unlike the void ones above.
  for (const char *selector : {"backButtonItemWithTitle:target:action:", "searchButtonItemWithTarget:action:",
                               "shareButtonItemWithTarget:action:", "settingsButtonItemWithTarget:action:"})
    ASSERT_TRUE(probe.watchClassMethod<std::shared_ptr<UIBarButtonItem>()>("EDThemeNotebook", selector));

  auto avatar = EDAvatarView::viewWithFallbackMode(EDAvatarView::kFallbackAddPhoto);
  EXPECT_EQ(probe.take(), QStringList{"EDAvatarView initWithFallbackMode:"});
  // The log shows only that the hook ran; a button that exists and sits in the avatar shows that
  // the initialiser did its own work too.
  ASSERT_TRUE(avatar->avatarButton());
  EXPECT_EQ(avatar->avatarButton()->superview().get(), avatar.get());

  // The empty view shows again once the table finds it has no rows.
  auto table = EDTableView::make(CGRectMake(0, 0, 320, 400));
  auto empty = std::make_shared<UIView>();
  // Hidden beforehand, so that finding it visible later proves the table showed it.
  empty->setHidden(true);
  // take() hands over the log and empties it. Dropping the result here keeps calls made while
  // building the table out of the next check.
  probe.take();
  table->setEmptyContentView(empty);
  EXPECT_EQ(probe.take(), QStringList{"EDTableView updateNoContentVisibility"});
  EXPECT_FALSE(empty->isHidden());
  // Rows named one call each inside one batch: the view is judged once, by the counts after it.
  auto rows = std::make_shared<CountedRows>();
  table->setDataSource(rows);
  // Gives the table a baseline of zero rows for the inserts to be counted from.
  table->reloadData();
  probe.take();
  rows->count = 3;
  table->beginUpdates();
  for (NSInteger r = 0; r < 3; ++r)
    table->insertRowsAtIndexPathsWithRowAnimation({NSIndexPath::indexPathForRow(r, 0)}, UITableViewRowAnimationNone);
  table->endUpdates();
  EXPECT_EQ(probe.take(), QStringList{"EDTableView updateNoContentVisibility"});
  EXPECT_TRUE(empty->isHidden());
  rows->count = 0;
  table->beginUpdates();
  // Goes from row 2 down to 0, so each index still exists however many rows before it have been
  // deleted; 3 - 3 matches the count of 0 set above.
  for (NSInteger r = 2; r >= 0; --r)
    table->deleteRowsAtIndexPathsWithRowAnimation({NSIndexPath::indexPathForRow(r, 0)}, UITableViewRowAnimationNone);
  table->endUpdates();
  EXPECT_EQ(probe.take(), QStringList{"EDTableView updateNoContentVisibility"});
  EXPECT_FALSE(empty->isHidden());

  auto heights = std::make_shared<HeightLog>();
  // Starts closed in a frame 20 points high, the figure the reported height is compared with.
  auto text = QVExpandingCoreTextView::viewWithFrameButtonViewStartsOpen(CGRectMake(0, 0, 200, 20),
                                                                        std::make_shared<UIView>(), false);
  text->setDelegate(heights);
  auto body = std::make_shared<UILabel>();
  body->setFont(UIFont::systemFontOfSize(13));
  body->setText(QStringLiteral("A long summary that needs more than one line at this width to be read whole."));
  text->setLabel1Label2(nullptr, body);
  probe.take();
  // Calls the handler directly with no recogniser, so no window or touch is needed.
  text->tapped(nullptr);
  EXPECT_EQ(probe.take(), QStringList{"QVExpandingCoreTextView tapped:"});
  // Stops the test here if nothing was reported, since the next line reads the first entry.
  ASSERT_EQ(heights->heights.size(), 1u);
  EXPECT_GT(heights->heights[0], 20);

  // Each factory's item comes back through the hook.
  const auto theme = EDThemeNotebook::sharedTheme();
  // A null target and an empty action are enough, as the items are only created and never pressed.
  EXPECT_TRUE(theme->backButtonItemWithTitle(QStringLiteral("Back"), nullptr, QString()));
  EXPECT_TRUE(theme->searchButtonItemWithTarget(nullptr, QString()));
  EXPECT_TRUE(theme->shareButtonItemWithTarget(nullptr, QString()));
  EXPECT_TRUE(theme->settingsButtonItemWithTarget(nullptr, QString()));
  // The log was last emptied after the tap, so it holds just these four calls, in the order they
  // were made.
  EXPECT_EQ(probe.take(), (QStringList{"EDThemeNotebook backButtonItemWithTitle:target:action:",
                                       "EDThemeNotebook searchButtonItemWithTarget:action:",
                                       "EDThemeNotebook shareButtonItemWithTarget:action:",
                                       "EDThemeNotebook settingsButtonItemWithTarget:action:"}));
}
