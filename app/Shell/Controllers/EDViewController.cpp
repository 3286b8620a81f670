#include "Shell/Controllers/EDViewController.h"

#include "Device/QVDevice.h"
#include "Shell/Controllers/UINavigationController+DelegateAutomaticKeyboardDismissal.h"

EDViewController::EDViewController() { ED::installDelegateAutomaticKeyboardDismissal(); }

EDViewController::EDViewController(const QString &nibName, const std::shared_ptr<NSBundle> &bundle)
    : UIViewController(nibName, bundle) {
  ED::installDelegateAutomaticKeyboardDismissal();
}

void EDViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  setAutomaticallyAdjustsScrollViewInsets(false);
  setEdgesForExtendedLayout(QVDeviceIsPhoneIdiom() ? UIRectEdgeNone : UIRectEdgeBottom);
}

void EDViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  m_visible = true;
}

void EDViewController::viewDidDisappear(bool animated) {
  UIViewController::viewDidDisappear(animated);
  m_visible = false;
}
