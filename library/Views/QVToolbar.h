#pragma once
// A toolbar with the kit's top-bar interface: left items, a title view centred in the room the
// items leave, right items, four background images (normal and mini, top and bottom), a shadow
// image laid outside the bar, and a mini state (a phone in landscape) passed on to its views.

#include "Views/QVTopBar.h"

#include "UIKit/UIImageView.h"
#include "UIKit/UIToolbar.h"

class QVToolbar : public UIToolbar, public QVTopBar {
public:
  explicit QVToolbar(const CGRect &frame = CGRectZero);

  std::vector<UIBarButtonItemPtr> leftItems() const override { return m_leftItems; }
  // The same list again does not rebuild the items.
  void setLeftItems(const std::vector<UIBarButtonItemPtr> &items) override;
  UIViewPtr titleView() const override { return m_titleView; }
  void setTitleView(const UIViewPtr &view) override;
  std::vector<UIBarButtonItemPtr> rightItems() const override { return m_rightItems; }
  void setRightItems(const std::vector<UIBarButtonItemPtr> &items) override;
  void setLeftItems(const std::vector<UIBarButtonItemPtr> &left, const std::vector<UIBarButtonItemPtr> &right) override;
  bool bottom() const override { return m_bottom; }
  void setBottom(bool bottom) override;
  UIImagePtr shadowImage() const override { return m_shadowImage; }
  void setShadowImage(const UIImagePtr &image) override;
  void setBackgroundImage(const UIImagePtr &image, UIToolbarPosition position, NSInteger metrics) override;
  UIImagePtr backgroundImageForToolbarPosition(UIToolbarPosition position, NSInteger metrics) const override;

  UIImagePtr backgroundImage() const { return m_backgroundImage; }
  void setBackgroundImage(const UIImagePtr &image) { m_backgroundImage = image; }
  UIImagePtr miniBackgroundImage() const { return m_miniBackgroundImage; }
  void setMiniBackgroundImage(const UIImagePtr &image) { m_miniBackgroundImage = image; }
  UIImagePtr backgroundImageBottom() const { return m_backgroundImageBottom; }
  void setBackgroundImageBottom(const UIImagePtr &image) { m_backgroundImageBottom = image; }
  UIImagePtr miniBackgroundImageBottom() const { return m_miniBackgroundImageBottom; }
  void setMiniBackgroundImageBottom(const UIImagePtr &image) { m_miniBackgroundImageBottom = image; }

  // Not stored: a phone whose status bar is not in portrait.
  bool isMini() const;

  void layoutSubviews() override;
  void drawRect(const CGRect &rect) override;
  void layoutShadow();

  // The item carrying the title view (null until there is a title view) and the shadow's view.
  UIBarButtonItemPtr titleViewBarButtonItem() const { return m_titleViewBarButtonItem; }
  UIImageViewPtr shadowView() const { return m_shadow; }

  // Room narrowed on each side for the title view.
  static CGFloat titleInset();

private:
  void updateItems();
  CGRect centerFrame() const;
  void updateControlMiniState();

  bool m_bottom = false;
  std::vector<UIBarButtonItemPtr> m_leftItems, m_rightItems;
  UIViewPtr m_titleView;
  UIImagePtr m_shadowImage;
  UIImagePtr m_backgroundImage, m_miniBackgroundImage, m_backgroundImageBottom, m_miniBackgroundImageBottom;
  UIBarButtonItemPtr m_titleViewBarButtonItem;
  UIBarButtonItemPtr m_flexibleSpace = UIBarButtonItem::flexibleSpaceItem();
  UIImageViewPtr m_shadow;
};

using QVToolbarPtr = std::shared_ptr<QVToolbar>;
