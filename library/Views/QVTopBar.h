#pragma once
// One interface for the kit's top bars: left items, a centred title view, right items, whether
// the bar sits at the bottom, background images per position and metrics, and a shadow image.

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIBarCommon.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIView.h"

#include <vector>

class QVTopBar {
public:
  virtual ~QVTopBar() = default;

  virtual std::vector<UIBarButtonItemPtr> leftItems() const = 0;
  virtual void setLeftItems(const std::vector<UIBarButtonItemPtr> &items) = 0;
  virtual UIViewPtr titleView() const = 0;
  virtual void setTitleView(const UIViewPtr &view) = 0;
  virtual std::vector<UIBarButtonItemPtr> rightItems() const = 0;
  virtual void setRightItems(const std::vector<UIBarButtonItemPtr> &items) = 0;
  virtual void setLeftItems(const std::vector<UIBarButtonItemPtr> &left,
                            const std::vector<UIBarButtonItemPtr> &right) = 0;
  virtual bool bottom() const = 0;
  virtual void setBottom(bool bottom) = 0;
  virtual UIImagePtr shadowImage() const = 0;
  virtual void setShadowImage(const UIImagePtr &image) = 0;
  // Position 1 is the bottom; metrics other than 0 are the compact (landscape phone) ones.
  virtual void setBackgroundImage(const UIImagePtr &image, UIToolbarPosition position, NSInteger metrics) = 0;
  virtual UIImagePtr backgroundImageForToolbarPosition(UIToolbarPosition position, NSInteger metrics) const = 0;
};
