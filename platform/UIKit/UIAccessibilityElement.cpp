#include "UIAccessibilityElement.h"

UIAccessibilityElement::UIAccessibilityElement(const UIAccessibilityPtr &container) {
  UIAccessibility::setAccessibilityContainer(container);
}

UIAccessibilityElement::~UIAccessibilityElement() = default;
