#include "Controllers/Courses/EDMaterialInfoPopover.h"

#include "UIKit/UIColor.h"

EDMaterialInfoPopover::~EDMaterialInfoPopover() { drop(); }

bool EDMaterialInfoPopover::isVisible() const {
  return m_infoPopoverController && m_infoPopoverController->isPopoverVisible();
}

std::shared_ptr<EDMaterial> EDMaterialInfoPopover::displayedMaterial() const {
  return isVisible() && m_infoView ? m_infoView->material() : nullptr;
}

void EDMaterialInfoPopover::presentFromCell(const std::shared_ptr<EDMaterial> &material, const UIViewPtr &cell,
                                            const UIButtonPtr &button,
                                            const std::weak_ptr<EDMaterialInfoViewDelegate> &cardDelegate,
                                            const std::weak_ptr<UIPopoverControllerDelegate> &popoverDelegate) {
  if (!cell || !button) return;
  if (!m_infoView) {
    m_infoView = EDMaterialInfoView::viewWithFrame(CGRectMake(0, 0, 328, 1));
    m_infoView->setDelegate(cardDelegate);
  }
  m_infoView->setMaterial(material);
  m_infoView->setNeedsLayout();
  m_infoView->layoutIfNeeded();
  if (!m_infoViewController) {
    m_infoViewController = std::make_shared<UIViewController>();
    m_infoViewController->setView(m_infoView);
  }
  m_infoViewController->setPreferredContentSize(m_infoView->contentSize());
  if (!m_infoPopoverController) {
    m_infoPopoverController = std::make_shared<UIPopoverController>(m_infoViewController);
    m_infoPopoverController->setDelegate(popoverDelegate);
    m_infoPopoverController->setBackgroundColor(UIColor::whiteColor());
  }
  m_infoPopoverController->setPopoverContentSize(m_infoView->contentSize());
  CGRect anchor = button->frame();
  anchor.origin.x += button->contentEdgeInsets().left;
  const CGRect inCell = button->superview() ? button->superview()->convertRectToView(anchor, cell) : anchor;
  m_infoPopoverController->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
      inCell, cell, UIPopoverArrowDirectionRight, true);
}

bool EDMaterialInfoPopover::dismiss(bool animated) {
  if (!isVisible()) return false;
  m_infoPopoverController->dismissPopoverAnimated(animated);
  return true;
}

void EDMaterialInfoPopover::drop() {
  if (m_infoPopoverController) m_infoPopoverController->setDelegate(std::weak_ptr<UIPopoverControllerDelegate>());
  m_infoPopoverController.reset();
  m_infoViewController.reset();
  if (m_infoView) m_infoView->setDelegate(std::weak_ptr<EDMaterialInfoViewDelegate>());
  m_infoView.reset();
}
