#pragma once
// The platform navigation bar behind the kit's top-bar interface: items and title view live in
// its one navigation item.

#include "Views/QVTopBar.h"

#include "UIKit/UINavigationBar.h"

class QVNavigationBar : public UINavigationBar, public QVTopBar {
public:
  explicit QVNavigationBar(const CGRect &frame = CGRectZero);

  std::vector<UIBarButtonItemPtr> leftItems() const override;
  void setLeftItems(const std::vector<UIBarButtonItemPtr> &items) override;
  UIViewPtr titleView() const override;
  void setTitleView(const UIViewPtr &view) override;
  std::vector<UIBarButtonItemPtr> rightItems() const override;
  void setRightItems(const std::vector<UIBarButtonItemPtr> &items) override;
  void setLeftItems(const std::vector<UIBarButtonItemPtr> &left, const std::vector<UIBarButtonItemPtr> &right) override;
  bool bottom() const override { return m_bottom; }
  void setBottom(bool bottom) override { m_bottom = bottom; }
  UIImagePtr shadowImage() const override { return UINavigationBar::shadowImage(); }
  void setShadowImage(const UIImagePtr &image) override { UINavigationBar::setShadowImage(image); }
  void setBackgroundImage(const UIImagePtr &image, UIToolbarPosition position, NSInteger metrics) override;
  UIImagePtr backgroundImageForToolbarPosition(UIToolbarPosition position, NSInteger metrics) const override;

  void layoutSubviews() override;

private:
  UINavigationItemPtr item() const;

  bool m_bottom = false;
};

using QVNavigationBarPtr = std::shared_ptr<QVNavigationBar>;
