#pragma once
// The Course Image pane of the Admin tab: the course's cover previewed with its name, and a new
// 600 x 600 image from the camera, the photo library or one of the teacher's image materials,
// sent at once as a Base64 JPEG. The session's course changes only through the refetch the save
// brings: the pane sends a copy, so a refused image leaves nothing behind.

#include "Controllers/Teacher/Admin/EDCourseImageView.h"
#include "Controllers/Teacher/LMRPhotoUtil.h"
#include "Controllers/Teacher/Media/EDAssetCollectionViewController.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRCourseService.h"
#include "Teacher/LMRMaterial.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIPopoverController.h"
#include "UIKit/UIViewController.h"

#include <QList>

#include <memory>
#include <mutex>
#include <optional>

class EDTeacherMaterialDownloader;

class EDCourseImageViewController : public UIViewController, public LMRPhotoUtilDelegate {
public:
  static inline const QString kCourseImageFileName = QStringLiteral("CourseImage.jpg");
  static constexpr int kCourseLimit = 12;

  // initWithCourse:
  explicit EDCourseImageViewController(LMRCoursePtr course = nullptr);
  ~EDCourseImageViewController() override;

  const LMRCoursePtr &course() const { return m_course; }
  const EDCourseImageViewPtr &courseImageView() const { return m_courseImageView; }
  const LMRPhotoUtilPtr &photoUtil() const { return m_photoUtil; }
  const std::shared_ptr<EDAssetCollectionViewController> &teacherMaterialsPickerVC() const {
    return m_teacherMaterialsPickerVC;
  }
  const std::shared_ptr<UIPopoverController> &myMaterialsPopoverController() const { return m_myMaterialsPopoverController; }
  // Nil until the first fetch ends, and after a failed one.
  std::optional<QList<LMRMaterialPtr>> filteredTeacherMaterials() const;
  // The last alert shown.
  const UIAlertViewPtr &alert() const { return m_alert; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void fetchTeacherFilteredMaterials();
  void reloadCourseSettingsData();
  void loadCourseSettingsView();
  void takePhotoTapped();
  void chooseCameraRollTapped();
  void chooseMyMaterialsTapped();
  void cancelMyMaterialsViewTapped();
  void assetPicked(const EDAssetCollectionViewItemPtr &item, int dataIndex);
  void didUpdatePhoto(LMRPhotoUtil *photoUtil, const UIImagePtr &photo) override;
  // The binder cover of the image; sets the title's colour by the binder's.
  UIImagePtr createCoursePreviewImage(const UIImagePtr &image);
  void didSelectImage(const UIImagePtr &image);
  void saveCourseImage(const QString &base64);
  void showFailRequestAlert(const NSErrorPtr &error);
  void displayImageSizeError();

  bool performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

private:
  std::shared_ptr<EDCourseImageViewController> self();
  void presentPhotoAction(int action, const EDCellButtonPtr &button);
  void showPreview(const UIImagePtr &image);
  void showAlert(const QString &title, const QString &message, const QString &button);

  LMRCoursePtr m_course;
  LMRCourseService m_service;
  EDCourseImageViewPtr m_courseImageView;
  LMRPhotoUtilPtr m_photoUtil;
  std::shared_ptr<EDAssetCollectionViewController> m_teacherMaterialsPickerVC;
  std::shared_ptr<UIPopoverController> m_myMaterialsPopoverController;
  // What the grid shows, by its data index.
  QList<LMRMaterialPtr> m_pickerMaterials;
  mutable std::mutex m_materialsMutex;
  std::optional<QList<LMRMaterialPtr>> m_filteredTeacherMaterials;
  QList<std::shared_ptr<EDTeacherMaterialDownloader>> m_downloaders;
  UIAlertViewPtr m_alert;
  // Which preview request is the latest: an older cover never replaces a newer one.
  unsigned m_previewGeneration = 0;
};
