#pragma once
// A segmented control that tells a touch delegate when a touch on it ends, after handling the
// touch itself.

#include "UIKit/UISegmentedControl.h"

#include <memory>

class EDSegmentedControl;

class EDSegmentedControlTouchDelegate {
public:
  virtual ~EDSegmentedControlTouchDelegate() = default;
  virtual void segmentedControlWasTouched(const std::shared_ptr<EDSegmentedControl> &control) = 0;
};

class EDSegmentedControl : public UISegmentedControl {
public:
  using UISegmentedControl::UISegmentedControl;

  // Not owned.
  std::shared_ptr<EDSegmentedControlTouchDelegate> touchdelegate() const { return m_touchdelegate.lock(); }
  void setTouchdelegate(const std::shared_ptr<EDSegmentedControlTouchDelegate> &delegate) {
    m_touchdelegate = delegate;
  }

  void touchesEndedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;

private:
  std::weak_ptr<EDSegmentedControlTouchDelegate> m_touchdelegate;
};
