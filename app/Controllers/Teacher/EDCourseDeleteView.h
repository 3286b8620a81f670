#pragma once
// The content of the delete-or-leave popover: the question, a warning, for the owner the switch
// that deletes the materials too, and the Delete (or Leave) and Cancel rows. 300 points wide.

#include "Shell/Controls/EDCellButton.h"
#include "Shell/Views/EDLabel.h"

#include "UIKit/UISwitch.h"
#include "UIKit/UITextView.h"
#include "UIKit/UIView.h"

#include <memory>

class LMRLiteCourse;
class EDCourseDeleteView;
using EDCourseDeleteViewPtr = std::shared_ptr<EDCourseDeleteView>;

class EDCourseDeleteView : public UIView {
public:
  // initWithFrame:course:, filled by the teacher's role in the course.
  static EDCourseDeleteViewPtr make(const CGRect &frame, const std::shared_ptr<LMRLiteCourse> &course);
  EDCourseDeleteView(const CGRect &frame, std::shared_ptr<LMRLiteCourse> course);

  const std::shared_ptr<LMRLiteCourse> &course() const { return m_course; }
  const EDLabelPtr &titleLabel() const { return m_titleLabel; }
  const UITextViewPtr &deleteDetailLabel() const { return m_deleteDetailLabel; }
  const UIViewPtr &materialsOptionViewContainer() const { return m_materialsOptionViewContainer; }
  const UIViewPtr &separator() const { return m_separator; }
  const UITextViewPtr &deleteMaterialsLabel() const { return m_deleteMaterialsLabel; }
  const UISwitchPtr &materialsSwitch() const { return m_materialsSwitch; }
  const EDCellButtonPtr &deleteButton() const { return m_deleteButton; }
  const EDCellButtonPtr &cancelButton() const { return m_cancelButton; }

  // In their styles; a null text is ignored.
  void setDeleteDetailLabelText(const QString &text);
  void setDeleteMaterialsLabelText(const QString &text);
  static const QVariantMap &deleteDetailAttributes();
  static const QVariantMap &deleteMaterialsAttributes();

  void layoutSubviews() override;
  // Always 300 wide; the height of the content.
  CGSize sizeThatFits(const CGSize &size) const override;

private:
  void build();
  CGFloat titleHeight() const;
  CGFloat warningHeight() const;
  CGFloat materialsTextWidth() const;
  CGFloat materialsTextHeight() const;

  std::shared_ptr<LMRLiteCourse> m_course;
  EDLabelPtr m_titleLabel;
  UITextViewPtr m_deleteDetailLabel;
  UIViewPtr m_materialsOptionViewContainer;
  UIViewPtr m_separator;
  UITextViewPtr m_deleteMaterialsLabel;
  UISwitchPtr m_materialsSwitch;
  EDCellButtonPtr m_deleteButton;
  EDCellButtonPtr m_cancelButton;
};
