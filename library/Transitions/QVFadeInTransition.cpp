#include "Transitions/QVFadeInTransition.h"

#include "UIKit/UIScreen.h"

void QVFadeInTransition::prepareTransition() {
  QVViewControllerTransition::prepareTransition();
  if (const UIViewPtr to = toView()) {
    to->setAlpha(0);
    to->layer()->setShouldRasterize(true);
    to->layer()->setRasterizationScale(UIScreen::mainScreen()->scale());
  }
}

void QVFadeInTransition::performTransition() {
  if (const UIViewPtr to = toView()) to->setAlpha(1);
}

void QVFadeInTransition::cleanupTransition() {
  if (const UIViewPtr from = fromView()) from->setAlpha(1);
  if (const UIViewPtr to = toView()) to->layer()->setShouldRasterize(false);
  QVViewControllerTransition::cleanupTransition();
}
