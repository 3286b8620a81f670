#pragma once
// What a store page shows while it loads: the store's gradient and a spinner.

#include "UIKit/UIViewController.h"

class KUGradient;
class UIActivityIndicatorView;

class KUPlaceholderViewController : public UIViewController {
public:
  void loadView() override;
  void viewWillLayoutSubviews() override;
  std::shared_ptr<KUGradient> gradient() const { return m_gradient; }

private:
  std::shared_ptr<KUGradient> m_gradient;
  std::shared_ptr<UIActivityIndicatorView> m_spinner;
};
