#include "UIBarButtonItem.h"

#include "UIApplication.h"
#include "UIView.h"

NS_READABLE_KEYS(UIBarButtonItem, {"customView", [](const UIBarButtonItem &i) { return i.customView(); }});

namespace {
// The words of the system items that show one; the others draw a glyph.
QString systemItemTitle(UIBarButtonSystemItem item) {
  switch (item) {
  case UIBarButtonSystemItemDone: return QStringLiteral("Done");
  case UIBarButtonSystemItemCancel: return QStringLiteral("Cancel");
  case UIBarButtonSystemItemEdit: return QStringLiteral("Edit");
  case UIBarButtonSystemItemSave: return QStringLiteral("Save");
  case UIBarButtonSystemItemUndo: return QStringLiteral("Undo");
  case UIBarButtonSystemItemRedo: return QStringLiteral("Redo");
  default: return {};
  }
}
} // namespace

QString UIBarButtonItem::systemItemSpokenName(NSInteger item) {
  switch (item) {
  case UIBarButtonSystemItemAdd: return QStringLiteral("Add");
  case UIBarButtonSystemItemCompose: return QStringLiteral("Compose");
  case UIBarButtonSystemItemReply: return QStringLiteral("Reply");
  case UIBarButtonSystemItemAction: return QStringLiteral("Share");
  case UIBarButtonSystemItemOrganize: return QStringLiteral("Organize");
  case UIBarButtonSystemItemBookmarks: return QStringLiteral("Bookmarks");
  case UIBarButtonSystemItemSearch: return QStringLiteral("Search");
  case UIBarButtonSystemItemRefresh: return QStringLiteral("Refresh");
  case UIBarButtonSystemItemStop: return QStringLiteral("Stop");
  case UIBarButtonSystemItemCamera: return QStringLiteral("Camera");
  case UIBarButtonSystemItemTrash: return QStringLiteral("Delete");
  case UIBarButtonSystemItemPlay: return QStringLiteral("Play");
  case UIBarButtonSystemItemPause: return QStringLiteral("Pause");
  case UIBarButtonSystemItemRewind: return QStringLiteral("Rewind");
  case UIBarButtonSystemItemFastForward: return QStringLiteral("Fast Forward");
  default: return systemItemTitle(UIBarButtonSystemItem(item));
  }
}

UIBarButtonItem::UIBarButtonItem() = default;

UIBarButtonItem::UIBarButtonItem(const QString &title, UIBarButtonItemStyle style, const UIActionTargetPtr &target,
                                 const QString &action)
    : m_style(style), m_target(target), m_action(action) {
  setTitle(title);
}

UIBarButtonItem::UIBarButtonItem(const UIImagePtr &image, UIBarButtonItemStyle style, const UIActionTargetPtr &target,
                                 const QString &action)
    : m_style(style), m_target(target), m_action(action) {
  setImage(image);
}

UIBarButtonItem::UIBarButtonItem(UIBarButtonSystemItem systemItem, const UIActionTargetPtr &target,
                                 const QString &action)
    : m_systemItem(systemItem), m_target(target), m_action(action) {
  if (systemItem == UIBarButtonSystemItemDone || systemItem == UIBarButtonSystemItemSave)
    m_style = UIBarButtonItemStyleDone;
  else if (!isSpace())
    m_style = UIBarButtonItemStyleBordered;
  setTitle(systemItemTitle(systemItem));
}

UIBarButtonItem::UIBarButtonItem(const UIViewPtr &customView) : m_customView(customView) {}

UIBarButtonItemPtr UIBarButtonItem::flexibleSpaceItem() {
  return std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemFlexibleSpace, nullptr, QString());
}

UIBarButtonItemPtr UIBarButtonItem::fixedSpaceItemOfWidth(CGFloat width) {
  auto item = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemFixedSpace, nullptr, QString());
  item->setWidth(width);
  return item;
}

void UIBarButtonItem::setStyle(UIBarButtonItemStyle style) {
  if (m_style == style) return;
  m_style = style;
  didChange(QStringLiteral("style"));
}

void UIBarButtonItem::setWidth(CGFloat width) {
  if (m_width == width) return;
  m_width = width;
  didChange(QStringLiteral("width"));
}

void UIBarButtonItem::setPossibleTitles(const QSet<QString> &titles) {
  if (m_possibleTitles == titles) return;
  m_possibleTitles = titles;
  didChange(QStringLiteral("possibleTitles"));
}

void UIBarButtonItem::setCustomView(const UIViewPtr &view) {
  if (m_customView == view) return;
  m_customView = view;
  didChange(QStringLiteral("customView"));
}

void UIBarButtonItem::setTintColor(const UIColorPtr &color) {
  if (m_tintColor == color) return;
  m_tintColor = color;
  didChange(QStringLiteral("tintColor"));
}

void UIBarButtonItem::setTarget(const UIActionTargetPtr &target) { m_target = target; }

void UIBarButtonItem::setAction(const QString &action) { m_action = action; }

void UIBarButtonItem::setBackgroundImageForStateBarMetrics(const UIImagePtr &image, UIControlState state,
                                                           UIBarMetrics metrics) {
  if (image)
    m_backgrounds[{state, metrics}] = image;
  else
    m_backgrounds.erase({state, metrics});
  didChange(QStringLiteral("backgroundImage"));
}

UIImagePtr UIBarButtonItem::backgroundImageForStateBarMetrics(UIControlState state, UIBarMetrics metrics) const {
  const auto it = m_backgrounds.find({state, metrics});
  return it == m_backgrounds.end() ? nullptr : it->second;
}

UIImagePtr UIBarButtonItem::effectiveBackgroundImage(UIControlState state, UIBarMetrics metrics) const {
  for (const UIBarMetrics m : {metrics, UIBarMetricsDefault})
    for (const UIControlState s : {state, UIControlStateNormal})
      if (UIImagePtr image = backgroundImageForStateBarMetrics(s, m)) return image;
  return nullptr;
}

void UIBarButtonItem::setTitlePositionAdjustmentForBarMetrics(const UIOffset &adjustment, UIBarMetrics metrics) {
  m_titleAdjustments[metrics] = adjustment;
  didChange(QStringLiteral("titlePositionAdjustment"));
}

UIOffset UIBarButtonItem::titlePositionAdjustmentForBarMetrics(UIBarMetrics metrics) const {
  auto it = m_titleAdjustments.find(metrics);
  if (it == m_titleAdjustments.end()) it = m_titleAdjustments.find(UIBarMetricsDefault);
  return it == m_titleAdjustments.end() ? UIOffsetZero : it->second;
}

bool UIBarButtonItem::sendAction(const std::shared_ptr<UIEvent> &event) {
  if (!isEnabled() || m_action.isEmpty()) return false;
  const auto self = std::static_pointer_cast<UIBarButtonItem>(shared_from_this());
  const auto app = UIApplication::sharedApplication();
  const UIActionTargetPtr target = m_target.lock();
  if (app && app->sendActionToFromForEvent(m_action, target, self, event)) return true;
  if (target || UIResponder::currentFirstResponder()) return false;
  // Nothing is first: the chain starts at the bar the item is on (its controller and up).
  for (UIResponderPtr r = view(); r; r = r->nextResponder())
    if (r->performActionWithSenderForEvent(m_action, self, event)) return true;
  return false;
}

UIViewPtr UIBarButtonItem::view() const {
  if (const UIViewPtr bar = m_bar.lock()) {
    // From the top, so that the bar has its size before it places its items.
    UIViewPtr top = bar;
    while (const UIViewPtr up = top->superview())
      top = up;
    top->layoutIfNeeded();
  }
  if (m_customView) return m_customView->superview() ? m_customView : nullptr;
  const UIViewPtr v = m_view.lock();
  return v && v->superview() ? v : nullptr;
}

CGRect UIBarButtonItem::frameInView(const UIViewPtr &other) const {
  const UIViewPtr v = view();
  if (!v) return CGRectNull;
  return v->convertRectToView(v->bounds(), other);
}

void UIBarButtonItem::setView(const UIViewPtr &view) { m_view = view; }
