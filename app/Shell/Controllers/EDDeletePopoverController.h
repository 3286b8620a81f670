#pragma once
// A popover holding one red delete button that sends its action to a target.

#include "UIKit/UIButton.h"
#include "UIKit/UIPopoverController.h"

#include <memory>

class EDDeletePopoverController;
using EDDeletePopoverControllerPtr = std::shared_ptr<EDDeletePopoverController>;

class EDDeletePopoverController : public UIPopoverController {
public:
  static constexpr CGSize kContentSize{270, 45};

  // initWithTarget:action:deleteTitle: — the button sends `action` to `target` (not retained) on
  // touch-up-inside.
  EDDeletePopoverController(const UIActionTargetPtr &target, const QString &action, const QString &deleteTitle);

  // The content: 270 x 45 points, the button over all of it.
  const UIViewControllerPtr &deleteViewController() const { return m_deleteViewController; }
  const UIButtonPtr &deleteButton();

private:
  explicit EDDeletePopoverController(const UIViewControllerPtr &content);

  UIViewControllerPtr m_deleteViewController;
  UIButtonPtr m_deleteButton;
};
