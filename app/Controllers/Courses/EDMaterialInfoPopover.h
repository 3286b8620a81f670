#pragma once
// The material card in a popover, as the tablet shows it beside a material row: the card, its
// content controller and the popover are made on first use and dropped together on dismissal, so
// the next card starts clean.

#include "Controllers/Courses/EDMaterialInfoView.h"

#include "UIKit/UIButton.h"
#include "UIKit/UIPopoverController.h"
#include "UIKit/UIViewController.h"

#include <memory>

class EDMaterial;

class EDMaterialInfoPopover {
public:
  ~EDMaterialInfoPopover();

  const EDMaterialInfoViewPtr &infoView() const { return m_infoView; }
  const UIViewControllerPtr &infoViewController() const { return m_infoViewController; }
  const UIPopoverControllerPtr &infoPopoverController() const { return m_infoPopoverController; }
  bool isVisible() const;
  std::shared_ptr<EDMaterial> displayedMaterial() const;

  // Shows the card of the material from the button's frame shifted right by its left content
  // inset, in the cell, arrow to the right.
  void presentFromCell(const std::shared_ptr<EDMaterial> &material, const UIViewPtr &cell, const UIButtonPtr &button,
                       const std::weak_ptr<EDMaterialInfoViewDelegate> &cardDelegate,
                       const std::weak_ptr<UIPopoverControllerDelegate> &popoverDelegate);
  // Answers whether a shown card was dismissed.
  bool dismiss(bool animated);
  void drop();

private:
  EDMaterialInfoViewPtr m_infoView;
  UIViewControllerPtr m_infoViewController;
  UIPopoverControllerPtr m_infoPopoverController;
};
