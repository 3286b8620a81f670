#include "Controllers/Courses/EDInfoBrowseViewController.h"

#include "Controllers/Courses/EDInfoCourseHeaderView.h"
#include "Controllers/Library/EDLibraryViewController.h"
#include "Device/QVDevice.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDWebPage.h"
#include "Shell/Tables/EDCellSimpleIcon.h"
#include "Views/UITableView+QVAdditions.h"

#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"

#include <algorithm>

EDInfoBrowseViewControllerPtr EDInfoBrowseViewController::make() {
  return QVViewController::make<EDInfoBrowseViewController>();
}

void EDInfoBrowseViewController::initCommon() {
  EDTableViewController::initCommon();
  const auto self = std::static_pointer_cast<EDInfoBrowseViewController>(shared_from_this());
  setDelegate(std::static_pointer_cast<EDTableViewControllerDelegate>(self));
}

EDInfoBrowseViewController::EDInfoBrowseViewController(Token token) : EDTableViewController(token) {
  setCellClass<EDCellSimpleIcon>();
}

const EDInfoDetailViewControllerPtr &EDInfoBrowseViewController::infoDetailViewController() {
  if (!m_infoDetailViewController) m_infoDetailViewController = std::make_shared<EDInfoDetailViewController>();
  return m_infoDetailViewController;
}

void EDInfoBrowseViewController::setCourse(const std::shared_ptr<EDEnhancedCourse> &course) {
  m_course = course;
  infoDetailViewController()->setUseNativeInfoPageUI(course && course->hasNativeInfoPageData());
  updateInfoPage();
}

void EDInfoBrowseViewController::updateInfoPage() {
  m_pages = m_course ? m_course->infoPages() : std::vector<std::shared_ptr<EDWebPage>>();
  // A page without a creation date sorts before the dated ones, as the store's sort does.
  std::stable_sort(m_pages.begin(), m_pages.end(), [](const auto &a, const auto &b) {
    if (a->order() != b->order()) return a->order() < b->order();
    const auto da = a->dateCreated(), db = b->dateCreated();
    if (!da || !db) return !da && db;
    return da->timeIntervalSinceReferenceDate() < db->timeIntervalSinceReferenceDate();
  });

  const QVariantMap metadata =
      QVDeviceModelIsPhone7_1() ? QVariantMap{{QStringLiteral("leftMargin"), 20}} : QVariantMap();
  EDTableCellDataList rows;
  QStringList pageIDs;
  for (const auto &page : m_pages) {
    rows.append(EDTableCellData::cellDataWithTitleDetailTextMetadata(page->title(), QString(), metadata));
    pageIDs.append(page->pageID());
  }
  setCellData(rows);
  infoDetailViewController()->setInfoPageIDs(pageIDs);

  if (!QVDeviceIsPadIdiom()) return;
  if (selectedIndexPath().row() == NSNotFound && !rows.isEmpty())
    setSelectedIndexPath(NSIndexPath::indexPathForRow(0, 0));
  // Again, so that the reloaded table shows it.
  setSelectedIndexPath(selectedIndexPath());
  setupInfoPageByIndex(NSUInteger(selectedIndexPath().row()));
}

void EDInfoBrowseViewController::setupInfoPageByIndex(NSUInteger index) {
  if (index < m_pages.size()) infoDetailViewController()->setSelectedInfoPageID(m_pages[index]->pageID());
}

void EDInfoBrowseViewController::addPhoneChevronToCell(const UITableViewCellPtr &cell) {
  if (!cell || QVDeviceIsPadIdiom()) return;
  auto chevron = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("glyph_chevron-drill")));
  chevron->sizeToFit();
  cell->setAccessoryView(chevron);
}

UITableViewCellPtr EDInfoBrowseViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                     const NSIndexPath &indexPath) {
  auto cell = EDTableViewController::cellForRowAtIndexPath(tableView, indexPath);
  addPhoneChevronToCell(cell);
  return cell;
}

void EDInfoBrowseViewController::tableViewControllerDidSelectCellAtIndex(EDTableViewController *controller,
                                                                         const UITableViewCellPtr &, NSUInteger index) {
  if (controller != this) return;
  setupInfoPageByIndex(index);
  if (const auto delegate = infoBrowseDelegate()) delegate->infoBrowseViewControllerDidSelectIndex(this, index);
}

void EDInfoBrowseViewController::viewDidLoad() {
  EDTableViewController::viewDidLoad();
  tableView()->setAlwaysBounceVertical(true);
  tableView()->setShowsVerticalScrollIndicator(false);
}

void EDInfoBrowseViewController::viewWillAppear(bool animated) {
  EDTableViewController::viewWillAppear(animated);
  if (!QVDeviceIsPadIdiom()) {
    QV::deselectSelectedCell(*tableView(), animated);
    updateCourseHeader();
  }
  updateInfoPage();
}

void EDInfoBrowseViewController::updateCourseHeader() {
  auto header = EDInfoCourseHeaderView::make(CGRectMake(0, 0, tableView()->bounds().size.width, 0));
  UIImagePtr image;
  if (const auto library = EDLibraryViewController::sharedInstance(); library && m_course) {
    // Art fetched only now takes the placeholder's place in this header, while it is the one shown.
    image = library->coverCache()->coverArtForCourse(
        m_course, [weakHeader = std::weak_ptr<EDInfoCourseHeaderView>(header)](const UIImagePtr &art) {
          if (const auto shown = weakHeader.lock()) shown->setCourseImage(art);
        });
  }
  if (!image) image = UIImage::imageNamed(QStringLiteral("defaultCourseCoverInside"));
  header->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  header->setTitleMaxLineCount(2);
  header->setCourseImage(image);
  if (m_course) {
    header->setCourseTitle(m_course->longName());
    header->setCourseShortName(m_course->shortName());
    header->setInstitutionName(m_course->institutionName());
  }
  const CGFloat inset = QVDeviceModelIsPhone7_1() ? 20 : 15;
  header->setContentInsets(UIEdgeInsetsMake(inset, inset, inset, inset));
  header->sizeToFit();
  tableView()->setTableHeaderView(header);
}

void EDInfoBrowseViewController::willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                                   double duration) {
  EDTableViewController::willAnimateRotationToInterfaceOrientationDuration(orientation, duration);
  tableView()->reloadData();
}
