#include "Controllers/Teacher/Media/EDMediaPickerController.h"

#include "Controllers/Teacher/Media/EDMediaCropViewController.h"
#include "Shell/UIAlertView+BlockBased.h"
#include "Text/QVLocalizedNumber.h"
#include "UIKit/UIScreen.h"

#include "Foundation/NSLocalizedString.h"

#include <cmath>

EDMediaPickerController::EDMediaPickerController(const UIImagePtr &originalImage)
    : m_originalImage(originalImage) {}

void EDMediaPickerController::setDelegate(const std::weak_ptr<EDMediaPickerControllerDelegate> &delegate) {
  m_pickerDelegate = delegate;
  UINavigationController::setDelegate(std::weak_ptr<UINavigationControllerDelegate>(delegate.lock()));
}

QString EDMediaPickerController::tooSmallTitle() const {
  QString title = NSLocalizedString(QStringLiteral("Minimum image size should be %@x%@, please pick a new image."));
  // The two placeholders in turn, wherever the translation puts them.
  for (const CGFloat side : {m_minimumOutputImageSize.width, m_minimumOutputImageSize.height}) {
    const qsizetype at = title.indexOf(QLatin1String("%@"));
    if (at < 0) break;
    title.replace(at, 2, QVLocalizedStringFromNumber(qlonglong(std::trunc(side))));
  }
  return title;
}

bool EDMediaPickerController::isTooSmall(const UIImagePtr &image) const {
  if (!m_enforceMinimum) return false;
  const CGSize points = image->size();
  return points.width * image->scale() < m_minimumOutputImageSize.width ||
         points.height * image->scale() < m_minimumOutputImageSize.height;
}

void EDMediaPickerController::viewDidLoad() {
  UINavigationController::viewDidLoad();
  if (!m_originalImage) return;
  // The photo in screen points: its pixels at the main screen's scale.
  const UIImagePtr image = UIImage::imageWithCGImage(m_originalImage->CGImage(), UIScreen::mainScreen()->scale(),
                                                     m_originalImage->imageOrientation());
  if (isTooSmall(image)) {
    ED::alertViewWithSelectedIndexHandler(tooSmallTitle(), QString(), NSLocalizedString(QStringLiteral("OK")),
                                          [](NSInteger) {})
        ->show();
    if (const auto d = pickerDelegate()) d->mediaPickerControllerDidCancel(self());
    return;
  }
  auto crop = std::make_shared<EDMediaCropViewController>(image);
  crop->setMediaPickerController(self());
  pushViewControllerAnimated(crop, false);
}
