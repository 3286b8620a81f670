#pragma once
// A post editor row for one assignment: its description, its due date (courses in session only),
// the attached material or an "Attach Material" button, the material's deep-link details line and
// a delete button. The row edits the description and the due date itself and hands the rest to
// the editor.

#include "Controllers/Teacher/Info/EDDateTimePickerViewController.h"
#include "Controllers/Teacher/Posts/EDPostEditorFooterCell.h"
#include "Controllers/Teacher/Posts/EDTeacherMaterialView.h"
#include "Shell/Controls/EDCellButton.h"
#include "Shell/Views/TextEntry/EDCellTextField.h"
#include "Teacher/LMRListActivity.h"

#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIPopoverController.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITextField.h"

#include <memory>

class EDPostEditorAssignmentCell;
using EDPostEditorAssignmentCellPtr = std::shared_ptr<EDPostEditorAssignmentCell>;

class EDPostEditorAssignmentCellDelegate : public EDPostEditorCommonDelegate {
public:
  virtual void postEditorAssignmentCellDidTapDelete(EDPostEditorAssignmentCell *cell) { (void)cell; }
  virtual void postEditorAssignmentCellDidTapAttachMaterial(EDPostEditorAssignmentCell *cell,
                                                            const UIButtonPtr &button) {
    (void)cell, (void)button;
  }
  virtual void postEditorAssignmentCellDidTapDeleteMaterial(EDPostEditorAssignmentCell *cell) { (void)cell; }
  virtual void postEditorAssignmentCellDidTapInfoInView(EDPostEditorAssignmentCell *cell, const UIButtonPtr &button,
                                                        const UIViewPtr &view) {
    (void)cell, (void)button, (void)view;
  }
  virtual void postEditorAssignmentCellDidTapDeepLinkInView(EDPostEditorAssignmentCell *cell,
                                                            const UIButtonPtr &button, const UIViewPtr &view) {
    (void)cell, (void)button, (void)view;
  }
  virtual void postEditorAssignmentCellDidTapMaterial(EDPostEditorAssignmentCell *cell) { (void)cell; }
  virtual void postEditorAssignmentCellDidTapDeepLinkDetailsButtonRectInView(EDPostEditorAssignmentCell *cell,
                                                                             const CGRect &rect,
                                                                             const UIViewPtr &view) {
    (void)cell, (void)rect, (void)view;
  }
};

class EDPostEditorAssignmentCell : public UITableViewCell,
                                   public EDTeacherMaterialViewDelegate,
                                   public EDDateTimePickerViewControllerDelegate,
                                   public UITextFieldDelegate,
                                   public UIPopoverControllerDelegate {
public:
  enum DeepLinkMode : int { DeepLinkModeNone = 1, DeepLinkModeChapter = 2, DeepLinkModeTimes = 4 };
  static constexpr CGFloat kLineHeight = 44;
  static constexpr CGFloat kMaterialHeight = 102;
  static constexpr CGFloat kCardInset = 8;

  // initWithStyle:reuseIdentifier:; the in-session parts are decided now.
  static EDPostEditorAssignmentCellPtr make(UITableViewCellStyle style = UITableViewCellStyleDefault,
                                            const QString &reuseIdentifier = QStringLiteral("EDPostEditorAssignmentCell"));
  using UITableViewCell::UITableViewCell;
  ~EDPostEditorAssignmentCell() override;

  // The teacher session's current course has its in-session flag.
  static bool isCourseInSession();
  static CGFloat heightForActivity(const LMRListActivityPtr &activity);

  std::shared_ptr<EDPostEditorAssignmentCellDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDPostEditorAssignmentCellDelegate> &delegate) { m_delegate = delegate; }

  const LMRListActivityPtr &activity() const { return m_activity; }
  void setActivity(const LMRListActivityPtr &activity);
  int deepLinkMode() const { return m_deepLinkMode; }
  void setDeepLinkMode(int mode);
  QString deepLinkDetails() const { return m_deepLinkDetailsButton->rightTitleText(); }
  void setDeepLinkDetails(const QString &details) { m_deepLinkDetailsButton->setRightTitleText(details); }
  bool isReordering() const { return m_reordering; }
  void setReordering(bool reordering);

  const EDTeacherMaterialViewPtr &teacherMaterialView() const { return m_teacherMaterialView; }
  const EDCellTextFieldPtr &descriptionTextField() const { return m_descriptionTextField; }
  // Only for a course in session when the row was made.
  const EDCellButtonPtr &dueDateButton() const { return m_dueDateButton; }
  const UIButtonPtr &attachMaterialButton() const { return m_attachMaterialButton; }
  const EDCellButtonPtr &deepLinkDetailsButton() const { return m_deepLinkDetailsButton; }
  const UIButtonPtr &deleteButton() const { return m_deleteButton; }
  const UIImageViewPtr &backgroundImageView() const { return m_backgroundImageView; }
  const UIViewPtr &leftBorder() const { return m_leftBorder; }
  const UIViewPtr &rightBorder() const { return m_rightBorder; }
  const UIViewPtr &horizontalBorder1() const { return m_horizontalBorder1; }
  const UIViewPtr &horizontalBorder2() const { return m_horizontalBorder2; }
  const UIViewPtr &horizontalBorder3() const { return m_horizontalBorder3; }
  const EDDateTimePickerViewControllerPtr &dueDatePickerViewController() const { return m_dueDatePickerViewController; }

  bool resignFirstResponder() override;
  void layoutSubviews() override;

  void deleteButtonTapped(const UIActionTargetPtr &sender);
  void attachMaterialButtonTapped(const UIActionTargetPtr &sender);
  void dueDateButtonTapped(const UIActionTargetPtr &sender);
  void deepLinkDetailsButtonTapped(const UIActionTargetPtr &sender);
  void textFieldDidChange(const UIActionTargetPtr &sender);
  void orientationChanged();

  void textFieldDidBeginEditing(const UITextFieldPtr &textField) override;
  void textFieldDidEndEditing(const UITextFieldPtr &textField) override;
  bool textFieldShouldReturn(const UITextFieldPtr &textField) override;
  void dateTimePickerViewControllerDidSelectDate(const EDDateTimePickerViewControllerPtr &picker,
                                                 const std::optional<NSDate> &date) override;
  void popoverControllerDidDismissPopover(const UIPopoverControllerPtr &popoverController) override;
  void willRepositionPopoverToRectInView(const UIPopoverControllerPtr &popoverController, CGRect *rect,
                                         UIViewPtr *view) override;
  void teacherMaterialViewDidTapMaterial(EDTeacherMaterialView *view) override;
  void teacherMaterialViewDidTapDelete(EDTeacherMaterialView *view, const UIButtonPtr &button) override;
  void teacherMaterialViewDidTapInfo(EDTeacherMaterialView *view, const UIButtonPtr &button) override;
  void teacherMaterialViewDidTapDeepLink(EDTeacherMaterialView *view, const UIButtonPtr &button) override;

private:
  EDPostEditorAssignmentCellPtr me() {
    return std::static_pointer_cast<EDPostEditorAssignmentCell>(shared_from_this());
  }
  // The row asks the editor to show it, a moment after the keyboard came up.
  void scrollIntoViewSoon();
  void showDueDate();

  std::weak_ptr<EDPostEditorAssignmentCellDelegate> m_delegate;
  LMRListActivityPtr m_activity;
  int m_deepLinkMode = DeepLinkModeNone;
  bool m_reordering = false;
  bool m_inSession = false;
  EDTeacherMaterialViewPtr m_teacherMaterialView;
  EDCellTextFieldPtr m_descriptionTextField;
  EDCellButtonPtr m_dueDateButton;
  UIButtonPtr m_attachMaterialButton;
  EDCellButtonPtr m_deepLinkDetailsButton;
  UIButtonPtr m_deleteButton;
  UIImageViewPtr m_backgroundImageView;
  UIViewPtr m_leftBorder, m_rightBorder, m_horizontalBorder1, m_horizontalBorder2, m_horizontalBorder3;
  // Holds the description line while it is edited.
  UIScrollViewPtr m_descriptionWrapper;
  EDDateTimePickerViewControllerPtr m_dueDatePickerViewController;
};
