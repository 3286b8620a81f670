#pragma once
// The kit's popover controller for both idioms. Each presentation decides whether the platform
// popover may be used (a tablet, or a phone in one of the two applications that may, and no theme
// or a page theme); otherwise, and for good once it has happened, the controller shows its own
// popover: a transparent full-size button over the anchor view's superview holding the themed
// chrome, placed above or below the anchor, following the content's preferred size and theme,
// shrinking out of the keyboard's way and dismissed by a tap outside. One custom popover is shown
// at a time across the process.

#include "ViewControllers/QVPopoverControllerBackgroundButton.h"
#include "Views/QVPopoverView.h"

#include "UIKit/UIPopoverController.h"

#include <memory>
#include <optional>

class NSNotification;
class QVTheme;
class QVPopoverController;
using QVPopoverControllerPtr = std::shared_ptr<QVPopoverController>;

class QVPopoverController : public UIPopoverController {
public:
  // initWithContentViewController:, then the keyboard notifications are observed.
  explicit QVPopoverController(const UIViewControllerPtr &contentViewController);
  ~QVPopoverController() override;

  // Observes the content's preferred size and, for a kit controller, its theme (which the popover
  // takes when it has one). A nil controller is kept but not handed to the platform.
  void setContentViewController(const UIViewControllerPtr &controller) override;
  const UIViewControllerPtr &qvContentViewController() const { return m_qvContentViewController; }

  // The platform popover when it is legal and the controller has not gone custom (cream for a
  // page theme); otherwise the kit's own. The own popover does not read the directions or the flag.
  void presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(const CGRect &rect, const UIViewPtr &view,
                                                                    NSUInteger arrowDirections, bool animated) override;
  // Only where the platform popover is legal; otherwise logs and shows nothing.
  void presentPopoverFromBarButtonItemPermittedArrowDirectionsAnimated(const std::shared_ptr<UIBarButtonItem> &item,
                                                                       NSUInteger arrowDirections,
                                                                       bool animated) override;
  // The own popover fades out and tells the delegate it went; the platform's closes as it does.
  void dismissPopoverAnimated(bool animated) override;
  void setPopoverContentSizeAnimated(const CGSize &size, bool animated) override;
  void setPassthroughViews(const std::vector<UIViewPtr> &views) override;

  // Makes the own popover's views when they are not there yet.
  void setInternalPadding(CGFloat padding);
  // Kept by the chrome (NO and nothing without one).
  bool arrowHidden() const { return m_qvPopoverView && m_qvPopoverView->arrowHidden(); }
  void setArrowHidden(bool hidden) { setArrowHiddenAnimated(hidden, false); }
  void setArrowHiddenAnimated(bool hidden, bool animated);

  const std::shared_ptr<QVTheme> &theme() const { return m_theme; }
  void setTheme(const std::shared_ptr<QVTheme> &theme) { m_theme = theme; }
  bool isCustomPopover() const { return m_isCustomPopover; }
  void setIsCustomPopover(bool custom) { m_isCustomPopover = custom; }
  // A paper page theme or one derived from it.
  bool isPageTheme() const;
  bool isLegalUIKitPopover() const;

  // Worked out once per process: a tablet, or a phone in one of the two applications allowed.
  static bool isLegalUIKitPopoverPlatform();
  static bool isLegalUIKitPopoverPlatformForBundleIdentifier(const QString &bundleIdentifier);
  static QVPopoverControllerPtr currentPopover();
  static void setCurrentPopover(const QVPopoverControllerPtr &popover);

  // The own popover's views (null until first needed).
  const QVPopoverControllerBackgroundButtonPtr &backgroundButton() const { return m_qvBackgroundButton; }
  const QVPopoverViewPtr &popoverView() const { return m_qvPopoverView; }

  // Steps of the own popover. Creation, release, loadView, the presentations and the dismissal
  // are overlay call sites over the own* steps.
  void loadView();
  void ownLoadView();
  void ownPresentFromRect(const CGRect &rect, const UIViewPtr &view, NSUInteger arrowDirections, bool animated);
  void ownPresentFromBarButtonItem(const std::shared_ptr<UIBarButtonItem> &item, NSUInteger arrowDirections,
                                   bool animated);
  void ownDismissPopoverAnimated(bool animated);
  void _layoutContent();
  void _setPositionAndDirectionForContentSize(CGSize size);
  void onBackgroundTouch();
  void keyboardWillShow(const NSNotification &notification);
  void keyboardDidHide(const NSNotification &notification);
  void iPhonePopoverAnimationDidDisappear(const QString &animationID, bool finished, void *context);

private:
  void contentSizeDidChange(CGSize size);
  void contentThemeDidChange();
  void stopObservingContent();
  void ensureViews();
  bool backgroundButtonIsShown() const { return m_qvBackgroundButton && m_qvBackgroundButton->superview(); }

  UIViewControllerPtr m_qvContentViewController;
  QVPopoverControllerBackgroundButtonPtr m_qvBackgroundButton;
  QVPopoverViewPtr m_qvPopoverView;
  CGRect m_qvFromRect = CGRectZero;
  std::shared_ptr<QVTheme> m_theme;
  bool m_isCustomPopover = false;
  // The observed content's last preferred size and the observation tokens.
  CGSize m_observedContentSize = CGSizeZero;
  NSInteger m_contentSizeToken = 0;
  NSInteger m_themeToken = 0;
};

namespace QV::testing {
// Forgets the legal-platform answer kept for the process, so a test can switch the device.
void resetPopoverPlatformAnswer();
} // namespace QV::testing
