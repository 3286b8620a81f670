#pragma once
// The bar button that returns to the playing item: "Now Playing" right-aligned in the tint colour
// with a forward chevron on its right, both dimmed while pressed. The text is laid out at the
// localized font size (12 points without one) and, when it does not fit, once more in bold one
// point smaller; what still does not fit is cut off.

#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"

#include <memory>

class QVNowPlayingContentLabel : public UILabel {
public:
  explicit QVNowPlayingContentLabel(const CGRect &frame = CGRectZero);
  // The label showing the localized "Now Playing".
  static std::shared_ptr<QVNowPlayingContentLabel> make();
  bool isHighlighted() const { return m_highlighted; }
  void setHighlighted(bool highlighted);
  // The font the text was last laid out in.
  UIFontPtr layoutFont() const { return font(); }
  void layoutSubviews() override;
  void tintColorDidChange() override;

private:
  void update();
  bool m_highlighted = false;
};

class QVNowPlayingButton : public UIButton {
public:
  // The chevron and the text join the button once it is in a view tree or laid out.
  explicit QVNowPlayingButton(const CGRect &frame);

  CGFloat contentViewTopEdgeInset() const { return m_top; }
  void setContentViewTopEdgeInset(CGFloat inset) { m_top = inset; }
  CGFloat contentViewBottomEdgeInset() const { return m_bottom; }
  void setContentViewBottomEdgeInset(CGFloat inset) { m_bottom = inset; }
  const std::shared_ptr<QVNowPlayingContentLabel> &contentView() const;
  const UIImageViewPtr &chevron() const;

  // At least 60 points wide and 30 high.
  CGSize sizeThatFits(const CGSize &size) const override;
  void layoutSubviews() override;
  void setHighlighted(bool highlighted) override;
  void willMoveToSuperview(const UIViewPtr &superview) override;

private:
  void addContent() const;
  CGFloat m_top = 2;
  CGFloat m_bottom = 4;
  mutable UIImageViewPtr m_chevron;
  mutable std::shared_ptr<QVNowPlayingContentLabel> m_contentView;
};
