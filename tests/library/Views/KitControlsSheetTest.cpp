#include "../../platform/QuartzCore/GoldenImage.h"
#include "LumoraTest.h"

#include "Device/QVDevice.h"
#include "QuartzCore/CACompositor.h"
#include "Themes/QVThemeGray.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UIFont.h"
#include "UIKit/UITabBarItem.h"
#include "UIKit/UIWindow.h"
#include "ViewControllers/QVTabBarController.h"
#include "Views/QVCroppedBackgroundButton.h"
#include "Views/QVExpandingLabel.h"
#include "Views/QVMarqueeLabel.h"
#include "Views/QVPieProgressView.h"
#include "Views/QVRadialProgressButton.h"
#include "Views/QVSegmentedControl.h"

using namespace lumora::test;

class KitControlsSheetTest : public LumoraTest, public ::testing::WithParamInterface<const char *> {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice(GetParam());
    QV::testing::resetDeviceAnswers();
  }
  void TearDown() override {
    LumoraTest::TearDown();
    QV::testing::resetDeviceAnswers();
  }
};

// Segments, radial buttons and pies at 0, 0.25 and 1, cropped buttons, a marquee mid-scroll, a
// collapsed expanding label and the tab bar, on one sheet.
TEST_P(KitControlsSheetTest, ControlsSheetGolden) {
  const bool pad = QString::fromLatin1(GetParam()) == QStringLiteral("tablet");
  const CGFloat width = pad ? 540 : 375;
  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, width, 320));
  window->setBackgroundColor(UIColor::colorWithWhite(0.95, 1));

  auto segments = QVSegmentedControl::segmentedControlWithItems(
      std::vector<QVSegmentedControl::Item>{QStringLiteral("Shelf"), QStringLiteral("List"), QStringLiteral("Notes")});
  segments->setFrame(CGRectMake(12, 12, 302, 30));
  const QVThemeGray theme;
  segments->setBackgroundImageForState(theme.toolbarButtonBackground(), UIControlStateNormal);
  segments->setBackgroundImageForState(theme.toolbarButtonBackgroundPressed(), UIControlStateSelected);
  segments->setAllowsMultipleSelection(true);
  segments->setSelectedSegmentIndices({0, 2});
  window->addSubview(segments);

  const float progresses[] = {0, 0.25f, 1};
  for (int i = 0; i < 3; ++i) {
    auto radial = QVRadialProgressButton::buttonWithFrame(CGRectMake(12 + i * 56, 60, 49, 50));
    radial->setProgress(progresses[i]);
    window->addSubview(radial);
    auto pie = QVPieProgressView::viewWithFrame(CGRectMake(190 + i * 50, 65, 40, 40));
    pie->setProgress(progresses[i]);
    window->addSubview(pie);
  }

  const CGFloat buttonWidths[] = {60, 120, 200};
  CGFloat y = 130;
  for (const CGFloat w : buttonWidths) {
    auto button = std::make_shared<QVCroppedBackgroundButton>(CGRectMake(12, y, w, 30));
    button->setCapInsets(UIEdgeInsetsMake(0, 6, 0, 6));
    button->setBackgroundImageForState(theme.toolbarButtonBackground(), UIControlStateNormal);
    button->setTitleForState(QStringLiteral("Edit"), UIControlStateNormal);
    button->setTitleColorForState(UIColor::blackColor(), UIControlStateNormal);
    window->addSubview(button);
    y += 40;
  }

  auto marquee = QVMarqueeLabel::labelWithFrame(CGRectMake(230, 130, 130, 20));
  marquee->setFont(UIFont::systemFontOfSize(14));
  marquee->setText(QStringLiteral("Introduction to marine biology, week three"));
  window->addSubview(marquee);
  marquee->setRunning(true);
  marquee->layer()->displayIfNeeded();
  processEvents();
  EXPECT_TRUE(marquee->running());

  auto expanding = QVExpandingLabel::labelWithFrame(CGRectMake(230, 160, 135, 80));
  expanding->setTextAttributes({{NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(12))}});
  expanding->setText(QStringLiteral("Bring the lab notes from the first session and read the second chapter "
                                    "before the seminar on Thursday."));
  auto more = UIButton::buttonWithType(UIButtonTypeCustom);
  more->setTitleForState(QStringLiteral("More"), UIControlStateNormal);
  more->setTitleColorForState(UIColor::blueColor(), UIControlStateNormal);
  more->titleLabel()->setFont(UIFont::systemFontOfSize(12));
  more->setFrame(CGRectMake(0, 0, 36, 15));
  expanding->setMoreButton(more);
  window->addSubview(expanding);

  auto tabs = std::make_shared<QVTabBarController>();
  std::vector<UIViewControllerPtr> tabControllers;
  for (const char *title : {"Info", "Posts", "Notes", "Materials"}) {
    auto controller = std::make_shared<UIViewController>();
    controller->setTabBarItem(std::make_shared<UITabBarItem>(QString::fromLatin1(title), nullptr, 0));
    tabControllers.push_back(controller);
  }
  tabs->setViewControllers(tabControllers);
  tabs->view()->setFrame(CGRectMake(0, 320 - 48, width, 48));
  tabs->view()->setBackgroundColor(UIColor::clearColor());
  window->addSubview(tabs->view());
  tabs->setSelectedIndex(1);

  window->layoutIfNeeded();
  EXPECT_FALSE(expanding->isExpanded());
  // Mid-scroll: past the pause, part of the way along.
  advance(1.5 + 2);
  const QImage image =
      CACompositor::renderImage(*window->layer(), window->bounds().size, UIDeviceProfile::current().scale);
  EXPECT_TRUE(matchesGolden(image, QStringLiteral("kit-controls-") + GetParam(), QStringLiteral("controls")));
}

INSTANTIATE_TEST_SUITE_P(Devices, KitControlsSheetTest, ::testing::Values("phone", "tablet"),
                         [](const auto &info) { return std::string(info.param); });
