#include "Controllers/Courses/EDInfoOverviewViewController.h"

#include "Controllers/Courses/EDInfoDetailViewController.h"
#include "Controllers/Courses/NSMutableAttributedString+LMRAdditions.h"
#include "Controllers/Library/EDCourseCoverCache.h"
#include "Controllers/Courses/EDInfoCourseHeaderView.h"

#include "Categories/NSData+QVAdditions.h"
#include "CoreData/NSFetchRequest.h"
#include "Device/QVDevice.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNumber.h"
#include "Foundation/dispatch.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDInstructor.h"
#include "Model/EDWebPage.h"
#include "Network/LMRImageUtils.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Shell/Categories/UIImage+EDAdditions.h"
#include "Teacher/LMRCourseService.h"
#include "Teacher/LMRLiteCourse.h"
#include "Teacher/NSString+LMR.h"
#include "UIKit/UINavigationItem.h"

namespace {
const QString EDInfoOverviewViewController_didTapCourseImage = QStringLiteral("didTapCourseImage:");
const QString EDInfoOverviewViewController_fileKey = QStringLiteral("originalFilename");
const QString EDInfoOverviewViewController_refKey = QStringLiteral("coverArtRef");

UIImagePtr EDInfoOverviewViewController_defaultCover() {
  return UIImage::imageNamed(QStringLiteral("defaultCourseCoverInside"));
}

NSAttributedStringPtr EDInfoOverviewViewController_description(const QString &body) {
  return body.trimmed().isEmpty()
             ? nullptr
             : LMR::attributedStringByConvertingHTML(body, EDInfoDetailViewController::defaultInfoPageBodyAttributes());
}
} // namespace

void EDInfoOverviewViewController::loadView() {
  auto view = EDInfoOverviewView::make(CGRectZero);
  view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  setView(view);
}

EDInfoOverviewViewPtr EDInfoOverviewViewController::overviewView() {
  return std::static_pointer_cast<EDInfoOverviewView>(view());
}

std::weak_ptr<EDInfoOverviewViewController> EDInfoOverviewViewController::weakSelf() {
  return std::static_pointer_cast<EDInfoOverviewViewController>(shared_from_this());
}

const std::shared_ptr<UITapGestureRecognizer> &EDInfoOverviewViewController::imageViewTapGesture() {
  if (!m_imageViewTapGesture)
    m_imageViewTapGesture = std::make_shared<UITapGestureRecognizer>(
        std::static_pointer_cast<EDInfoOverviewViewController>(shared_from_this()),
        EDInfoOverviewViewController_didTapCourseImage);
  return m_imageViewTapGesture;
}

void EDInfoOverviewViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  reloadInfoPageData();
}

void EDInfoOverviewViewController::setInfoPageID(const QString &pageID) {
  if (pageID == m_infoPageID) return;
  m_infoPageID = pageID;
  if (isViewLoaded()) reloadInfoPageData();
}

void EDInfoOverviewViewController::reloadInfoPageData() {
  if (isStoreMode())
    reloadFromStore();
  else if (m_page)
    reloadFromTeacherSession();
}

void EDInfoOverviewViewController::reloadFromStore() {
  const auto page = fetchInfoPage(m_moc, m_infoPageID);
  if (!page) return;
  const auto course = page->course();
  const auto view = overviewView();
  const auto &header = view->headerView();

  UIImagePtr cover;
  if (const auto cache = EDCourseCoverCache::sharedInstance(); cache && course) {
    // Art fetched only now takes the placeholder's place, unless the page shows another by then.
    const std::weak_ptr<EDInfoCourseHeaderView> weakHeader = header;
    const auto weakSelf = std::weak_ptr<EDInfoOverviewViewController>(
        std::static_pointer_cast<EDInfoOverviewViewController>(shared_from_this()));
    cover = cache->coverArtForCourse(course, [weakHeader, weakSelf, pageID = m_infoPageID](const UIImagePtr &art) {
      const auto self = weakSelf.lock();
      const auto shown = weakHeader.lock();
      if (self && shown && self->m_infoPageID == pageID) shown->setCourseImage(art);
    });
  }
  if (!cover) cover = EDInfoOverviewViewController_defaultCover();
  header->setBottomSeparatorHidden(QVDeviceIsPadIdiom());
  header->setCourseImage(cover);
  if (course) {
    header->setCourseTitle(course->longName());
    header->setCourseShortName(course->shortName());
    header->setInstitutionName(course->institutionName());
    if (course->isInSession())
      view->setSessionStartDateEndDate(course->startDate(), course->endDate());
    else
      view->setSelfPaceDuration(course->duration());
    QString owner;
    for (const auto &instructor : course->instructors()) {
      if (instructor->role() == QLatin1String("owner")) {
        owner = instructor->displayName();
        break;
      }
    }
    view->setInstructorName(owner);
    view->setDepartmentName(course->departmentName());
    view->setCreateDate(course->createDate());
    view->setUpdateDate(course->modifyDate());
    view->setCourseExplicitness(course->isExplicit());
  }
  view->setCourseDescription(EDInfoOverviewViewController_description(page->body()));
  navigationItem()->setTitle(page->title());
}

void EDInfoOverviewViewController::reloadFromTeacherSession() {
  const auto session = LMRQXSession::sharedInstance();
  const auto course = LMRQXSession::currentCourse();
  const auto view = overviewView();
  const auto &header = view->headerView();
  header->setBottomSeparatorHidden(QVDeviceIsPadIdiom());
  if (course) {
    header->setCourseTitle(course->longName());
    header->setCourseShortName(course->shortName());
    const auto institution = course->institution();
    header->setInstitutionName(institution ? institution->name() : QString());
    if (course->isInSession())
      view->setSessionStartDateEndDate(course->startDate(), course->endDate());
    else
      view->setSelfPaceDuration(NSNumber::integerValue(course->valueForKey(QStringLiteral("duration"))));
    setCourseImageFromCourseForOverview(course, header);
    const auto owner = course->courseOwner();
    view->setInstructorName(owner ? owner->fullNameWithSalutation(true) : QString());
    view->setDepartmentName(course->department());
    view->setCreateDate(course->createDate());
    view->setCourseExplicitness(course->isExplicit().toBool());
    const auto data = session->teacherSessionData();
    const auto lite = data ? data->currentLiteCourse() : nullptr;
    const auto lastUpdate = lite ? lite->lastUpdate() : std::nullopt;
    view->setUpdateDate(lastUpdate ? lastUpdate : course->modifyDate());
  }
  view->setCourseDescription(EDInfoOverviewViewController_description(m_page->body()));
  navigationItem()->setTitle(m_page->title());
  header->courseCoverArtView()->setUserInteractionEnabled(true);
  header->courseCoverArtView()->addGestureRecognizer(imageViewTapGesture());
}

void EDInfoOverviewViewController::setCourseImageFromCourseForOverview(
    const LMRCoursePtr &course, const std::shared_ptr<EDInfoCourseHeaderView> &header) {
  if (!course || !header) return;
  const QString url = course->coverArtUrl();
  const auto coverView = header->courseCoverArtView();
  // A blank address has nothing to download: the default cover at once.
  if (LMR::isEmptyString(url)) {
    coverView->setImage(EDInfoOverviewViewController_defaultCover());
    coverView->setNeedsDisplay();
    return;
  }
  const auto owner = weakSelf();
  if (!isStoreMode()) {
    LMRImageUtils::imageForURL(url, [owner](const UIImagePtr &image) {
      if (!image) return; // a failed download keeps the image held before
      dispatch_async(dispatch_get_main_queue(), [owner, image] {
        if (const auto self = owner.lock()) self->m_courseImage = image;
      });
    });
  }
  const std::weak_ptr<UIImageView> weakCover = coverView;
  LMRImageUtils::imageForURL(url, CGSizeMake(140, 140), [weakCover](const UIImagePtr &image) {
    dispatch_async(dispatch_get_main_queue(), [weakCover, image] {
      if (const auto cover = weakCover.lock()) {
        cover->setImage(image ? image : EDInfoOverviewViewController_defaultCover());
        cover->setNeedsDisplay();
      }
    });
  });
}

bool EDInfoOverviewViewController::performActionWithSenderForEvent(const QString &action,
                                                                   const UIActionTargetPtr &sender,
                                                                   const std::shared_ptr<UIEvent> &event) {
  if (action == EDInfoOverviewViewController_didTapCourseImage) {
    didTapCourseImage();
    return true;
  }
  return UIViewController::performActionWithSenderForEvent(action, sender, event);
}

void EDInfoOverviewViewController::didTapCourseImage() {
  m_photoUtil = LMRPhotoUtil::make();
  if (!m_photoUtil) return;
  m_photoUtil->setDelegate(std::static_pointer_cast<EDInfoOverviewViewController>(shared_from_this()));
  m_photoUtil->setImage(m_courseImage);
  m_photoUtil->setHasCancel(true);
  m_photoUtil->setShowCircularCrop(false);
  m_photoUtil->setUseFrontCamera(false);
  m_photoUtil->setVerifiesSize(true);
  m_photoUtil->setOutputImageSize(LMRImageUtils::courseImageRequiredSize());
  const auto &header = overviewView()->headerView();
  m_photoUtil->presentActionSheetPopoverFromRect(header->courseCoverArtView()->frame(), header,
                                                 std::static_pointer_cast<UIViewController>(shared_from_this()));
}

void EDInfoOverviewViewController::didUpdatePhoto(LMRPhotoUtil *, const UIImagePtr &photo) {
  const auto coverView = overviewView()->headerView()->courseCoverArtView();
  const UIImagePtr shownBefore = coverView->image();
  const UIImagePtr imageBefore = m_courseImage;
  coverView->setImage(photo);
  coverView->setNeedsDisplay();
  m_courseImage = photo;
  const auto course = LMRQXSession::currentCourse();
  if (!course) return;
  const QVariant fileBefore = course->valueForKey(EDInfoOverviewViewController_fileKey);
  const QVariant refBefore = course->valueForKey(EDInfoOverviewViewController_refKey);
  const QString ref = photo ? ED::base64Image(photo) : QString();
  course->setOriginalFilename(QStringLiteral("CourseImage.jpg"));
  course->setCoverArtRef(ref);
  const unsigned update = ++m_photoUpdates;
  const auto weak = weakSelf();
  LMRCourseService().updateCourse(course, [=](const LMRCoursePtr &, const NSErrorPtr &error) {
    if (!error) {
      // The teacher screens learn of the new list through the session's notification.
      LMRCourseService().fetchLiteCoursesWithCompletion({});
      return;
    }
    NSLogString(QStringLiteral("Course image: the course update failed (%1 %2); the previous picture is back")
                    .arg(error->code())
                    .arg(error->localizedDescription()));
    // Unless a later picture replaced it meanwhile, the course must not keep a picture the server
    // refused: the next settings update would send it along.
    if (course->coverArtRef() == ref) {
      course->setValueForKey(EDInfoOverviewViewController_fileKey, fileBefore);
      course->setValueForKey(EDInfoOverviewViewController_refKey, refBefore);
    }
    const auto self = weak.lock();
    if (!self || update != self->m_photoUpdates || !self->isViewLoaded()) return;
    const auto cover = self->overviewView()->headerView()->courseCoverArtView();
    cover->setImage(shownBefore);
    cover->setNeedsDisplay();
    self->m_courseImage = imageBefore;
  });
}
