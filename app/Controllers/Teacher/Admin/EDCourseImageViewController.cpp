#include "Controllers/Teacher/Admin/EDCourseImageViewController.h"

#include "Library/EDCourseCoverGenerator.h"
#include "Library/EDUtil.h"
#include "Network/LMRImageUtils.h"
#include "Network/LMRNetworkHelper.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRServerErrorResponse.h"
#include "Shell/Categories/NSError+EDErrorExtensions.h"
#include "Shell/Categories/UIImage+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Sync/EDTeacherMaterialDownloader.h"
#include "Teacher/LMRMaterialService.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIColor.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "Views/UIColor+QVAdditions.h"

#include <QFile>

#include <algorithm>

namespace {

const QString EDCourseImage_kTakePhoto = QStringLiteral("takePhotoTapped:");
const QString EDCourseImage_kCameraRoll = QStringLiteral("chooseCameraRollTapped:");
const QString EDCourseImage_kMyMaterials = QStringLiteral("chooseMyMaterialsTapped:");
const QString EDCourseImage_kCancel = QStringLiteral("cancelMyMaterialsViewTapped:");
const QString EDCourseImage_kQuotaExceeded = QStringLiteral("TCHR_COURSE_QUOTA_EXCEEDED");
constexpr CGSize EDCourseImage_kPreviewSize{145, 181};

// The grid holds its delegate strongly; this one reaches the pane without keeping it.
class EDCourseImage_PickerDelegate final : public EDAssetCollectionViewControllerDelegate {
public:
  explicit EDCourseImage_PickerDelegate(std::weak_ptr<EDCourseImageViewController> pane) : m_pane(std::move(pane)) {}
  void assetPicked(const EDAssetCollectionViewItemPtr &item, int dataIndex) override {
    if (const auto pane = m_pane.lock()) pane->assetPicked(item, dataIndex);
  }

private:
  std::weak_ptr<EDCourseImageViewController> m_pane;
};

// The image scaled to fit the size, its proportions kept.
UIImagePtr EDCourseImage_scaledToFit(const UIImagePtr &image, CGSize size) {
  const CGSize from = image->size();
  if (from.width <= 0 || from.height <= 0) return image;
  const CGFloat factor = std::min(size.width / from.width, size.height / from.height);
  const QImage scaled = image->uprightImage().scaled(std::max(1, int(from.width * factor)),
                                                     std::max(1, int(from.height * factor)), Qt::KeepAspectRatio,
                                                     Qt::SmoothTransformation);
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(scaled), 1, UIImageOrientationUp);
}

// The server's error code of a failed save, else its failure reason in lower case.
QString EDCourseImage_errorCode(const NSErrorPtr &error) {
  const QVariant data = error->userInfo().value(kLMRServerResponseDataKey);
  if (const auto record = LMRServerErrorResponse::firstFromValue(data)) return record->errorCode();
  return error->localizedFailureReason().toLower();
}

} // namespace

EDCourseImageViewController::EDCourseImageViewController(LMRCoursePtr course) : m_course(std::move(course)) {
  setTitle(NSLocalizedString(QStringLiteral("Choose Course Image")));
}

EDCourseImageViewController::~EDCourseImageViewController() = default;

std::shared_ptr<EDCourseImageViewController> EDCourseImageViewController::self() {
  return std::static_pointer_cast<EDCourseImageViewController>(shared_from_this());
}

std::optional<QList<LMRMaterialPtr>> EDCourseImageViewController::filteredTeacherMaterials() const {
  std::lock_guard lock(m_materialsMutex);
  return m_filteredTeacherMaterials;
}

// MARK: - Appearance

void EDCourseImageViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  setAutomaticallyAdjustsScrollViewInsets(false);
  setEdgesForExtendedLayout(UIRectEdgeNone);
  view()->setBackgroundColor(EDThemeNotebook::sharedTheme()->teacherFormBackgroundColor());
  const CGRect bounds = view()->bounds();
  m_courseImageView = EDCourseImageView::make(
      CGRectMake(32, 32, std::max<CGFloat>(0, bounds.size.width - 64), std::max<CGFloat>(0, bounds.size.height - 64)));
  m_courseImageView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  m_courseImageView->takePhotoButton()->addTargetActionForControlEvents(
      self(), EDCourseImage_kTakePhoto, &EDCourseImageViewController::takePhotoTapped, UIControlEventTouchUpInside);
  m_courseImageView->chooseCameraRollButton()->addTargetActionForControlEvents(
      self(), EDCourseImage_kCameraRoll, &EDCourseImageViewController::chooseCameraRollTapped,
      UIControlEventTouchUpInside);
  m_courseImageView->chooseMyMaterialsButton()->addTargetActionForControlEvents(
      self(), EDCourseImage_kMyMaterials, &EDCourseImageViewController::chooseMyMaterialsTapped,
      UIControlEventTouchUpInside);
  loadCourseSettingsView();
  view()->addSubview(m_courseImageView);
}

void EDCourseImageViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  fetchTeacherFilteredMaterials();
  if (m_courseImageView) m_courseImageView->chooseMyMaterialsButton()->setEnabled(false);
}

void EDCourseImageViewController::fetchTeacherFilteredMaterials() {
  const std::weak_ptr<EDCourseImageViewController> weak = self();
  LMRMaterialService().imageMaterialsForTeacherWithCompletion(
      [weak](const QList<LMRMaterialPtr> &materials, const NSErrorPtr &error) {
        dispatch_async(dispatch_get_main_queue(), [weak, materials, error] {
          const auto me = weak.lock();
          if (!me) return;
          {
            std::lock_guard lock(me->m_materialsMutex);
            me->m_filteredTeacherMaterials = error ? std::nullopt : std::optional(materials);
          }
          // Enabled even after a failure: the grid then opens empty.
          if (!me->m_courseImageView) return;
          me->m_courseImageView->chooseMyMaterialsButton()->setEnabled(true);
          me->m_courseImageView->setNeedsLayout();
        });
      });
}

// MARK: - The preview

void EDCourseImageViewController::reloadCourseSettingsData() {
  m_course = LMRQXSession::currentCourse();
  loadCourseSettingsView();
}

void EDCourseImageViewController::showPreview(const UIImagePtr &image) {
  if (!m_courseImageView) return;
  m_courseImageView->coursePreviewImageView()->setImage(createCoursePreviewImage(image));
  m_courseImageView->setNeedsLayout();
}

void EDCourseImageViewController::loadCourseSettingsView() {
  if (!m_courseImageView) return;
  m_courseImageView->coursePreviewImageTitle()->setText(m_course ? m_course->longName() : QString());
  const unsigned generation = ++m_previewGeneration;
  const QString url = m_course ? m_course->coverArtUrl() : QString();
  const auto fallback = [] { return UIImage::imageNamed(QStringLiteral("defaultCourseCoverShelf")); };
  if (url.isEmpty()) return showPreview(fallback());
  const std::weak_ptr<EDCourseImageViewController> weak = self();
  LMRImageUtils::imageForURL(url, [weak, generation, fallback](const UIImagePtr &image) {
    dispatch_async(dispatch_get_main_queue(), [weak, generation, fallback, image] {
      const auto me = weak.lock();
      if (!me || generation != me->m_previewGeneration) return;
      me->showPreview(image ? EDCourseImage_scaledToFit(image, EDCourseImage_kPreviewSize) : fallback());
    });
  });
}

UIImagePtr EDCourseImageViewController::createCoursePreviewImage(const UIImagePtr &image) {
  std::uint32_t binder = 0;
  const UIImagePtr cover = EDCourseCoverGenerator::createCoverWithImage(image, 0, false, &binder);
  if (m_courseImageView) {
    m_courseImageView->coursePreviewImageTitle()->setTextColor(
        EDUtil::colorNearWhite(binder) ? QV::colorWithHexValue(0x333333) : UIColor::whiteColor());
    m_courseImageView->setNeedsLayout();
  }
  return cover;
}

// MARK: - The sources

void EDCourseImageViewController::presentPhotoAction(int action, const EDCellButtonPtr &button) {
  m_photoUtil = LMRPhotoUtil::make();
  if (!m_photoUtil) return;
  m_photoUtil->setDelegate(std::static_pointer_cast<LMRPhotoUtilDelegate>(self()));
  m_photoUtil->setShowCircularCrop(false);
  m_photoUtil->setUseFrontCamera(false);
  m_photoUtil->setOutputImageSize(LMRImageUtils::courseImageRequiredSize());
  m_photoUtil->presentAction(action, button->frame(), button->superview(), self());
}

void EDCourseImageViewController::takePhotoTapped() {
  if (m_courseImageView) presentPhotoAction(0, m_courseImageView->takePhotoButton());
}

void EDCourseImageViewController::chooseCameraRollTapped() {
  if (m_courseImageView) presentPhotoAction(1, m_courseImageView->chooseCameraRollButton());
}

void EDCourseImageViewController::didUpdatePhoto(LMRPhotoUtil *, const UIImagePtr &photo) {
  if (photo) didSelectImage(photo);
}

void EDCourseImageViewController::chooseMyMaterialsTapped() {
  if (!m_courseImageView) return;
  if (!m_teacherMaterialsPickerVC) {
    m_teacherMaterialsPickerVC =
        std::make_shared<EDAssetCollectionViewController>(EDAssetCollectionViewController::flowLayout());
    m_teacherMaterialsPickerVC->setTitle(NSLocalizedString(QStringLiteral("My Materials")));
    m_teacherMaterialsPickerVC->navigationItem()->setLeftBarButtonItem(std::make_shared<UIBarButtonItem>(
        NSLocalizedString(QStringLiteral("Cancel")), UIBarButtonItemStyleDone, self(), EDCourseImage_kCancel));
    // The grid keeps the list of its first opening.
    m_pickerMaterials = filteredTeacherMaterials().value_or(QList<LMRMaterialPtr>());
    std::vector<EDAssetCollectionViewItemPtr> items;
    for (const auto &material : m_pickerMaterials)
      items.push_back(EDAssetCollectionViewItem::itemForMaterial(material));
    m_teacherMaterialsPickerVC->setData(items);
    m_teacherMaterialsPickerVC->setDelegate(std::make_shared<EDCourseImage_PickerDelegate>(self()));
  }
  auto navigation = std::make_shared<UINavigationController>(
      std::static_pointer_cast<UIViewController>(m_teacherMaterialsPickerVC));
  m_myMaterialsPopoverController = std::make_shared<UIPopoverController>(navigation);
  const auto &button = m_courseImageView->chooseMyMaterialsButton();
  m_myMaterialsPopoverController->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
      button->frame(), m_courseImageView, UIPopoverArrowDirectionUp, true);
}

void EDCourseImageViewController::cancelMyMaterialsViewTapped() {
  if (m_myMaterialsPopoverController) m_myMaterialsPopoverController->dismissPopoverAnimated(true);
}

void EDCourseImageViewController::assetPicked(const EDAssetCollectionViewItemPtr &, int dataIndex) {
  if (dataIndex < 0 || dataIndex >= m_pickerMaterials.size()) return;
  const LMRMaterialPtr material = m_pickerMaterials.at(dataIndex);
  auto downloader = std::make_shared<EDTeacherMaterialDownloader>();
  m_downloaders.append(downloader);
  const std::weak_ptr<EDCourseImageViewController> weak = self();
  downloader->downoloadMaterial(material, [weak, downloader](const NSURL &fileURL, const NSErrorPtr &error) {
    dispatch_async(dispatch_get_main_queue(), [weak, downloader, fileURL, error] {
      const auto me = weak.lock();
      if (!me) return;
      me->m_downloaders.removeAll(downloader);
      if (error || fileURL.isNil())
        return me->showAlert(NSLocalizedString(QStringLiteral("Error")),
                             NSLocalizedString(QStringLiteral("Server is temporarily unavailable. Please try again later.")),
                             NSLocalizedString(QStringLiteral("OK")));
      QFile file(fileURL.path());
      // Decoded upright (its EXIF orientation applied) before the size is checked.
      const UIImagePtr image = file.open(QIODevice::ReadOnly) ? UIImage::imageWithData(file.readAll()) : nullptr;
      const CGSize required = LMRImageUtils::courseImageRequiredSize();
      if (!image || image->size().height < required.height || image->size().width < required.width)
        return me->displayImageSizeError();
      const UIImagePtr cropped = LMRPhotoUtil::cropImageToSize(image, required);
      me->didSelectImage(cropped);
    });
  });
  if (m_myMaterialsPopoverController) m_myMaterialsPopoverController->dismissPopoverAnimated(true);
}

// MARK: - Saving

void EDCourseImageViewController::didSelectImage(const UIImagePtr &image) {
  showPreview(image);
  saveCourseImage(ED::base64Image(image));
}

void EDCourseImageViewController::saveCourseImage(const QString &base64) {
  if (!m_course) return;
  if (m_courseImageView) m_courseImageView->updatingCourseImage();
  // A copy goes out: the session's course changes only through the refetch of an accepted save.
  const LMRCoursePtr sent = m_course->copy();
  sent->setCoverArtRef(base64);
  sent->setOriginalFilename(kCourseImageFileName);
  const std::weak_ptr<EDCourseImageViewController> weak = self();
  m_service.updateCourse(sent, [weak](const LMRCoursePtr &, const NSErrorPtr &error) {
    dispatch_async(dispatch_get_main_queue(), [weak, error] {
      const auto me = weak.lock();
      if (!me) return;
      if (me->m_courseImageView) me->m_courseImageView->courseImageDidUpdate();
      if (error) me->showFailRequestAlert(error);
    });
  });
}

void EDCourseImageViewController::showFailRequestAlert(const NSErrorPtr &error) {
  if (!error || ED::isErrorPresentedToUser(error)) return;
  if (EDCourseImage_errorCode(error) == EDCourseImage_kQuotaExceeded)
    return showAlert(NSLocalizedString(QStringLiteral("Course limit reached.")),
                     NSStringWithFormat(NSLocalizedString(QStringLiteral(
                                            "You cannot create another course because you have reached your %@ course limit.")),
                                        QString::number(kCourseLimit)),
                     NSLocalizedString(QStringLiteral("OK")));
  showAlert(QString(), NSLocalizedString(QStringLiteral("Unable to submit request, please try again later.")),
            NSLocalizedString(QStringLiteral("Ok")));
}

void EDCourseImageViewController::displayImageSizeError() {
  showAlert(NSLocalizedString(QStringLiteral("Course Image Too Small")),
            NSLocalizedString(QStringLiteral("Minimum image size should be 600x600, please pick a new image.")),
            NSLocalizedString(QStringLiteral("OK")));
}

void EDCourseImageViewController::showAlert(const QString &title, const QString &message, const QString &button) {
  m_alert = std::make_shared<UIAlertView>(title, message, std::weak_ptr<UIAlertViewDelegate>(), button);
  m_alert->show();
}

bool EDCourseImageViewController::performActionWithSenderForEvent(const QString &action,
                                                                  const std::shared_ptr<UIActionTarget> &sender,
                                                                  const std::shared_ptr<UIEvent> &event) {
  if (action == EDCourseImage_kCancel) {
    cancelMyMaterialsViewTapped();
    return true;
  }
  return UIViewController::performActionWithSenderForEvent(action, sender, event);
}
