#include "Views/QVToolbarItemBackground.h"

void QVToolbarItemBackground::QVToolbarUpdateForMiniBarState(bool mini) {
  const UIImagePtr art =
      UIImage::imageNamed(mini ? QStringLiteral("nav-button-iPhone-Landscape.png") : QStringLiteral("nav-button.png"));
  const UIImagePtr stretched = art ? art->stretchableImageWithLeftCapWidth(5, 5) : nullptr;
  setImage(stretched);
  CGRect frame = this->frame();
  // A missing image leaves the height alone.
  if (stretched) frame.size.height = stretched->size().height;
  setFrame(frame);
}
