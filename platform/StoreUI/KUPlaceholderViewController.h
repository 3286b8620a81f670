#pragma once
// What a store page shows while it loads: the store's gradient and a spinner.

#include "UIKit/UIColor.h"
#include "UIKit/UIViewController.h"

class KUGradient;
class UIActivityIndicatorView;

class KUPlaceholderViewController : public UIViewController {
public:
  void loadView() override;
  void viewWillLayoutSubviews() override;
  std::shared_ptr<KUGradient> gradient() const { return m_gradient; }
  // The gradient's one colour from top to bottom instead of the store's grey fade.
  void setDefaultBackgroundGradientColor(const UIColorPtr &color);

private:
  std::shared_ptr<KUGradient> m_gradient;
  std::shared_ptr<UIActivityIndicatorView> m_spinner;
  UIColorPtr m_gradientColor;
};
