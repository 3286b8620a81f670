#include "../../../platform/QuartzCore/GoldenImage.h"
#include "LumoraTest.h"

#include "AssetsEngine/Annotations/QVCalloutBar.h"
#include "AssetsEngine/Annotations/QVCalloutBarMenuViewController.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIWindow.h"

using namespace lumora::test;

namespace {

std::vector<UIViewPtr> controls(std::initializer_list<CGFloat> widths, bool buttons = true) {
  std::vector<UIViewPtr> out;
  for (const CGFloat w : widths) {
    UIViewPtr v = buttons ? UIViewPtr(QVCalloutButton::make()) : std::make_shared<UIView>();
    v->setFrame(CGRectMake(0, 0, w, 30));
    out.push_back(v);
  }
  return out;
}

} // namespace

class QVCalloutBarTest : public LumoraTest {};

TEST_F(QVCalloutBarTest, ControlsAreSpreadEvenlyWithSeparatorsBetween) {
  const auto three = controls({40, 60, 30});
  EXPECT_EQ(QVCalloutBar::sizeThatFitsControls(three), CGSizeMake(18 + 130 + 28, 55));
  struct Case {
    const char *what;
    CGFloat width;
    bool up;
    std::vector<CGFloat> xs;
  };
  const Case cases[] = {
      // No spare width: the first control at 9, then 14 points apart.
      {"exact", 176, false, {9, 63, 137}},
      // 60 spare: 10 a side of each control.
      {"wider", 236, true, {19, 93, 187}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const auto bar = std::make_shared<QVCalloutBar>(CGRectMake(0, 0, c.width, 55));
    const auto cs = controls({40, 60, 30});
    bar->setControls(cs);
    bar->setUp(c.up);
    bar->layoutIfNeeded();
    for (size_t i = 0; i < cs.size(); ++i) {
      EXPECT_EQ(cs[i]->frame().origin.x, c.xs[i]) << i;
      EXPECT_EQ(cs[i]->frame().origin.y, c.up ? 11 : 1);
      EXPECT_EQ(cs[i]->frame().size.height, 38);
    }
    const auto separators = bar->separatorPositions();
    ASSERT_EQ(separators.size(), 2u);
    // Each button owns the stretch between its separators.
    EXPECT_EQ(std::static_pointer_cast<QVCalloutButton>(cs[0])->highlightWidth(), separators[0] + 1);
    EXPECT_EQ(std::static_pointer_cast<QVCalloutButton>(cs[1])->highlightWidth(), separators[1] - separators[0]);
    EXPECT_EQ(std::static_pointer_cast<QVCalloutButton>(cs[0])->position(), 0);
    EXPECT_EQ(std::static_pointer_cast<QVCalloutButton>(cs[1])->position(), 1);
    EXPECT_EQ(std::static_pointer_cast<QVCalloutButton>(cs[2])->position(), 2);
  }
  // One control: no separator, and the first-segment look.
  const auto bar = std::make_shared<QVCalloutBar>(CGRectMake(0, 0, 100, 55));
  const auto one = controls({50});
  bar->setControls(one);
  bar->layoutIfNeeded();
  EXPECT_TRUE(bar->separatorPositions().empty());
  EXPECT_EQ(std::static_pointer_cast<QVCalloutButton>(one[0])->position(), 0);
  EXPECT_TRUE(std::static_pointer_cast<QVCalloutButton>(one[0])->backgroundImageForState(UIControlStateHighlighted));
  // New controls replace the old ones as subviews.
  const auto others = controls({20, 20}, false);
  bar->setControls(others);
  EXPECT_FALSE(one[0]->superview());
  EXPECT_EQ(bar->subviews().size(), 2u);
}

TEST_F(QVCalloutBarTest, TheArrowStaysWithinTheBarsEnds) {
  const auto bar = std::make_shared<QVCalloutBar>(CGRectMake(0, 0, 200, 55));
  bar->setControls(controls({50, 50}));
  const CGFloat half = UIImage::imageNamed(QStringLiteral("UICalloutBarArrowBottom"))->size().width / 2;
  const CGFloat left = UIImage::imageNamed(QStringLiteral("UICalloutBarShadowLeft"))->size().width;
  const CGFloat right = UIImage::imageNamed(QStringLiteral("UICalloutBarShadowRight"))->size().width;
  struct Case {
    CGFloat asked, kept;
  };
  for (const Case c : {Case{0, left + half}, Case{100, 100}, Case{500, 200 - right - half}}) {
    bar->setArrowX(c.asked);
    CACompositor::renderImage(*bar->layer(), bar->bounds().size, 1);
    EXPECT_EQ(bar->arrowX(), c.kept) << c.asked;
  }
}

TEST_F(QVCalloutBarTest, TheMenuMakesOneButtonPerItemAndWidensTheEnds) {
  QStringList ran;
  auto menu = std::make_shared<QVCalloutBarMenuViewController>();
  std::vector<QVMenuItemPtr> items;
  for (const char *title : {"Mail", "Copy", "Print"}) {
    const QString t = QString::fromLatin1(title);
    items.push_back(QVMenuItem::menuItemWithTitleActionBlock(t, [&ran, t] { ran << t; }));
  }
  menu->setMenuItems(items);
  const auto &bar = menu->calloutBar();
  EXPECT_FALSE(bar) << "built when the view loads";
  menu->view();
  ASSERT_TRUE(menu->calloutBar());
  const auto &buttons = menu->calloutBar()->controls();
  ASSERT_EQ(buttons.size(), 3u);
  const auto natural = [](const UIViewPtr &b) {
    auto probe = QVCalloutBarMenuViewController::newButton();
    probe->setTitleForState(std::static_pointer_cast<UIButton>(b)->titleForState(UIControlStateNormal),
                            UIControlStateNormal);
    probe->sizeToFit();
    return probe->frame().size.width;
  };
  EXPECT_EQ(buttons[0]->frame().size.width, natural(buttons[0]) + 7);
  EXPECT_EQ(buttons[1]->frame().size.width, natural(buttons[1]));
  EXPECT_EQ(buttons[2]->frame().size.width, natural(buttons[2]) + 7);
  EXPECT_EQ(menu->view()->bounds().size, QVCalloutBar::sizeThatFitsControls(buttons));

  const auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 768, 1024));
  const auto host = std::make_shared<UIView>(window->bounds());
  window->addSubview(host);
  window->makeKeyAndVisible();
  menu->presentFromRect(CGRectMake(300, 600, 80, 20), host);
  advance(0.2);
  window->layoutIfNeeded();
  EXPECT_EQ(menu->position(), 0) << "always above";
  EXPECT_FALSE(menu->calloutBar()->up());
  UIEventGenerator(window).tapView(buttons[1]);
  EXPECT_EQ(ran, QStringList{"Copy"});
  menu->hide();
  advance(0.3);
}

TEST_F(QVCalloutBarTest, CalloutBarGolden) {
  const auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 300, 140));
  window->setBackgroundColor(UIColor::colorWithWhite(0.9, 1));
  for (const bool up : {true, false}) {
    const auto bar = std::make_shared<QVCalloutBar>(CGRectMake(20, up ? 10 : 75, 260, 55));
    std::vector<UIViewPtr> buttons;
    for (const char *title : {"Mail", "Copy", "Print"}) {
      auto b = QVCalloutBarMenuViewController::newButton();
      b->setTitleForState(QString::fromLatin1(title), UIControlStateNormal);
      b->sizeToFit();
      buttons.push_back(b);
    }
    bar->setControls(buttons);
    bar->setUp(up);
    bar->setArrowX(up ? 60 : 200);
    window->addSubview(bar);
  }
  window->layoutIfNeeded();
  const QImage picture = CACompositor::renderImage(*window->layer(), window->bounds().size, 2);
  EXPECT_TRUE(matchesGolden(picture, QStringLiteral("callout-bar"), QStringLiteral("annotations")));
}
