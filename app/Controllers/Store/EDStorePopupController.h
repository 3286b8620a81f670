#pragma once
// An overlay that shows one store page for a URL, on a clear background; the page hears the
// overlay's appearance and rotation.

#include "StoreUI/KUOverlayViewController.h"
#include "StoreUI/KUStorePageViewController.h"
#include "UIKit/UIColor.h"

class EDStorePopupController : public KUOverlayViewController {
public:
  const QString &materialURL() const { return m_materialURL; }
  void setMaterialURL(const QString &url) { m_materialURL = url; }
  const KUStorePageViewControllerPtr &storePage() const { return m_storePage; }
  void setStorePage(const KUStorePageViewControllerPtr &page);

  UIColorPtr backgroundColor() const;
  void loadView() override;
  // Builds the page for materialURL; a text that is no http(s) URL gives a page without a URL,
  // which sends nothing and shows its error.
  void _reloadStorePage();

  UIViewControllerPtr activeChildViewController() const override {
    return m_storePage ? m_storePage->activeChildViewController() : nullptr;
  }
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void setInterfaceOrientation(UIInterfaceOrientation orientation) override;
  void willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;
  void willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;
  void didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) override;
  bool shouldAutorotate() const override;
  // The page hears appearance and rotation from here only.
  bool shouldAutomaticallyForwardAppearanceMethods() const override { return false; }
  bool shouldAutomaticallyForwardRotationMethods() const override { return false; }

private:
  void clearActiveChild() const;

  QString m_materialURL;
  KUStorePageViewControllerPtr m_storePage;
  qint32 m_lastOrientation = UIInterfaceOrientationPortrait;
};
