#pragma once
// The root of a view tree that is on screen: conversions to "the window" and window moves end here.

#include "UIView.h"

class UIWindow : public UIView {
public:
  using UIView::UIView;
};

using UIWindowPtr = std::shared_ptr<UIWindow>;
