#pragma once
// A split container whose left child sits in the left pane in landscape and, in every other
// orientation, moves into a popover opened from a bar button item the delegate places. On the
// phone the item is placed but no popover is made: the left child stays where it is.

#include "ViewControllers/QVSplitViewController.h"

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIPopoverController.h"

class QVSplitPopViewController;
using QVSplitPopViewControllerPtr = std::shared_ptr<QVSplitPopViewController>;

class QVSplitPopViewControllerDelegate {
public:
  virtual ~QVSplitPopViewControllerDelegate() = default;
  virtual UIInterfaceOrientation currentInterfaceOrientation() = 0;
  // The delegate puts an item on one of its bars and answers it.
  virtual UIBarButtonItemPtr addBarButtonItemForPopover(const QVSplitPopViewControllerPtr &controller) = 0;
  virtual void removeBarButtonItemForPopoverBarButtonItem(const QVSplitPopViewControllerPtr &controller,
                                                          const UIBarButtonItemPtr &item) = 0;
  virtual void didSwitchToPopover(const QVSplitPopViewControllerPtr &controller, bool popover) {
    (void)controller, (void)popover;
  }
  virtual void showingPopover(const QVSplitPopViewControllerPtr &controller, bool showing) {
    (void)controller, (void)showing;
  }
};

class QVSplitPopViewController : public QVSplitViewController, public UIPopoverControllerDelegate {
public:
  // style 1: the popover's background is clear.
  explicit QVSplitPopViewController(Token token, const QString &nibName = {},
                                    const std::shared_ptr<NSBundle> &bundle = nullptr);
  ~QVSplitPopViewController() override;

  void releaseViews() override;

  // Must be set before the view is shown.
  std::shared_ptr<QVSplitPopViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<QVSplitPopViewControllerDelegate> &delegate) { m_delegate = delegate; }
  bool popoverMode() const { return m_popoverMode; }
  const UIPopoverControllerPtr &popover() const { return m_popover; }
  const UIBarButtonItemPtr &barButtonPopSource() const { return m_barButtonPopSource; }
  CGSize popoverContentSize() const { return m_popoverContentSize; }
  void setPopoverContentSize(const CGSize &size) { m_popoverContentSize = size; }
  NSInteger style() const { return m_style; }
  void setStyle(NSInteger style) { m_style = style; }
  const UIPopoverBackgroundViewClass &popoverBackgroundViewClass() const { return m_popoverBackgroundViewClass; }
  void setPopoverBackgroundViewClass(const UIPopoverBackgroundViewClass &cls) { m_popoverBackgroundViewClass = cls; }

  void viewWillAppear(bool animated) override;
  void willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;
  void viewDidLayoutSubviews() override;
  void setEditingAnimated(bool editing, bool animated) override;

  // The two landscape orientations give split mode, every other value popover mode.
  void setupModeForOrientation(UIInterfaceOrientation orientation);
  void setupSplitMode();
  void setupPopoverMode();
  // Opens the popover from the sender when it is a bar button item, else from the stored item.
  void onPopoverButtonClick(const UIActionTargetPtr &sender);
  void dismissPopoverAnimated(bool animated);

  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;
  void popoverControllerDidDismissPopover(const UIPopoverControllerPtr &popoverController) override;

private:
  QVSplitPopViewControllerPtr self();
  void dropBarButtonItem();

  std::weak_ptr<QVSplitPopViewControllerDelegate> m_delegate;
  bool m_popoverMode = false;
  UIPopoverControllerPtr m_popover;
  UIBarButtonItemPtr m_barButtonPopSource;
  // The control of a custom-view item that was given the click action.
  std::weak_ptr<UIControl> m_sourceControl;
  CGSize m_popoverContentSize{0, 0};
  NSInteger m_style = 1;
  UIPopoverBackgroundViewClass m_popoverBackgroundViewClass;
};
