#include "CABackdropLayer.h"

void CABackdropLayer::setBlurRadius(CGFloat radius) {
  if (radius == m_blurRadius || !(radius >= 0)) return;
  m_blurRadius = radius;
  changed(QStringLiteral("blurRadius"));
}
