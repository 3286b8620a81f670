#pragma once
// The attached-material row of a teacher's assignment in the posts screens' panels: the material
// opens at the assignment's marks in a material viewer presented by the root screen, and its info
// button shows the material's information, read-only, in a popover.

#include "Controllers/Teacher/Posts/EDTeacherMaterialView.h"

#include "UIKit/UIPopoverController.h"

class EDAssignmentDataSource;
class LMRMaterial;
class LMRMaterialViewer;
class EDTeacherAssignmentMaterialView;
using EDTeacherAssignmentMaterialViewPtr = std::shared_ptr<EDTeacherAssignmentMaterialView>;

class EDTeacherAssignmentMaterialView : public EDTeacherMaterialView,
                                        public EDTeacherMaterialViewDelegate,
                                        public UIPopoverControllerDelegate {
public:
  // Filled from the assignment's first material, the info button shown; nil without a material.
  static EDTeacherAssignmentMaterialViewPtr makeWithAssignment(const std::shared_ptr<EDAssignmentDataSource> &assignment);

  const std::shared_ptr<LMRMaterial> &material() const { return m_material; }
  // Kept while in use: the popover until it closes, the viewer of the last opening.
  const UIPopoverControllerPtr &popoverController() const { return m_popoverController; }
  const std::shared_ptr<LMRMaterialViewer> &materialViewer() const { return m_materialViewer; }

  // EDTeacherMaterialViewDelegate.
  void teacherMaterialViewDidTapMaterial(EDTeacherMaterialView *view) override;
  void teacherMaterialViewDidTapInfo(EDTeacherMaterialView *view, const UIButtonPtr &button) override;
  // UIPopoverControllerDelegate.
  void willRepositionPopoverToRectInView(const UIPopoverControllerPtr &popoverController, CGRect *rect,
                                         UIViewPtr *view) override;
  void popoverControllerDidDismissPopover(const UIPopoverControllerPtr &popoverController) override;

private:
  EDTeacherAssignmentMaterialViewPtr me();
  CGRect infoAnchor() const;

  std::shared_ptr<EDAssignmentDataSource> m_assignment;
  std::shared_ptr<LMRMaterial> m_material;
  UIPopoverControllerPtr m_popoverController;
  std::shared_ptr<LMRMaterialViewer> m_materialViewer;
};
