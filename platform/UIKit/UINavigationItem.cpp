#include "UINavigationItem.h"

UINavigationItem::UINavigationItem(const QString &title) : m_title(title) {}

void UINavigationItem::setTitle(const QString &title) {
  if (m_title == title) return;
  m_title = title;
  m_observers.notify(QStringLiteral("title"), false);
}

void UINavigationItem::setTitleView(const UIViewPtr &view) {
  if (m_titleView == view) return;
  m_titleView = view;
  m_observers.notify(QStringLiteral("titleView"), false);
}

void UINavigationItem::setBackBarButtonItem(const UIBarButtonItemPtr &item) {
  if (m_backItem == item) return;
  m_backItem = item;
  m_observers.notify(QStringLiteral("backBarButtonItem"), false);
}

void UINavigationItem::setHidesBackButtonAnimated(bool hides, bool animated) {
  if (m_hidesBackButton == hides) return;
  m_hidesBackButton = hides;
  m_observers.notify(QStringLiteral("hidesBackButton"), animated);
}

void UINavigationItem::setLeftBarButtonItemAnimated(const UIBarButtonItemPtr &item, bool animated) {
  setLeftBarButtonItemsAnimated(item ? std::vector<UIBarButtonItemPtr>{item} : std::vector<UIBarButtonItemPtr>{},
                                animated);
}

void UINavigationItem::setLeftBarButtonItemsAnimated(const std::vector<UIBarButtonItemPtr> &items, bool animated) {
  replaceItems(m_left, items, QStringLiteral("leftBarButtonItems"), animated);
}

void UINavigationItem::setRightBarButtonItemAnimated(const UIBarButtonItemPtr &item, bool animated) {
  setRightBarButtonItemsAnimated(item ? std::vector<UIBarButtonItemPtr>{item} : std::vector<UIBarButtonItemPtr>{},
                                 animated);
}

void UINavigationItem::setRightBarButtonItemsAnimated(const std::vector<UIBarButtonItemPtr> &items, bool animated) {
  replaceItems(m_right, items, QStringLiteral("rightBarButtonItems"), animated);
}

void UINavigationItem::replaceItems(std::vector<UIBarButtonItemPtr> &side, std::vector<UIBarButtonItemPtr> items,
                                    const QString &key, bool animated) {
  std::erase(items, nullptr);
  if (side == items) return;
  side = std::move(items);
  m_observers.notify(key, animated);
}
