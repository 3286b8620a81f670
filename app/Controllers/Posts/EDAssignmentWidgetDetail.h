#pragma once
// The panel an expanded assignment row grows: the attached material as a full material row, with
// the material's actions (open at the assignment's marks, download or buy, the store, its info).
// A teacher's assignment has no local material: its panel shows the view the teacher screens
// register for it (empty until they do).

#include "Controllers/Courses/EDMaterialCell.h"
#include "Controllers/Posts/EDAssignmentCellData.h"

#include "UIKit/UIView.h"

#include <functional>
#include <memory>

class EDAssignment;
class EDAssignmentWidgetDetail;
using EDAssignmentWidgetDetailPtr = std::shared_ptr<EDAssignmentWidgetDetail>;

class EDAssignmentWidgetDetail : public UIView, public EDMaterialCellDelegate {
public:
  static EDAssignmentWidgetDetailPtr detailWithFrame(const CGRect &frame = CGRectZero);
  using UIView::UIView;
  // The teacher's attached-material view for an assignment; nil when it has no material.
  using TeacherMaterialViewMaker = std::function<UIViewPtr(const EDAssignmentDataSourcePtr &assignment)>;
  static void setTeacherMaterialViewMaker(TeacherMaterialViewMaker maker);
  const UIViewPtr &teacherMaterialView() const { return m_teacherMaterialView; }

  bool teacherMode() const { return m_teacherMode; }
  // Drops the rows of the other mode.
  void setTeacherMode(bool teacherMode);
  const NSManagedObjectIDPtr &assignmentObjectID() const { return m_assignmentObjectID; }
  const EDAssignmentDataSourcePtr &assignmentDataSource() const { return m_assignmentDataSource; }
  std::shared_ptr<EDAssignment> assignment() const;

  // Made on first use in student mode; nil in teacher mode.
  EDMaterialCellPtr materialCell();
  EDMaterialCellPtr studentMaterialCell() const;

  void setData(const EDAssignmentCellDataPtr &data);
  // A tap on the panel: open, show in the store or download, by what the material allows.
  void studentActionForWidgetMaterialTap();

  // EDMaterialCellDelegate.
  void materialCellDidTapInfoButton(EDMaterialCell *cell, UIButton *button) override;
  void materialCellDidTapPlayPauseButton(EDMaterialCell *cell, UIButton *button) override;
  void materialCellDidTapDownloadButton(EDMaterialCell *cell, UIButton *button) override;
  void materialCellDidTapCancelDownloadButton(EDMaterialCell *cell, UIButton *button) override;

  void layoutSubviews() override;

private:
  void showMaterialInStore(const std::shared_ptr<EDMaterial> &material);

  bool m_teacherMode = false;
  NSManagedObjectIDPtr m_assignmentObjectID;
  EDAssignmentDataSourcePtr m_assignmentDataSource;
  EDMaterialCellPtr m_materialCell;
  UIViewPtr m_teacherMaterialView;
};
