#include "UITabBarItem.h"

UITabBarItem::UITabBarItem(const QString &title, const UIImagePtr &image, NSInteger tag) {
  setTitle(title);
  setImage(image);
  setTag(tag);
}

UITabBarItem::UITabBarItem(const QString &title, const UIImagePtr &image, const UIImagePtr &selectedImage)
    : m_selectedImage(selectedImage) {
  setTitle(title);
  setImage(image);
}

void UITabBarItem::setSelectedImage(const UIImagePtr &image) {
  if (m_selectedImage == image) return;
  m_selectedImage = image;
  didChange(QStringLiteral("selectedImage"));
}
