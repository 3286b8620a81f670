#include "LumoraTest.h"

#include "UIKit/PlatformInput.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UISegmentedControl.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UIWindow.h"

#include <QStringList>

using namespace lumora::test;

namespace {

class UIButtonTest : public LumoraTest {};

UIImagePtr solidImage(int w, int h, QRgb colour) {
  QImage q(w, h, QImage::Format_ARGB32_Premultiplied);
  q.fill(colour);
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(q), 1);
}

QRgb pixel(const UIImageViewPtr &v) { return v->layer()->contents()->qImage().pixel(0, 0); }

TEST_F(UIButtonTest, StatesFallBackToNormal) {
  auto b = UIButton::buttonWithType(UIButtonTypeCustom);
  b->setTitleForState(QStringLiteral("Play"), UIControlStateNormal);
  b->setTitleForState(QStringLiteral("Pause"), UIControlStateSelected);
  b->setTitleColorForState(UIColor::redColor(), UIControlStateHighlighted);
  EXPECT_EQ(b->currentTitle(), "Play");
  EXPECT_TRUE(b->currentTitleColor()->isEqual(UIColor::whiteColor()));
  b->setHighlighted(true);
  EXPECT_EQ(b->currentTitle(), "Play");
  EXPECT_TRUE(b->currentTitleColor()->isEqual(UIColor::redColor()));
  b->setSelected(true); // highlighted | selected has nothing of its own
  EXPECT_EQ(b->currentTitle(), "Play");
  b->setHighlighted(false);
  EXPECT_EQ(b->currentTitle(), "Pause");
  EXPECT_EQ(b->titleForState(UIControlStateHighlighted), QString());
  b->layoutIfNeeded();
  EXPECT_EQ(b->titleLabel()->text(), "Pause");
  EXPECT_FALSE(b->showsTouchWhenHighlighted());
}

TEST_F(UIButtonTest, SystemTypeTintsAndFadesCustomTypeDarkens) {
  auto system = UIButton::buttonWithType(UIButtonTypeSystem);
  system->setFrame(CGRectMake(0, 0, 100, 40));
  system->setTitleForState(QStringLiteral("Done"), UIControlStateNormal);
  system->setImageForState(solidImage(4, 4, qRgb(0, 0, 0)), UIControlStateNormal);
  system->setTintColor(UIColor::redColor());
  system->layoutIfNeeded();
  EXPECT_TRUE(system->titleLabel()->textColor()->isEqual(UIColor::redColor()));
  EXPECT_EQ(pixel(system->imageView()), qRgb(255, 0, 0));
  system->setHighlighted(true);
  system->layoutIfNeeded();
  EXPECT_NEAR(system->imageView()->alpha(), UIButton::kHighlightedAlpha, 1e-6);
  CGFloat alpha = 0;
  system->titleLabel()->textColor()->getRed(nullptr, nullptr, nullptr, &alpha);
  EXPECT_DOUBLE_EQ(alpha, UIButton::kHighlightedAlpha);

  auto custom = UIButton::buttonWithType(UIButtonTypeCustom);
  custom->setFrame(CGRectMake(0, 0, 40, 40));
  custom->setImageForState(solidImage(4, 4, qRgb(255, 255, 255)), UIControlStateNormal);
  custom->setHighlighted(true);
  custom->layoutIfNeeded();
  EXPECT_LT(qRed(pixel(custom->imageView())), 255); // darkened
  custom->setAdjustsImageWhenHighlighted(false);
  custom->layoutIfNeeded();
  EXPECT_EQ(pixel(custom->imageView()), qRgb(255, 255, 255));
  custom->setHighlighted(false);
  custom->setEnabled(false);
  custom->layoutIfNeeded();
  EXPECT_LT(qAlpha(pixel(custom->imageView())), 255); // lightened
}

TEST_F(UIButtonTest, RectsFollowInsetsAlignmentAndOverrides) {
  auto b = UIButton::buttonWithType(UIButtonTypeCustom);
  b->setImageForState(solidImage(10, 10, qRgb(1, 2, 3)), UIControlStateNormal);
  b->setTitleForState(QStringLiteral("Title"), UIControlStateNormal);
  const CGSize title = b->titleLabel()->sizeThatFits({1000, 1000});
  EXPECT_EQ(b->titleLabel()->text(), "Title"); // before any layout
  ASSERT_GT(title.width, 20);
  b->setContentEdgeInsets(UIEdgeInsetsMake(2, 4, 6, 8));
  const CGSize fit = b->sizeThatFits(CGSizeZero);
  EXPECT_EQ(fit.width, std::ceil(10 + title.width) + 12);
  EXPECT_EQ(fit.height, std::ceil(std::max<CGFloat>(10, title.height)) + 8);

  b->setContentEdgeInsets(UIEdgeInsetsZero);
  b->setFrame(CGRectMake(0, 0, 200, 40));
  const CGRect content = b->contentRectForBounds(b->bounds());
  const CGRect image = b->imageRectForContentRect(content);
  const CGRect text = b->titleRectForContentRect(content);
  EXPECT_NEAR(image.origin.x, (200 - 10 - title.width) / 2, 0.5);
  EXPECT_EQ(image.origin.y, 15);
  EXPECT_NEAR(text.origin.x, image.origin.x + 10, 0.5);
  // Centred: an inset moves the piece by half its difference.
  b->setImageEdgeInsets(UIEdgeInsetsMake(0, 20, 0, 0));
  EXPECT_NEAR(b->imageRectForContentRect(content).origin.x, image.origin.x + 10, 0.5);
  b->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
  EXPECT_EQ(b->imageRectForContentRect(content).origin.x, 20);
  EXPECT_EQ(b->titleRectForContentRect(content).origin.x, 10);

  struct Inset : UIButton {
    CGRect backgroundRectForBounds(const CGRect &bounds) const override { return CGRectInset(bounds, 0, 7); }
  };
  auto back = std::make_shared<Inset>();
  back->setFrame(CGRectMake(0, 0, 42, 44));
  back->setBackgroundImageForState(solidImage(3, 3, qRgb(0, 0, 0)), UIControlStateNormal);
  back->layoutIfNeeded();
  ASSERT_FALSE(back->subviews().empty());
  EXPECT_EQ(back->subviews().front()->frame(), CGRectMake(0, 7, 42, 30));
}

// Takes actions by name into a shared log.
struct Log : UIActionTarget {
  QStringList log;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &,
                                       const std::shared_ptr<UIEvent> &) override {
    log.append(action);
    return true;
  }
};

TEST_F(UIButtonTest, ControlsKeepTheirOwnTapFromAnAncestorsRecogniser) {
  platform::resetTouches();
  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  auto log = std::make_shared<Log>();
  auto tap = std::make_shared<UITapGestureRecognizer>(log, QStringLiteral("tapped:"));
  window->addGestureRecognizer(tap);
  auto button = UIButton::buttonWithType(UIButtonTypeSystem);
  button->setFrame(CGRectMake(10, 10, 80, 40));
  button->addTargetActionForControlEvents(log, QStringLiteral("pressed:"), UIControlEventTouchUpInside);
  auto toggle = std::make_shared<UISwitch>(CGRectMake(10, 100, 0, 0));
  auto segments = UISegmentedControl::segmentedControlWithItems({QStringLiteral("a"), QStringLiteral("b")});
  segments->setFrame(CGRectMake(10, 200, 100, 29));
  for (const UIViewPtr &v : std::vector<UIViewPtr>{button, toggle, segments})
    window->addSubview(v);
  UIEventGenerator gen(window);
  gen.tapView(button);
  UIEventGenerator::wait(1);
  gen.tapView(toggle);
  UIEventGenerator::wait(1);
  gen.tap({80, 214});
  UIEventGenerator::wait(1);
  EXPECT_EQ(log->log, QStringList({"pressed:"}));
  EXPECT_TRUE(toggle->isOn());
  EXPECT_EQ(segments->selectedSegmentIndex(), 1);
  // Elsewhere the recogniser has the tap.
  gen.tap({300, 400});
  UIEventGenerator::wait(1);
  EXPECT_EQ(log->log, QStringList({"pressed:", "tapped:"}));
  platform::resetTouches();
}

} // namespace
