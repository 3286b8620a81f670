#pragma once
// A button of a navigation bar or toolbar: a title, an image, a system item or a custom view,
// with a target and action sent through the application when tapped. Fixed and flexible spaces
// are items too; they have no view and only take room.

#include "UIBarItem.h"
#include "UIColor.h"

#include <QSet>

class UIEvent;
class UIBarButtonItem;
using UIBarButtonItemPtr = std::shared_ptr<UIBarButtonItem>;

enum UIBarButtonItemStyle : NSInteger {
  UIBarButtonItemStylePlain = 0,
  UIBarButtonItemStyleBordered = 1,
  UIBarButtonItemStyleDone = 2,
};

enum UIBarButtonSystemItem : NSInteger {
  UIBarButtonSystemItemDone = 0,
  UIBarButtonSystemItemCancel = 1,
  UIBarButtonSystemItemEdit = 2,
  UIBarButtonSystemItemSave = 3,
  UIBarButtonSystemItemAdd = 4,
  UIBarButtonSystemItemFlexibleSpace = 5,
  UIBarButtonSystemItemFixedSpace = 6,
  UIBarButtonSystemItemCompose = 7,
  UIBarButtonSystemItemReply = 8,
  UIBarButtonSystemItemAction = 9,
  UIBarButtonSystemItemOrganize = 10,
  UIBarButtonSystemItemBookmarks = 11,
  UIBarButtonSystemItemSearch = 12,
  UIBarButtonSystemItemRefresh = 13,
  UIBarButtonSystemItemStop = 14,
  UIBarButtonSystemItemCamera = 15,
  UIBarButtonSystemItemTrash = 16,
  UIBarButtonSystemItemPlay = 17,
  UIBarButtonSystemItemPause = 18,
  UIBarButtonSystemItemRewind = 19,
  UIBarButtonSystemItemFastForward = 20,
  UIBarButtonSystemItemUndo = 21,
  UIBarButtonSystemItemRedo = 22,
};

class UIBarButtonItem : public UIBarItem {
public:
  UIBarButtonItem(); // plain, no title
  // initWithTitle:style:target:action:
  UIBarButtonItem(const QString &title, UIBarButtonItemStyle style, const UIActionTargetPtr &target,
                  const QString &action);
  // initWithImage:style:target:action:
  UIBarButtonItem(const UIImagePtr &image, UIBarButtonItemStyle style, const UIActionTargetPtr &target,
                  const QString &action);
  // initWithBarButtonSystemItem:target:action:. Done and Save are in the done style; spaces have
  // width 0 until given one.
  UIBarButtonItem(UIBarButtonSystemItem systemItem, const UIActionTargetPtr &target, const QString &action);
  // initWithCustomView:: the bar places the view and keeps its width; taps are the view's own.
  explicit UIBarButtonItem(const UIViewPtr &customView);
  // Shorthands for the spaces.
  static UIBarButtonItemPtr flexibleSpaceItem();
  static UIBarButtonItemPtr fixedSpaceItemOfWidth(CGFloat width);

  UIBarButtonItemStyle style() const { return m_style; }
  void setStyle(UIBarButtonItemStyle style);
  // -1 for items not made from a system item.
  NSInteger systemItem() const { return m_systemItem; }
  bool isSpace() const { return isFlexibleSpace() || isFixedSpace(); }
  bool isFlexibleSpace() const { return m_systemItem == UIBarButtonSystemItemFlexibleSpace; }
  bool isFixedSpace() const { return m_systemItem == UIBarButtonSystemItemFixedSpace; }
  // What the screen reader says for a system item (a glyph has a spoken name too); empty for the
  // spaces and for -1.
  static QString systemItemSpokenName(NSInteger systemItem);

  // 0: as wide as the content. A fixed space takes exactly its width, negative ones included
  // (they pull the neighbours over the bar's margin).
  CGFloat width() const { return m_width; }
  void setWidth(CGFloat width);
  // Titles the item may show: it is as wide as the widest of them and the title.
  QSet<QString> possibleTitles() const { return m_possibleTitles; }
  void setPossibleTitles(const QSet<QString> &titles);
  UIViewPtr customView() const { return m_customView; }
  void setCustomView(const UIViewPtr &view);
  // Null: the bar's tint.
  UIColorPtr tintColor() const { return m_tintColor; }
  void setTintColor(const UIColorPtr &color);

  // Held weakly. A null target sends the action up the responder chain.
  UIActionTargetPtr target() const { return m_target.lock(); }
  virtual void setTarget(const UIActionTargetPtr &target);
  QString action() const { return m_action; }
  virtual void setAction(const QString &action);

  // Backgrounds by state and metrics (the getter answers what was set for exactly those); the
  // item draws the state's, else the normal state's, of its metrics, else of the default ones.
  void setBackgroundImageForStateBarMetrics(const UIImagePtr &image, UIControlState state, UIBarMetrics metrics);
  UIImagePtr backgroundImageForStateBarMetrics(UIControlState state, UIBarMetrics metrics) const;
  UIImagePtr effectiveBackgroundImage(UIControlState state, UIBarMetrics metrics) const;
  // Where the title moves from its centred place, by metrics (compact falls back to default).
  void setTitlePositionAdjustmentForBarMetrics(const UIOffset &adjustment, UIBarMetrics metrics);
  UIOffset titlePositionAdjustmentForBarMetrics(UIBarMetrics metrics) const;

  // Sends the action to the target through the application, the item as sender; with a null
  // target from the first responder, or, when nothing is first, from the item's view up. YES when
  // some object took it. A disabled item or one without an action sends nothing.
  bool sendAction(const std::shared_ptr<UIEvent> &event = nullptr);

  // The view that shows the item on a bar now (the custom view for custom items); null for
  // spaces and items on no bar. The bar that is to show the item lays out first, so an item set
  // moments ago has its view before the next frame.
  UIViewPtr view() const;
  // The item's rectangle in `other`'s space (null: its window's); CGRectNull when not shown.
  // Popovers anchor here.
  CGRect frameInView(const UIViewPtr &other) const;

  // Platform layer: the bar that shows the item records its view here, and the bar that is to
  // show it names itself when the item is put on it.
  void setView(const UIViewPtr &view);
  void setBar(const std::weak_ptr<UIView> &bar) { m_bar = bar; }

private:
  UIBarButtonItemStyle m_style = UIBarButtonItemStylePlain;
  NSInteger m_systemItem = -1;
  CGFloat m_width = 0;
  QSet<QString> m_possibleTitles;
  UIViewPtr m_customView;
  UIColorPtr m_tintColor;
  std::weak_ptr<UIActionTarget> m_target;
  QString m_action;
  std::weak_ptr<UIView> m_view;
  std::weak_ptr<UIView> m_bar;
  std::map<std::pair<UIControlState, NSInteger>, UIImagePtr> m_backgrounds;
  std::map<NSInteger, UIOffset> m_titleAdjustments;
};
