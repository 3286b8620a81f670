#include "Shell/Controls/EDSimpleSegmentedView.h"

#include "Foundation/NSLog.h"
#include "UIKit/UIResponder.h"

#include <algorithm>

EDSimpleSegmentedView::EDSimpleSegmentedView(const std::vector<UIImagePtr> &images, EDPadding padding,
                                             bool equalizeButtonSizes)
    : UIView(CGRectZero) {
  CGFloat widest = 0, tallest = 0;
  for (const UIImagePtr &image : images) {
    if (!image) continue;
    widest = std::max(widest, image->size().width);
    tallest = std::max(tallest, image->size().height);
  }
  const CGFloat equalWidth = widest + padding.horizontal, equalHeight = tallest + padding.vertical;
  for (std::size_t i = 0; i < images.size(); ++i) {
    auto button = std::make_shared<EDSimpleButton>(UIButtonTypeCustom, CGRectZero);
    button->setTag(NSInteger(i));
    button->setImageForState(images[i], UIControlStateNormal);
    const CGSize size = images[i] ? images[i]->size() : CGSizeZero;
    const CGFloat w = equalizeButtonSizes ? equalWidth : std::max(kMinimumItemWidth, size.width + padding.horizontal);
    const CGFloat h = equalizeButtonSizes ? equalHeight : std::max(kMinimumItemHeight, size.height + padding.vertical);
    button->setBounds(CGRectMake(0, 0, w, h));
    // The button is its own registration's target; the tap reaches the view the button is in.
    button->addTargetActionForControlEvents(
        std::shared_ptr<void>(button), QStringLiteral("itemTapped:"),
        [](const std::shared_ptr<void> &, const UIControlPtr &sender, const std::shared_ptr<UIEvent> &) {
          const auto tapped = std::dynamic_pointer_cast<UIButton>(sender);
          if (!tapped) return;
          if (const auto view = std::dynamic_pointer_cast<EDSimpleSegmentedView>(tapped->superview()))
            view->itemTapped(tapped);
        },
        UIControlEventTouchUpInside);
    m_items.push_back(button);
    m_callbacks.emplace_back();
  }
}

void EDSimpleSegmentedView::addTargetActionSelectedIndex(const UIActionTargetPtr &target, const QString &action,
                                                         int index) {
  if (!target || action.isEmpty()) return;
  if (const auto responder = std::dynamic_pointer_cast<UIResponder>(target);
      responder && !responder->canPerformActionWithSender(action, nullptr))
    return;
  if (index < 0 || std::size_t(index) >= m_callbacks.size()) {
    NSLog(QStringLiteral("Segmented view: no item %d for action %@"), index, action);
    return;
  }
  const std::weak_ptr<UIActionTarget> weakTarget = target;
  m_callbacks[std::size_t(index)] = [weakTarget, action](const EDSimpleSegmentedViewPtr &view) {
    if (const UIActionTargetPtr live = weakTarget.lock())
      (void)live->performActionWithSenderForEvent(action, view, nullptr);
  };
}

void EDSimpleSegmentedView::setSelectedIndex(int index) {
  m_selectedIndex = index;
  for (const auto &item : m_items)
    item->setSelected(false);
  if (index >= 0 && std::size_t(index) < m_items.size()) m_items[std::size_t(index)]->setSelected(true);
}

void EDSimpleSegmentedView::itemTapped(const UIButtonPtr &button) {
  const int index = int(button->tag());
  setSelectedIndex(index);
  if (index < 0 || std::size_t(index) >= m_callbacks.size()) return;
  // A copy: the action may register another one for this index.
  const Callback callback = m_callbacks[std::size_t(index)];
  if (callback) callback(std::static_pointer_cast<EDSimpleSegmentedView>(shared_from_this()));
}

void EDSimpleSegmentedView::setItemSpacing(CGFloat spacing) {
  m_itemSpacing = spacing;
  setNeedsLayout();
  layoutIfNeeded();
}

void EDSimpleSegmentedView::setContentInsets(const UIEdgeInsets &insets) {
  m_contentInsets = insets;
  setNeedsLayout();
  layoutIfNeeded();
}

void EDSimpleSegmentedView::attachSubviews() {
  for (const auto &item : m_items)
    if (item->superview().get() != this) addSubview(item);
}

void EDSimpleSegmentedView::didMoveToSuperview() {
  UIView::didMoveToSuperview();
  attachSubviews();
}

void EDSimpleSegmentedView::layoutSubviews() {
  attachSubviews();
  UIView::layoutSubviews();
  CGFloat x = m_contentInsets.left, tallest = 0;
  for (const auto &item : m_items) {
    const CGSize size = item->bounds().size;
    item->setFrame(CGRectMake(x, m_contentInsets.top, size.width, size.height));
    x += size.width + m_itemSpacing;
    tallest = std::max(tallest, size.height);
  }
  // No spacing after the last item.
  x -= m_itemSpacing;
  setBounds(CGRectMake(0, 0, x + m_contentInsets.right, tallest + m_contentInsets.bottom + m_contentInsets.top));
}
