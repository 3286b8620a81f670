#include "StoreUI/KUOverlayViewController.h"

#include "UIKit/UIDevice.h"
#include "UIKit/UIScreen.h"

CGSize KUOverlayViewController::overlaySize() const {
  if (UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad) return CGSizeMake(540, 620);
  return UIScreen::mainScreen()->bounds().size;
}

void KUOverlayViewController::viewDidAppear(bool animated) {
  KUViewController::viewDidAppear(animated);
  m_visible = true;
}

void KUOverlayViewController::viewWillDisappear(bool animated) {
  m_visible = false;
  KUViewController::viewWillDisappear(animated);
}
