#include "Controllers/Teacher/Import/EDStoreSearchSegmentedView.h"

#include "Shell/Categories/UIView+EDAdditions.h"

#include "Device/QVDevice.h"

#include <cmath>

const UISegmentedControlPtr &EDStoreSearchSegmentedView::segmentedControl() {
  if (!m_segmentedControl) {
    QVariantList items;
    for (const QString &title : m_segmentedItems)
      items.append(title);
    m_segmentedControl = UISegmentedControl::segmentedControlWithItems(items);
    m_segmentedControl->addTargetActionForControlEvents(
        std::static_pointer_cast<EDStoreSearchSegmentedView>(shared_from_this()), QStringLiteral("segmentedValueChanged:"),
        &EDStoreSearchSegmentedView::segmentedValueChanged, UIControlEventValueChanged);
    addSubview(m_segmentedControl);
  }
  return m_segmentedControl;
}

void EDStoreSearchSegmentedView::updateControl(const QStringList &titles) {
  m_segmentedItems = titles;
  const auto control = segmentedControl();
  control->removeAllSegments();
  for (int i = 0; i < titles.size(); ++i)
    control->insertSegmentWithTitleAtIndexAnimated(titles[i], NSUInteger(i), false);
  control->sizeToFit();
  control->setSelectedSegmentIndex(0);
  setNeedsLayout();
  layoutIfNeeded();
}

void EDStoreSearchSegmentedView::updateSelectionForSegmentedControl(NSInteger index) {
  segmentedControl()->setSelectedSegmentIndex(index);
}

QHash<QString, NSInteger> EDStoreSearchSegmentedView::segmentedTitlesMap() const {
  QHash<QString, NSInteger> map;
  for (int i = 0; i < m_segmentedItems.size(); ++i)
    map.insert(m_segmentedItems[i], i);
  return map;
}

void EDStoreSearchSegmentedView::segmentedValueChanged(const UISegmentedControlPtr &control) {
  const NSInteger index = control ? control->selectedSegmentIndex() : -1;
  if (index < 0 || index >= m_segmentedItems.size()) return;
  if (const auto receiver = delegate()) receiver->didSelectFilter(m_segmentedItems[index], control);
}

void EDStoreSearchSegmentedView::layoutSubviews() {
  UIView::layoutSubviews();
  const auto control = segmentedControl();
  const auto self = std::static_pointer_cast<UIView>(shared_from_this());
  CGRect frame = ED::horizontallyCenteredFrameForChildFrame(self, control->frame());
  frame = CGRectIntegral(ED::verticallyCenteredFrameForChildFrame(self, frame));
  if (QVSystemVersionAtLeast8_0() && frame.size.width > bounds().size.width) {
    // Too wide for the bar: as wide as the bar, centred again.
    frame.size.width = bounds().size.width;
    frame = CGRectIntegral(ED::horizontallyCenteredFrameForChildFrame(self, frame));
  }
  control->setFrame(frame);
}
