#include "TouchWindowTest.h"

#include "Device/QVDevice.h"

#include "UIKit/UIEventGenerator.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarItem.h"
#include "ViewControllers/QVTabBarController.h"

#include <QImage>

using namespace lumora::test;

namespace {

UIImagePtr dot(QRgb colour) {
  QImage pixels(8, 8, QImage::Format_ARGB32);
  pixels.fill(colour);
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(pixels), 1);
}

UIViewControllerPtr tab(const QString &title) {
  auto controller = std::make_shared<UIViewController>();
  controller->setTabBarItem(std::make_shared<UITabBarItem>(title, dot(qRgb(80, 80, 80)), 0));
  return controller;
}

std::vector<UIViewControllerPtr> tabs(int n) {
  std::vector<UIViewControllerPtr> out;
  for (int i = 0; i < n; ++i)
    out.push_back(tab(QStringLiteral("Tab %1").arg(i)));
  return out;
}

class Delegate : public UITabBarControllerDelegate, public QVTabBarControllerImageSource {
public:
  bool shouldSelectViewController(const UITabBarControllerPtr &, const UIViewControllerPtr &controller) override {
    return controller != refused;
  }
  UIImagePtr selectedImageForIndex(const QVariant &index) override {
    asked.push_back(index.toInt());
    return selectedImage;
  }
  UIViewControllerPtr refused;
  UIImagePtr selectedImage = dot(qRgb(255, 255, 255));
  std::vector<int> asked;
};

} // namespace

class QVTabBarControllerTest : public TouchWindowTest {
protected:
  void TearDown() override {
    TouchWindowTest::TearDown();
    QV::testing::resetDeviceAnswers();
  }
  void switchDevice(const char *name) {
    useDevice(name);
    QV::testing::resetDeviceAnswers();
  }

  QVTabBarControllerPtr show(const std::vector<UIViewControllerPtr> &controllers, CGFloat width = 320,
                             CGFloat height = 480) {
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, width, height));
    auto controller = std::make_shared<QVTabBarController>();
    controller->setViewControllers(controllers);
    // Not the window's root, which the profile's screen would size: the window sets the width.
    controller->view()->setFrame(window->bounds());
    window->addSubview(controller->view());
    window->makeKeyAndVisible();
    controller->viewWillAppear(false);
    window->layoutIfNeeded();
    return controller;
  }

  static std::vector<CGFloat> buttonXs(const QVTabBarController &c) {
    std::vector<CGFloat> xs;
    for (const UIButtonPtr &b : c.barButtons())
      xs.push_back(b->frame().origin.x);
    return xs;
  }
};

TEST_F(QVTabBarControllerTest, OwnBarReplacesThePlatformOne) {
  auto c = show(tabs(4));
  EXPECT_TRUE(c->tabBar()->isHidden());
  const UIViewPtr bar = c->tabBarView();
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->superview(), c->view());
  EXPECT_EQ(bar->frame(), CGRectMake(0, 432, 320, 48));
  EXPECT_EQ(c->backgroundView()->frame(), bar->bounds());
  EXPECT_TRUE(c->backgroundView()->image());
  EXPECT_EQ(c->topLineView()->frame(), CGRectMake(0, 0, 320, 1));
  EXPECT_TRUE(c->topLineView()->image());
  ASSERT_EQ(c->barButtons().size(), 4u);
  ASSERT_EQ(c->barButtonLabels().size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const UIButtonPtr &b = c->barButtons()[i];
    const UILabelPtr &l = c->barButtonLabels()[i];
    EXPECT_EQ(b->tag(), NSInteger(i));
    EXPECT_EQ(b->superview(), bar);
    EXPECT_EQ(l->text(), QStringLiteral("Tab %1").arg(i));
    EXPECT_EQ(l->font()->pointSize(), 10);
    EXPECT_EQ(l->textAlignment(), NSTextAlignmentCenter);
    EXPECT_EQ(b->accessibilityLabel(), l->text());
    EXPECT_FALSE(l->isAccessibilityElement());
  }
  c->setTabBarAlpha(0.5);
  EXPECT_EQ(bar->alpha(), 0.5);
}

TEST_F(QVTabBarControllerTest, TabsAreCentredInTheBarsWidth) {
  struct Case {
    const char *device;
    CGFloat width, height;
    int tabs;
    CGFloat x0, step, buttonWidth;
  };
  const Case cases[] = {
      {"phone-small", 320, 480, 4, 30, 66, 62},  // portrait phone
      {"phone-small", 480, 320, 4, 110, 66, 62}, // landscape phone
      {"phone", 375, 667, 4, 57, 66, 62},        // half a point truncated
      {"phone-large", 414, 736, 5, 44, 66, 62},  {"tablet", 768, 1024, 5, 130, 108, 76},
      {"tablet", 1024, 768, 5, 258, 108, 76},
  };
  for (const Case &k : cases) {
    switchDevice(k.device);
    auto c = show(tabs(k.tabs), k.width, k.height);
    const std::vector<CGFloat> xs = buttonXs(*c);
    ASSERT_EQ(xs.size(), std::size_t(k.tabs)) << k.device;
    for (int i = 0; i < k.tabs; ++i) {
      EXPECT_EQ(xs[i], k.x0 + i * k.step) << k.device << " " << k.width << " tab " << i;
      EXPECT_EQ(c->barButtons()[i]->frame().size, CGSizeMake(k.buttonWidth, 48));
      EXPECT_EQ(c->barButtonLabels()[i]->frame(), CGRectMake(xs[i], 33, k.buttonWidth, 15));
    }
  }
}

TEST_F(QVTabBarControllerTest, ANewWidthCentresTheTabsAgain) {
  auto c = show(tabs(4), 320, 480);
  ASSERT_EQ(buttonXs(*c).front(), 30);
  window->setFrame(CGRectMake(0, 0, 480, 320));
  c->view()->setFrame(window->bounds());
  window->layoutIfNeeded();
  EXPECT_EQ(c->tabBarView()->frame(), CGRectMake(0, 272, 480, 48));
  EXPECT_EQ(buttonXs(*c), (std::vector<CGFloat>{110, 176, 242, 308}));
}

TEST_F(QVTabBarControllerTest, TapSelectsAndRestylesTheBar) {
  auto delegate = std::make_shared<Delegate>();
  const auto controllers = tabs(3);
  auto c = show(controllers);
  c->setDelegate(delegate);
  UIEventGenerator input(window);
  input.tapView(c->barButtons()[2]);
  EXPECT_EQ(c->selectedIndex(), 2u);
  EXPECT_EQ(c->selectedViewController(), controllers[2]);
  EXPECT_EQ(c->barButtons()[2]->imageForState(UIControlStateNormal), delegate->selectedImage);
  EXPECT_EQ(delegate->asked.back(), 2);
  for (std::size_t i = 0; i < 3; ++i) {
    const bool selected = i == 2;
    EXPECT_TRUE(c->barButtonLabels()[i]->textColor()->isEqual(selected ? UIColor::whiteColor() : UIColor::grayColor()))
        << i;
    EXPECT_EQ(c->barButtons()[i]->accessibilityTraits(),
              selected ? UIAccessibilityTraitSelected | UIAccessibilityTraitButton : UIAccessibilityTraitButton);
    if (!selected) {
      EXPECT_EQ(c->barButtons()[i]->imageForState(UIControlStateNormal), controllers[i]->tabBarItem()->image());
    }
  }
}

TEST_F(QVTabBarControllerTest, WithoutAnImageSourceTheSelectedImageStays) {
  const auto controllers = tabs(2);
  auto c = show(controllers);
  const UIImagePtr before = c->barButtons()[0]->imageForState(UIControlStateNormal);
  c->setSelectedIndex(1);
  EXPECT_EQ(c->barButtons()[1]->imageForState(UIControlStateNormal), controllers[1]->tabBarItem()->image());
  EXPECT_EQ(c->barButtons()[0]->imageForState(UIControlStateNormal), controllers[0]->tabBarItem()->image());
  EXPECT_EQ(before, nullptr);
}

TEST_F(QVTabBarControllerTest, VetoLeavesSelectionAndBarAsTheyWere) {
  auto delegate = std::make_shared<Delegate>();
  const auto controllers = tabs(3);
  auto c = show(controllers);
  c->setDelegate(delegate);
  delegate->refused = controllers[1];
  UIEventGenerator input(window);
  input.tapView(c->barButtons()[1]);
  EXPECT_EQ(c->selectedIndex(), 0u);
  EXPECT_TRUE(c->barButtonLabels()[1]->textColor()->isEqual(UIColor::grayColor()));
  EXPECT_TRUE(c->barButtonLabels()[0]->textColor()->isEqual(UIColor::whiteColor()));
  EXPECT_TRUE(delegate->asked.empty());
  c->setSelectedViewController(controllers[1]);
  c->setSelectedIndex(1);
  EXPECT_EQ(c->selectedIndex(), 0u);
  c->setSelectedViewController(controllers[2]);
  EXPECT_EQ(c->selectedIndex(), 2u);
}

TEST_F(QVTabBarControllerTest, TappingTheSelectedStackPopsItToItsRoot) {
  auto root = tab(QStringLiteral("Courses"));
  auto navigation = std::make_shared<UINavigationController>(root);
  navigation->setTabBarItem(std::make_shared<UITabBarItem>(QStringLiteral("Courses"), dot(qRgb(1, 2, 3)), 0));
  auto plain = tab(QStringLiteral("Notes"));
  auto c = show({navigation, plain});
  navigation->pushViewControllerAnimated(std::make_shared<UIViewController>(), false);
  ASSERT_EQ(navigation->viewControllers().size(), 2u);
  UIEventGenerator input(window);
  input.tapView(c->barButtons()[0]);
  advance(1);
  EXPECT_EQ(navigation->viewControllers().size(), 1u);
  EXPECT_EQ(c->selectedIndex(), 0u);

  input.tapView(c->barButtons()[1]);
  input.tapView(c->barButtons()[1]);
  EXPECT_EQ(c->selectedViewController(), plain);
}

TEST_F(QVTabBarControllerTest, NewControllersGetNewButtonsPlacedAtTheNextLayout) {
  auto c = show(tabs(2));
  const UIButtonPtr old = c->barButtons()[0];
  c->setViewControllers(tabs(4));
  EXPECT_EQ(old->superview(), nullptr);
  ASSERT_EQ(c->barButtons().size(), 4u);
  EXPECT_EQ(c->barButtons()[3]->frame(), CGRectZero);
  c->layout(true);
  EXPECT_EQ(buttonXs(*c), (std::vector<CGFloat>{30, 96, 162, 228}));
}
