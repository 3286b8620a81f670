#pragma once
// The transition that replaces a from-controller's view by a to-controller's view inside a kit
// container: both views go into the transition view, the appearance calls are sent, and at the
// end the to-controller's view sits where the from-controller's view was. A plain instance swaps
// the views without animation; subclasses animate the swap.

#include "Transitions/QVTransition.h"

#include "UIKit/UIImageView.h"

class QVViewControllerTransition;
using QVViewControllerTransitionPtr = std::shared_ptr<QVViewControllerTransition>;

class QVViewControllerTransition : public QVTransition {
public:
  QVViewControllerTransition();
  static QVViewControllerTransitionPtr transition() { return std::make_shared<QVViewControllerTransition>(); }

  const UIViewControllerPtr &fromViewController() const { return m_fromViewController; }
  void setFromViewController(const UIViewControllerPtr &controller) { m_fromViewController = controller; }
  const UIViewControllerPtr &toViewController() const { return m_toViewController; }
  void setToViewController(const UIViewControllerPtr &controller) { m_toViewController = controller; }
  // Pictures of the controllers' views, made on first use; null for a view of zero size.
  std::shared_ptr<UIImageView> fromViewSnapshot();
  void setFromViewSnapshot(const std::shared_ptr<UIImageView> &snapshot) { m_fromViewSnapshot = snapshot; }
  std::shared_ptr<UIImageView> toViewSnapshot();
  void setToViewSnapshot(const std::shared_ptr<UIImageView> &snapshot) { m_toViewSnapshot = snapshot; }
  // The snapshot with useSnapshots, else the controller's view.
  UIViewPtr fromView();
  UIViewPtr toView();
  // A changed direction drops the snapshots, so they are made again for it.
  void setReverse(bool reverse) override;

  CGRect fillBoundsTargetRect() const;
  CATransform3D fillBoundsScaleTransformFromTransform(const CATransform3D &transform, const CGRect &sourceRect) const;
  QString description() const;

  void beginTransition() override;
  QVTransitionRole roleForViewController(const UIViewControllerPtr &controller) const override;

protected:
  // For subclasses, which animate: animated stays YES.
  struct Animating {};
  explicit QVViewControllerTransition(Animating) {}

  void prepareTransition() override;
  void cleanupTransition() override;
  void performNonAnimatedTransition() override;
  void transitionDidEnd() override;
  QVTransitionPtr newInstance() const override { return std::make_shared<QVViewControllerTransition>(); }
  void copySettingsTo(QVTransition &copy) const override;

  void loadToView();
  void beginAppearanceTransition();
  void endAppearanceTransition();

private:
  std::shared_ptr<UIImageView> snapshotOf(const UIViewControllerPtr &controller) const;
  bool sendsAppearance() const;

  UIViewControllerPtr m_fromViewController;
  UIViewControllerPtr m_toViewController;
  std::shared_ptr<UIImageView> m_fromViewSnapshot;
  std::shared_ptr<UIImageView> m_toViewSnapshot;
};
