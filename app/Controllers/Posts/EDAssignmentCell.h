#pragma once
// The notepad's compact assignment row: checkbox, message, the course's short name, the due date
// and the small glyph of the attached material, at a fixed height. It never expands and stores
// nothing: the owner saves a tick and the list reconfigures the row.

#include "Controllers/Posts/EDAssignmentCellData.h"

#include "Shell/Tables/EDTableViewCell.h"

#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

#include <memory>

class EDAssignment;
class EDAssignmentCell;
using EDAssignmentCellPtr = std::shared_ptr<EDAssignmentCell>;

class EDAssignmentCellDelegate {
public:
  virtual ~EDAssignmentCellDelegate() = default;
  virtual void assignmentCellCheckboxWasTapped(EDAssignmentCell *cell, UIButton *button) = 0;
};

class EDAssignmentCell : public EDTableViewCell {
public:
  explicit EDAssignmentCell(UITableViewCellStyle style = UITableViewCellStyleDefault,
                            const QString &reuseIdentifier = {});
  ~EDAssignmentCell() override;
  static CGFloat cellHeight() { return 48; }

  std::shared_ptr<EDAssignmentCellDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDAssignmentCellDelegate> &delegate) { m_delegate = delegate; }
  CGFloat leftMargin() const { return m_leftMargin; }
  void setLeftMargin(CGFloat margin);
  CGFloat rightMargin() const { return m_rightMargin; }
  void setRightMargin(CGFloat margin);
  const NSManagedObjectIDPtr &assignmentObjectID() const { return m_assignmentObjectID; }
  // Nil when there is no ID or the row is gone.
  std::shared_ptr<EDAssignment> assignment() const;

  // Made on first use.
  const UIButtonPtr &checkButton();
  const UILabelPtr &messageLabel();
  const UILabelPtr &courseTitleLabel();
  const UILabelPtr &dateLabel();
  const UIImageViewPtr &materialIconView();

  void setData(const EDTableCellDataPtr &data) override;
  void checkForOverdue();
  void checkboxButtonWasChecked(const std::shared_ptr<UIButton> &button);
  void layoutSubviews() override;

private:
  std::shared_ptr<EDAssignmentCell> selfPtr();

  std::weak_ptr<EDAssignmentCellDelegate> m_delegate;
  CGFloat m_leftMargin = 0;
  CGFloat m_rightMargin = 0;
  NSManagedObjectIDPtr m_assignmentObjectID;
  UIButtonPtr m_checkButton;
  UILabelPtr m_messageLabel, m_courseTitleLabel, m_dateLabel;
  UIImageViewPtr m_materialIconView;
};
