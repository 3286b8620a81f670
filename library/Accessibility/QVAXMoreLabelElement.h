#pragma once
// The "more" part of an expanding label as an element of its own: it speaks the label's text and
// stands where the label is.

#include "UIKit/UIAccessibilityElement.h"

class QVAXMoreLabelElement : public UIAccessibilityElement {
public:
  // initWithAccessibilityContainer:delegate: (the delegate not retained).
  QVAXMoreLabelElement(const UIAccessibilityPtr &container, const UIAccessibilityPtr &delegate);

  UIAccessibilityPtr delegate() const { return m_delegate.lock(); }
  void setDelegate(const UIAccessibilityPtr &delegate) { m_delegate = delegate; }

protected:
  QString ownAccessibilityLabel() const override;
  // The zero rectangle without a delegate.
  CGRect ownAccessibilityFrame() const override;

private:
  std::weak_ptr<UIAccessibility> m_delegate;
};
