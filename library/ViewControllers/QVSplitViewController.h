#pragma once
// Two child controllers in one view: a left pane, a divider and a right pane side by side, or in
// portrait the right pane stacked under a horizontal divider with the left pane parked outside.

#include "ViewControllers/QVViewController.h"

#include "UIKit/UIImageView.h"
#include "UIKit/_UIBackdropView.h"

class QVSplitViewController;
using QVSplitViewControllerPtr = std::shared_ptr<QVSplitViewController>;

class QVSplitViewController : public QVViewController {
public:
  explicit QVSplitViewController(Token token, const QString &nibName = {},
                                 const std::shared_ptr<NSBundle> &bundle = nullptr);
  ~QVSplitViewController() override;

  void initCommon() override;
  void releaseViews() override;

  // The first pane's size along the split: the left pane's width side by side, the divider's
  // distance from the top when stacked. A changed value lays out again.
  CGFloat distance() const { return m_distance; }
  void setDistance(CGFloat distance);
  // Negative values count as 0.
  CGFloat dividerWidth() const { return m_dividerWidth; }
  void setDividerWidth(CGFloat width) { m_dividerWidth = width; }
  UIColorPtr dividerColor() const { return m_dividerColor; }
  void setDividerColor(const UIColorPtr &color) { m_dividerColor = color; }
  UIImagePtr dividerImage() const { return m_dividerImage; }
  void setDividerImage(const UIImagePtr &image) { m_dividerImage = image; }
  // The width a parked left pane takes when it has none yet.
  CGFloat leftViewControllerWidth() const { return m_leftViewControllerWidth; }
  void setLeftViewControllerWidth(CGFloat width) { m_leftViewControllerWidth = width; }
  bool showLeftViewInPortrait() const { return m_showLeftViewInPortrait; }
  void setShowLeftViewInPortrait(bool show) { m_showLeftViewInPortrait = show; }
  bool ignoresDistanceInPortrait() const { return m_ignoresDistanceInPortrait; }
  void setIgnoresDistanceInPortrait(bool ignores) { m_ignoresDistanceInPortrait = ignores; }
  // Read when the view loads.
  bool usesBackdropView() const { return m_usesBackdropView; }
  void setUsesBackdropView(bool uses) { m_usesBackdropView = uses; }
  // Lay out only in viewDidLayoutSubviews.
  bool usesDidLayoutSubviews() const { return m_usesDidLayoutSubviews; }
  void setUsesDidLayoutSubviews(bool uses) { m_usesDidLayoutSubviews = uses; }

  const UIViewControllerPtr &leftViewController() const { return m_leftViewController; }
  // The same controller again changes nothing; null empties the pane.
  virtual void setLeftViewController(const UIViewControllerPtr &controller);
  const UIViewControllerPtr &rightViewController() const { return m_rightViewController; }
  virtual void setRightViewController(const UIViewControllerPtr &controller);

  // The panes the children's views fill, the divider (made by the first layout) and the blur
  // behind the panes; null while the view is not loaded.
  const UIViewPtr &leftView() const { return m_leftView; }
  const UIViewPtr &rightView() const { return m_rightView; }
  const std::shared_ptr<UIImageView> &dividerView() const { return m_divider; }
  const std::shared_ptr<_UIBackdropView> &backdropView() const { return m_backdropView; }

  void setEditingAnimated(bool editing, bool animated) override;
  bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const override;
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidLayoutSubviews() override;
  void willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;
  void willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;
  void didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) override;

  // Places the panes and the divider for the status bar's orientation; only with the view loaded.
  void _layout();

private:
  void replaceChild(UIViewControllerPtr &slot, const UIViewControllerPtr &controller, const UIViewPtr &pane);
  void layoutUnlessDeferred() {
    if (!m_usesDidLayoutSubviews) _layout();
  }

  CGFloat m_distance = 216;
  CGFloat m_dividerWidth = 1;
  UIColorPtr m_dividerColor;
  UIImagePtr m_dividerImage;
  CGFloat m_leftViewControllerWidth = 320;
  bool m_showLeftViewInPortrait = false;
  bool m_ignoresDistanceInPortrait = false;
  bool m_usesBackdropView = false;
  bool m_usesDidLayoutSubviews = false;
  UIViewControllerPtr m_leftViewController;
  UIViewControllerPtr m_rightViewController;
  UIViewPtr m_leftView;
  UIViewPtr m_rightView;
  std::shared_ptr<UIImageView> m_divider;
  std::shared_ptr<_UIBackdropView> m_backdropView;
};
