#include "Shell/Controls/EDSegmentedControl.h"

void EDSegmentedControl::touchesEndedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) {
  // The base always ends the touch (its selection and value-changed), with or without a delegate.
  UISegmentedControl::touchesEndedWithEvent(touches, event);
  if (const auto delegate = m_touchdelegate.lock())
    delegate->segmentedControlWasTouched(std::static_pointer_cast<EDSegmentedControl>(shared_from_this()));
}
