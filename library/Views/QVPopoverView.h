#pragma once
// The chrome of the kit's own popover: a template background cut into two stretchable slices so
// the arrow can sit anywhere along the edge, a shadow along the outline, and the content view
// inside the padding.

#include "UIKit/UIImageView.h"
#include "UIKit/UIPopoverBackgroundView.h"
#include "UIKit/UIView.h"

#include "CoreGraphics/CGPath.h"

#include <QString>

namespace QV {
// Half the arrow's base and the room an end of the edge keeps for its corner.
inline constexpr CGFloat kPopoverArrowHalf = 19;
inline constexpr CGFloat kPopoverEndRoom = 44;
} // namespace QV

class QVPopoverView;
using QVPopoverViewPtr = std::shared_ptr<QVPopoverView>;

class QVPopoverView : public UIView {
public:
  explicit QVPopoverView(const CGRect &frame = CGRectZero);

  static CGFloat arrowHeight() { return 18; }

  const UIViewPtr &contentView() const { return m_contentView; }
  // Takes the old view out; the new one fills the room inside the padding.
  void setContentView(const UIViewPtr &view);

  CGFloat arrowX() const { return m_arrowX; }
  void setArrowX(CGFloat x);
  NSUInteger arrowDirection() const { return m_arrowDirection; }
  void setArrowDirection(NSUInteger direction);
  bool arrowHidden() const { return m_arrowHidden; }
  void setArrowHidden(bool hidden) { setArrowHiddenAnimated(hidden, false); }
  // Always fades: the flag is not consulted.
  void setArrowHiddenAnimated(bool hidden, bool animated);

  // Takes effect on the next layout.
  const QString &templateName() const { return m_templateName; }
  void setTemplateName(const QString &name) { m_templateName = name; }

  CGFloat internalPadding() const { return m_internalPadding; }
  void setInternalPadding(CGFloat padding) { m_internalPadding = padding; }
  CGFloat borderWidth() const { return m_borderWidth; }
  void setBorderWidth(CGFloat width) { m_borderWidth = width; }
  CGFloat screenPadding() const { return m_screenPadding; }
  void setScreenPadding(CGFloat padding) { m_screenPadding = padding; }
  // Kept for clients; the layout does not read them.
  CGFloat topCornerHeightAdjustment() const { return m_topCornerHeightAdjustment; }
  void setTopCornerHeightAdjustment(CGFloat value) { m_topCornerHeightAdjustment = value; }
  CGFloat bottomArrowHeightAdjustment() const { return m_bottomArrowHeightAdjustment; }
  void setBottomArrowHeightAdjustment(CGFloat value) { m_bottomArrowHeightAdjustment = value; }
  CGFloat bottomCornerHeightAdjustment() const { return m_bottomCornerHeightAdjustment; }
  void setBottomCornerHeightAdjustment(CGFloat value) { m_bottomCornerHeightAdjustment = value; }

  // Touches inside the chrome stop here: passed on, they would reach the background under the
  // popover and close it.
  void touchesBeganWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) override {}
  void touchesMovedWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) override {}
  void touchesEndedWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) override {}
  void touchesCancelledWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) override {}

  // "UIPopoverView<template>BackgroundArrow<Up|Down|Side><Right|>"; empty without a template.
  QString backgroundImageName() const;
  void layoutSubviews() override;

  // The outline the shadow follows, for a rectangle and an arrow direction.
  static CGPathRef _shadowPathForRect(const CGRect &rect, NSUInteger arrowDirection);
  CGPathRef _shadowPath() const { return _shadowPathForRect(bounds(), m_arrowDirection); }
  void _updateShadow();

  // The slices (null before the first layout that found a background).
  const UIImageViewPtr &backgroundSliceLeft() const { return m_backgroundSliceLeft; }
  const UIImageViewPtr &backgroundSliceRight() const { return m_backgroundSliceRight; }

private:
  UIViewPtr m_contentView;
  CGFloat m_arrowX = 0;
  NSUInteger m_arrowDirection = UIPopoverArrowDirectionUnknown;
  bool m_arrowHidden = false;
  QString m_templateName;
  CGFloat m_internalPadding = 6;
  CGFloat m_borderWidth = 2;
  CGFloat m_screenPadding = 12;
  CGFloat m_topCornerHeightAdjustment = 0;
  CGFloat m_bottomArrowHeightAdjustment = 11;
  CGFloat m_bottomCornerHeightAdjustment = 12;
  QString m_lastBackgroundImageName;
  UIImageViewPtr m_backgroundSliceLeft;
  UIImageViewPtr m_backgroundSliceRight;
};

namespace QV {
// The rounded outline both popover chromes cast their shadow along: 6 points lower at the top,
// the arrow's 18 points off the side it points to (off the width for a side arrow), then 2 points
// in all round, corners of 8.
CGPathRef popoverShadowPathForRect(const CGRect &rect, NSUInteger arrowDirection);
} // namespace QV
