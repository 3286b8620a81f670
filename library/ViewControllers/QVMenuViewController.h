#pragma once
// A small popover menu: one themed button per item in a column, and the popover size that holds
// them. Buttons are built when the view loads (or when populated again), not when items are set.

#include "ViewControllers/QVMenuItem.h"
#include "ViewControllers/QVViewController.h"

#include "UIKit/UIButton.h"

#include <vector>

// What callers of a menu controller rely on (the menu class shares the protocol's name, so the
// protocol takes this one).
class QVMenuViewControllerProtocol {
public:
  virtual ~QVMenuViewControllerProtocol() = default;
  virtual const std::vector<QVMenuItemPtr> &menuItems() const = 0;
  virtual void setMenuItems(const std::vector<QVMenuItemPtr> &items) = 0;
};

class QVMenuViewController;
using QVMenuViewControllerPtr = std::shared_ptr<QVMenuViewController>;

class QVMenuViewController : public QVViewController, public QVMenuViewControllerProtocol {
public:
  // 250 x 44 at x = 8, the first at y = 8, then every 52 points.
  static constexpr CGFloat kButtonWidth = 250, kButtonHeight = 44, kMargin = 8;

  using QVViewController::QVViewController;

  const std::vector<QVMenuItemPtr> &menuItems() const override { return m_menuItems; }
  // Stores the items; existing buttons stay as they are.
  void setMenuItems(const std::vector<QVMenuItemPtr> &items) override { m_menuItems = items; }
  const std::vector<UIButtonPtr> &buttons() const { return m_buttons; }

  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  // Off screen the buttons go (until populated again); on screen nothing happens.
  void didReceiveMemoryWarning() override;

  // Flexible width and bottom margin, styled by the theme.
  virtual UIButtonPtr newButton();
  void populateButtons();
  void refreshButtons();
  void layoutButtons();
  void updatePopoverSize();

private:
  std::vector<QVMenuItemPtr> m_menuItems;
  std::vector<UIButtonPtr> m_buttons;
};
