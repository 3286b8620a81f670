#include "QVCalloutBarMenuViewController.h"

#include "UIKit/UIApplication.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"

namespace {

// What one button does for its item: the item's action sent to its target, else its block.
class MenuItemReceiver {
public:
  explicit MenuItemReceiver(QVMenuItemPtr item) : m_item(std::move(item)) {}
  void tapped() {
    const UIActionTargetPtr target = m_item->target();
    if (target && !m_item->action().isEmpty())
      target->performActionWithSenderForEvent(m_item->action(), nullptr, nullptr);
    else
      m_item->performActionBlock();
  }

private:
  QVMenuItemPtr m_item;
};

} // namespace

void QVCalloutBarMenuViewController::loadView() { setView(std::make_shared<UIView>(CGRectMake(0, 0, 435, 55))); }

QVCalloutButtonPtr QVCalloutBarMenuViewController::newButton() {
  auto button = QVCalloutButton::make();
  button->setPosition(1);
  button->setOpaque(false);
  button->setBackgroundColor(nullptr);
  button->titleLabel()->setFont(UIFont::boldSystemFontOfSize(12));
  button->titleLabel()->setShadowOffset(CGSizeMake(0, -1));
  button->titleLabel()->setAdjustsFontSizeToFitWidth(false);
  button->setTitleColorForState(UIColor::whiteColor(), UIControlStateNormal);
  button->setTitleShadowColorForState(UIColor::colorWithWhite(0, 0.5), UIControlStateNormal);
  return button;
}

void QVCalloutBarMenuViewController::ownViewDidLoad() {
  AEAnnotationPopoverViewController::ownViewDidLoad();
  std::vector<UIViewPtr> buttons;
  m_receivers.clear();
  for (const QVMenuItemPtr &item : m_menuItems) {
    const QVCalloutButtonPtr button = newButton();
    button->setTitleForState(item->title(), UIControlStateNormal);
    auto receiver = std::make_shared<MenuItemReceiver>(item);
    button->addTargetActionForControlEvents(receiver, QStringLiteral("tapped"), &MenuItemReceiver::tapped,
                                            UIControlEventTouchUpInside);
    m_receivers.push_back(receiver);
    button->sizeToFit();
    buttons.push_back(button);
  }
  // The end buttons are 7 points wider, clear of the bar's rounded ends.
  const auto widen = [](const UIViewPtr &button) {
    CGRect f = button->frame();
    f.size.width += 7;
    button->setFrame(f);
  };
  if (!buttons.empty()) widen(buttons.front());
  if (buttons.size() > 1) widen(buttons.back());
  const CGSize size = QVCalloutBar::sizeThatFitsControls(buttons);
  m_calloutBar = std::make_shared<QVCalloutBar>(CGRectMake(0, 0, size.width, size.height));
  m_calloutBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  m_calloutBar->setControls(buttons);
  view()->setFrame(CGRectMake(view()->frame().origin.x, view()->frame().origin.y, size.width, size.height));
  view()->addSubview(m_calloutBar);
}

void QVCalloutBarMenuViewController::ownPresentFromRect(const CGRect &rect, const UIViewPtr &host) {
  AEAnnotationPopoverViewController::ownPresentFromRect(rect, host);
  if (!m_calloutBar) return;
  m_calloutBar->setArrowX(host ? m_calloutBar->convertPointFromView(CGPointMake(CGRectGetMidX(rect), 0), host).x : 0);
}
