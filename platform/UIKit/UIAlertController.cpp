#include "UIAlertController.h"

#include "UIColor.h"
#include "UIDeviceProfile.h"
#include "UIPopoverPresentationController.h"
#include "_UIAlertContentView.h"

#include "Foundation/dispatch.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr CGFloat kBoxCornerRadius = 7;
constexpr CGFloat kDimmingAlpha = 0.4;
constexpr CGFloat kSheetInset = 8;

// Called once the controller has gone, so that a handler may present or show another alert: on the
// next turn, as the dismissal's completion still counts as part of the transition.
void runHandlerAfterDismissal(const UIAlertActionPtr &action) {
  dispatch_async(dispatch_get_main_queue(), [action] {
    if (action->handler()) action->handler()(action);
  });
}

bool isPad() { return UIDeviceProfile::current().idiom == UIUserInterfaceIdiomPad; }
} // namespace

UIAlertAction::UIAlertAction(const QString &title, UIAlertActionStyle style, Handler handler)
    : m_title(title), m_style(style), m_handler(std::move(handler)) {}

UIAlertActionPtr UIAlertAction::actionWithTitleStyleHandler(const QString &title, UIAlertActionStyle style,
                                                            Handler handler) {
  return std::make_shared<UIAlertAction>(title, style, std::move(handler));
}

UIAlertController::UIAlertController(const QString &title, const QString &message, UIAlertControllerStyle style)
    : m_message(message), m_style(style),
      m_content(std::make_shared<_UIAlertContentView>(
          style == UIAlertControllerStyleAlert ? _UIAlertContentView::AlertLayout : _UIAlertContentView::SheetLayout)) {
  UIViewController::setTitle(title);
  m_content->setTitle(title);
  m_content->setMessage(message);
  // A tablet shows a sheet in a popover; the rest goes over everything, dimmed.
  setModalPresentationStyle(style == UIAlertControllerStyleActionSheet && isPad() ? UIModalPresentationPopover
                                                                                  : UIModalPresentationOverFullScreen);
  setModalTransitionStyle(UIModalTransitionStyleCrossDissolve);
}

UIAlertController::~UIAlertController() = default;

UIAlertControllerPtr UIAlertController::alertControllerWithTitleMessagePreferredStyle(const QString &title,
                                                                                      const QString &message,
                                                                                      UIAlertControllerStyle style) {
  return std::make_shared<UIAlertController>(title, message, style);
}

void UIAlertController::setTitle(const QString &title) {
  UIViewController::setTitle(title);
  m_content->setTitle(title);
}

void UIAlertController::setMessage(const QString &message) {
  m_message = message;
  m_content->setMessage(message);
}

void UIAlertController::addAction(const UIAlertActionPtr &action) {
  if (!action) return;
  m_actions.push_back(action);
  updateButtons();
}

bool UIAlertController::inPopover() const {
  // A phone presents the popover style full screen.
  return modalPresentationStyle() == UIModalPresentationPopover && isPad();
}

void UIAlertController::updateButtons() {
  using Content = _UIAlertContentView;
  std::vector<Content::Button> buttons;
  std::vector<Content::Button> cancel;
  for (std::size_t i = 0; i < m_actions.size(); ++i) {
    const UIAlertActionPtr &a = m_actions[i];
    const Content::ButtonKind kind = a->style() == UIAlertActionStyleCancel        ? Content::CancelButton
                                     : a->style() == UIAlertActionStyleDestructive ? Content::DestructiveButton
                                                                                   : Content::DefaultButton;
    (kind == Content::CancelButton ? cancel : buttons).push_back({a->title(), kind, NSInteger(i)});
  }
  if (!inPopover()) {
    // Two side by side in an alert put the cancel action first.
    const bool first = m_style == UIAlertControllerStyleAlert && buttons.size() + cancel.size() == 2;
    buttons.insert(first ? buttons.begin() : buttons.end(), cancel.begin(), cancel.end());
  }
  m_content->setButtons(buttons);
  if (isViewLoaded()) view()->setNeedsLayout();
}

std::shared_ptr<UIView> UIAlertController::buttonViewForAction(const UIAlertActionPtr &action) const {
  const auto it = std::find(m_actions.begin(), m_actions.end(), action);
  return it == m_actions.end() ? nullptr : m_content->buttonAtIndex(NSInteger(it - m_actions.begin()));
}

CGSize UIAlertController::preferredContentSize() const {
  if (!inPopover()) return UIViewController::preferredContentSize();
  return {kPopoverWidth, m_content->sizeThatFits({kPopoverWidth, 0}).height};
}

void UIAlertController::loadView() {
  auto root = std::make_shared<UIView>();
  setView(root);
  std::weak_ptr<UIAlertController> weak = self();
  m_content->setTapHandler([weak](NSInteger index) {
    if (const auto controller = weak.lock()) controller->actionTapped(std::size_t(index));
  });
}

void UIAlertController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  m_dismissing = false;
  const UIViewPtr &root = view();
  // The presentation style is settled now: lay the parts out for it.
  if (m_box) m_box->removeFromSuperview();
  if (inPopover()) {
    root->setBackgroundColor(nullptr);
    m_box = m_content;
    std::weak_ptr<UIAlertController> weak = self();
    popoverPresentationController()->setUserDismissalHandler([weak] {
      const auto controller = weak.lock();
      if (!controller) return;
      for (const UIAlertActionPtr &a : controller->m_actions)
        if (a->style() == UIAlertActionStyleCancel) return runHandlerAfterDismissal(a);
    });
  } else {
    root->setBackgroundColor(UIColor::colorWithWhite(0, kDimmingAlpha));
    m_box = std::make_shared<UIView>();
    m_box->setBackgroundColor(UIColor::colorWithWhite(0.97, 1));
    m_box->setClipsToBounds(true);
    m_box->layer()->setCornerRadius(kBoxCornerRadius);
    m_box->addSubview(m_content);
  }
  root->addSubview(m_box);
  updateButtons();
}

void UIAlertController::viewDidLayoutSubviews() {
  if (!m_box) return;
  const CGRect b = view()->bounds();
  if (m_box == m_content) {
    m_content->setFrame(b);
    return;
  }
  CGRect frame;
  if (m_style == UIAlertControllerStyleAlert) {
    const CGSize size = m_content->sizeThatFits(b.size);
    frame = CGRectMake(std::round(CGRectGetMidX(b) - size.width / 2), std::round(CGRectGetMidY(b) - size.height / 2),
                       size.width, size.height);
  } else {
    const CGFloat width = b.size.width - 2 * kSheetInset;
    const CGFloat height = m_content->sizeThatFits({width, b.size.height}).height;
    frame = CGRectMake(kSheetInset, CGRectGetMaxY(b) - kSheetInset - height, width, height);
  }
  m_box->setFrame(frame);
  m_content->setFrame(m_box->bounds());
}

void UIAlertController::actionTapped(std::size_t index) {
  if (m_dismissing || index >= m_actions.size()) return;
  m_dismissing = true;
  const UIAlertActionPtr action = m_actions[index];
  dismissViewControllerAnimatedCompletion(true, [action] { runHandlerAfterDismissal(action); });
}
