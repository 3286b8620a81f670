#include "../../platform/QuartzCore/GoldenImage.h"
#include "LumoraTest.h"

#include "QuartzCore/CACompositor.h"
#include "Themes/QVThemeGray.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UIWindow.h"
#include "Views/QVCroppedBackgroundButton.h"
#include "Views/QVPieProgressView.h"
#include "Views/QVRadialProgressButton.h"
#include "Views/QVSegmentedControl.h"

using namespace lumora::test;

class KitControlsSheetTest : public LumoraTest, public ::testing::WithParamInterface<const char *> {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice(GetParam());
  }
};

// Segments, radial buttons and pies at 0, 0.25 and 1, and cropped buttons, on one sheet.
TEST_P(KitControlsSheetTest, ControlsSheetGolden) {
  const bool pad = QString::fromLatin1(GetParam()) == QStringLiteral("tablet");
  const CGFloat width = pad ? 540 : 375;
  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, width, 260));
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
    if (i == 2) {
      theme.stylizeRadialProgressButton(radial);
      radial->setProgress(0.6f);
    }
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
  window->layoutIfNeeded();
  const QImage image =
      CACompositor::renderImage(*window->layer(), window->bounds().size, UIDeviceProfile::current().scale);
  EXPECT_TRUE(matchesGolden(image, QStringLiteral("kit-controls-") + GetParam(), QStringLiteral("controls")));
}

INSTANTIATE_TEST_SUITE_P(Devices, KitControlsSheetTest, ::testing::Values("phone", "tablet"),
                         [](const auto &info) { return std::string(info.param); });
