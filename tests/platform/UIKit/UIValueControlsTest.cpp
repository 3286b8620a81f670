#include "TouchWindowTest.h"

#include "UIKit/PlatformInput.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UISegmentedControl.h"
#include "UIKit/UISlider.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIWindow.h"

#include "QuartzCore/CALayer.h"

#include <functional>

#include <QStringList>

using namespace lumora::test;

namespace {

// Counts value changes, noting the sender's value each time.
struct Changes {
  std::vector<double> values;
  void sliderMoved(const UISliderPtr &s) { values.push_back(s->value()); }
  void switched(const UISwitchPtr &s) { values.push_back(s->isOn()); }
  void segmentChanged(const UISegmentedControlPtr &s) { values.push_back(double(s->selectedSegmentIndex())); }
};

class UIValueControlsTest : public TouchWindowTest {
protected:
  std::shared_ptr<Changes> changes = std::make_shared<Changes>();
};

TEST_F(UIValueControlsTest, SwitchSendsValueChangedOnTapsOnly) {
  auto s = std::make_shared<UISwitch>(CGRectMake(10, 10, 200, 200));
  EXPECT_EQ(s->frame(), CGRectMake(10, 10, 51, 31));
  window->addSubview(s);
  s->addTargetActionForControlEvents(changes, QStringLiteral("switched:"), &Changes::switched,
                                     UIControlEventValueChanged);
  s->setOn(true);
  s->setOnAnimated(false, true);
  EXPECT_TRUE(changes->values.empty());
  advance(UISwitch::kAnimationDuration);

  UIEventGenerator(window).tapView(s);
  EXPECT_TRUE(s->isOn());
  EXPECT_EQ(changes->values, (std::vector<double>{1}));
  // The knob slides over on the clock.
  const CGRect end = s->thumbView()->frame();
  EXPECT_LT(s->thumbView()->layer()->presentationLayer()->frame().origin.x, end.origin.x);
  advance(UISwitch::kAnimationDuration);
  EXPECT_EQ(s->thumbView()->layer()->presentationLayer()->frame().origin.x, end.origin.x);
}

// Draws its track itself every time: a subclass takes no shared picture.
class DrawnSwitch : public UISwitch {
public:
  using UISwitch::UISwitch;
};

// Switches that look alike show one picture of the track, the very pixels a switch draws for itself;
// one whose look changes shows its new look, never a picture kept for the old one.
TEST_F(UIValueControlsTest, SwitchesThatLookAlikeShareTheirTrackPicture) {
  const struct {
    const char *name;
    std::function<void(UISwitch &)> look;
  } looks[] = {
      {"off", [](UISwitch &) {}},
      {"on", [](UISwitch &s) { s.setOn(true); }},
      {"on in its own tint", [](UISwitch &s) { s.setOnTintColor(UIColor::redColor()); s.setOn(true); }},
      {"off in a tint", [](UISwitch &s) { s.setTintColor(UIColor::blueColor()); }},
      {"on and disabled", [](UISwitch &s) { s.setOn(true); s.setEnabled(false); }},
  };
  const auto picture = [](const UISwitchPtr &s) {
    s->layer()->displayIfNeeded();
    const CGImageRef contents = s->layer()->contents();
    return contents ? contents->qImage() : QImage();
  };
  std::vector<QImage> shown;
  for (const auto &l : looks) {
    SCOPED_TRACE(l.name);
    auto first = std::make_shared<UISwitch>(), second = std::make_shared<UISwitch>();
    auto drawn = std::make_shared<DrawnSwitch>();
    for (const UISwitchPtr &s : {first, second, UISwitchPtr(drawn)}) l.look(*s);
    const QImage own = picture(drawn);
    ASSERT_FALSE(own.isNull());
    EXPECT_EQ(picture(first), own);
    picture(second);
    EXPECT_EQ(second->layer()->contents(), first->layer()->contents()) << "one picture for both";
    for (const QImage &other : shown) EXPECT_NE(own, other) << "each look its own picture";
    shown.push_back(own);
  }
  // Turned off, a switch shown on shows the off track again.
  auto s = std::make_shared<UISwitch>();
  s->setOn(true);
  EXPECT_EQ(picture(s), shown[1]);
  s->setOn(false);
  EXPECT_EQ(picture(s), shown[0]);
}

// The player's scrubber: reports taps that miss the thumb.
class Scrubber : public UISlider {
public:
  using UISlider::UISlider;
  std::vector<CGPoint> misses;
  bool beginTrackingWithTouch(const UITouchPtr &touch, const UIEventPtr &event) override {
    const bool began = UISlider::beginTrackingWithTouch(touch, event);
    if (!began) misses.push_back(touch->locationInView(std::static_pointer_cast<UIView>(shared_from_this())));
    return began;
  }
};

TEST_F(UIValueControlsTest, SliderTracksOnlyFromTheThumb) {
  auto s = std::make_shared<Scrubber>(CGRectMake(10, 100, 228, 40));
  window->addSubview(s);
  s->setMaximumValue(200);
  s->setValue(250);
  EXPECT_EQ(s->value(), 200);
  s->setValue(0);
  s->addTargetActionForControlEvents(changes, QStringLiteral("sliderMoved:"), &Changes::sliderMoved,
                                     UIControlEventValueChanged);
  UIEventGenerator gen(window);
  // Off the thumb (which sits at the left end): no tracking, the miss is reported.
  gen.tap({200, 120});
  EXPECT_EQ(s->value(), 0);
  EXPECT_TRUE(changes->values.empty());
  ASSERT_EQ(s->misses.size(), 1u);
  EXPECT_EQ(s->misses[0], CGPointMake(190, 20));

  // From the thumb's centre (x 14 in the slider), 100 points along a 200-point span: half way.
  advance(1);
  gen.drag({24, 120}, {124, 120}, 4);
  EXPECT_FLOAT_EQ(s->value(), 100);
  EXPECT_EQ(changes->values.size(), 4u);

  // Not continuous: one value change at the end.
  advance(1);
  changes->values.clear();
  s->setContinuous(false);
  gen.drag({124, 120}, {224, 130}, 4);
  EXPECT_EQ(changes->values, (std::vector<double>{200}));
}

TEST_F(UIValueControlsTest, SliderRectsAndPerStateImages) {
  struct Overhang : UISlider {
    using UISlider::UISlider;
    CGRect thumbRectForBoundsTrackRectValue(const CGRect &b, const CGRect &t, float v) const override {
      CGRect r = UISlider::thumbRectForBoundsTrackRectValue(b, t, v);
      r.origin.y += 3;
      return r;
    }
  };
  auto s = std::make_shared<Overhang>(CGRectMake(0, 0, 100, 40));
  const CGRect track = s->trackRectForBounds(s->bounds());
  EXPECT_EQ(track, CGRectMake(0, 19, 100, 2));
  EXPECT_EQ(s->thumbRectForBoundsTrackRectValue(s->bounds(), track, 1), CGRectMake(72, 9, 28, 28));
  QImage q(10, 10, QImage::Format_ARGB32_Premultiplied);
  q.fill(Qt::red);
  auto normal = UIImage::imageWithCGImage(std::make_shared<CGImage>(q));
  auto pressed = UIImage::imageWithCGImage(std::make_shared<CGImage>(q));
  s->setThumbImageForState(normal, UIControlStateNormal);
  s->setThumbImageForState(pressed, UIControlStateHighlighted);
  s->setHighlighted(true); // highlighted without a drag: still the normal thumb
  EXPECT_EQ(s->currentThumbImage(), normal);
  EXPECT_EQ(s->thumbImageForState(UIControlStateHighlighted), pressed);
  EXPECT_EQ(s->thumbImageForState(UIControlStateSelected), nullptr);
}

TEST_F(UIValueControlsTest, SegmentedControlItemsWidthsAndSelection) {
  auto c = UISegmentedControl::segmentedControlWithItems(
      {QStringLiteral("Bookshelf"), QStringLiteral("Titles"), QStringLiteral("Providers")});
  EXPECT_EQ(c->numberOfSegments(), 3u);
  EXPECT_EQ(c->frame().size.height, UISegmentedControl::kDefaultHeight);
  EXPECT_EQ(c->selectedSegmentIndex(), UISegmentedControlNoSegment);
  c->setFrame(CGRectMake(0, 0, 302, 29));
  c->setWidthForSegmentAtIndex(100, 0);
  c->layoutIfNeeded();
  const auto segs = c->segments();
  ASSERT_EQ(segs.size(), 3u);
  // 302 less 100 and two one-point dividers, shared by the other two.
  EXPECT_EQ(segs[0]->frame(), CGRectMake(0, 0, 100, 29));
  EXPECT_EQ(segs[1]->frame(), CGRectMake(101, 0, 100, 29));
  EXPECT_EQ(segs[2]->frame(), CGRectMake(202, 0, 100, 29));
  c->setContentOffsetForSegmentAtIndex({2, 1}, 1);
  EXPECT_EQ(c->contentOffsetForSegmentAtIndex(1), CGSizeMake(2, 1));
  EXPECT_EQ(c->contentOffsetForSegmentAtIndex(9), CGSizeZero);
  c->setTitleForSegmentAtIndex(QStringLiteral("x"), 9); // ignored
  EXPECT_EQ(c->titleForSegmentAtIndex(2), "Providers");

  c->setSelectedSegmentIndex(7);
  EXPECT_EQ(c->selectedSegmentIndex(), UISegmentedControlNoSegment);
  // Title attributes by state go over the normal state's.
  auto font = UIFont::boldSystemFontOfSize(11);
  c->setTitleTextAttributesForState({{NSFontAttributeName, QVariant::fromValue(font)}}, UIControlStateNormal);
  c->setTitleTextAttributesForState({{NSForegroundColorAttributeName, QVariant::fromValue(UIColor::redColor())}},
                                    UIControlStateSelected);
  const QVariantMap selected = c->titleAttributesInState(UIControlStateSelected);
  EXPECT_EQ(selected.value(NSFontAttributeName).value<UIFontPtr>(), font);
  EXPECT_TRUE(selected.value(NSForegroundColorAttributeName).value<UIColorPtr>()->isEqual(UIColor::redColor()));
}

struct EditCase {
  const char *name;
  NSInteger selected;
  std::function<void(UISegmentedControl &)> edit;
  NSInteger selectedAfter;
  QStringList titlesAfter;
};

class SegmentEditTest : public UIValueControlsTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(SegmentEditTest, SelectionStaysWithItsSegment) {
  auto c =
      UISegmentedControl::segmentedControlWithItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
  c->setSelectedSegmentIndex(GetParam().selected);
  GetParam().edit(*c);
  advance(1); // animated edits finish
  EXPECT_EQ(c->selectedSegmentIndex(), GetParam().selectedAfter);
  QStringList titles;
  for (NSUInteger i = 0; i < c->numberOfSegments(); ++i)
    titles << c->titleForSegmentAtIndex(i);
  EXPECT_EQ(titles, GetParam().titlesAfter);
  EXPECT_EQ(c->subviews().size(), c->numberOfSegments());
  for (NSUInteger i = 0; i < c->numberOfSegments(); ++i)
    EXPECT_EQ(std::static_pointer_cast<UISegment>(c->segments()[i])->isSelected(),
              NSInteger(i) == c->selectedSegmentIndex());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentEditTest,
    ::testing::Values(
        EditCase{"remove_selected",
                 1,
                 [](UISegmentedControl &c) { c.removeSegmentAtIndexAnimated(1, true); },
                 -1,
                 {"a", "c"}},
        EditCase{
            "remove_before", 2, [](UISegmentedControl &c) { c.removeSegmentAtIndexAnimated(0, false); }, 1, {"b", "c"}},
        EditCase{
            "remove_after", 0, [](UISegmentedControl &c) { c.removeSegmentAtIndexAnimated(2, false); }, 0, {"a", "b"}},
        EditCase{"remove_out_of_range",
                 0,
                 [](UISegmentedControl &c) { c.removeSegmentAtIndexAnimated(5, false); },
                 0,
                 {"a", "b", "c"}},
        EditCase{"insert_before",
                 1,
                 [](UISegmentedControl &c) { c.insertSegmentWithTitleAtIndexAnimated(QStringLiteral("z"), 0, true); },
                 2,
                 {"z", "a", "b", "c"}},
        EditCase{"insert_past_end",
                 1,
                 [](UISegmentedControl &c) { c.insertSegmentWithTitleAtIndexAnimated(QStringLiteral("z"), 99, false); },
                 1,
                 {"a", "b", "c", "z"}},
        EditCase{"remove_all", 1, [](UISegmentedControl &c) { c.removeAllSegments(); }, -1, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(UIValueControlsTest, SegmentTapsSelectMomentaryKeepsNothingDisabledSegmentsRefuse) {
  auto c = UISegmentedControl::segmentedControlWithItems(
      {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
  c->setFrame(CGRectMake(10, 10, 302, 29));
  window->addSubview(c);
  c->layoutIfNeeded();
  c->addTargetActionForControlEvents(changes, QStringLiteral("segmentChanged:"), &Changes::segmentChanged,
                                     UIControlEventValueChanged);
  UIEventGenerator gen(window);
  const auto centreOf = [&](int i) { return c->segments()[std::size_t(i)]->convertPointToView({50, 14}, window); };

  gen.touchDown(centreOf(1));
  EXPECT_TRUE(std::static_pointer_cast<UISegment>(c->segments()[1])->isHighlighted());
  gen.touchUp(centreOf(1));
  EXPECT_EQ(c->selectedSegmentIndex(), 1);
  advance(1);
  gen.tap(centreOf(1)); // already selected: nothing sent
  EXPECT_EQ(changes->values, (std::vector<double>{1}));

  advance(1);
  c->setEnabledForSegmentAtIndex(false, 2);
  gen.tap(centreOf(2));
  EXPECT_EQ(c->selectedSegmentIndex(), 1);

  advance(1);
  c->setMomentary(true);
  c->setSelectedSegmentIndex(UISegmentedControlNoSegment);
  gen.tap(centreOf(0));
  advance(1);
  gen.tap(centreOf(0));
  EXPECT_EQ(changes->values, (std::vector<double>{1, 0, 0}));
  EXPECT_EQ(c->selectedSegmentIndex(), UISegmentedControlNoSegment);
}

} // namespace
