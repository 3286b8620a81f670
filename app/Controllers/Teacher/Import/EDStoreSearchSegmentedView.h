#pragma once
// The search screen's filter bar: one segment per filter title, "All" first and chosen, centred.

#include "UIKit/UISegmentedControl.h"
#include "UIKit/UIView.h"

#include <QHash>
#include <QStringList>

#include <memory>

class EDStoreSearchFilterDelegate {
public:
  virtual ~EDStoreSearchFilterDelegate() = default;
  virtual void didSelectFilter(const QString &title, const UISegmentedControlPtr &sender) = 0;
};

class EDStoreSearchSegmentedView : public UIView {
public:
  explicit EDStoreSearchSegmentedView(const CGRect &frame = CGRectZero) : UIView(frame) {}

  const QStringList &segmentedItems() const { return m_segmentedItems; }
  std::shared_ptr<EDStoreSearchFilterDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDStoreSearchFilterDelegate> &delegate) { m_delegate = delegate; }
  // Made on first use.
  const UISegmentedControlPtr &segmentedControl();

  void updateControl(const QStringList &titles);
  void updateSelectionForSegmentedControl(NSInteger index);
  // Each title's index on the bar.
  QHash<QString, NSInteger> segmentedTitlesMap() const;
  void segmentedValueChanged(const UISegmentedControlPtr &control);
  void layoutSubviews() override;

private:
  QStringList m_segmentedItems;
  std::weak_ptr<EDStoreSearchFilterDelegate> m_delegate;
  UISegmentedControlPtr m_segmentedControl;
};
