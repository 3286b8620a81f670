/*
 * Answers text and frame from the label at the moment of asking, and gives a null text and the
 * zero rectangle once the label is gone.
 */
#include "Accessibility/QVAXMoreLabelElement.h"

QVAXMoreLabelElement::QVAXMoreLabelElement(const UIAccessibilityPtr &container, const UIAccessibilityPtr &delegate)
    : UIAccessibilityElement(container), m_delegate(delegate) {}

QString QVAXMoreLabelElement::ownAccessibilityLabel() const {
  const auto label = delegate();
  return label ? label->accessibilityLabel() : QString();
}

CGRect QVAXMoreLabelElement::ownAccessibilityFrame() const {
  const auto label = delegate();
  return label ? label->accessibilityFrame() : CGRectZero;
}
