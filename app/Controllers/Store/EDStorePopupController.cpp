#include "Controllers/Store/EDStorePopupController.h"

#include "UIKit/UIColor.h"

UIColorPtr EDStorePopupController::backgroundColor() const { return UIColor::clearColor(); }

void EDStorePopupController::loadView() {
  auto view = std::make_shared<UIView>(CGRectMake(0, 0, overlaySize().width, overlaySize().height));
  view->setAutoresizingMask(UIViewAutoresizingNone);
  view->setBackgroundColor(backgroundColor());
  setView(view);
  _reloadStorePage();
}

void EDStorePopupController::_reloadStorePage() {
  const NSURL url = NSURL::URLWithString(m_materialURL);
  const QString scheme = url.isNil() ? QString() : url.scheme().toLower();
  // Only a web address is asked for; anything else leaves the page without one.
  const bool web = scheme == QLatin1String("https") || scheme == QLatin1String("http");
  KSMutableURLRequestProperties properties(web ? url : NSURL());
  properties.setAllowedRetryCount(0);
  properties.setTimeoutInterval(15.0);
  properties.setClientIdentifier(QStringLiteral("Lumora"));
  auto page = std::make_shared<KUStorePageViewController>();
  page->setURLRequestProperties(properties);
  page->setInterfaceOrientation(UIInterfaceOrientation(m_lastOrientation));
  setStorePage(page);
}

void EDStorePopupController::clearActiveChild() const {
  if (!m_storePage) return;
  if (const auto child = m_storePage->activeChildViewController())
    child->view()->setBackgroundColor(UIColor::clearColor());
}

void EDStorePopupController::setStorePage(const KUStorePageViewControllerPtr &page) {
  if (page == m_storePage) return;
  if (m_storePage && m_storePage->isViewLoaded()) {
    m_storePage->view()->removeFromSuperview();
    m_storePage->removeFromParentViewController();
  }
  m_storePage = page;
  if (!page) return;
  addChildViewController(page);
  page->didMoveToParentViewController(std::static_pointer_cast<UIViewController>(shared_from_this()));
  const CGSize size = overlaySize();
  page->view()->setFrame(CGRectMake(0, 0, size.width, size.height));
  page->view()->setAutoresizingMask(UIViewAutoresizingNone);
  if (isVisible()) page->viewWillAppear(true);
  clearActiveChild();
  view()->addSubview(page->view());
  if (isVisible()) page->viewDidAppear(true);
}

void EDStorePopupController::viewWillAppear(bool animated) {
  if (m_storePage) m_storePage->viewWillAppear(true);
  clearActiveChild();
  KUOverlayViewController::viewWillAppear(animated);
}

void EDStorePopupController::viewDidAppear(bool animated) {
  if (m_storePage) m_storePage->viewDidAppear(true);
  KUOverlayViewController::viewDidAppear(animated);
}

void EDStorePopupController::viewWillDisappear(bool animated) {
  if (m_storePage) m_storePage->viewWillDisappear(animated);
  KUOverlayViewController::viewWillDisappear(animated);
}

void EDStorePopupController::viewDidDisappear(bool animated) {
  if (m_storePage) m_storePage->viewDidDisappear(true);
  KUOverlayViewController::viewDidDisappear(animated);
}

void EDStorePopupController::setInterfaceOrientation(UIInterfaceOrientation orientation) {
  m_lastOrientation = qint32(orientation);
  KUOverlayViewController::setInterfaceOrientation(orientation);
  if (m_storePage) m_storePage->setInterfaceOrientation(orientation);
}

void EDStorePopupController::willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                      double duration) {
  if (m_storePage) m_storePage->willRotateToInterfaceOrientationDuration(orientation, duration);
  KUOverlayViewController::willRotateToInterfaceOrientationDuration(orientation, duration);
}

void EDStorePopupController::willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                              double duration) {
  if (m_storePage) m_storePage->willAnimateRotationToInterfaceOrientationDuration(orientation, duration);
  KUOverlayViewController::willAnimateRotationToInterfaceOrientationDuration(orientation, duration);
}

void EDStorePopupController::didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) {
  if (m_storePage) m_storePage->didRotateFromInterfaceOrientation(fromOrientation);
  KUOverlayViewController::didRotateFromInterfaceOrientation(fromOrientation);
}

bool EDStorePopupController::shouldAutorotate() const {
  if (m_storePage) (void)m_storePage->shouldAutorotate();
  (void)KUOverlayViewController::shouldAutorotate();
  return true;
}
