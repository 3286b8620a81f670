#include "LumoraTest.h"
#include "TouchWindowTest.h"

#include "QuartzCore/CACompositor.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIToolbar.h"
#include "UIKit/_UIBarButtonItemView.h"

#include <QStringList>

using namespace lumora::test;

namespace {

class UIToolbarTest : public TouchWindowTest {};

UIViewPtr box(CGFloat width, CGFloat height = 30) { return std::make_shared<UIView>(CGRectMake(0, 0, width, height)); }

// Takes actions by name and records them with their sender.
class ActionLog : public UIActionTarget {
public:
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &) override {
    actions << action;
    senders.push_back(sender);
    return true;
  }
  QStringList actions;
  std::vector<UIActionTargetPtr> senders;
};

// A view that answers actions coming up the responder chain.
class ChainView : public UIView {
public:
  using UIView::UIView;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &,
                                       const std::shared_ptr<UIEvent> &) override {
    actions << action;
    return true;
  }
  QStringList actions;
};

// One item of a layout case: a custom view of a width, a fixed space, a flexible space.
struct Piece {
  char kind; // 'c' custom view, 'f' fixed space, 's' flexible space
  CGFloat width;
};

struct LayoutCase {
  const char *name;
  std::vector<Piece> pieces;
  std::vector<CGFloat> xs; // the custom views' x, in item order
};

TEST_F(UIToolbarTest, SpacesAndCustomViewsShareTheWidth) {
  const LayoutCase cases[] = {
      {"centred between flexible spaces", {{'s', 0}, {'c', 100}, {'s', 0}}, {110}},
      {"negative fixed spaces pull to the edges", {{'f', -6}, {'c', 40}, {'s', 0}, {'c', 50}, {'f', -6}}, {0, 270}},
      {"no flexible space: from the left with gaps", {{'c', 40}, {'c', 50}}, {6, 54}},
      {"a fixed space takes the gap's place", {{'c', 40}, {'f', 20}, {'c', 50}}, {6, 66}},
      {"two flexible spaces share equally", {{'c', 30}, {'s', 0}, {'c', 30}, {'s', 0}, {'c', 30}}, {6, 145, 284}},
      {"too little room: flexible spaces shrink to nothing", {{'c', 200}, {'s', 0}, {'c', 200}}, {6, 206}},
  };
  for (const LayoutCase &c : cases) {
    auto bar = std::make_shared<UIToolbar>(CGRectMake(0, 0, 320, 44));
    std::vector<UIBarButtonItemPtr> items;
    std::vector<UIViewPtr> views;
    for (const Piece &p : c.pieces) {
      if (p.kind == 'c') {
        views.push_back(box(p.width));
        items.push_back(std::make_shared<UIBarButtonItem>(views.back()));
      } else if (p.kind == 'f') {
        items.push_back(UIBarButtonItem::fixedSpaceItemOfWidth(p.width));
      } else {
        items.push_back(UIBarButtonItem::flexibleSpaceItem());
      }
    }
    bar->setItems(items);
    bar->layoutIfNeeded();
    // Only the custom views are subviews, in item order.
    ASSERT_EQ(bar->subviews(), views) << c.name;
    for (std::size_t i = 0; i < views.size(); ++i) {
      EXPECT_EQ(views[i]->frame().origin.x, c.xs[i]) << c.name << " view " << i;
      EXPECT_EQ(views[i]->frame().origin.y, 7) << c.name; // 30 high, centred in 44
    }
  }
}

TEST_F(UIToolbarTest, ButtonsFitTheirTitlesOrTakeTheItemWidth) {
  auto bar = std::make_shared<UIToolbar>(CGRectMake(0, 0, 320, 44));
  auto edit = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemEdit, nullptr, QStringLiteral("edit:"));
  auto wide = std::make_shared<UIBarButtonItem>(QStringLiteral("Wide"), UIBarButtonItemStylePlain, nullptr,
                                                QStringLiteral("w:"));
  wide->setWidth(90);
  auto select = std::make_shared<UIBarButtonItem>(QStringLiteral("Select"), UIBarButtonItemStylePlain, nullptr,
                                                  QStringLiteral("s:"));
  select->setPossibleTitles({QStringLiteral("Select"), QStringLiteral("Select All Items")});
  bar->setItems({edit, wide, select});
  bar->layoutIfNeeded();
  ASSERT_EQ(bar->subviews().size(), 3u);
  const auto editView = std::static_pointer_cast<_UIBarButtonItemView>(bar->subviews()[0]);
  EXPECT_EQ(editView->item(), edit);
  EXPECT_EQ(editView->frame().size.height, 44);
  EXPECT_GT(editView->frame().size.width, 2 * _UIBarButtonItemView::kPadding);
  EXPECT_EQ(bar->subviews()[1]->frame().size.width, 90);
  EXPECT_EQ(bar->subviews()[1]->frame().origin.x, editView->frame().origin.x + editView->frame().size.width + 8);
  // Wide enough for the longest possible title, whatever it shows now.
  const CGFloat selectWidth = bar->subviews()[2]->frame().size.width;
  select->setTitle(QStringLiteral("Select All Items"));
  bar->layoutIfNeeded();
  EXPECT_EQ(bar->subviews()[2]->frame().size.width, selectWidth);
  // An item's own view is findable, in window coordinates too.
  EXPECT_EQ(wide->view(), bar->subviews()[1]);
  window->addSubview(bar);
  bar->setFrame(CGRectMake(0, 436, 320, 44));
  bar->layoutIfNeeded();
  const CGRect inWindow = wide->frameInView(nullptr);
  EXPECT_EQ(inWindow.origin.y, 436);
  EXPECT_EQ(inWindow.origin.x, bar->subviews()[1]->frame().origin.x);
  EXPECT_TRUE(CGRectIsNull(UIBarButtonItem::flexibleSpaceItem()->frameInView(nullptr)));
}

TEST_F(UIToolbarTest, ItemChangesRelayoutTheBar) {
  auto bar = std::make_shared<UIToolbar>(CGRectMake(0, 0, 320, 44));
  auto left = box(40), right = box(40);
  auto leftItem = std::make_shared<UIBarButtonItem>(left);
  auto space = UIBarButtonItem::fixedSpaceItemOfWidth(10);
  auto rightItem = std::make_shared<UIBarButtonItem>(right);
  bar->setItems({leftItem, space, rightItem});
  bar->layoutIfNeeded();
  EXPECT_EQ(right->frame().origin.x, 56);
  space->setWidth(30);
  bar->layoutIfNeeded();
  EXPECT_EQ(right->frame().origin.x, 76);
  leftItem->setWidth(60); // the custom view takes the item's width
  bar->layoutIfNeeded();
  EXPECT_EQ(left->frame().size.width, 60);
  EXPECT_EQ(right->frame().origin.x, 96);
  // A new custom view replaces the old one in place.
  auto other = box(20);
  rightItem->setCustomView(other);
  bar->layoutIfNeeded();
  EXPECT_EQ(bar->subviews(), (std::vector<UIViewPtr>{left, other}));
  EXPECT_EQ(right->superview(), nullptr);
  // Items that leave the bar take their views along and are no longer followed.
  bar->setItems({rightItem});
  bar->layoutIfNeeded();
  EXPECT_EQ(bar->subviews(), (std::vector<UIViewPtr>{other}));
  EXPECT_EQ(left->superview(), nullptr);
  leftItem->setWidth(80);
  EXPECT_EQ(other->frame().origin.x, 6);
}

// A subclass that lays out, changes an item's width and lays out again within one pass, as a
// toolbar sizing a centred title view to the room between its items does.
class TitleRoomToolbar : public UIToolbar {
public:
  using UIToolbar::UIToolbar;
  void layoutSubviews() override {
    UIToolbar::layoutSubviews();
    CGFloat room = bounds().size.width - 2 * kEdgeMargin;
    for (const UIViewPtr &v : subviews())
      if (v != title) room -= v->frame().size.width;
    titleItem->setWidth(std::min<CGFloat>(room, 200));
    UIToolbar::layoutSubviews();
    ++passes;
  }
  UIViewPtr title = box(0, 20);
  UIBarButtonItemPtr titleItem = std::make_shared<UIBarButtonItem>(title);
  int passes = 0;
};

TEST_F(UIToolbarTest, LayingOutAgainWithinALayoutSettles) {
  auto bar = std::make_shared<TitleRoomToolbar>(CGRectMake(0, 0, 320, 44));
  auto flexible = UIBarButtonItem::flexibleSpaceItem();
  auto a = box(100), b = box(100);
  bar->setItems(
      {std::make_shared<UIBarButtonItem>(a), flexible, bar->titleItem, flexible, std::make_shared<UIBarButtonItem>(b)});
  bar->layoutIfNeeded();
  EXPECT_EQ(bar->title->frame().size.width, 108);
  EXPECT_EQ(bar->title->frame().origin.x, 106);
  EXPECT_EQ(b->frame().origin.x, 214);
  EXPECT_LE(bar->passes, 2);
  EXPECT_EQ(bar->subviews(), (std::vector<UIViewPtr>{a, bar->title, b}));
}

TEST_F(UIToolbarTest, TappingAnItemSendsItsActionThroughTheApplication) {
  auto log = std::make_shared<ActionLog>();
  auto holder = std::make_shared<ChainView>(CGRectMake(0, 0, 320, 480));
  window->addSubview(holder);
  auto bar = std::make_shared<UIToolbar>(CGRectMake(0, 436, 320, 44));
  holder->addSubview(bar);
  auto trash = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemTrash, log, QStringLiteral("trash:"));
  auto up = std::make_shared<UIBarButtonItem>(QStringLiteral("Up"), UIBarButtonItemStylePlain, nullptr,
                                              QStringLiteral("moveUp:"));
  auto off =
      std::make_shared<UIBarButtonItem>(QStringLiteral("Off"), UIBarButtonItemStylePlain, log, QStringLiteral("off:"));
  off->setEnabled(false);
  bar->setItems({trash, UIBarButtonItem::flexibleSpaceItem(), up, off});
  window->layoutIfNeeded();
  UIEventGenerator gen(window);
  gen.tapView(trash->view());
  UIEventGenerator::wait(1);
  gen.tapView(off->view()); // disabled: nothing
  UIEventGenerator::wait(1);
  // A nil target with nothing first: up the chain from the bar.
  gen.tapView(up->view());
  UIEventGenerator::wait(1);
  EXPECT_EQ(log->actions, QStringList({"trash:"}));
  ASSERT_EQ(log->senders.size(), 1u);
  EXPECT_EQ(log->senders[0], trash);
  EXPECT_EQ(holder->actions, QStringList({"moveUp:"}));
  // Re-targeted: the next tap goes to the new target and action.
  auto other = std::make_shared<ActionLog>();
  trash->setTarget(other);
  trash->setAction(QStringLiteral("deleteAll:"));
  gen.tapView(trash->view());
  UIEventGenerator::wait(1);
  EXPECT_EQ(other->actions, QStringList({"deleteAll:"}));
  EXPECT_EQ(log->actions.size(), 1);
}

UIImagePtr solid(CGFloat width, QRgb colour) {
  QImage q(int(width), 20, QImage::Format_ARGB32_Premultiplied);
  q.fill(colour);
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(q), 1);
}

TEST_F(UIToolbarTest, ItemViewsFollowTheItemsStateTintAndMetrics) {
  auto bar = std::make_shared<UIToolbar>(CGRectMake(0, 0, 320, 44));
  bar->setTintColor(UIColor::greenColor());
  auto save = std::make_shared<UIBarButtonItem>(QStringLiteral("Save"), UIBarButtonItemStyleBordered, nullptr,
                                                QStringLiteral("save:"));
  save->setTitleTextAttributesForState({{NSForegroundColorAttributeName, QVariant::fromValue(UIColor::grayColor())}},
                                       UIControlStateDisabled);
  const UIImagePtr normal = solid(10, qRgb(255, 0, 0)), compact = solid(10, qRgb(0, 0, 255));
  save->setBackgroundImageForStateBarMetrics(normal, UIControlStateNormal, UIBarMetricsDefault);
  save->setTitlePositionAdjustmentForBarMetrics(UIOffsetMake(0, 2), UIBarMetricsDefault);
  auto icon = std::make_shared<UIBarButtonItem>(solid(20, qRgb(0, 0, 0)), UIBarButtonItemStylePlain, nullptr,
                                                QStringLiteral("icon:"));
  icon->setLandscapeImagePhone(solid(14, qRgb(0, 0, 0)));
  bar->setItems({save, icon});
  bar->layoutIfNeeded();
  const auto view = std::static_pointer_cast<_UIBarButtonItemView>(save->view());
  const auto colourOf = [&] {
    return view->titleAttributes().value(NSForegroundColorAttributeName).value<UIColorPtr>();
  };
  EXPECT_TRUE(colourOf()->isEqual(UIColor::greenColor())); // the bar's tint
  save->setTintColor(UIColor::redColor());
  EXPECT_TRUE(colourOf()->isEqual(UIColor::redColor())); // the item's own
  save->setEnabled(false);
  bar->layoutIfNeeded();
  EXPECT_FALSE(view->isEnabled());
  EXPECT_TRUE(colourOf()->isEqual(UIColor::grayColor())); // the disabled state's attributes
  EXPECT_EQ(save->effectiveBackgroundImage(UIControlStateDisabled, UIBarMetricsCompact), normal);
  save->setBackgroundImageForStateBarMetrics(compact, UIControlStateNormal, UIBarMetricsCompact);
  EXPECT_EQ(save->effectiveBackgroundImage(UIControlStateDisabled, UIBarMetricsCompact), compact);
  EXPECT_EQ(save->backgroundImageForStateBarMetrics(UIControlStateDisabled, UIBarMetricsCompact), nullptr);
  EXPECT_EQ(save->titlePositionAdjustmentForBarMetrics(UIBarMetricsCompact), UIOffsetMake(0, 2));
  // A compact bar shows the landscape image, and the item narrows with it.
  const CGFloat wide = icon->view()->frame().size.width;
  bar->setFrame(CGRectMake(0, 0, 480, 32));
  bar->layoutIfNeeded();
  EXPECT_EQ(std::static_pointer_cast<_UIBarButtonItemView>(icon->view())->barMetrics(), UIBarMetricsCompact);
  EXPECT_EQ(icon->view()->frame().size.width, wide - 6);
  EXPECT_EQ(icon->view()->frame().size.height, 32);
}

class PositionDelegate : public UIToolbarDelegate {
public:
  explicit PositionDelegate(UIBarPosition p) : position(p) {}
  UIBarPosition positionForBar(const std::shared_ptr<UIBarPositioning> &) override { return position; }
  UIBarPosition position;
};

TEST_F(UIToolbarTest, BackgroundsFollowPositionAndMetrics) {
  auto bar = std::make_shared<UIToolbar>(CGRectMake(0, 0, 320, 44));
  EXPECT_EQ(bar->barPosition(), UIBarPositionAny);
  auto top = std::make_shared<PositionDelegate>(UIBarPositionTop);
  bar->setDelegate(top);
  EXPECT_EQ(bar->barPosition(), UIBarPositionTop);
  EXPECT_EQ(bar->sizeThatFits({320, 0}).height, 44);
  useDevice(QStringLiteral("phone"));
  UIDeviceProfile landscape = UIDeviceProfile::current();
  landscape.statusBarOrientation = UIInterfaceOrientationLandscapeLeft;
  useProfile(landscape);
  EXPECT_EQ(bar->sizeThatFits({667, 0}).height, 32);
  bar->setFrame(CGRectMake(0, 0, 667, 32));
  EXPECT_EQ(bar->barMetrics(), UIBarMetricsCompact);
  useDevice(QStringLiteral("tablet"));
  EXPECT_EQ(bar->sizeThatFits({1024, 0}).height, 44);
}

TEST_F(UIToolbarTest, DrawsTheImageOfItsPositionAndTheLineTowardsTheContent) {
  auto bar = std::make_shared<UIToolbar>(CGRectMake(0, 0, 100, 44));
  bar->setBackgroundImageForToolbarPositionBarMetrics(solid(10, qRgb(255, 0, 0)), UIToolbarPositionAny,
                                                      UIBarMetricsDefault);
  bar->setBackgroundImageForToolbarPositionBarMetrics(solid(10, qRgb(0, 0, 255)), UIToolbarPositionTop,
                                                      UIBarMetricsDefault);
  QImage line(1, 1, QImage::Format_ARGB32_Premultiplied);
  line.fill(qRgb(0, 0, 0));
  bar->setShadowImageForToolbarPosition(UIImage::imageWithCGImage(std::make_shared<CGImage>(line), 1),
                                        UIToolbarPositionAny);
  const auto picture = [&] {
    bar->layer()->setNeedsDisplay();
    return CACompositor::renderImage(*bar->layer(), {100, 44}, 1);
  };
  QImage any = picture();
  EXPECT_EQ(any.pixel(50, 22), qRgb(255, 0, 0));
  EXPECT_EQ(any.pixel(50, 0), qRgb(0, 0, 0)); // the shadow along the top of a bottom bar
  auto top = std::make_shared<PositionDelegate>(UIBarPositionTop);
  bar->setDelegate(top);
  QImage atTop = picture();
  EXPECT_EQ(atTop.pixel(50, 22), qRgb(0, 0, 255));
  EXPECT_EQ(atTop.pixel(50, 43), qRgb(0, 0, 0)); // and along the bottom of a top bar
  EXPECT_EQ(atTop.pixel(50, 0), qRgb(0, 0, 255));
}

} // namespace
