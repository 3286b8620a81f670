#pragma once
// The post editor's last row: one white "Add Assignment" button across the row.

#include "UIKit/UIButton.h"
#include "UIKit/UITableViewCell.h"

#include <memory>

class EDPostEditorFooterCell;
using EDPostEditorFooterCellPtr = std::shared_ptr<EDPostEditorFooterCell>;

// What the editor's rows ask of the editor.
class EDPostEditorCommonDelegate {
public:
  virtual ~EDPostEditorCommonDelegate() = default;
  virtual void scrollRectToVisibleInViewVerticalPadding(const CGRect &rect, const UIViewPtr &view, CGFloat padding) = 0;
  virtual void scrollRectToVisibleInViewVerticalPaddingWaitForFirstResponder(const CGRect &rect, const UIViewPtr &view,
                                                                             CGFloat padding, bool wait) = 0;
  virtual void setScrollEnabled(bool enabled) = 0;
  virtual void validate() = 0;
  virtual void resignFirstResponders() = 0;
};

class EDPostEditorFooterCellDelegate : public EDPostEditorCommonDelegate {
public:
  virtual void postEditorFooterCellDidTapAddAssignment(EDPostEditorFooterCell *cell) { (void)cell; }
};

class EDPostEditorFooterCell : public UITableViewCell {
public:
  static constexpr CGFloat kHeight = 58;
  static constexpr CGFloat kButtonTop = 4;
  static constexpr CGFloat kButtonHeight = 44;

  // initWithStyle:reuseIdentifier:, the button in the content view.
  static EDPostEditorFooterCellPtr make(UITableViewCellStyle style = UITableViewCellStyleDefault,
                                        const QString &reuseIdentifier = QStringLiteral("EDPostEditorFooterCell"));
  using UITableViewCell::UITableViewCell;

  std::shared_ptr<EDPostEditorFooterCellDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDPostEditorFooterCellDelegate> &delegate) { m_delegate = delegate; }
  const UIButtonPtr &addAssignmentButton() const { return m_addAssignmentButton; }

  void addAssignmentButtonTapped(const UIActionTargetPtr &sender);
  void layoutSubviews() override;

private:
  std::weak_ptr<EDPostEditorFooterCellDelegate> m_delegate;
  UIButtonPtr m_addAssignmentButton;
};
