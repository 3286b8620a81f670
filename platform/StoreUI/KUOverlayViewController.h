#pragma once
// A store screen shown as an overlay over the store: a fixed size, centred on its background.
// Visible from its appearance until it starts to go.

#include "StoreUI/KUViewController.h"

class KUOverlayViewController : public KUViewController {
public:
  using KUViewController::KUViewController;

  // The overlay's size: 540 × 620 points on a tablet, the screen's on a phone.
  virtual CGSize overlaySize() const;
  bool isVisible() const { return m_visible; }
  // The page shown inside the overlay, if it has one.
  virtual UIViewControllerPtr activeChildViewController() const { return nullptr; }
  virtual void setInterfaceOrientation(UIInterfaceOrientation orientation) { m_orientation = orientation; }
  UIInterfaceOrientation overlayInterfaceOrientation() const { return m_orientation; }

  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

private:
  bool m_visible = false;
  UIInterfaceOrientation m_orientation = UIInterfaceOrientationPortrait;
};
