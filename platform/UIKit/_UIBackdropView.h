#pragma once
// The kit's private blur view: it blurs what lies behind it and tints it by a numbered private
// style. Content goes into its content view, which follows its size.
//
// The looks of the styles here: 0 and 2010 light, 2020 dark, 2060 a darker dark; other numbers
// look as 0 does (with one log line).

#include "UIView.h"

class _UIBackdropView : public UIView {
public:
  // initWithFrame:privateStyle:
  _UIBackdropView(const CGRect &frame, NSInteger privateStyle);

  NSInteger style() const { return m_style; }
  // Changes the look of a live view.
  void transitionToPrivateStyle(NSInteger style);
  // Made on first use: the bounds, flexible width and height.
  UIViewPtr contentView();

protected:
  CALayerPtr makeLayer() const override;

private:
  NSInteger m_style;
  UIViewPtr m_contentView;
};
