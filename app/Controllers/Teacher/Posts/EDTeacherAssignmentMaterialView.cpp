/*
 * Fills a material row from an assignment and answers the taps on that same row. The maker
 * registers the row as its own delegate, so a tap reported by the base class comes back to the
 * handlers here. The material tap starts the viewer at the assignment's marks, while the info tap
 * opens a popover whose anchor is worked out afresh each time it has to be placed.
 */
#include "Controllers/Teacher/Posts/EDTeacherAssignmentMaterialView.h"

#include "Controllers/Teacher/EDTeacherAssignment.h"
#include "Controllers/Teacher/Materials/EDTeacherMaterialInfoViewController.h"
#include "Controllers/Teacher/Materials/LMRMaterialViewer.h"
#include "Shell/Root/EDRootViewController.h"
#include "Teacher/LMRMaterial.h"

#include "UIKit/UINavigationController.h"

EDTeacherAssignmentMaterialViewPtr
EDTeacherAssignmentMaterialView::makeWithAssignment(const std::shared_ptr<EDAssignmentDataSource> &assignment) {
  // A null assignment and one of another type both cast to null, so they take the same null return
  // as a teacher assignment without a material.
  const auto teacher = std::dynamic_pointer_cast<EDTeacherAssignment>(assignment);
  auto material = teacher ? teacher->material() : nullptr;
  if (!material) return nullptr;
  auto row = std::make_shared<EDTeacherAssignmentMaterialView>();
  // Needs a shared owner for the row, so it runs after make_shared and before any use of the row.
  row->assemble();
  row->m_assignment = assignment;
  row->m_material = std::move(material);
  const auto &m = row->m_material;
  row->setTitle(m->name());
  row->setSubtitle(m->size());
  row->setAuthor(m->artistName());
  row->setMediaType(m->mediaType());
  row->setThumbnailUrlWithMediaTypeAndDefaultImage(m->thumbnailUrl(), m->mediaType(), m->defaultThumbnail());
  row->setShowInfoButton(true);
  // The base class holds its delegate weakly, so a row that is its own delegate does not keep
  // itself alive.
  row->setDelegate(std::static_pointer_cast<EDTeacherMaterialViewDelegate>(row));
  return row;
}

void EDTeacherAssignmentMaterialView::teacherMaterialViewDidTapMaterial(EDTeacherMaterialView *) {
  const auto root = EDRootViewController::sharedInstance();
  if (!m_material || !root) return;
  m_materialViewer = std::make_shared<LMRMaterialViewer>();
  m_materialViewer->setViewControllerToPresentMaterial(root);
  // The maker sets m_assignment together with m_material, so the material check above covers both.
  m_materialViewer->presentMaterialWithStartMarkerWithEndMarker(m_material, m_assignment->startMark(),
                                                                m_assignment->endMark());
}

EDTeacherAssignmentMaterialViewPtr EDTeacherAssignmentMaterialView::me() {
  return std::static_pointer_cast<EDTeacherAssignmentMaterialView>(shared_from_this());
}

CGRect EDTeacherAssignmentMaterialView::infoAnchor() const {
  // The rect is in the row's own coordinates, hence me() as the view wherever it is used. A 44
  // wide button at x 243 gives an anchor from 248 to 282.
  return infoButton() ? CGRectInset(infoButton()->frame(), 5, 0) : CGRectZero;
}

void EDTeacherAssignmentMaterialView::teacherMaterialViewDidTapInfo(EDTeacherMaterialView *, const UIButtonPtr &) {
  if (!m_material) return;
  auto info = std::make_shared<EDTeacherMaterialInfoViewController>();
  info->setMaterial(m_material);
  info->setAllowEdit(false);
  m_popoverController = std::make_shared<UIPopoverController>(std::make_shared<UINavigationController>(info));
  m_popoverController->setDelegate(std::static_pointer_cast<UIPopoverControllerDelegate>(me()));
  m_popoverController->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
      infoAnchor(), me(), UIPopoverArrowDirectionLeft | UIPopoverArrowDirectionRight, true);
}

void EDTeacherAssignmentMaterialView::willRepositionPopoverToRectInView(const UIPopoverControllerPtr &, CGRect *rect,
                                                                        UIViewPtr *view) {
  // Layout may have moved the button since the popover opened, so the rect is read again from its
  // current frame.
  if (rect) *rect = infoAnchor();
  if (view) *view = me();
}

void EDTeacherAssignmentMaterialView::popoverControllerDidDismissPopover(const UIPopoverControllerPtr &) {
  m_popoverController.reset();
}
