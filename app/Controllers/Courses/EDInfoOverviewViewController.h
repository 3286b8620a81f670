#pragma once
// The overview info page of a course: the course header with its cover, names and institution,
// then the session dates or self-paced length, the owner, department, creation and update dates,
// the explicit mark and the description. The student's Info tab reads it from the course store
// (`moc` and `infoPageID` set); the teacher's Info tab gives it the overview `page` and the course
// comes from the teacher session, where a tap on the cover changes or deletes the course image.

#include "Controllers/Courses/EDInfoOverviewView.h"
#include "Controllers/Courses/EDInfoPageViewControllerProtocol.h"
#include "Controllers/Teacher/LMRPhotoUtil.h"

#include "Teacher/LMRCourse.h"
#include "Teacher/LMRPage.h"
#include "UIKit/UIImage.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UIViewController.h"

#include <memory>

class EDInfoCourseHeaderView;

class EDInfoOverviewViewController : public UIViewController,
                                     public EDInfoPageViewControllerProtocol,
                                     public LMRPhotoUtilDelegate {
public:
  EDInfoOverviewViewController() = default;

  const NSManagedObjectContextPtr &moc() const { return m_moc; }
  void setMoc(const NSManagedObjectContextPtr &moc) override { m_moc = moc; }
  QString infoPageID() const override { return m_infoPageID; }
  // A different identifier reloads at once when the view is loaded.
  void setInfoPageID(const QString &pageID) override;
  const LMRPagePtr &page() const { return m_page; }
  void setPage(const LMRPagePtr &page) { m_page = page; }
  // From the store when both `moc` and `infoPageID` are set (a missing page leaves the view as it
  // was), else from the teacher session when `page` is set, else nothing.
  void reloadInfoPageData() override;

  EDInfoOverviewViewPtr overviewView();
  // The cover's tap recogniser, made on first use.
  const std::shared_ptr<UITapGestureRecognizer> &imageViewTapGesture();
  const LMRPhotoUtilPtr &photoUtil() const { return m_photoUtil; }
  void setPhotoUtil(const LMRPhotoUtilPtr &photoUtil) { m_photoUtil = photoUtil; }
  // Teacher side: the course image at full size, which the photo flow edits.
  const UIImagePtr &courseImage() const { return m_courseImage; }
  void setCourseImage(const UIImagePtr &image) { m_courseImage = image; }

  // Loads a teacher course's cover into the header, and its full-size image into `courseImage`.
  void setCourseImageFromCourseForOverview(const LMRCoursePtr &course,
                                           const std::shared_ptr<EDInfoCourseHeaderView> &header);
  // Starts the photo flow over the cover.
  void didTapCourseImage();
  // Shows the new course image (nil: deleted), puts it on the session's course and sends the
  // course; a success fetches the course list again, a failure brings the previous picture back.
  void didUpdatePhoto(LMRPhotoUtil *photoUtil, const UIImagePtr &photo) override;

  void loadView() override;
  void viewDidLoad() override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

private:
  bool isStoreMode() const { return m_moc && !m_infoPageID.isEmpty(); }
  void reloadFromStore();
  void reloadFromTeacherSession();
  std::weak_ptr<EDInfoOverviewViewController> weakSelf();

  NSManagedObjectContextPtr m_moc;
  QString m_infoPageID;
  LMRPagePtr m_page;
  std::shared_ptr<UITapGestureRecognizer> m_imageViewTapGesture;
  LMRPhotoUtilPtr m_photoUtil;
  UIImagePtr m_courseImage;
  unsigned m_photoUpdates = 0; // only the latest update's failure restores the pictures
};
using EDInfoOverviewViewControllerPtr = std::shared_ptr<EDInfoOverviewViewController>;
