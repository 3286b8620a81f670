#pragma once
// An element that is not a view: a part of a view the reader should visit on its own (a day of a
// calendar, the text of a row). Its container is the object that lists it; its frame is set in
// screen coordinates.

#include "UIAccessibility.h"

#include <memory>

class UIAccessibilityElement;
using UIAccessibilityElementPtr = std::shared_ptr<UIAccessibilityElement>;

class UIAccessibilityElement : public UIAccessibility, public std::enable_shared_from_this<UIAccessibilityElement> {
public:
  // initWithAccessibilityContainer: the container is held weakly.
  explicit UIAccessibilityElement(const UIAccessibilityPtr &container);
  ~UIAccessibilityElement() override;

protected:
  // An element unless set otherwise.
  bool ownIsAccessibilityElement() const override { return accessibilityElementUnlessSet(); }
};
