#include "Transitions/QVCrossfadeTransition.h"

void QVCrossfadeTransition::prepareTransition() {
  QVViewControllerTransition::prepareTransition();
  if (const UIViewPtr to = toView()) to->setAlpha(0);
}

void QVCrossfadeTransition::performTransition() {
  if (const UIViewPtr to = toView()) to->setAlpha(1);
  if (const UIViewPtr from = fromView()) from->setAlpha(0);
}

void QVCrossfadeTransition::cleanupTransition() {
  if (const UIViewPtr from = fromView()) from->setAlpha(1);
  QVViewControllerTransition::cleanupTransition();
}
