#pragma once
// The new view fades in while the old one fades out.

#include "Transitions/QVViewControllerTransition.h"

class QVCrossfadeTransition : public QVViewControllerTransition {
public:
  QVCrossfadeTransition() : QVViewControllerTransition(Animating{}) {}
  static std::shared_ptr<QVCrossfadeTransition> transition() { return std::make_shared<QVCrossfadeTransition>(); }

protected:
  void prepareTransition() override;
  void performTransition() override;
  void cleanupTransition() override;
  QVTransitionPtr newInstance() const override { return std::make_shared<QVCrossfadeTransition>(); }
};
