#pragma once
// The sharing sheet's menu: an annotation popover whose content is a callout bar with one titled
// button per menu item, always standing above its target.

#include "AEAnnotationPopoverViewController.h"
#include "QVCalloutBar.h"

#include "ViewControllers/QVMenuViewController.h"

#include <vector>

class QVCalloutBarMenuViewController : public AEAnnotationPopoverViewController, public QVMenuViewControllerProtocol {
public:
  const std::vector<QVMenuItemPtr> &menuItems() const override { return m_menuItems; }
  void setMenuItems(const std::vector<QVMenuItemPtr> &items) override { m_menuItems = items; }
  const QVCalloutBarPtr &calloutBar() const { return m_calloutBar; }

  void loadView() override;
  void ownViewDidLoad() override;
  void ownPresentFromRect(const CGRect &rect, const UIViewPtr &view) override;
  static QVCalloutButtonPtr newButton();

protected:
  void ownReleaseOutlets() override { m_calloutBar.reset(); }

private:
  std::vector<QVMenuItemPtr> m_menuItems;
  QVCalloutBarPtr m_calloutBar;
  // Keeps the buttons' action receivers (one per item).
  std::vector<std::shared_ptr<void>> m_receivers;
};
