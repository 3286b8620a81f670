#include "Controllers/Courses/EDInfoOverviewViewController.h"

#include "Controllers/Courses/EDInfoDetailViewController.h"
#include "Controllers/Courses/NSMutableAttributedString+LMRAdditions.h"
#include "Controllers/Library/EDCourseCoverCache.h"

#include "Categories/NSData+QVAdditions.h"
#include "CoreData/NSFetchRequest.h"
#include "Device/QVDevice.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDInstructor.h"
#include "Model/EDWebPage.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationItem.h"

void EDInfoOverviewViewController::loadView() {
  auto view = EDInfoOverviewView::make(CGRectZero);
  view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  setView(view);
}

EDInfoOverviewViewPtr EDInfoOverviewViewController::overviewView() {
  return std::static_pointer_cast<EDInfoOverviewView>(view());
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
  const auto page = fetchInfoPage(m_moc, m_infoPageID);
  if (!page) return;
  const auto course = page->course();
  const auto view = overviewView();
  const auto &header = view->headerView();

  UIImagePtr cover;
  if (const auto cache = EDCourseCoverCache::sharedInstance(); cache && course) cover = cache->coverArtForCourse(course);
  if (!cover) cover = UIImage::imageNamed(QStringLiteral("defaultCourseCoverInside"));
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
  const QString body = page->body();
  view->setCourseDescription(
      body.trimmed().isEmpty()
          ? nullptr
          : LMR::attributedStringByConvertingHTML(body, EDInfoDetailViewController::defaultInfoPageBodyAttributes()));
  navigationItem()->setTitle(page->title());
}
