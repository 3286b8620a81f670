#pragma once
// What a navigation bar shows for one level of a stack: a title or title view, left and right
// items, and the item a later level's back button is made from. A controller owns one; the bar
// follows its changes through the change observers.

#include "UIBarButtonItem.h"

#include <vector>

class UINavigationItem;
using UINavigationItemPtr = std::shared_ptr<UINavigationItem>;

class UINavigationItem : public std::enable_shared_from_this<UINavigationItem> {
public:
  // initWithTitle:
  explicit UINavigationItem(const QString &title = {});
  UINavigationItem(const UINavigationItem &) = delete;
  UINavigationItem &operator=(const UINavigationItem &) = delete;
  virtual ~UINavigationItem() = default;

  QString title() const { return m_title; }
  void setTitle(const QString &title);
  // Shown in the title's place when set.
  UIViewPtr titleView() const { return m_titleView; }
  void setTitleView(const UIViewPtr &view);

  // The item the back button shows when a later item is on top; null: a back button titled with
  // this item's title.
  UIBarButtonItemPtr backBarButtonItem() const { return m_backItem; }
  void setBackBarButtonItem(const UIBarButtonItemPtr &item);
  bool hidesBackButton() const { return m_hidesBackButton; }
  void setHidesBackButton(bool hides) { setHidesBackButtonAnimated(hides, false); }
  void setHidesBackButtonAnimated(bool hides, bool animated);

  // The first of the left items; setting one replaces them all (null: none).
  UIBarButtonItemPtr leftBarButtonItem() const { return m_left.empty() ? nullptr : m_left.front(); }
  void setLeftBarButtonItem(const UIBarButtonItemPtr &item) { setLeftBarButtonItemAnimated(item, false); }
  void setLeftBarButtonItemAnimated(const UIBarButtonItemPtr &item, bool animated);
  // Left items from the bar's left edge inwards; they stand beside the back button, which they
  // replace.
  std::vector<UIBarButtonItemPtr> leftBarButtonItems() const { return m_left; }
  void setLeftBarButtonItems(const std::vector<UIBarButtonItemPtr> &items) {
    setLeftBarButtonItemsAnimated(items, false);
  }
  void setLeftBarButtonItemsAnimated(const std::vector<UIBarButtonItemPtr> &items, bool animated);
  UIBarButtonItemPtr rightBarButtonItem() const { return m_right.empty() ? nullptr : m_right.front(); }
  void setRightBarButtonItem(const UIBarButtonItemPtr &item) { setRightBarButtonItemAnimated(item, false); }
  void setRightBarButtonItemAnimated(const UIBarButtonItemPtr &item, bool animated);
  // Right items from the bar's right edge inwards: the first is rightmost.
  std::vector<UIBarButtonItemPtr> rightBarButtonItems() const { return m_right; }
  void setRightBarButtonItems(const std::vector<UIBarButtonItemPtr> &items) {
    setRightBarButtonItemsAnimated(items, false);
  }
  void setRightBarButtonItemsAnimated(const std::vector<UIBarButtonItemPtr> &items, bool animated);

  // Changes are announced with the key of the property ("title", "titleView", "backBarButtonItem",
  // "hidesBackButton", "leftBarButtonItems", "rightBarButtonItems").
  void addChangeObserver(const std::weak_ptr<const void> &owner, UIBarChangeObservers::Handler handler) {
    m_observers.add(owner, std::move(handler));
  }
  void removeChangeObserver(const void *owner) { m_observers.remove(owner); }

private:
  void replaceItems(std::vector<UIBarButtonItemPtr> &side, std::vector<UIBarButtonItemPtr> items, const QString &key,
                    bool animated);

  UIBarChangeObservers m_observers;
  QString m_title;
  UIViewPtr m_titleView;
  UIBarButtonItemPtr m_backItem;
  std::vector<UIBarButtonItemPtr> m_left;
  std::vector<UIBarButtonItemPtr> m_right;
  bool m_hidesBackButton = false;
};
