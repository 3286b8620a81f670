#include "../QuartzCore/GoldenImage.h"
#include "LumoraTest.h"

#include "QuartzCore/CACompositor.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIPickerView.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UIWindow.h"

using namespace lumora::test;

namespace {

// A start/end time chooser as a popover shows it: the "Start" and "End" rows with their times,
// the start wheel closed, the end wheel open on 01:23:45 of at most two hours, and a remove row.
class TimeChooser : public UITableViewDataSource,
                    public UITableViewDelegate,
                    public UIPickerViewDataSource,
                    public UIPickerViewDelegate {
public:
  static constexpr double kEnd = 5025, kMaxEnd = 7200;

  NSInteger numberOfSectionsInTableView(const UITableViewPtr &) override { return 2; }
  NSInteger numberOfRowsInSection(const UITableViewPtr &, NSInteger s) override { return s == 0 ? 4 : 1; }
  std::optional<CGFloat> heightForRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &p) override {
    if (p.section() == 1) return 44;
    static const CGFloat heights[] = {44, 0, 44, 180};
    return heights[p.row()];
  }

  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &table, const NSIndexPath &p) override {
    auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, QString());
    cell->setClipsToBounds(true);
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    const UIViewPtr content = cell->contentView();
    content->setBackgroundColor(UIColor::whiteColor());
    const CGFloat width = table->bounds().size.width;
    if (p.section() == 1) {
      auto button = UIButton::buttonWithType(UIButtonTypeSystem);
      button->setTitleForState(QStringLiteral("Remove Start/End Times"), UIControlStateNormal);
      button->setTitleColorForState(UIColor::redColor(), UIControlStateNormal);
      button->titleLabel()->setFont(UIFont::systemFontOfSize(17));
      button->setFrame({{0, 0}, {width, 44}});
      content->addSubview(button);
    } else if (p.row() == 0 || p.row() == 2) {
      const bool end = p.row() == 2;
      addLabel(content, end ? QStringLiteral("End") : QStringLiteral("Start"), NSTextAlignmentLeft,
               UIColor::blackColor(), width);
      addLabel(content, end ? QStringLiteral("01:23:45") : QStringLiteral("00:00:10"), NSTextAlignmentRight,
               end ? table->tintColor() : UIColor::blackColor(), width);
    } else {
      auto picker = std::make_shared<UIPickerView>(CGRectMake(0, 0, width, 180));
      pickers.push_back(picker);
      content->addSubview(picker);
      picker->setDataSource(self.lock());
      picker->setDelegate(self.lock());
      const double t = p.row() == 3 ? kEnd : 10;
      picker->selectRowInComponentAnimated(NSInteger(t / 3600), 0, false);
      picker->selectRowInComponentAnimated(600 + NSInteger(t / 60) % 60, 1, false);
      picker->selectRowInComponentAnimated(600 + NSInteger(t) % 60, 2, false);
      for (const CGFloat x : {width / 2 - 30, width / 2 + 30}) {
        auto colon = std::make_shared<UILabel>(CGRectMake(std::round(x), 75, 10, 30));
        colon->setText(QStringLiteral(":"));
        colon->setFont(UIFont::systemFontOfSize(19));
        colon->setTextAlignment(NSTextAlignmentCenter);
        content->addSubview(colon);
      }
    }
    return cell;
  }

  NSInteger numberOfComponentsInPickerView(const UIPickerViewPtr &) override { return 3; }
  NSInteger numberOfRowsInComponent(const UIPickerViewPtr &, NSInteger c) override {
    return c == 0 ? NSInteger(kMaxEnd / 3600) + 1 : 1200;
  }
  QString titleForRowForComponent(const UIPickerViewPtr &, NSInteger row, NSInteger c) override {
    return QStringLiteral("%1").arg(c == 0 ? row : row % 60, 2, 10, QLatin1Char('0'));
  }
  std::optional<CGFloat> widthForComponent(const UIPickerViewPtr &, NSInteger) override { return 60; }

  std::weak_ptr<TimeChooser> self;
  std::vector<UIPickerViewPtr> pickers;

private:
  static void addLabel(const UIViewPtr &content, const QString &text, NSTextAlignment alignment,
                       const UIColorPtr &color, CGFloat width) {
    auto label = std::make_shared<UILabel>(CGRectMake(10, 0, width - 20, 44));
    label->setText(text);
    label->setFont(UIFont::systemFontOfSize(17));
    label->setTextAlignment(alignment);
    label->setTextColor(color);
    content->addSubview(label);
  }
};

class UIPickerViewGoldenTest : public LumoraTest {};

} // namespace

TEST_F(UIPickerViewGoldenTest, AStartEndTimeChooserWithTheEndWheelOpenMatchesItsGolden) {
  useDevice(QStringLiteral("phone"));
  auto chooser = std::make_shared<TimeChooser>();
  chooser->self = chooser;
  auto root = std::make_shared<UIWindow>(CGRectMake(0, 0, 340, 420));
  auto table = std::make_shared<UITableView>(root->bounds(), UITableViewStyleGrouped);
  table->setBackgroundColor(UIColor::colorWithRed(0xEF / 255.0, 0xEF / 255.0, 0xF4 / 255.0, 1));
  table->setSeparatorInset({0, 0, 0, 0});
  table->setAlwaysBounceVertical(false);
  root->addSubview(table);
  table->setDataSource(chooser);
  table->setDelegate(chooser);
  root->layoutIfNeeded();
  ASSERT_EQ(chooser->pickers.size(), 2u) << "a wheel row of each time";
  const UIPickerViewPtr endWheel = chooser->pickers.back();
  EXPECT_EQ(endWheel->selectedRowInComponent(0), 1);
  EXPECT_EQ(endWheel->selectedRowInComponent(1), 623);
  EXPECT_EQ(endWheel->selectedRowInComponent(2), 645);
  const QImage image = CACompositor::renderImage(*root->layer(), root->bounds().size, 2);
  EXPECT_TRUE(matchesGolden(image, QStringLiteral("start-end-time-chooser-2x"), QStringLiteral("pickers")));
}
