#pragma once
// Shows a content controller over a blurred backdrop of whatever lies behind it, presented so that
// the presenting screen stays visible underneath.

#include "UIKit/UIViewController.h"
#include "UIKit/_UIBackdropView.h"

class QVBackdropContentViewController;
using QVBackdropContentViewControllerPtr = std::shared_ptr<QVBackdropContentViewController>;

class QVBackdropContentViewController : public UIViewController {
public:
  // Style 2010, the private over-full-screen presentation, then the content (the view loads).
  static QVBackdropContentViewControllerPtr initWithContentViewController(const UIViewControllerPtr &content);
  QVBackdropContentViewController();
  ~QVBackdropContentViewController() override;

  NSInteger backdropViewPrivateStyle() const { return m_backdropViewPrivateStyle; }
  // A loaded backdrop changes to the new style at once.
  void setBackdropViewPrivateStyle(NSInteger style);
  UIViewControllerPtr contentViewController() const { return m_contentViewController; }
  // A replaced controller leaves this parent; null leaves none.
  void setContentViewController(const UIViewControllerPtr &controller);

  std::shared_ptr<_UIBackdropView> backdropView() const;
  void loadView() override;

private:
  void detach(const UIViewControllerPtr &controller);

  NSInteger m_backdropViewPrivateStyle = 2010;
  UIViewControllerPtr m_contentViewController;
};
