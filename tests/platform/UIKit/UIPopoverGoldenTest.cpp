#include "UIPopoverTestSupport.h"

#include "../QuartzCore/GoldenImage.h"

#include "QuartzCore/CACompositor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"

using namespace lumora::test;

namespace {

class UIPopoverGoldenTest : public PopoverTest {
protected:
  // A small window with a tinted root and an anchor hugging its left edge.
  void SetUp() override {
    PopoverTest::SetUp();
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 420, 360));
    root = showRoot();
    root->view()->setBackgroundColor(UIColor::colorWithRed(0.80, 0.84, 0.90, 1));
    anchor = addAnchor({{16, 40}, {36, 30}});
    anchor->setBackgroundColor(UIColor::colorWithRed(0, 0.48, 1, 1));
  }
  UIPopoverControllerPtr show(const std::function<void(UIPopoverController &)> &style = {}) {
    auto popover = makePopover({240, 150});
    if (style) style(*popover);
    popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(anchor->bounds(), anchor,
                                                                          UIPopoverArrowDirectionAny, false);
    window->layoutIfNeeded();
    return popover;
  }
  QImage render(CGFloat scale) { return CACompositor::renderImage(*window->layer(), window->bounds().size, scale); }

  UIViewPtr anchor;
};

TEST_F(UIPopoverGoldenTest, APopoverAtTheLeftEdgeMatchesItsGolden) {
  auto popover = show();
  const UIViewPtr content = popover->contentViewController()->view();
  for (int row = 0; row < 3; ++row) {
    auto label = std::make_shared<UILabel>(CGRectMake(16, 12 + row * 44, 208, 30));
    label->setText(QStringList{"Rename", "Move to Folder", "Delete"}[row]);
    label->setFont(UIFont::systemFontOfSize(17));
    label->setTextColor(row == 2 ? UIColor::redColor() : UIColor::blackColor());
    content->addSubview(label);
  }
  window->layoutIfNeeded();
  // Held at the margin, the arrow still on the anchor's centre.
  EXPECT_EQ(inWindow(popover->popoverView()).origin.x, 10);
  EXPECT_EQ(CGRectGetMidX(inWindow(popover->popoverView())) + popover->backgroundView()->arrowOffset(), 34);
  EXPECT_TRUE(matchesGolden(render(2), QStringLiteral("popover-left-edge-2x"), QStringLiteral("popovers")));
}

// The looks of the standard background: white, the cream style, the clear style (the root shows
// through), and a colour of the caller's over any style.
TEST_F(UIPopoverGoldenTest, BackgroundStylesAndColourFillThePanel) {
  struct Look {
    const char *name;
    std::function<void(UIPopoverController &)> style;
    QRgb fill;
  };
  const Look looks[] = {
      {"Default", {}, qRgb(255, 255, 255)},
      {"Cream", [](UIPopoverController &p) { p.setPopoverBackgroundStyle(UIPopoverBackgroundStyleCream); },
       qRgb(247, 240, 219)},
      {"Clear", [](UIPopoverController &p) { p.setPopoverBackgroundStyle(UIPopoverBackgroundStyleClear); },
       qRgb(204, 214, 230)},
      {"Colour",
       [](UIPopoverController &p) {
         p.setPopoverBackgroundStyle(UIPopoverBackgroundStyleCream);
         p.setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 1));
       },
       qRgb(0, 0, 0)},
  };
  for (const Look &look : looks) {
    SCOPED_TRACE(look.name);
    auto popover = show(look.style);
    const QImage image = render(1);
    // Inside the panel, clear of the content's own (transparent) view: the arrow's base.
    const CGRect frame = inWindow(popover->popoverView());
    const QRgb arrow = image.pixel(34, int(frame.origin.y) + 10);
    EXPECT_NEAR(qRed(arrow), qRed(look.fill), 2);
    EXPECT_NEAR(qGreen(arrow), qGreen(look.fill), 2);
    EXPECT_NEAR(qBlue(arrow), qBlue(look.fill), 2);
    popover->dismissPopoverAnimated(false);
  }
}

} // namespace
