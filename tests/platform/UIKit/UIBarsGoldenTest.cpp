#include "../QuartzCore/GoldenImage.h"
#include "LumoraTest.h"

#include "QuartzCore/CACompositor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UIToolbar.h"
#include "UIKit/UIWindow.h"

#include <QPainter>

using namespace lumora::test;

namespace {

class UIBarsGoldenTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice(QStringLiteral("phone")); // 375 points wide at 2×
  }
  // A white window of the height holding the bar (and the line under a navigation bar), rendered at the screen's scale.
  QImage render(const UIViewPtr &bar, CGFloat height) {
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 375, height));
    window->setBackgroundColor(UIColor::whiteColor());
    window->addSubview(bar);
    window->layoutIfNeeded();
    return CACompositor::renderImage(*window->layer(), window->bounds().size, UIDeviceProfile::current().scale);
  }
};

class TopAttached : public UINavigationBarDelegate {
public:
  UIBarPosition positionForBar(const std::shared_ptr<UIBarPositioning> &) override { return UIBarPositionTopAttached; }
};

TEST_F(UIBarsGoldenTest, NavigationBarWithBackButtonTitleAndRightItems) {
  auto delegate = std::make_shared<TopAttached>();
  auto bar = std::make_shared<UINavigationBar>();
  bar->setFrame({{0, 20}, bar->sizeThatFits({375, 0})});
  bar->setDelegate(delegate);
  auto below = std::make_shared<UINavigationItem>(QStringLiteral("Courses"));
  auto top = std::make_shared<UINavigationItem>(QStringLiteral("Notes"));
  top->setRightBarButtonItems({std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemAdd, nullptr, QString()),
                               std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemEdit, nullptr, QString())});
  bar->setItems({below, top});
  EXPECT_TRUE(matchesGolden(render(bar, 68), QStringLiteral("navigation-bar"), QStringLiteral("bars")));
}

TEST_F(UIBarsGoldenTest, ToolbarWithGlyphsATitleRoomAndDone) {
  auto bar = std::make_shared<UIToolbar>();
  bar->setFrame({{0, 0}, bar->sizeThatFits({375, 0})});
  auto label = std::make_shared<UILabel>();
  label->setText(QStringLiteral("3 Selected"));
  label->setFont(UIFont::boldSystemFontOfSize(15));
  label->sizeToFit();
  auto disabled = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemAction, nullptr, QStringLiteral("share:"));
  disabled->setEnabled(false);
  bar->setItems({UIBarButtonItem::fixedSpaceItemOfWidth(-6),
                 std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemTrash, nullptr, QStringLiteral("trash:")),
                 UIBarButtonItem::flexibleSpaceItem(), std::make_shared<UIBarButtonItem>(label),
                 UIBarButtonItem::flexibleSpaceItem(), disabled, UIBarButtonItem::fixedSpaceItemOfWidth(10),
                 std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemDone, nullptr, QStringLiteral("done:"))});
  EXPECT_TRUE(matchesGolden(render(bar, 44), QStringLiteral("toolbar"), QStringLiteral("bars")));
}

// A 30-point template glyph: one of five simple shapes.
UIImagePtr tabGlyph(int shape) {
  UIGraphicsBeginImageContextWithOptions({30, 30}, false, 0);
  UIGraphicsGetCurrentContext()->draw([shape](QPainter &p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(Qt::NoBrush);
    switch (shape) {
    case 0: p.drawEllipse(QRectF(4, 4, 22, 22)); break;
    case 1: p.drawRoundedRect(QRectF(5, 5, 20, 20), 3, 3); break;
    case 2: p.drawPolygon(QPolygonF({QPointF(15, 4), QPointF(27, 26), QPointF(3, 26)})); break;
    case 3:
      p.drawEllipse(QRectF(4, 4, 16, 16));
      p.drawLine(QPointF(18, 18), QPointF(26, 26));
      break;
    default:
      p.setBrush(Qt::black);
      for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(7 + 8 * i, 15), 2, 2);
    }
  });
  UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

TEST_F(UIBarsGoldenTest, TabBarWithFiveItems) {
  auto bar = std::make_shared<UITabBar>();
  bar->setFrame({{0, 0}, bar->sizeThatFits({375, 0})});
  std::vector<UITabBarItemPtr> items;
  int shape = 0;
  for (const char *title : {"Courses", "Notes", "Posts", "Search", "More"})
    items.push_back(std::make_shared<UITabBarItem>(QString::fromLatin1(title), tabGlyph(shape++), 0));
  items[4]->setEnabled(false);
  bar->setItems(items);
  bar->setSelectedItem(items[1]);
  EXPECT_TRUE(matchesGolden(render(bar, 49), QStringLiteral("tab-bar"), QStringLiteral("bars")));
}

} // namespace
