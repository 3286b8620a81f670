#pragma once
// The root of a view tree that is on screen: conversions to "the window" and window moves end here,
// and the responder chain goes on from it to the application.

#include "UIView.h"

class UIWindow : public UIView {
public:
  using UIView::UIView;

  UIResponderPtr nextResponder() const override;
};

using UIWindowPtr = std::shared_ptr<UIWindow>;
