#pragma once
// The new view fades in over the old one, which stays as it is; the new view's layer is
// rasterized at the screen's scale while it fades.

#include "Transitions/QVViewControllerTransition.h"

class QVFadeInTransition : public QVViewControllerTransition {
public:
  QVFadeInTransition() : QVViewControllerTransition(Animating{}) {}
  static std::shared_ptr<QVFadeInTransition> transition() { return std::make_shared<QVFadeInTransition>(); }

protected:
  void prepareTransition() override;
  void performTransition() override;
  void cleanupTransition() override;
  QVTransitionPtr newInstance() const override { return std::make_shared<QVFadeInTransition>(); }
};
