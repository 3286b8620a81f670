#pragma once
// What every item of a bar has: a title, an image, enabled, a tag and title attributes by state.
// Items are not views: the bar that shows an item makes the view and follows the item's changes
// through its change observers.

#include "NSAttributedString.h"
#include "UIBarCommon.h"
#include "UIControl.h"
#include "UIImage.h"

#include <QVariantMap>

#include <map>

class UIBarItem;
using UIBarItemPtr = std::shared_ptr<UIBarItem>;

class UIBarItem : public UIActionTarget, public std::enable_shared_from_this<UIBarItem> {
public:
  UIBarItem() = default;
  UIBarItem(const UIBarItem &) = delete;
  UIBarItem &operator=(const UIBarItem &) = delete;

  virtual bool isEnabled() const { return m_enabled; }
  virtual void setEnabled(bool enabled);
  QString title() const { return m_title; }
  virtual void setTitle(const QString &title);
  UIImagePtr image() const { return m_image; }
  virtual void setImage(const UIImagePtr &image);
  // The image on a phone in landscape (compact bars); null: the image.
  UIImagePtr landscapeImagePhone() const { return m_landscapeImagePhone; }
  void setLandscapeImagePhone(const UIImagePtr &image);
  UIEdgeInsets imageInsets() const { return m_imageInsets; }
  void setImageInsets(const UIEdgeInsets &insets);
  NSInteger tag() const { return m_tag; }
  void setTag(NSInteger tag) { m_tag = tag; }

  // Font, colour and shadow of the title by state (NSFontAttributeName, ...); the getter answers
  // what was set for exactly that state.
  void setTitleTextAttributesForState(const QVariantMap &attributes, UIControlState state);
  QVariantMap titleTextAttributesForState(UIControlState state) const;
  // The attributes set for a state over those of the normal state.
  QVariantMap effectiveTitleTextAttributes(UIControlState state) const;

  // The bars that show the item listen here.
  void addChangeObserver(const std::weak_ptr<const void> &owner, UIBarChangeObservers::Handler handler) {
    m_observers.add(owner, std::move(handler));
  }
  void removeChangeObserver(const void *owner) { m_observers.remove(owner); }

protected:
  void didChange(const QString &key, bool animated = false) const { m_observers.notify(key, animated); }

private:
  UIBarChangeObservers m_observers;
  QString m_title;
  UIImagePtr m_image;
  UIImagePtr m_landscapeImagePhone;
  UIEdgeInsets m_imageInsets;
  NSInteger m_tag = 0;
  bool m_enabled = true;
  std::map<UIControlState, QVariantMap> m_titleAttributes;
};
