#pragma once
// A table row holding one assignment widget. It passes the widget's taps on to its owner with the
// cell, and on the tablet adds the chevron that opens the assignment's post. A reused row gets a
// fresh widget, so no expansion, height or panel of another row survives.

#include "Controllers/Posts/EDAssignmentWidget.h"

#include "Shell/Tables/EDTableViewCell.h"

#include <memory>

class EDAssignmentDetailedCell;
using EDAssignmentDetailedCellPtr = std::shared_ptr<EDAssignmentDetailedCell>;

class EDAssignmentDetailedCellDelegate {
public:
  virtual ~EDAssignmentDetailedCellDelegate() = default;
  virtual void widgetWasTappedForCell(EDAssignmentDetailedCell *cell) { (void)cell; }
  virtual void widgetCheckboxWasTappedForCell(EDAssignmentDetailedCell *cell) { (void)cell; }
  virtual void widgetAccessoryWasTappedForCell(EDAssignmentDetailedCell *cell) { (void)cell; }
};

class EDAssignmentDetailedCell : public EDTableViewCell, public EDAssignmentWidgetDelegate {
public:
  explicit EDAssignmentDetailedCell(UITableViewCellStyle style = UITableViewCellStyleDefault,
                                    const QString &reuseIdentifier = {});

  std::shared_ptr<EDAssignmentDetailedCellDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDAssignmentDetailedCellDelegate> &delegate) { m_delegate = delegate; }
  UIEdgeInsets contentInsets() const { return m_contentInsets; }
  void setContentInsets(const UIEdgeInsets &insets) { m_contentInsets = insets; }

  // Made on first use.
  const EDAssignmentWidgetPtr &assignmentView();

  void setData(const EDTableCellDataPtr &data) override;
  void setSelectedAnimated(bool selected, bool animated) override;
  void prepareForReuse() override;
  void layoutSubviews() override;

  // EDAssignmentWidgetDelegate.
  void widgetWasTapped(EDAssignmentWidget *widget) override;
  void widgetCheckboxWasTapped(EDAssignmentWidget *widget) override;
  void accessoryViewTapped();

protected:
  void initCommon() override;

private:
  std::weak_ptr<EDAssignmentDetailedCellDelegate> m_delegate;
  UIEdgeInsets m_contentInsets = UIEdgeInsetsZero;
  EDAssignmentWidgetPtr m_assignmentView;
  CGFloat m_lastWidgetWidth = 0;
};
