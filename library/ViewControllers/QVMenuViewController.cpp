#include "ViewControllers/QVMenuViewController.h"

#include "Themes/QVTheme.h"

void QVMenuViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  populateButtons();
  refreshButtons();
}

void QVMenuViewController::viewWillLayoutSubviews() {
  QVViewController::viewWillLayoutSubviews();
  refreshButtons();
}

void QVMenuViewController::didReceiveMemoryWarning() {
  if (isViewLoaded() && view()->window()) return;
  for (const UIButtonPtr &button : m_buttons)
    button->removeFromSuperview();
  m_buttons.clear();
}

UIButtonPtr QVMenuViewController::newButton() {
  auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  button->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
  if (theme()) theme()->stylizeButton(button);
  return button;
}

void QVMenuViewController::populateButtons() {
  for (const UIButtonPtr &button : m_buttons)
    button->removeFromSuperview();
  m_buttons.clear();
  for (const QVMenuItemPtr &item : m_menuItems) {
    const UIButtonPtr button = newButton();
    button->setTitleForState(item->title(), UIControlStateNormal);
    if (const UIActionTargetPtr target = item->target(); target && !item->action().isEmpty()) {
      button->addTargetActionForControlEvents(target, item->action(), UIControlEventTouchUpInside);
    } else if (item->actionBlock()) {
      button->addTargetActionForControlEvents(item, QStringLiteral("performActionBlock:"),
                                              &QVMenuItem::performActionBlock, UIControlEventTouchUpInside);
    }
    view()->addSubview(button);
    m_buttons.push_back(button);
  }
}

void QVMenuViewController::refreshButtons() {
  if (!isViewLoaded()) return;
  layoutButtons();
  updatePopoverSize();
}

void QVMenuViewController::layoutButtons() {
  CGFloat y = kMargin;
  for (const UIButtonPtr &button : m_buttons) {
    button->setFrame(CGRectMake(kMargin, y, kButtonWidth, kButtonHeight));
    y += kButtonHeight + kMargin;
  }
}

void QVMenuViewController::updatePopoverSize() {
  CGRect all = CGRectZero;
  for (const UIViewPtr &subview : view()->subviews())
    all = CGRectUnion(all, subview->frame());
  setContentSizeForViewInPopover(CGSizeMake(all.size.width + kMargin, all.size.height + kMargin));
}
