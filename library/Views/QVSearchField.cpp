#include "Views/QVSearchField.h"

#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UIToolbar.h"

#include <cmath>

QVSearchField::QVSearchField(const CGRect &frame) : UITextField(frame) {}

void QVSearchField::setPlaceholderTextColor(const UIColorPtr &color) {
  m_placeholderTextColor = color;
  setNeedsDisplay();
}

bool QVSearchField::canBecomeFirstResponder() const {
  if (m_xTapped) {
    m_xTapped = false;
    return false;
  }
  return UITextField::canBecomeFirstResponder();
}

CGRect QVSearchField::leftViewRectForBounds(const CGRect &bounds) const {
  return CGRectOffset(UITextField::leftViewRectForBounds(bounds), 10, 0);
}

CGRect QVSearchField::adjustedTextRect(const CGRect &platformRect, const CGRect &bounds) const {
  CGRect r = platformRect;
  r.origin.x += 5;
  r.size.width = std::max<CGFloat>(0, r.size.width - 8);
  // On the line of a single space of the field's font, centred in the bounds.
  const CGFloat spaceHeight = sizeWithFont(QStringLiteral(" "), font()).height;
  r.origin.y = std::round(CGRectGetMidY(bounds) - spaceHeight / 2);
  return r;
}

CGRect QVSearchField::textRectForBounds(const CGRect &bounds) const {
  return adjustedTextRect(UITextField::textRectForBounds(bounds), bounds);
}

CGRect QVSearchField::editingRectForBounds(const CGRect &bounds) const {
  return adjustedTextRect(UITextField::editingRectForBounds(bounds), bounds);
}

CGRect QVSearchField::borderRectForBounds(const CGRect &bounds) const {
  return CGRectMake(bounds.origin.x, bounds.origin.y + 1, bounds.size.width, 30);
}

void QVSearchField::drawPlaceholderInRect(const CGRect &rect) {
  if (!m_placeholderTextColor) {
    UITextField::drawPlaceholderInRect(rect);
    return;
  }
  const QString text = placeholder();
  const CGContextRef c = UIGraphicsGetCurrentContext();
  if (text.isEmpty() || !c) return;
  CGContextSaveGState(c);
  CGContextSetFillColorWithColor(c, m_placeholderTextColor->CGColor());
  drawInRect(text, rect, font(), NSLineBreakByTruncatingTail, textAlignment());
  CGContextRestoreGState(c);
}

CGPoint QVSearchField::offsetForMiniBarState(bool mini) const {
  (void)mini;
  return {0, -1};
}

CGPoint QVSearchField::barOffset() const {
  const UIViewPtr bar = superview();
  if (const auto *toolbar = dynamic_cast<UIToolbar *>(bar.get()))
    return offsetForMiniBarState(UIBarMetricsIsCompact(toolbar->barMetrics()));
  if (dynamic_cast<UINavigationBar *>(bar.get())) return offsetForMiniBarState(false);
  return {0, 0};
}

void QVSearchField::setFrame(const CGRect &frame) {
  m_appliedOffset = barOffset();
  UITextField::setFrame(CGRectOffset(frame, m_appliedOffset.x, m_appliedOffset.y));
}

void QVSearchField::didMoveToSuperview() {
  UITextField::didMoveToSuperview();
  // Taken out of the offset it had, into the one of its new place.
  const CGPoint offset = barOffset();
  const CGRect f = frame();
  const CGPoint old = m_appliedOffset;
  m_appliedOffset = offset;
  UITextField::setFrame(CGRectOffset(f, offset.x - old.x, offset.y - old.y));
}

void QVSearchField::applySearchFieldSettings(UITextField &field) {
  field.setAutocorrectionType(UITextAutocorrectionTypeNo);
  field.setAutocapitalizationType(UITextAutocapitalizationTypeNone);
  field.setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  field.setFont(UIFont::systemFontOfSize(14));
  field.setReturnKeyType(UIReturnKeySearch);
  field.setEnablesReturnKeyAutomatically(true);
  field.setClearButtonMode(UITextFieldViewModeAlways);
}
