#pragma once
// The shared edit menu: a callout above (or, without room, below) a target rectangle showing the
// standard edit commands and the custom items that the first responder can perform. Tapping an
// entry sends its action to the first responder and closes the menu.

#include "CoreGraphics/CGGeometry.h"
#include "UIMenuItem.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class UIView;
using UIViewPtr = std::shared_ptr<UIView>;

class UIMenuController {
public:
  static const std::shared_ptr<UIMenuController> &sharedMenuController();

  // Custom items, shown after the standard commands.
  const std::vector<UIMenuItemPtr> &menuItems() const { return m_menuItems; }
  void setMenuItems(const std::vector<UIMenuItemPtr> &items);

  // The rectangle (in `view`'s bounds) the menu points at; the menu shows in the view's window.
  void setTargetRectInView(const CGRect &targetRect, const UIViewPtr &view);
  CGRect menuFrame() const;

  bool isMenuVisible() const;
  void setMenuVisible(bool visible) { setMenuVisibleAnimated(visible, false); }
  // Showing needs a target view in a window, a first responder and at least one entry it can
  // perform; otherwise the menu stays hidden.
  void setMenuVisibleAnimated(bool visible, bool animated);
  // Asks the first responder again which entries it can perform and redraws the menu.
  void update();

  // Platform layer and tests: the actions shown now, in order ("cut:", ..., then custom items).
  QStringList visibleActions() const;
  // The titles drawn for them.
  QStringList visibleTitles() const;
  // Sends the action of the shown entry at `index` to the first responder and closes the menu;
  // NO when there is no such entry.
  bool performItemAtIndex(std::size_t index);
  // Tests: hides the menu and forgets items and target.
  void reset();

  // The standard commands in the order they are shown, with their titles.
  static const std::vector<std::pair<QString, QString>> &standardCommands();

  UIMenuController();
  ~UIMenuController();

private:
  struct Entry {
    QString title;
    QString action;
  };
  std::vector<Entry> entriesNow() const;
  void showCallout();
  void hideCallout();

  std::vector<UIMenuItemPtr> m_menuItems;
  CGRect m_targetRect{};
  std::weak_ptr<UIView> m_targetView;
  std::vector<Entry> m_shown;
  UIViewPtr m_callout;
};
