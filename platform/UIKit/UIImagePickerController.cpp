#include "UIImagePickerController.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSPathContainment.h"
#include "Foundation/NSPathUtilities.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UIColor.h"
#include "Services/DeviceSettings.h"
#include "UIKit/UIViewController.h"

#include <QDir>
#include <QHash>
#include <QImageReader>

#include <mutex>

void UIImagePickerControllerDelegate::imagePickerControllerDidCancel(const UIImagePickerControllerPtr &picker) {
  if (picker) picker->dismissViewControllerAnimatedCompletion(true);
}

namespace {

// Which picture each camera folder shows next: the camera goes on through the folder, picker
// after picker, and starts again after the last.
int UIImagePickerController_takeNextIndex(const QString &folder, int count) {
  static std::mutex mutex;
  static QHash<QString, int> next;
  std::lock_guard lock(mutex);
  const int index = next.value(folder) % count;
  next[folder] = index + 1;
  return index;
}

QStringList UIImagePickerController_pictures(const QString &folder) {
  QStringList pictures;
  for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
    const QString path = folder + QLatin1Char('/') + name;
    if (platform::isInsideFolder(path, folder) && QImageReader(path).canRead()) pictures << path;
  }
  return pictures;
}

} // namespace

UIImagePickerController::UIImagePickerController() = default;

QString UIImagePickerController::cameraFolderPath() {
  const QString relative = platform::readDeviceSettings().value(kCameraFolderSetting).toString();
  if (relative.isEmpty()) return {};
  const QString data = platform::dataDirectory();
  const QString path = QDir::cleanPath(data + QLatin1Char('/') + relative);
  // The camera stays inside the data folder, whatever the profile says.
  if (!platform::isInsideFolder(path, data) || !QFileInfo(path).isDir()) return {};
  return path;
}

bool UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType sourceType) {
  if (sourceType == UIImagePickerControllerSourceTypeCamera) return !cameraFolderPath().isEmpty();
  return sourceType == UIImagePickerControllerSourceTypePhotoLibrary ||
         sourceType == UIImagePickerControllerSourceTypeSavedPhotosAlbum;
}

bool UIImagePickerController::isCameraDeviceAvailable(UIImagePickerControllerCameraDevice cameraDevice) {
  return (cameraDevice == UIImagePickerControllerCameraDeviceRear ||
          cameraDevice == UIImagePickerControllerCameraDeviceFront) &&
         isSourceTypeAvailable(UIImagePickerControllerSourceTypeCamera);
}

bool UIImagePickerController::initWithSourceImageDataCropRect(const QByteArray &data, const CGRect &cropRect) {
  const UIImagePtr image = UIImage::imageWithData(data);
  if (!image) return false;
  m_sourceImage = image;
  m_sourceCropRect = cropRect;
  return true;
}

void UIImagePickerController::setDelegate(const std::weak_ptr<UIImagePickerControllerDelegate> &delegate) {
  m_pickerDelegate = delegate;
  UINavigationController::setDelegate(std::weak_ptr<UINavigationControllerDelegate>(delegate.lock()));
}

void UIImagePickerController::viewDidLoad() {
  UINavigationController::viewDidLoad();
  setNavigationBarHidden(true);
  auto screen = std::make_shared<UIViewController>();
  const UIViewPtr view = screen->view();
  view->setBackgroundColor(UIColor::blackColor());
  m_viewfinder = std::make_shared<UIImageView>(view->bounds());
  m_viewfinder->setContentMode(UIViewContentModeScaleAspectFit);
  m_viewfinder->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  view->addSubview(m_viewfinder);

  const CGRect bounds = view->bounds();
  constexpr CGFloat kShutter = 66;
  m_shutterButton = UIButton::buttonWithType(UIButtonTypeCustom);
  m_shutterButton->setFrame(CGRectMake(std::round((bounds.size.width - kShutter) / 2),
                                       bounds.size.height - kShutter - 20, kShutter, kShutter));
  m_shutterButton->setBackgroundColor(UIColor::whiteColor());
  m_shutterButton->layer()->setCornerRadius(kShutter / 2);
  m_shutterButton->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                       UIViewAutoresizingFlexibleTopMargin);
  m_shutterButton->addTargetActionForControlEvents(self(), QStringLiteral("takePicture"),
                                                   &UIImagePickerController::takePicture, UIControlEventTouchUpInside);
  view->addSubview(m_shutterButton);

  m_cancelButton = UIButton::buttonWithType(UIButtonTypeSystem);
  m_cancelButton->setTitleForState(NSLocalizedString(QStringLiteral("Cancel")), UIControlStateNormal);
  m_cancelButton->setTitleColorForState(UIColor::whiteColor(), UIControlStateNormal);
  m_cancelButton->setFrame(CGRectMake(16, bounds.size.height - 20 - kShutter / 2 - 22, 80, 44));
  m_cancelButton->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleTopMargin);
  m_cancelButton->addTargetActionForControlEvents(self(), QStringLiteral("cancelTapped"),
                                                  &UIImagePickerController::cancelTapped, UIControlEventTouchUpInside);
  view->addSubview(m_cancelButton);

  setViewControllersAnimated({screen}, false);
  showNextPicture();
}

void UIImagePickerController::showNextPicture() {
  m_viewfinderImage = nullptr;
  if (m_sourceType == UIImagePickerControllerSourceTypeCamera) {
    const QString folder = cameraFolderPath();
    const QStringList pictures = folder.isEmpty() ? QStringList() : UIImagePickerController_pictures(folder);
    if (!pictures.isEmpty())
      m_viewfinderImage = UIImage::imageWithContentsOfFile(
          pictures.at(UIImagePickerController_takeNextIndex(folder, int(pictures.size()))));
  }
  if (m_viewfinder) m_viewfinder->setImage(m_viewfinderImage);
  if (m_shutterButton) m_shutterButton->setEnabled(m_viewfinderImage != nullptr);
}

void UIImagePickerController::takePicture() {
  if (!m_viewfinderImage || !m_mediaTypes.contains(kUTTypeImage)) return;
  const QVariantMap info{{UIImagePickerControllerMediaType, kUTTypeImage},
                         {UIImagePickerControllerOriginalImage, QVariant::fromValue(m_viewfinderImage)}};
  showNextPicture();
  if (const auto delegate = pickerDelegate()) delegate->imagePickerControllerDidFinishPickingMediaWithInfo(self(), info);
}

void UIImagePickerController::cancelTapped() {
  if (const auto delegate = pickerDelegate())
    delegate->imagePickerControllerDidCancel(self());
  else
    dismissViewControllerAnimatedCompletion(true);
}
