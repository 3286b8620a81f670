#include "Views/QVNavigationBar.h"

QVNavigationBar::QVNavigationBar(const CGRect &frame) : UINavigationBar(frame) {}

// Bars take items only once they are shared: the one empty item comes with the first use.
UINavigationItemPtr QVNavigationBar::item() const {
  if (!topItem()) const_cast<QVNavigationBar *>(this)->setItems({std::make_shared<UINavigationItem>()});
  return topItem();
}

void QVNavigationBar::layoutSubviews() {
  item();
  UINavigationBar::layoutSubviews();
}

std::vector<UIBarButtonItemPtr> QVNavigationBar::leftItems() const { return item()->leftBarButtonItems(); }

void QVNavigationBar::setLeftItems(const std::vector<UIBarButtonItemPtr> &items) {
  item()->setLeftBarButtonItems(items);
}

UIViewPtr QVNavigationBar::titleView() const { return item()->titleView(); }

void QVNavigationBar::setTitleView(const UIViewPtr &view) { item()->setTitleView(view); }

std::vector<UIBarButtonItemPtr> QVNavigationBar::rightItems() const { return item()->rightBarButtonItems(); }

void QVNavigationBar::setRightItems(const std::vector<UIBarButtonItemPtr> &items) {
  item()->setRightBarButtonItems(items);
}

void QVNavigationBar::setLeftItems(const std::vector<UIBarButtonItemPtr> &left,
                                   const std::vector<UIBarButtonItemPtr> &right) {
  setLeftItems(left);
  setRightItems(right);
}

void QVNavigationBar::setBackgroundImage(const UIImagePtr &image, UIToolbarPosition position, NSInteger metrics) {
  setBackgroundImageForBarPositionBarMetrics(image, UIBarPosition(position), UIBarMetrics(metrics));
}

UIImagePtr QVNavigationBar::backgroundImageForToolbarPosition(UIToolbarPosition position, NSInteger metrics) const {
  return backgroundImageForBarPositionBarMetrics(UIBarPosition(position), UIBarMetrics(metrics));
}
