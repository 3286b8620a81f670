#pragma once
// The background of a custom bar item: the bar button artwork, switched to the landscape phone's
// shorter artwork while the toolbar is in its mini state.

#include "Views/UIView+QVToolbar.h"

#include "UIKit/UIImageView.h"

class QVToolbarItemBackground : public UIImageView, public QVToolbarMiniBarStateUpdating {
public:
  explicit QVToolbarItemBackground(const UIImagePtr &image = nullptr) : UIImageView(image) {}

  // Keeps the origin and width; the height becomes the artwork's.
  void QVToolbarUpdateForMiniBarState(bool mini) override;
};

using QVToolbarItemBackgroundPtr = std::shared_ptr<QVToolbarItemBackground>;
