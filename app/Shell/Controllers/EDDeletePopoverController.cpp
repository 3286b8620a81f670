#include "Shell/Controllers/EDDeletePopoverController.h"

#include "UIKit/UIColor.h"

namespace {

UIViewControllerPtr EDDeletePopoverController_makeContent() {
  auto content = std::make_shared<UIViewController>();
  content->setPreferredContentSize(EDDeletePopoverController::kContentSize);
  content->view()->setFrame({CGPointZero, EDDeletePopoverController::kContentSize});
  return content;
}

} // namespace

EDDeletePopoverController::EDDeletePopoverController(const UIViewControllerPtr &content)
    : UIPopoverController(content), m_deleteViewController(content) {}

EDDeletePopoverController::EDDeletePopoverController(const UIActionTargetPtr &target, const QString &action,
                                                     const QString &deleteTitle)
    : EDDeletePopoverController(EDDeletePopoverController_makeContent()) {
  setPopoverContentSize(kContentSize);
  const UIButtonPtr &button = deleteButton();
  m_deleteViewController->view()->addSubview(button);
  m_deleteViewController->view()->bringSubviewToFront(button);
  button->addTargetActionForControlEvents(target, action, UIControlEventTouchUpInside);
  button->setTitleForState(deleteTitle, UIControlStateNormal);
}

const UIButtonPtr &EDDeletePopoverController::deleteButton() {
  if (!m_deleteButton) {
    m_deleteButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_deleteButton->setFrame({CGPointZero, kContentSize});
    m_deleteButton->setTitleColorForState(UIColor::redColor(), UIControlStateNormal);
  }
  return m_deleteButton;
}
