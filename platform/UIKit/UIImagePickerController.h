#pragma once
// The image picker with the camera as its source. This device's camera is a folder of pictures
// under the data folder, named by the device setting "camera.folder" (set up by a test or a demo):
// the viewfinder shows the folder's next picture, and the shutter takes it. Without such a folder
// there is no camera. The photo library is the asset library's (the media picker reads it).

#include "UIKit/UIButton.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UINavigationController.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

enum UIImagePickerControllerSourceType : NSInteger {
  UIImagePickerControllerSourceTypePhotoLibrary = 0,
  UIImagePickerControllerSourceTypeCamera = 1,
  UIImagePickerControllerSourceTypeSavedPhotosAlbum = 2,
};

enum UIImagePickerControllerCameraDevice : NSInteger {
  UIImagePickerControllerCameraDeviceRear = 0,
  UIImagePickerControllerCameraDeviceFront = 1,
};

// Uniform types of the media.
inline const QString kUTTypeImage = QStringLiteral("public.image");
inline const QString kUTTypeMovie = QStringLiteral("public.movie");

// Keys of the result.
inline const QString UIImagePickerControllerMediaType = QStringLiteral("UIImagePickerControllerMediaType");
inline const QString UIImagePickerControllerOriginalImage = QStringLiteral("UIImagePickerControllerOriginalImage");
inline const QString UIImagePickerControllerEditedImage = QStringLiteral("UIImagePickerControllerEditedImage");
inline const QString UIImagePickerControllerCropRect = QStringLiteral("UIImagePickerControllerCropRect");
inline const QString UIImagePickerControllerMediaURL = QStringLiteral("UIImagePickerControllerMediaURL");

inline const QString kCameraFolderSetting = QStringLiteral("camera.folder");

class UIImagePickerController;
using UIImagePickerControllerPtr = std::shared_ptr<UIImagePickerController>;

class UIImagePickerControllerDelegate : public UINavigationControllerDelegate {
public:
  virtual void imagePickerControllerDidFinishPickingMediaWithInfo(const UIImagePickerControllerPtr &picker,
                                                                   const QVariantMap &info) {
    (void)picker, (void)info;
  }
  // Without an override the picker dismisses itself.
  virtual void imagePickerControllerDidCancel(const UIImagePickerControllerPtr &picker);
};

class UIImagePickerController : public UINavigationController {
public:
  UIImagePickerController();

  // The camera only with a camera folder; the photo library and saved photos always.
  static bool isSourceTypeAvailable(UIImagePickerControllerSourceType sourceType);
  // Both cameras are the one folder.
  static bool isCameraDeviceAvailable(UIImagePickerControllerCameraDevice cameraDevice);
  // The camera folder in use, inside the data folder; empty without one.
  static QString cameraFolderPath();

  UIImagePickerControllerSourceType sourceType() const { return m_sourceType; }
  void setSourceType(UIImagePickerControllerSourceType sourceType) { m_sourceType = sourceType; }
  UIImagePickerControllerCameraDevice cameraDevice() const { return m_cameraDevice; }
  void setCameraDevice(UIImagePickerControllerCameraDevice device) { m_cameraDevice = device; }
  const QStringList &mediaTypes() const { return m_mediaTypes; }
  void setMediaTypes(const QStringList &types) { m_mediaTypes = types; }
  bool allowsEditing() const { return m_allowsEditing; }
  void setAllowsEditing(bool allows) { m_allowsEditing = allows; }
  std::shared_ptr<UIImagePickerControllerDelegate> pickerDelegate() const { return m_pickerDelegate.lock(); }
  // Also the navigation controller's delegate.
  void setDelegate(const std::weak_ptr<UIImagePickerControllerDelegate> &delegate);

  // initWithSourceImageData:cropRect:: the picker edits the given picture, starting from the crop.
  // False (and nothing kept) when the data is no picture.
  bool initWithSourceImageDataCropRect(const QByteArray &data, const CGRect &cropRect);
  const UIImagePtr &sourceImage() const { return m_sourceImage; }
  CGRect sourceCropRect() const { return m_sourceCropRect; }

  // Extra properties kept for whoever set them (the cropping form's options).
  const QVariantMap &properties() const { return m_properties; }
  void setProperties(const QVariantMap &properties) { m_properties = properties; }

  // The picture the viewfinder shows (nil: the folder has none).
  const UIImagePtr &viewfinderImage() const { return m_viewfinderImage; }
  const UIButtonPtr &shutterButton() const { return m_shutterButton; }
  const UIButtonPtr &cancelButton() const { return m_cancelButton; }

  // The shutter: the shown picture goes to the delegate, and the next one is shown.
  void takePicture();
  void cancelTapped();

  void viewDidLoad() override;

private:
  UIImagePickerControllerPtr self() {
    return std::static_pointer_cast<UIImagePickerController>(shared_from_this());
  }
  void showNextPicture();

  UIImagePickerControllerSourceType m_sourceType = UIImagePickerControllerSourceTypePhotoLibrary;
  UIImagePickerControllerCameraDevice m_cameraDevice = UIImagePickerControllerCameraDeviceRear;
  QStringList m_mediaTypes{kUTTypeImage};
  bool m_allowsEditing = false;
  std::weak_ptr<UIImagePickerControllerDelegate> m_pickerDelegate;
  QVariantMap m_properties;
  UIImagePtr m_sourceImage;
  CGRect m_sourceCropRect = CGRectZero;
  UIImagePtr m_viewfinderImage;
  UIImageViewPtr m_viewfinder;
  UIButtonPtr m_shutterButton;
  UIButtonPtr m_cancelButton;
};
