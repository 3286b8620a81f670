#include "Controllers/Teacher/Media/EDMediaPickerController.h"

#include "Controllers/Teacher/Media/EDMediaCropViewController.h"
#include "Controllers/Teacher/Media/EDMediaGroupPickerViewController.h"
#include "Shell/UIAlertView+BlockBased.h"
#include "Text/QVLocalizedNumber.h"
#include "UIKit/UIScreen.h"

#include "Foundation/NSLocalizedString.h"

#include <cmath>
#include <mutex>

EDMediaPickerController::EDMediaPickerController() : EDMediaPickerController(kMediaTypeAll) {}

EDMediaPickerController::EDMediaPickerController(int mediaType) : m_mediaType(mediaType) {}

EDMediaPickerController::EDMediaPickerController(const UIImagePtr &originalImage)
    : m_originalImage(originalImage) {}

std::shared_ptr<ALAssetsLibrary> EDMediaPickerController::defaultAssetsLibrary() {
  static std::once_flag once;
  static std::shared_ptr<ALAssetsLibrary> library;
  std::call_once(once, [] {
    library = std::make_shared<ALAssetsLibrary>();
    ALAssetsLibrary::disableSharedPhotoStreamsSupport();
  });
  return library;
}

ALAssetsFilterPtr EDMediaPickerController::assetsFilterForMediaType(int mediaType) {
  if (mediaType == kMediaTypePhotos) return ALAssetsFilter::allPhotos();
  if (mediaType == kMediaTypeVideos) return ALAssetsFilter::allVideos();
  return ALAssetsFilter::allAssets();
}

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

namespace {

void EDMediaPickerController_alert(const QString &title, const QString &message = {}) {
  ED::alertViewWithSelectedIndexHandler(title, message, NSLocalizedString(QStringLiteral("OK")), [](NSInteger) {})
      ->show();
}

} // namespace

void EDMediaPickerController::showTooSmallAlert() const { EDMediaPickerController_alert(tooSmallTitle()); }

void EDMediaPickerController::showNotDownloadedAlert() {
  EDMediaPickerController_alert(
      NSLocalizedString(QStringLiteral("The asset you have selected has not been downloaded to your device.")));
}

QString EDMediaPickerController::videoTooLargeMessage() const {
  const qlonglong megabytes = std::llround(double(m_maximumVideoFileSize) / (1024.0 * 1024.0));
  return NSLocalizedString(QStringLiteral("Files added from this device cannot be larger than %@ MB."))
      .replace(QLatin1String("%@"), QVLocalizedStringFromNumber(megabytes));
}

void EDMediaPickerController::showVideoTooLargeAlert() const {
  EDMediaPickerController_alert(NSLocalizedString(QStringLiteral("This file is too large")), videoTooLargeMessage());
}

void EDMediaPickerController::showPhotoTooLargeAlert() {
  EDMediaPickerController_alert(NSLocalizedString(QStringLiteral("This file is too large")));
}

void EDMediaPickerController::backFromScreen() {
  if (viewControllers().size() == 1) {
    if (const auto d = pickerDelegate()) d->mediaPickerControllerDidCancel(self());
    return;
  }
  popViewControllerAnimated(true);
}

void EDMediaPickerController::finishWithInfo(const QVariantMap &info) {
  if (const auto d = pickerDelegate()) d->mediaPickerControllerDidFinishPickingWithInfo(self(), info);
}

void EDMediaPickerController::viewDidLoad() {
  UINavigationController::viewDidLoad();
  if (!m_originalImage) {
    pushViewControllerAnimated(std::make_shared<EDMediaGroupPickerViewController>(m_mediaType, self()), false);
    return;
  }
  // The photo in screen points: its pixels at the main screen's scale.
  const UIImagePtr image = UIImage::imageWithCGImage(m_originalImage->CGImage(), UIScreen::mainScreen()->scale(),
                                                     m_originalImage->imageOrientation());
  if (isTooSmall(image)) {
    showTooSmallAlert();
    if (const auto d = pickerDelegate()) d->mediaPickerControllerDidCancel(self());
    return;
  }
  auto crop = std::make_shared<EDMediaCropViewController>(image);
  crop->setMediaPickerController(self());
  pushViewControllerAnimated(crop, false);
}
