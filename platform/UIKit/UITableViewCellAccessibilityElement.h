#pragma once
// What the reader visits for a table row: the row read as one element (its content's texts joined),
// or, when the row holds controls or elements of its own, a container of those parts. The row
// keeps it; it refers to the row weakly.

#include "UIAccessibilityElement.h"

class UITableViewCell;

class UITableViewCellAccessibilityElement : public UIAccessibilityElement {
public:
  explicit UITableViewCellAccessibilityElement(const std::shared_ptr<UITableViewCell> &cell);
  ~UITableViewCellAccessibilityElement() override;

  std::shared_ptr<UITableViewCell> tableViewCell() const { return m_cell.lock(); }

protected:
  bool ownIsAccessibilityElement() const override;
  QString ownAccessibilityLabel() const override;
  QString ownAccessibilityHint() const override;
  QString ownAccessibilityValue() const override;
  UIAccessibilityTraits ownAccessibilityTraits() const override;
  CGRect ownAccessibilityFrame() const override;
  CGPoint ownAccessibilityActivationPoint() const override;
  QString ownAccessibilityIdentifier() const override;
  bool ownAccessibilityActivate() override;
  bool ownAccessibilityScrollToVisible() override;
  std::vector<UIAccessibilityPtr> ownAccessibilityElements() const override;
  UIAccessibilityPtr ownAccessibilityContainer() const override;

private:
  // The row's parts when they speak on their own (a control, an element that is not a view);
  // empty when the row is read as one.
  std::vector<UIAccessibilityPtr> separateParts() const;

  std::weak_ptr<UITableViewCell> m_cell;
};
