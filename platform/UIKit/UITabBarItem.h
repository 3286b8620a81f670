#pragma once
// One tab of a tab bar: a title and an image, with a second image while selected.

#include "UIBarItem.h"

class UITabBarItem;
using UITabBarItemPtr = std::shared_ptr<UITabBarItem>;

class UITabBarItem : public UIBarItem {
public:
  UITabBarItem() = default;
  // initWithTitle:image:tag:
  UITabBarItem(const QString &title, const UIImagePtr &image, NSInteger tag);
  // initWithTitle:image:selectedImage:
  UITabBarItem(const QString &title, const UIImagePtr &image, const UIImagePtr &selectedImage);

  // Null: the image, tinted as selected.
  UIImagePtr selectedImage() const { return m_selectedImage; }
  void setSelectedImage(const UIImagePtr &image);

private:
  UIImagePtr m_selectedImage;
};
