#include "Transitions/QVSlideTransition.h"

void QVSlideTransition::copySettingsTo(QVTransition &copy) const {
  QVViewControllerTransition::copySettingsTo(copy);
  static_cast<QVSlideTransition &>(copy).m_type = m_type;
}

CGRect QVSlideTransition::slid(CGRect frame, CGFloat sign) {
  const CGFloat s = reverse() ? -sign : sign;
  const CGSize size = toView() ? toView()->bounds().size : CGSizeZero;
  switch (m_type) {
  case QVSlideTransitionTypeRight: frame.origin.x = -s * size.width; break;
  case QVSlideTransitionTypeLeft: frame.origin.x = s * size.width; break;
  case QVSlideTransitionTypeDown: frame.origin.y = -s * size.height; break;
  case QVSlideTransitionTypeUp: frame.origin.y = s * size.height; break;
  default: break;
  }
  return frame;
}

void QVSlideTransition::prepareTransition() {
  QVViewControllerTransition::prepareTransition();
  if (const UIViewPtr to = toView()) to->setFrame(slid(to->frame(), 1));
}

void QVSlideTransition::performTransition() {
  const UIViewPtr from = fromView();
  const UIViewPtr to = toView();
  if (to && from) to->setFrame(from->frame());
  if (from) {
    from->setFrame(slid(from->frame(), -1));
    from->setAlpha(0);
  }
}

void QVSlideTransition::cleanupTransition() {
  QVViewControllerTransition::cleanupTransition();
  if (const UIViewPtr from = fromView()) from->setAlpha(1);
}
