#include "Controllers/Teacher/Info/EDTeacherInfoDetailViewController.h"

void EDTeacherInfoDetailViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  setEdgesForExtendedLayout(UIRectEdgeNone);
}

void EDTeacherInfoDetailViewController::loadViewController(const UIViewControllerPtr &controller) {
  const auto present = viewControllerCurrentlyViewed();
  if (!controller || controller == present) return;
  m_loadingViewController = true;
  addChildViewController(controller);
  controller->view()->setFrame(view()->bounds());
  controller->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  view()->addSubview(controller->view());
  if (present && present->isViewLoaded()) {
    present->willMoveToParentViewController(nullptr);
    present->view()->removeFromSuperview();
    present->removeFromParentViewController();
  }
  controller->didMoveToParentViewController(std::static_pointer_cast<UIViewController>(shared_from_this()));
  {
    std::lock_guard lock(m_childLock);
    m_viewControllerCurrentlyViewed = controller;
  }
  m_loadingViewController = false;
}
