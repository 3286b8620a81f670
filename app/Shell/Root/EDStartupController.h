#pragma once
// The window's placeholder root while the launch's background work runs: the launch image the
// device showed, and from two seconds on a spinner in a dark rounded box.

#include "UIKit/UIImageView.h"
#include "UIKit/UIViewController.h"

#include <memory>

class UIActivityIndicatorView;

class EDProgressHUDView : public UIImageView {
public:
  static constexpr double kAnimationDuration = 0.25;

  using UIImageView::UIImageView;
  ~EDProgressHUDView() override;

  void layoutSubviews() override;
  // Starts the spinner and fades the box in.
  void showMessage();

  // Made on the first layout.
  const UIViewPtr &progressBackground() const { return m_progressBackground; }
  const std::shared_ptr<UIActivityIndicatorView> &progressIndicator() const { return m_progressIndicator; }

private:
  UIViewPtr m_progressBackground;
  std::shared_ptr<UIActivityIndicatorView> m_progressIndicator;
};

class EDStartupController : public UIViewController {
public:
  static constexpr double kSpinnerDelay = 2.0;

  ~EDStartupController() override;

  void loadView() override;
  NSUInteger supportedInterfaceOrientations() const override;
  void willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                         double duration) override;
  // The launch image for the device and the status bar's orientation.
  void setBackgroundImage();
  // Its name, without ".png".
  static QString launchImageName();
};
