#include "UIPopoverTestSupport.h"

#include "UIKit/UIPopoverBackgroundView.h"

using namespace lumora::test;

namespace {

// A themed chrome as the kit draws it: its image is named after the template, the arrow's
// direction and whether the arrow sits near an end of its edge, all from what the popover tells it.
class ChromeBackground : public UIPopoverBackgroundView {
public:
  using UIPopoverBackgroundView::UIPopoverBackgroundView;
  static CGFloat arrowHeight() { return 18; }
  static CGFloat arrowBase() { return 37; }
  static UIEdgeInsets contentViewInsets() { return {6, 6, 6, 6}; }
  static bool wantsDefaultContentAppearance() { return false; }

  QString backgroundImageName() const {
    const NSUInteger d = arrowDirection();
    const bool side = d == UIPopoverArrowDirectionLeft || d == UIPopoverArrowDirectionRight;
    const QString word = side                               ? QStringLiteral("Side")
                         : d == UIPopoverArrowDirectionDown ? QStringLiteral("Down")
                                                            : QStringLiteral("Up");
    QString suffix;
    if (!side) {
      const CGFloat w = bounds().size.width, ax = arrowOffset() + w / 2;
      if (ax + 19 < 44 || ax - 19 > w - 44) suffix = QStringLiteral("Right");
    }
    return QStringLiteral("UIPopoverView%1BackgroundArrow%2%3").arg(QStringLiteral("Gray"), word, suffix);
  }
};

struct ChromeCase {
  const char *name;
  CGRect anchor;
  NSUInteger permitted;
  const char *image;
};

class UIPopoverBackgroundViewTest : public PopoverTest, public ::testing::WithParamInterface<ChromeCase> {};

TEST_P(UIPopoverBackgroundViewTest, ASubclassIsSizedToThePopoverAndToldWhereItsArrowIs) {
  const ChromeCase c = GetParam();
  auto popover = makePopover({320, 200});
  popover->setPopoverBackgroundViewClass(UIPopoverBackgroundViewClass::of<ChromeBackground>());
  auto anchor = addAnchor(c.anchor);
  popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(anchor->bounds(), anchor, c.permitted, false);
  const auto chrome = std::dynamic_pointer_cast<ChromeBackground>(popover->backgroundView());
  ASSERT_TRUE(chrome);
  EXPECT_EQ(chrome->frame(), popover->popoverView()->bounds());
  EXPECT_EQ(chrome->backgroundImageName(), QString::fromLatin1(c.image));

  // The content inside the class's insets, past the class's arrow height on the arrow's side.
  const UIPopoverArrowDirection d = chrome->arrowDirection();
  const CGRect content = popover->contentViewController()->view()->convertRectToView(
      popover->contentViewController()->view()->bounds(), popover->popoverView());
  EXPECT_EQ(content, (CGRect{{6.0 + (d == UIPopoverArrowDirectionLeft ? 18 : 0),
                              6.0 + (d == UIPopoverArrowDirectionUp ? 18 : 0)},
                             {320, 200}}));
  // The arrow's tip (centre of its edge plus the offset) at the anchor's centre, as far as the
  // arrow's half base from the ends allows.
  const CGRect a = anchor->convertRectToView(anchor->bounds(), popover->popoverView());
  const bool vertical = d == UIPopoverArrowDirectionUp || d == UIPopoverArrowDirectionDown;
  const CGFloat edge = vertical ? chrome->bounds().size.width : chrome->bounds().size.height;
  const CGFloat centre = vertical ? CGRectGetMidX(a) : CGRectGetMidY(a);
  EXPECT_EQ(edge / 2 + chrome->arrowOffset(), std::clamp(centre, CGFloat(19), edge - 19));
  // No rounding or clipping of its own: the chrome is the whole look.
  EXPECT_EQ(popover->contentViewController()->view()->superview()->layer()->cornerRadius(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UIPopoverBackgroundViewTest,
    ::testing::Values(
        ChromeCase{"Middle", {{100, 100}, {40, 40}}, UIPopoverArrowDirectionAny, "UIPopoverViewGrayBackgroundArrowUp"},
        ChromeCase{
            "LeftEdge", {{0, 100}, {20, 20}}, UIPopoverArrowDirectionAny, "UIPopoverViewGrayBackgroundArrowUpRight"},
        ChromeCase{
            "RightEdge", {{748, 100}, {20, 20}}, UIPopoverArrowDirectionAny, "UIPopoverViewGrayBackgroundArrowUpRight"},
        ChromeCase{"Above", {{300, 900}, {40, 40}}, UIPopoverArrowDirectionAny, "UIPopoverViewGrayBackgroundArrowDown"},
        ChromeCase{
            "Sideways", {{50, 500}, {20, 20}}, UIPopoverArrowDirectionLeft, "UIPopoverViewGrayBackgroundArrowSide"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
