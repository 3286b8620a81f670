#include "Accessibility/UITextDelegateAccessibilityElement.h"

#include "Accessibility/EDAccessibilityUtilities.h"
#include "Accessibility/NSObject+QVAccessibilitySafeCategory.h"
#include "Accessibility/QVAccessibilityUtilities.h"
#include "Controllers/Posts/EDAssignmentWidget.h"
#include "UIKit/UIView.h"

namespace {
constexpr CGFloat kAccessoryWidth = 53;
}

UITextDelegateAccessibilityElement::UITextDelegateAccessibilityElement(const UIAccessibilityPtr &container)
    : UIAccessibilityElement(container) {}

void UITextDelegateAccessibilityElement::setAccessibilityContainer(const UIAccessibilityPtr &container) {
  if (ED::isTableCellAccessibilityWrapper(container)) return;
  UIAccessibilityElement::setAccessibilityContainer(container);
}

QString UITextDelegateAccessibilityElement::ownAccessibilityLabel() const {
  const auto container = accessibilityContainer();
  return container ? container->accessibilityLabel() : QString();
}

QString UITextDelegateAccessibilityElement::ownAccessibilityHint() const {
  const auto container = accessibilityContainer();
  return container ? container->accessibilityHint() : QString();
}

CGRect UITextDelegateAccessibilityElement::ownAccessibilityFrame() const {
  const auto container = accessibilityContainer();
  if (!container) return CGRectZero;
  const CGRect frame = container->accessibilityFrame();
  const bool hasAccessory = QV::qvaxBoolForKey(*container, QStringLiteral("_hasAccessoryView"));
  CGFloat height = 0;
  QVAccessibilityPerformSafely([&] {
    height = EDAssignmentWidget::heightWithBoundingWidth(
        frame.size.width, QV::qvaxValueForKey(*container, QStringLiteral("assignment")).value<EDAssignmentDataSourcePtr>(), false,
        QV::qvaxBoolForKey(*container, QStringLiteral("shouldLimitAssignmentTitleHeight")), hasAccessory,
        QV::qvaxBoolForKey(*container, QStringLiteral("isPostDetail")));
  });
  const auto view = std::dynamic_pointer_cast<UIView>(container);
  if (!view) return frame;
  CGRect rect = view->bounds();
  if (height > 0) rect.size.height = height;
  if (hasAccessory) rect.size.width -= kAccessoryWidth;
  return QVAccessibilityConvertRectToScreen(rect, view);
}

CGPoint UITextDelegateAccessibilityElement::ownAccessibilityActivationPoint() const {
  const auto container = accessibilityContainer();
  const auto title = container ? QV::qvaxObjectForKey<UIAccessibility>(*container, QStringLiteral("_titleLabel")) : nullptr;
  return title ? title->accessibilityActivationPoint() : CGPointZero;
}
