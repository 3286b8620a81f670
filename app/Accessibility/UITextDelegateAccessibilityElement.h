#pragma once
// The text part of an assignment widget as an element of its own: it speaks the widget's label
// and hint, is activated at the widget's title and covers the widget's text (without the
// accessory's 53 points).

#include "UIKit/UIAccessibilityElement.h"

class UITextDelegateAccessibilityElement : public UIAccessibilityElement {
public:
  // initWithAccessibilityContainer: with the widget.
  explicit UITextDelegateAccessibilityElement(const UIAccessibilityPtr &container);

  // A table cell's wrapper element is never taken as container: the widget stays.
  void setAccessibilityContainer(const UIAccessibilityPtr &container) override;

protected:
  QString ownAccessibilityLabel() const override;
  QString ownAccessibilityHint() const override;
  CGRect ownAccessibilityFrame() const override;
  CGPoint ownAccessibilityActivationPoint() const override;
};
