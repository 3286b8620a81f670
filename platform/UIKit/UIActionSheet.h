#pragma once
// A choice of actions. Buttons given at creation are indexed destructive first, then the others,
// then cancel; buttons added later append (the cancel index stays). On a phone the sheet rises
// along the bottom of the alert-level window, cancel included; on a tablet it shows in a popover,
// where the cancel button is left out and a tap outside answers the cancel index (-1 without one).

#include "UIView.h"
#include "_UIAlertButtonTitles.h"

#include "Foundation/NSObjCRuntime.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class UIActionSheet;
class UIBarButtonItem;
class UIButton;
class UIPopoverController;
class UITabBar;
class UIToolbar;
class _UIAlertContentView;
using UIActionSheetPtr = std::shared_ptr<UIActionSheet>;

class UIActionSheetDelegate {
public:
  virtual ~UIActionSheetDelegate() = default;
  // actionSheet:clickedButtonAtIndex: — a tapped button (or, in a popover, a tap outside with the
  // cancel index), before the sheet goes.
  virtual void clickedButtonAtIndex(const UIActionSheetPtr &actionSheet, NSInteger buttonIndex) {
    (void)actionSheet, (void)buttonIndex;
  }
  // actionSheetCancel: — the system took the sheet away without a tap.
  virtual void actionSheetCancel(const UIActionSheetPtr &actionSheet) { (void)actionSheet; }
  virtual void willDismissWithButtonIndex(const UIActionSheetPtr &actionSheet, NSInteger buttonIndex) {
    (void)actionSheet, (void)buttonIndex;
  }
  virtual void didDismissWithButtonIndex(const UIActionSheetPtr &actionSheet, NSInteger buttonIndex) {
    (void)actionSheet, (void)buttonIndex;
  }
};

class UIActionSheet : public UIView {
public:
  // How wide the sheet is in a popover.
  static constexpr CGFloat kPopoverWidth = 272;

  UIActionSheet();
  // initWithTitle:delegate:cancelButtonTitle:destructiveButtonTitle:otherButtonTitles: (the
  // nil-terminated list becomes a list). A null title means no such button; an empty one is a
  // button.
  UIActionSheet(const QString &title, const std::weak_ptr<UIActionSheetDelegate> &delegate,
                const QString &cancelButtonTitle, const QString &destructiveButtonTitle,
                const QStringList &otherButtonTitles = {});
  ~UIActionSheet() override;

  QString title() const { return m_title; }
  void setTitle(const QString &title);
  std::shared_ptr<UIActionSheetDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<UIActionSheetDelegate> &delegate) { m_delegate = delegate; }

  // Appends a button; answers its index.
  NSInteger addButtonWithTitle(const QString &title);
  NSInteger numberOfButtons() const { return m_buttonTitles.count(); }
  // Empty for an index out of range.
  QString buttonTitleAtIndex(NSInteger buttonIndex) const;
  // -1 when there is none.
  NSInteger cancelButtonIndex() const { return m_cancelButtonIndex; }
  void setCancelButtonIndex(NSInteger buttonIndex);
  NSInteger destructiveButtonIndex() const { return m_destructiveButtonIndex; }
  void setDestructiveButtonIndex(NSInteger buttonIndex);
  // The first button that is neither cancel nor destructive; -1 when there is none.
  NSInteger firstOtherButtonIndex() const;
  // The view of the button at an index (its title label may be restyled); null out of range or
  // for the cancel button of a sheet in a popover.
  std::shared_ptr<UIButton> buttonAtIndex(NSInteger buttonIndex) const;

  // Showing. Showing a visible sheet again does nothing.
  void showInView(const UIViewPtr &view);
  void showFromTabBar(const std::shared_ptr<UITabBar> &tabBar);
  void showFromToolbar(const std::shared_ptr<UIToolbar> &toolbar);
  void showFromBarButtonItemAnimated(const std::shared_ptr<UIBarButtonItem> &item, bool animated);
  void showFromRectInViewAnimated(const CGRect &rect, const UIViewPtr &view, bool animated);
  // In a popover on either idiom: its arrow at `rect` of `view` in one of `directions`
  // (UIPopoverArrowDirection bits), `views` staying touchable, the popover background style.
  void presentFromRectInViewDirectionAllowInteractionWithViewsBackgroundStyleAnimated(
      const CGRect &rect, const UIViewPtr &view, NSUInteger directions, const std::vector<UIViewPtr> &views,
      NSInteger backgroundStyle, bool animated);

  // Takes the sheet away as if the button had been tapped, without clicked: will-dismiss, then
  // did-dismiss once it has gone. 2147483647 names no button.
  void dismissWithClickedButtonIndexAnimated(NSInteger buttonIndex, bool animated);
  bool isVisible() const { return m_visible; }

  CGSize sizeThatFits(const CGSize &size) const override;
  void layoutSubviews() override;

  // Platform layer: the popover a shown sheet is in (null in the phone form).
  std::shared_ptr<UIPopoverController> popoverController() const { return m_popover; }

private:
  class PopoverDelegate;
  UIActionSheetPtr self() { return std::static_pointer_cast<UIActionSheet>(shared_from_this()); }
  void install() const;
  void updateButtons();
  bool beginShowing();
  void showAtBottom();
  void showInPopover(const CGRect &rect, const UIViewPtr &view, const std::shared_ptr<UIBarButtonItem> &item,
                     NSUInteger directions, const std::vector<UIViewPtr> &passthrough, NSInteger backgroundStyle,
                     bool animated);
  void buttonTapped(NSInteger buttonIndex);
  void tappedOutside();
  void didDismiss(NSInteger buttonIndex);

  QString m_title;
  std::weak_ptr<UIActionSheetDelegate> m_delegate;
  _UIAlertButtonTitles m_buttonTitles;
  NSInteger m_cancelButtonIndex = -1;
  NSInteger m_destructiveButtonIndex = -1;
  bool m_visible = false;
  std::shared_ptr<_UIAlertContentView> m_content;
  std::shared_ptr<UIPopoverController> m_popover;
  std::shared_ptr<PopoverDelegate> m_popoverDelegate;
};
