#pragma once
// The media picker: a navigation controller with its own screens (the album list, an album's grid,
// the access-denied page and Move and Scale) that hands a chosen photo or video, or a photo
// cropped behind a square or circular frame, to its delegate as a dictionary. A ready image (a
// photo just taken, or the current one to crop again) opens straight on Move and Scale.

#include "AssetsLibrary/ALAssetsFilter.h"
#include "AssetsLibrary/ALAssetsLibrary.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationController.h"

#include <QString>
#include <QVariantMap>

#include <memory>

class EDMediaPickerController;
using EDMediaPickerControllerPtr = std::shared_ptr<EDMediaPickerController>;

// Keys of the result dictionary; each value is its own name.
inline const QString EDMediaPickerControllerMediaType = QStringLiteral("EDMediaPickerControllerMediaType");
inline const QString EDMediaPickerControllerOriginalImage = QStringLiteral("EDMediaPickerControllerOriginalImage");
inline const QString EDMediaPickerControllerEditedImage = QStringLiteral("EDMediaPickerControllerEditedImage");
inline const QString EDMediaPickerControllerCropRect = QStringLiteral("EDMediaPickerControllerCropRect");
inline const QString EDMediaPickerControllerMediaURL = QStringLiteral("EDMediaPickerControllerMediaURL");
inline const QString EDMediaPickerControllerAssetURL = QStringLiteral("EDMediaPickerControllerAssetURL");
inline const QString EDMediaPickerControllerThumbnail = QStringLiteral("EDMediaPickerControllerThumbnail");
inline const QString EDMediaPickerControllerDuration = QStringLiteral("EDMediaPickerControllerDuration");

class EDMediaPickerControllerDelegate : public UINavigationControllerDelegate {
public:
  // A photo or video was chosen, or a crop confirmed. The picker never dismisses itself.
  virtual void mediaPickerControllerDidFinishPickingWithInfo(const EDMediaPickerControllerPtr &picker,
                                                             const QVariantMap &info) {
    (void)picker, (void)info;
  }
  // Back from the only screen, or a ready image too small.
  virtual void mediaPickerControllerDidCancel(const EDMediaPickerControllerPtr &picker) { (void)picker; }
};

class EDMediaPickerController : public UINavigationController {
public:
  // Media types: 1 photos, 2 videos, anything else both.
  static constexpr int kMediaTypePhotos = 1, kMediaTypeVideos = 2, kMediaTypeAll = 3;
  // A chosen photo is decoded only up to this many pixels.
  static constexpr double kMaximumPhotoPixels = 100e6;

  // init: photos and videos.
  EDMediaPickerController();
  // initWithMediaType:
  explicit EDMediaPickerController(int mediaType);
  // initWithImage:: photos, with the image to crop.
  explicit EDMediaPickerController(const UIImagePtr &originalImage);

  // The one photo library of the application, made on first use with photo streams off.
  static std::shared_ptr<ALAssetsLibrary> defaultAssetsLibrary();
  static ALAssetsFilterPtr assetsFilterForMediaType(int mediaType);

  int mediaType() const { return m_mediaType; }
  bool shouldCrop() const { return m_shouldCrop; }
  void setShouldCrop(bool crop) { m_shouldCrop = crop; }
  bool showCircularCrop() const { return m_showCircularCrop; }
  void setShowCircularCrop(bool circular) { m_showCircularCrop = circular; }
  bool showBackButton() const { return m_showBackButton; }
  void setShowBackButton(bool show) { m_showBackButton = show; }
  bool enforceMinimumOutputImageSize() const { return m_enforceMinimum; }
  void setEnforceMinimumOutputImageSize(bool enforce) { m_enforceMinimum = enforce; }
  // In pixels: the smallest accepted photo and the crop's output size.
  CGSize minimumOutputImageSize() const { return m_minimumOutputImageSize; }
  void setMinimumOutputImageSize(CGSize size) { m_minimumOutputImageSize = size; }
  // Bytes; 0: no limit.
  quint64 maximumVideoFileSize() const { return m_maximumVideoFileSize; }
  void setMaximumVideoFileSize(quint64 bytes) { m_maximumVideoFileSize = bytes; }
  const UIImagePtr &originalImage() const { return m_originalImage; }
  void setOriginalImage(const UIImagePtr &image) { m_originalImage = image; }

  std::shared_ptr<EDMediaPickerControllerDelegate> pickerDelegate() const { return m_pickerDelegate.lock(); }
  // Also the navigation controller's delegate.
  void setDelegate(const std::weak_ptr<EDMediaPickerControllerDelegate> &delegate);

  // The too-small alert's title for the minimum size.
  QString tooSmallTitle() const;
  // Photo dimensions in pixels below the minimum, when it is enforced.
  bool isTooSmall(const UIImagePtr &image) const;
  // The alerts of the picker's refusals, each with one "OK".
  void showTooSmallAlert() const;
  static void showNotDownloadedAlert();
  // The too-large alert for videos over the maximum (in whole MB), and for photos over
  // kMaximumPhotoPixels (no message).
  void showVideoTooLargeAlert() const;
  // The video alert's message: the maximum in whole MB, in the locale's digits.
  QString videoTooLargeMessage() const;
  static void showPhotoTooLargeAlert();
  // Back on one of the picker's screens: the only screen cancels, another pops.
  void backFromScreen();
  // The finished result, to a delegate that has one.
  void finishWithInfo(const QVariantMap &info);

  void viewDidLoad() override;

private:
  EDMediaPickerControllerPtr self() { return std::static_pointer_cast<EDMediaPickerController>(shared_from_this()); }

  int m_mediaType = kMediaTypePhotos;
  bool m_shouldCrop = true;
  bool m_showCircularCrop = false;
  bool m_showBackButton = true;
  bool m_enforceMinimum = true;
  CGSize m_minimumOutputImageSize{300, 300};
  quint64 m_maximumVideoFileSize = 0;
  UIImagePtr m_originalImage;
  std::weak_ptr<EDMediaPickerControllerDelegate> m_pickerDelegate;
};
