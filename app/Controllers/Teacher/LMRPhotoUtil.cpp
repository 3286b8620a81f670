#include "Controllers/Teacher/LMRPhotoUtil.h"

#include "Device/QVDevice.h"
#include "Network/LMRImageUtils.h"
#include "Runtime/QVRegisteredHook.h"
#include "Shell/Categories/UIImage+EDAdditions.h"
#include "UIKit/UIPopoverBackgroundView.h"
#include "UIKit/UIPopoverPresentationController.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/dispatch.h"

#include "CoreGraphics/CGImage.h"

#include <QPainter>

#include <cmath>

namespace {
QVRegisteredHook<LMRPhotoUtilPtr()> &LMRPhotoUtil_maker() {
  static QVRegisteredHook<LMRPhotoUtilPtr()> hook(
      QStringLiteral("Photo flow: no media picking registered; no photo flow"));
  return hook;
}
} // namespace

LMRPhotoUtilPtr LMRPhotoUtil::make() {
  const Maker maker = LMRPhotoUtil_maker().get();
  return maker ? maker() : nullptr;
}

void LMRPhotoUtil::setMaker(Maker maker) { LMRPhotoUtil_maker().set(std::move(maker)); }

CGRect LMRPhotoUtil::squareCropRectForSize(CGSize size) {
  const CGFloat m = std::min(size.width, size.height);
  // nearbyint in the default mode: halves go to the even neighbour.
  if (size.width <= size.height) return CGRectMake(0, std::nearbyint((size.height - m) / 2), m, m);
  return CGRectMake(std::nearbyint((size.width - m) / 2), 0, m, m);
}

UIImagePtr LMRPhotoUtil::cropImageToSize(const UIImagePtr &image, CGSize size) {
  if (!image || !image->CGImage()) return nullptr;
  CGImageRef bitmap = ED::imageByNormalizingOrientation(image)->CGImage();
  // Measured in the bitmap's pixels, whatever the image's scale.
  const CGSize pixels{CGFloat(CGImageGetWidth(bitmap)), CGFloat(CGImageGetHeight(bitmap))};
  constexpr CGFloat kEpsilon = 2.220446e-16;
  if (std::abs(pixels.width - pixels.height) > kEpsilon)
    bitmap = CGImageCreateWithImageInRect(bitmap, squareCropRectForSize(pixels));
  const int width = int(size.width), height = int(size.height);
  if (std::abs(CGFloat(CGImageGetWidth(bitmap)) - size.width) > kEpsilon ||
      std::abs(CGFloat(CGImageGetHeight(bitmap)) - size.height) > kEpsilon) {
    QImage drawn(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, width, height), bitmap->qImage());
    painter.end();
    bitmap = std::make_shared<CGImage>(drawn);
  }
  return UIImage::imageWithCGImage(bitmap, 1, UIImageOrientationUp);
}

bool LMRPhotoUtil::imageExceedsSize(const UIImagePtr &image, CGSize size) {
  return image && image->size().width >= size.width && image->size().height >= size.height;
}

LMRPhotoUtil::LMRPhotoUtil(int mediaType) : m_mediaType(mediaType) {}

void LMRPhotoUtil::setImageURL(const QString &url) {
  if (url.isEmpty()) return;
  const std::weak_ptr<LMRPhotoUtil> weak = weak_from_this();
  LMRImageUtils::imageForURL(url, [weak](const UIImagePtr &loaded) {
    dispatch_async(dispatch_get_main_queue(), [weak, loaded] {
      if (const auto util = weak.lock()) util->m_image = loaded;
    });
  });
}

void LMRPhotoUtil::storePresenter(const CGRect &rect, const UIViewPtr &view, const UIViewControllerPtr &viewController) {
  m_presentingRect = rect;
  m_presentingView = view;
  m_presentingViewController = viewController;
}

QStringList LMRPhotoUtil::offeredActions(bool withCancel) const {
  QStringList actions;
  // A device without a camera is not offered one.
  if (UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceTypeCamera))
    actions << kTakePhotoAction;
  actions << kChoosePhotoAction;
  if (m_hasEdit) actions << kEditPhotoAction;
  if (m_hasDelete) actions << kDeletePhotoAction;
  if (withCancel && m_hasCancel) actions << kCancelAction;
  return actions;
}

namespace {

QString LMRPhotoUtil_title(const QString &action) {
  if (action == LMRPhotoUtil::kTakePhotoAction) return NSLocalizedString(QStringLiteral("Take Photo"));
  if (action == LMRPhotoUtil::kChoosePhotoAction) return NSLocalizedString(QStringLiteral("Choose Photo"));
  if (action == LMRPhotoUtil::kEditPhotoAction) return NSLocalizedString(QStringLiteral("Edit Photo"));
  if (action == LMRPhotoUtil::kDeletePhotoAction) return NSLocalizedString(QStringLiteral("Delete Photo"));
  return NSLocalizedString(QStringLiteral("Cancel"));
}

} // namespace

UIActionSheetPtr LMRPhotoUtil::makeActionSheet() {
  auto sheet = std::make_shared<UIActionSheet>();
  sheet->setTitle(m_actionSheetTitle);
  sheet->setDelegate(std::weak_ptr<UIActionSheetDelegate>(shared_from_this()));
  m_buttonIndexToActionMap.clear();
  for (const QString &action : offeredActions(true)) {
    const NSInteger index = sheet->addButtonWithTitle(LMRPhotoUtil_title(action));
    m_buttonIndexToActionMap.insert(index, action);
    if (action == kDeletePhotoAction) sheet->setDestructiveButtonIndex(index);
    if (action == kCancelAction) sheet->setCancelButtonIndex(index);
  }
  return sheet;
}

UIAlertControllerPtr LMRPhotoUtil::makeAlertController() {
  auto alert = UIAlertController::alertControllerWithTitleMessagePreferredStyle(m_actionSheetTitle, QString(),
                                                                               UIAlertControllerStyleActionSheet);
  const std::weak_ptr<LMRPhotoUtil> weak = weak_from_this();
  for (const QString &action : offeredActions(false))
    alert->addAction(UIAlertAction::actionWithTitleStyleHandler(
        LMRPhotoUtil_title(action), action == kDeletePhotoAction ? UIAlertActionStyleDestructive : UIAlertActionStyleDefault,
        [weak, action](const UIAlertActionPtr &) {
          if (const auto util = weak.lock()) util->runAction(action);
        }));
  return alert;
}

void LMRPhotoUtil::presentAlertController(const CGRect &rect, const UIViewPtr &view, const UIViewControllerPtr &presenter) {
  m_alertController = makeAlertController();
  m_alertController->setModalPresentationStyle(UIModalPresentationPopover);
  const auto popover = m_alertController->popoverPresentationController();
  popover->setSourceView(view);
  popover->setSourceRect(rect);
  popover->setPermittedArrowDirections(UIPopoverArrowDirectionUp);
  if (presenter) presenter->presentViewControllerAnimatedCompletion(m_alertController, true);
}

void LMRPhotoUtil::presentActionSheetPopoverFromRect(const CGRect &rect, const UIViewPtr &view,
                                                     const UIViewControllerPtr &viewController) {
  storePresenter(rect, view, viewController);
  if (QVSystemVersionAtLeast8_0()) {
    presentAlertController(rect, view, viewController);
    return;
  }
  m_actionSheet = makeActionSheet();
  m_actionSheet->presentFromRectInViewDirectionAllowInteractionWithViewsBackgroundStyleAnimated(
      rect, view, UIPopoverArrowDirectionUp, {}, 0, true);
}

void LMRPhotoUtil::presentActionSheetInView(const UIViewPtr &view, const std::shared_ptr<UINavigationController> &navigation,
                                            const std::shared_ptr<UIPopoverController> &popover) {
  m_presentingNavigationController = navigation;
  m_presentingPopover = popover;
  if (QVSystemVersionAtLeast8_0()) {
    // The choice as an alert controller over the popover's screen, pointing at the view.
    m_presentingView = view;
    m_presentingRect = view ? view->bounds() : CGRectZero;
    presentAlertController(m_presentingRect, view, navigation);
    return;
  }
  m_actionSheet = makeActionSheet();
  m_actionSheet->showInView(view);
}

void LMRPhotoUtil::presentAction(int action, const CGRect &rect, const UIViewPtr &view,
                                 const UIViewControllerPtr &viewController) {
  storePresenter(rect, view, viewController);
  if (action == 0) {
    presentCamera();
  } else if (action == 1) {
    m_mediaPicker.reset();
    presentMediaPicker(mediaPicker());
  }
}

void LMRPhotoUtil::runAction(const QString &action) {
  if (action == kTakePhotoAction) {
    presentCamera();
  } else if (action == kChoosePhotoAction) {
    m_mediaPicker.reset();
    presentMediaPicker(mediaPicker());
  } else if (action == kEditPhotoAction) {
    if (!m_image) return;
    m_mediaPicker.reset();
    presentMediaPicker(mediaPickerForImage(m_image));
  } else if (action == kDeletePhotoAction) {
    // The picture is gone for the next Edit Photo too.
    m_image.reset();
    deliver(nullptr);
  }
}

void LMRPhotoUtil::clickedButtonAtIndex(const UIActionSheetPtr &, NSInteger buttonIndex) {
  runAction(m_buttonIndexToActionMap.value(buttonIndex));
}

void LMRPhotoUtil::presentCamera() {
  if (!UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceTypeCamera)) return;
  auto camera = std::make_shared<UIImagePickerController>();
  camera->setDelegate(std::weak_ptr<UIImagePickerControllerDelegate>(shared_from_this()));
  camera->setSourceType(UIImagePickerControllerSourceTypeCamera);
  camera->setCameraDevice(m_useFrontCamera ? UIImagePickerControllerCameraDeviceFront
                                           : UIImagePickerControllerCameraDeviceRear);
  camera->setMediaTypes({kUTTypeImage});
  camera->setAllowsEditing(false);
  if (const auto navigation = presentingNavigationController())
    navigation->presentViewControllerAnimatedCompletion(camera, true);
  else if (const auto controller = presentingViewController())
    controller->presentViewControllerAnimatedCompletion(camera, true);
}

void LMRPhotoUtil::imagePickerControllerDidFinishPickingMediaWithInfo(const UIImagePickerControllerPtr &picker,
                                                                      const QVariantMap &info) {
  if (info.value(UIImagePickerControllerMediaType).toString() != kUTTypeImage) return;
  const auto taken = info.value(UIImagePickerControllerOriginalImage).value<UIImagePtr>();
  if (!taken) return;
  m_mediaPicker.reset();
  const auto copy = std::make_shared<UIImage>(taken->CGImage(), taken->scale(), taken->imageOrientation());
  const EDMediaPickerControllerPtr cropper = mediaPickerForImage(copy);
  const std::weak_ptr<LMRPhotoUtil> weak = weak_from_this();
  picker->dismissViewControllerAnimatedCompletion(true, [weak, cropper] {
    if (const auto util = weak.lock()) util->presentMediaPicker(cropper);
  });
}

EDMediaPickerControllerPtr LMRPhotoUtil::mediaPicker() {
  if (!m_mediaPicker) {
    m_mediaPicker = std::make_shared<EDMediaPickerController>(m_mediaType);
    m_mediaPicker->setDelegate(std::weak_ptr<EDMediaPickerControllerDelegate>(shared_from_this()));
    configureMediaPicker(m_mediaPicker);
  }
  return m_mediaPicker;
}

EDMediaPickerControllerPtr LMRPhotoUtil::mediaPickerForImage(const UIImagePtr &image) {
  if (!image) return nullptr;
  m_mediaPicker = std::make_shared<EDMediaPickerController>(image);
  m_mediaPicker->setDelegate(std::weak_ptr<EDMediaPickerControllerDelegate>(shared_from_this()));
  configureMediaPicker(m_mediaPicker);
  return m_mediaPicker;
}

void LMRPhotoUtil::configureMediaPicker(const EDMediaPickerControllerPtr &picker) {
  if (!picker) return;
  picker->setShowCircularCrop(m_showCircularCrop);
  picker->setMinimumOutputImageSize(m_outputImageSize);
  picker->setShowBackButton(presentingNavigationController() != nullptr);
}

void LMRPhotoUtil::presentMediaPicker(const EDMediaPickerControllerPtr &picker) {
  if (!picker) return;
  const auto navigation = presentingNavigationController();
  if (!navigation) {
    m_mediaPickerPopover = std::make_shared<UIPopoverController>(picker);
    m_mediaPickerPopover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
        m_presentingRect, presentingView(), UIPopoverArrowDirectionUp, true);
    return;
  }
  // The picker takes the place of the screen in its popover, on every version.
  if (const auto popover = presentingPopoverController()) {
    m_originalContentViewController = popover->contentViewController();
    popover->setContentViewControllerAnimated(picker, true);
  }
}

void LMRPhotoUtil::dismissMediaPickerAnimated(bool animated) {
  if (m_originalContentViewController) {
    if (const auto popover = presentingPopoverController())
      popover->setContentViewControllerAnimated(presentingNavigationController(), animated);
    m_originalContentViewController.reset();
  } else if (m_mediaPickerPopover) {
    m_mediaPickerPopover->dismissPopoverAnimated(true);
    m_mediaPickerPopover.reset();
  } else if (m_mediaPicker) {
    m_mediaPicker->dismissViewControllerAnimatedCompletion(animated);
  }
}

void LMRPhotoUtil::mediaPickerControllerDidFinishPickingWithInfo(const EDMediaPickerControllerPtr &,
                                                                 const QVariantMap &info) {
  dismissMediaPickerAnimated(true);
  if (info.isEmpty()) return;
  UIImagePtr photo = info.value(EDMediaPickerControllerEditedImage).value<UIImagePtr>();
  if (!photo) photo = info.value(EDMediaPickerControllerOriginalImage).value<UIImagePtr>();
  m_image = cropImageToSize(photo, m_outputImageSize);
  deliver(m_image);
}

void LMRPhotoUtil::mediaPickerControllerDidCancel(const EDMediaPickerControllerPtr &) { dismissMediaPickerAnimated(true); }

void LMRPhotoUtil::deliver(const UIImagePtr &photo) {
  if (const auto d = delegate()) d->didUpdatePhoto(this, photo);
}
