#include "UIActionSheet.h"

#include "UIBarButtonItem.h"
#include "UIButton.h"
#include "UIColor.h"
#include "UIDeviceProfile.h"
#include "UIPopoverController.h"
#include "UITabBar.h"
#include "UIToolbar.h"
#include "UIViewController.h"
#include "_UIAlertContentView.h"
#include "_UIAlertWindow.h"

#include "Foundation/dispatch.h"

#include <QtGlobal>

namespace {
constexpr CGFloat kSheetCornerRadius = 7;

bool showsInPopover() { return UIDeviceProfile::current().idiom == UIUserInterfaceIdiomPad; }
} // namespace

// A tap outside the popover closes it; the sheet answers with its cancel index.
class UIActionSheet::PopoverDelegate : public UIPopoverControllerDelegate {
public:
  explicit PopoverDelegate(std::weak_ptr<UIActionSheet> sheet) : m_sheet(std::move(sheet)) {}
  void popoverControllerDidDismissPopover(const std::shared_ptr<UIPopoverController> &) override {
    if (const auto sheet = m_sheet.lock()) sheet->tappedOutside();
  }

private:
  std::weak_ptr<UIActionSheet> m_sheet;
};

UIActionSheet::UIActionSheet() : m_content(std::make_shared<_UIAlertContentView>(_UIAlertContentView::SheetLayout)) {}

UIActionSheet::UIActionSheet(const QString &title, const std::weak_ptr<UIActionSheetDelegate> &delegate,
                             const QString &cancelButtonTitle, const QString &destructiveButtonTitle,
                             const QStringList &otherButtonTitles)
    : UIActionSheet() {
  m_delegate = delegate;
  setTitle(title);
  if (!destructiveButtonTitle.isNull()) m_destructiveButtonIndex = addButtonWithTitle(destructiveButtonTitle);
  for (const QString &other : otherButtonTitles)
    addButtonWithTitle(other);
  if (!cancelButtonTitle.isNull()) m_cancelButtonIndex = addButtonWithTitle(cancelButtonTitle);
  updateButtons();
}

UIActionSheet::~UIActionSheet() = default;

void UIActionSheet::install() const {
  if (m_content->superview()) return;
  // Not in the constructor: the subview needs this view's owner.
  const_cast<UIActionSheet *>(this)->addSubview(m_content);
}

void UIActionSheet::setTitle(const QString &title) {
  m_title = title;
  m_content->setTitle(title);
}

NSInteger UIActionSheet::addButtonWithTitle(const QString &title) {
  const NSInteger index = m_buttonTitles.add(title);
  updateButtons();
  return index;
}

QString UIActionSheet::buttonTitleAtIndex(NSInteger buttonIndex) const { return m_buttonTitles.at(buttonIndex); }

void UIActionSheet::setCancelButtonIndex(NSInteger buttonIndex) {
  m_cancelButtonIndex = m_buttonTitles.valid(buttonIndex);
  updateButtons();
}

void UIActionSheet::setDestructiveButtonIndex(NSInteger buttonIndex) {
  m_destructiveButtonIndex = m_buttonTitles.valid(buttonIndex);
  updateButtons();
}

NSInteger UIActionSheet::firstOtherButtonIndex() const {
  return m_buttonTitles.firstExcept(m_cancelButtonIndex, m_destructiveButtonIndex);
}

void UIActionSheet::updateButtons() {
  using Content = _UIAlertContentView;
  std::vector<Content::Button> buttons;
  const bool inPopover = m_popover != nullptr;
  for (NSInteger i = 0; i < numberOfButtons(); ++i) {
    Content::ButtonKind kind = Content::DefaultButton;
    if (i == m_cancelButtonIndex) {
      if (inPopover) continue;
      kind = Content::CancelButton;
    } else if (i == m_destructiveButtonIndex) {
      kind = Content::DestructiveButton;
    }
    buttons.push_back({buttonTitleAtIndex(i), kind, i});
  }
  m_content->setButtons(buttons);
  if (m_content->superview()) {
    setNeedsLayout();
    if (m_popover)
      m_popover->setPopoverContentSize({kPopoverWidth, sizeThatFits({kPopoverWidth, 0}).height});
    else if (const UIWindowPtr w = window())
      w->setNeedsLayout();
  }
}

std::shared_ptr<UIButton> UIActionSheet::buttonAtIndex(NSInteger buttonIndex) const {
  return m_content->buttonAtIndex(buttonIndex);
}

CGSize UIActionSheet::sizeThatFits(const CGSize &size) const { return m_content->sizeThatFits(size); }

void UIActionSheet::layoutSubviews() {
  install();
  m_content->setFrame(bounds());
}

bool UIActionSheet::beginShowing() {
  if (m_visible) return false;
  m_visible = true;
  install();
  std::weak_ptr<UIActionSheet> weak = self();
  m_content->setTapHandler([weak](NSInteger index) {
    if (const auto sheet = weak.lock()) sheet->buttonTapped(index);
  });
  return true;
}

void UIActionSheet::showAtBottom() {
  setBackgroundColor(UIColor::colorWithWhite(0.97, 1));
  setClipsToBounds(true);
  layer()->setCornerRadius(kSheetCornerRadius);
  updateButtons();
  _UIAlertWindow::present(self(), _UIAlertWindow::Bottom, true);
}

void UIActionSheet::showInPopover(const CGRect &rect, const UIViewPtr &view,
                                  const std::shared_ptr<UIBarButtonItem> &item, NSUInteger directions,
                                  const std::vector<UIViewPtr> &passthrough, NSInteger backgroundStyle, bool animated) {
  // The popover draws the panel.
  setBackgroundColor(nullptr);
  layer()->setCornerRadius(0);
  auto content = std::make_shared<UIViewController>();
  content->setView(self());
  m_popover = std::make_shared<UIPopoverController>(content);
  m_popoverDelegate = std::make_shared<PopoverDelegate>(self());
  m_popover->setDelegate(m_popoverDelegate);
  m_popover->setPassthroughViews(passthrough);
  m_popover->setPopoverBackgroundStyle(UIPopoverBackgroundStyle(backgroundStyle));
  updateButtons(); // without the cancel button, and sizes the popover
  if (item)
    m_popover->presentPopoverFromBarButtonItemPermittedArrowDirectionsAnimated(item, directions, animated);
  else
    m_popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(rect, view, directions, animated);
}

void UIActionSheet::showInView(const UIViewPtr &view) {
  if (!beginShowing()) return;
  if (!showsInPopover() || !view) return showAtBottom();
  const CGRect b = view->bounds();
  showInPopover(CGRectMake(CGRectGetMidX(b), CGRectGetMidY(b), 0, 0), view, nullptr, UIPopoverArrowDirectionAny, {}, 0,
                true);
}

void UIActionSheet::showFromTabBar(const std::shared_ptr<UITabBar> &tabBar) {
  if (!beginShowing()) return;
  if (!showsInPopover() || !tabBar) return showAtBottom();
  showInPopover(tabBar->bounds(), tabBar, nullptr, UIPopoverArrowDirectionAny, {}, 0, true);
}

void UIActionSheet::showFromToolbar(const std::shared_ptr<UIToolbar> &toolbar) {
  if (!beginShowing()) return;
  if (!showsInPopover() || !toolbar) return showAtBottom();
  showInPopover(toolbar->bounds(), toolbar, nullptr, UIPopoverArrowDirectionAny, {}, 0, true);
}

void UIActionSheet::showFromBarButtonItemAnimated(const std::shared_ptr<UIBarButtonItem> &item, bool animated) {
  if (!beginShowing()) return;
  if (!showsInPopover() || !item) return showAtBottom();
  showInPopover(CGRectZero, nullptr, item, UIPopoverArrowDirectionAny, {}, 0, animated);
}

void UIActionSheet::showFromRectInViewAnimated(const CGRect &rect, const UIViewPtr &view, bool animated) {
  if (!beginShowing()) return;
  if (!showsInPopover() || !view) return showAtBottom();
  showInPopover(rect, view, nullptr, UIPopoverArrowDirectionAny, {}, 0, animated);
}

void UIActionSheet::presentFromRectInViewDirectionAllowInteractionWithViewsBackgroundStyleAnimated(
    const CGRect &rect, const UIViewPtr &view, NSUInteger directions, const std::vector<UIViewPtr> &views,
    NSInteger backgroundStyle, bool animated) {
  if (!beginShowing()) return;
  if (!view) {
    qWarning("UIActionSheet: presentFromRect without a view; shown along the bottom instead");
    return showAtBottom();
  }
  showInPopover(rect, view, nullptr, directions ? directions : NSUInteger(UIPopoverArrowDirectionAny), views,
                backgroundStyle, animated);
}

void UIActionSheet::buttonTapped(NSInteger buttonIndex) {
  if (!m_visible) return;
  const UIActionSheetPtr keep = self();
  if (const auto d = delegate()) d->clickedButtonAtIndex(keep, buttonIndex);
  dismissWithClickedButtonIndexAnimated(buttonIndex, true);
}

void UIActionSheet::tappedOutside() {
  // The popover has gone already.
  if (!m_visible) return;
  m_visible = false;
  const UIActionSheetPtr keep = self();
  const NSInteger index = m_cancelButtonIndex;
  if (const auto d = delegate()) d->clickedButtonAtIndex(keep, index);
  if (const auto d = delegate()) d->willDismissWithButtonIndex(keep, index);
  didDismiss(index);
}

void UIActionSheet::dismissWithClickedButtonIndexAnimated(NSInteger buttonIndex, bool animated) {
  if (!m_visible) return;
  m_visible = false;
  // Held until it has said it is gone: whoever showed it need not keep it.
  const UIActionSheetPtr keep = self();
  if (const auto d = delegate()) d->willDismissWithButtonIndex(keep, buttonIndex);
  if (!m_popover) {
    _UIAlertWindow::dismiss(keep, animated, [keep, buttonIndex] { keep->didDismiss(buttonIndex); });
    return;
  }
  m_popover->dismissPopoverAnimated(animated);
  if (!animated) return didDismiss(buttonIndex);
  // The popover (which holds the sheet till then) tells nobody when its fade is over.
  std::weak_ptr<UIActionSheet> weak = keep;
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, std::int64_t(UIPopoverController::kFadeDuration * NSEC_PER_SEC)),
                 dispatch_get_main_queue(), [weak, buttonIndex] {
                   if (const auto sheet = weak.lock()) sheet->didDismiss(buttonIndex);
                 });
}

void UIActionSheet::didDismiss(NSInteger buttonIndex) {
  // Shown again meanwhile: that showing owns the popover now.
  if (!m_visible && m_popover) {
    m_popover->setDelegate({});
    m_popover.reset();
    m_popoverDelegate.reset();
  }
  const UIActionSheetPtr keep = self();
  if (const auto d = delegate()) d->didDismissWithButtonIndex(keep, buttonIndex);
}
