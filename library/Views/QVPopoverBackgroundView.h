#pragma once
// The platform popover's background in the kit's look: the theme's template picture cut into a
// slice without the arrow and a slice with it, along the arrow's edge, and a shadow along the
// outline.

#include "UIKit/UIImageView.h"
#include "UIKit/UIPopoverBackgroundView.h"

#include <QString>

class QVTheme;
class QVPopoverBackgroundView;
using QVPopoverBackgroundViewPtr = std::shared_ptr<QVPopoverBackgroundView>;

class QVPopoverBackgroundView : public UIPopoverBackgroundView {
public:
  explicit QVPopoverBackgroundView(const CGRect &frame = CGRectZero);

  static CGFloat arrowHeight() { return 18; }
  static CGFloat arrowBase() { return 37; }
  static UIEdgeInsets contentViewInsets() { return UIEdgeInsetsMake(6, 6, 6, 6); }

  const std::shared_ptr<QVTheme> &theme() const { return m_theme; }
  // A new theme brings its popover template name.
  void setTheme(const std::shared_ptr<QVTheme> &theme);
  const QString &templateName() const { return m_templateName; }
  void setTemplateName(const QString &name) { m_templateName = name; }

  void setArrowOffset(CGFloat offset) override;
  void setArrowDirection(UIPopoverArrowDirection direction) override;

  QString backgroundImageName() const;
  const QString &lastBackgroundImageName() const { return m_lastBackgroundImageName; }
  // Made with the view, added to it on its first layout.
  const UIImageViewPtr &backgroundSliceNoArrow() const { return m_backgroundSliceNoArrow; }
  const UIImageViewPtr &backgroundSliceArrow() const { return m_backgroundSliceArrow; }

  void layoutSubviews() override;
  static CGPathRef qvk_shadowPathForRect(const CGRect &rect, NSUInteger arrowDirection);
  CGPathRef qvk_shadowPath() const { return qvk_shadowPathForRect(bounds(), arrowDirection()); }
  void qvk_updateShadow();

private:
  std::shared_ptr<QVTheme> m_theme;
  QString m_templateName;
  QString m_lastBackgroundImageName;
  UIImageViewPtr m_backgroundSliceNoArrow;
  UIImageViewPtr m_backgroundSliceArrow;
};
