#pragma once
// A blank page for page-flip presentations: a white sheet with a 29-point transparent strip down
// its left side.

#include "UIKit/UIViewController.h"

class EDDummyPageFlipViewController : public UIViewController {
public:
  static constexpr CGFloat kLeftStripWidth = 29;

  const UIViewPtr &backgroundView() const { return m_backgroundView; }

  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;

private:
  UIViewPtr m_backgroundView;
};
