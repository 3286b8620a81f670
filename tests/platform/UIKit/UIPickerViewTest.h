#pragma once
// Driving picker wheels with synthetic touches: finding a picker's wheels, reading where they
// stand, and drags that rest before lifting.

#include "TouchWindowTest.h"

#include "UIKit/UIEventGenerator.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIPickerView.h"
#include "UIKit/UIScrollView.h"

#include <set>

namespace lumora::test {

class PickerTouchTest : public TouchWindowTest {
protected:
  void SetUp() override {
    TouchWindowTest::SetUp();
    gen = UIEventGenerator(window);
  }

  // The wheel of a component: the picker's scroll views, left to right.
  UIScrollViewPtr wheel(NSInteger component) const {
    std::vector<UIScrollViewPtr> found;
    for (const auto &v : picker->subviews())
      if (auto sv = std::dynamic_pointer_cast<UIScrollView>(v)) found.push_back(sv);
    return found.at(std::size_t(component));
  }
  // (The scroll view's frame step hides the view's frame.)
  CGRect wheelFrame(NSInteger component) const { return wheel(component)->UIView::frame(); }
  // Where the wheel stands: the row at the middle, in rows (fractions between rows).
  double position(NSInteger component) const {
    const auto w = wheel(component);
    return (w->contentOffset().y + w->contentInset().top) / UIPickerView::kRowHeight;
  }
  CGPoint pickerOrigin() const { return picker->convertPointToView({0, 0}, nullptr); }
  CGFloat middleY() const { return pickerOrigin().y + picker->bounds().size.height / 2; }
  CGFloat columnX(NSInteger component) const {
    const CGRect f = wheelFrame(component);
    return pickerOrigin().x + f.origin.x + f.size.width / 2;
  }

  // A drag that rests before lifting, moving the content by `dy`: a first step begins the pan,
  // and the content follows the finger from there.
  void restingDrag(NSInteger component, CGFloat dy) {
    const CGPoint down{columnX(component), middleY()};
    const CGPoint from{down.x, down.y + (dy < 0 ? -12 : 12)};
    gen.touchDown(down);
    gen.wait(0.03);
    gen.touchMove(from);
    for (int i = 1; i <= 10; ++i) {
      gen.wait(0.03);
      gen.touchMove({from.x, from.y + dy * i / 10});
    }
    gen.wait(0.2);
    gen.touchUp({from.x, from.y + dy});
  }
  // Turns a wheel by whole rows as a user would; later rows for positive counts.
  void turn(NSInteger component, double rows) { restingDrag(component, -rows * UIPickerView::kRowHeight); }

  // The titles on the wheel's shown labels.
  QStringList shownTitles(NSInteger component) const {
    QStringList titles;
    for (const auto &v : wheel(component)->subviews())
      if (auto label = std::dynamic_pointer_cast<UILabel>(v); label && !label->isHidden()) titles << label->text();
    return titles;
  }

  UIPickerViewPtr picker;
  UIEventGenerator gen{nullptr};
};

} // namespace lumora::test
