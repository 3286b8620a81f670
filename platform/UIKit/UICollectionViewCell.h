#pragma once
// An item of a collection view: a content view for the item's subviews over an optional
// background view, reused by identifier.

#include "UIView.h"

#include <QString>

class UICollectionViewCell;
using UICollectionViewCellPtr = std::shared_ptr<UICollectionViewCell>;

class UICollectionViewCell : public UIView {
public:
  explicit UICollectionViewCell(const CGRect &frame = CGRectZero) : UIView(frame) {}

  const QString &reuseIdentifier() const { return m_reuseIdentifier; }
  // Made on first use, filling the cell.
  const UIViewPtr &contentView() const;
  UIViewPtr backgroundView() const { return m_backgroundView; }
  // Behind the content view; a new one replaces the old.
  void setBackgroundView(const UIViewPtr &view);

  // Called as the collection view hands the cell out again from its reuse pool.
  virtual void prepareForReuse() {}
  void layoutSubviews() override;

  // Platform layer: the identifier the collection view made or dequeued the cell for.
  void setReuseIdentifier(const QString &identifier) { m_reuseIdentifier = identifier; }

private:
  QString m_reuseIdentifier;
  mutable UIViewPtr m_contentView;
  UIViewPtr m_backgroundView;
};
