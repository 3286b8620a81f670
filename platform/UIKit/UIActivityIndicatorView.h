#pragma once
// A spinner: twelve spokes fading round a circle, turning once a second on the one clock while
// animating. Stopped, it hides itself unless told not to.

#include "UIView.h"

enum UIActivityIndicatorViewStyle : NSInteger {
  UIActivityIndicatorViewStyleWhiteLarge = 0, // 37 points, white
  UIActivityIndicatorViewStyleWhite = 1,      // 20 points, white
  UIActivityIndicatorViewStyleGray = 2,       // 20 points, grey
};

class UIActivityIndicatorView;
using UIActivityIndicatorViewPtr = std::shared_ptr<UIActivityIndicatorView>;

class UIActivityIndicatorView : public UIView {
public:
  // initWithFrame: (the white style).
  explicit UIActivityIndicatorView(const CGRect &frame = CGRectZero);
  // initWithActivityIndicatorStyle:: the style's size at 0, 0.
  explicit UIActivityIndicatorView(UIActivityIndicatorViewStyle style);

  UIActivityIndicatorViewStyle activityIndicatorViewStyle() const { return m_style; }
  // Also resets the colour to the style's.
  void setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle style);
  UIColorPtr color() const { return m_color; }
  void setColor(const UIColorPtr &color);
  bool hidesWhenStopped() const { return m_hidesWhenStopped; }
  void setHidesWhenStopped(bool hides);

  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return m_animating; }

  static CGSize sizeForStyle(UIActivityIndicatorViewStyle style);
  CGSize sizeThatFits(const CGSize &size) const override;
  CGSize intrinsicContentSize() const override { return sizeForStyle(m_style); }
  void drawRect(const CGRect &rect) override;
  void didMoveToWindow() override;

  static inline const QString kSpinAnimationKey = QStringLiteral("spin");

protected:
  // Stopped from the start, so hidden from the start unless told otherwise.
  CALayerPtr makeLayer() const override;

private:
  void addSpin();

  UIActivityIndicatorViewStyle m_style = UIActivityIndicatorViewStyleWhite;
  UIColorPtr m_color;
  bool m_hidesWhenStopped = true;
  bool m_animating = false;
};
