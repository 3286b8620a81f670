#include "Views/QVImageView.h"

void QVImageView::drawRect(const CGRect &rect) {
  if (m_image) m_image->drawInRect(rect);
}
