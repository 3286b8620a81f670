#include "Controllers/Search/EDSearchTableViewController.h"

#include "Controllers/Search/EDSearchResultCell.h"
#include "Controllers/Search/EDSearchSession.h"
#include "Controllers/Search/EDSearchViewController.h"
#include "Controllers/Library/EDLibraryViewController.h"
#include "Controllers/Notes/EDNoteCellData.h"

#include "AssetsEngine/AEAnnotation.h"
#include "AssetsEngine/AEAnnotationProvider.h"
#include "CloudSync/AEAnnotationThumbnailAttachmentResolver.h"
#include "CloudSync/EDCloudSyncManager.h"
#include "Cache/QVImageCache.h"
#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/dispatch.h"
#include "Library/EDCourseLibrary.h"
#include "Logging/QVLogger.h"
#include "Model/EDBaseCourse.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterial.h"
#include "Model/EDPost.h"
#include "Model/EDTopic.h"
#include "Model/EDWebPage.h"
#include "Shell/Navigation/EDUINavigationURL.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Tables/EDTableSectionHeaderView.h"
#include "Shell/Views/EDLabel.h"
#include "Sync/EDMaterialManager.h"
#include "Text/QVLocalizedNumber.h"
#include "Views/UIImage+QVAdditions.h"
#include "Views/UITableView+QVAdditions.h"

#include "QuartzCore/CALayer.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIKeyboard.h"

namespace {

EDSearchSessionPtr recentSession() {
  const auto search = EDSearchViewController::sharedController();
  return search ? search->recentSearchSession() : nullptr;
}

NSManagedObjectContextPtr courseContext() {
  const auto library = EDCourseLibrary::sharedInstance();
  return library ? library->libraryMoc() : nullptr;
}

template <class T> std::shared_ptr<T> readObject(const NSManagedObjectContextPtr &moc, const NSManagedObjectIDPtr &id) {
  return moc && id ? std::dynamic_pointer_cast<T>(moc->existingObjectWithID(id, nullptr)) : nullptr;
}

UIImageViewPtr chevron() {
  auto view = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("glyph_chevron-drill")));
  view->sizeToFit();
  return view;
}

QString seeAllFormat(int type) {
  switch (type) {
  case 1: return NSLocalizedString(QStringLiteral("See all %@ courses..."));
  case 2: return NSLocalizedString(QStringLiteral("See all %@ results..."));
  case 3: return NSLocalizedString(QStringLiteral("See all %@ posts..."));
  case 4: return NSLocalizedString(QStringLiteral("See all %@ notes..."));
  case 5: return NSLocalizedString(QStringLiteral("See all %@ materials..."));
  default: return {};
  }
}

} // namespace

EDSearchTableViewControllerPtr EDSearchTableViewController::make() {
  return QVViewController::make<EDSearchTableViewController>();
}

EDSearchTableViewController::EDSearchTableViewController(Token token) : EDTableViewController(token) {}

EDSearchTableViewController::~EDSearchTableViewController() {
  const auto center = NSNotificationCenter::defaultCenter();
  if (m_keyboardObserver) center->removeObserver(m_keyboardObserver);
  if (m_keyboardOnce) center->removeObserver(m_keyboardOnce);
}

void EDSearchTableViewController::initCommon() {
  EDTableViewController::initCommon();
  setDelegate(std::static_pointer_cast<EDTableViewControllerDelegate>(
      std::static_pointer_cast<EDSearchTableViewController>(shared_from_this())));
}

const NSManagedObjectContextPtr &EDSearchTableViewController::notesManagedObjectContext() {
  if (!m_notes)
    if (const auto provider = AEAnnotationProvider::sharedInstance()) m_notes = provider->newManagedObjectContext();
  return m_notes;
}

void EDSearchTableViewController::viewDidLoad() {
  EDTableViewController::viewDidLoad();
  const auto table = tableView();
  table->setAlwaysBounceVertical(true);
  table->setShowsVerticalScrollIndicator(true);
  table->setBackgroundColor(UIColor::whiteColor());

  const bool pad = QVDeviceIsPadIdiom();
  auto label = std::make_shared<EDLabel>(pad ? CGRectMake(0, 40, 0, 0) : CGRectZero);
  label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  label->setEdgeInsets(UIEdgeInsetsMake(0, 10, 0, 10));
  label->setFont(UIFont::boldSystemFontOfSize(14));
  label->setTextColor(UIColor::colorWithWhite(146.0 / 255.0, 1));
  label->setNumberOfLines(2);
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setText(NSLocalizedString(QStringLiteral("No Results")));
  label->setBackgroundColor(UIColor::whiteColor());
  label->layer()->setZPosition(10);
  label->sizeToFit();
  m_noContentLabel = label;
  table->setEmptyContentView(label);
  if (!pad) table->setEmptyContentVerticalCenteringRatio(0.25);

  const auto manager = EDMaterialManager::sharedInstance();
  const auto sync = EDCloudSyncManager::sharedInstance();
  m_thumbnailResolver = AEAnnotationThumbnailAttachmentResolver::initWithImageCache(
      manager ? manager->imageCache() : nullptr, sync ? sync->cloudSyncController() : nullptr, nullptr);
  m_thumbnailResolver->setAnnotationProvider(AEAnnotationProvider::sharedInstance());

  const std::weak_ptr<EDSearchTableViewController> weak =
      std::static_pointer_cast<EDSearchTableViewController>(shared_from_this());
  m_keyboardObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
      UIKeyboardDidHideNotification, {}, NSNotificationDelivery(), [weak](const NSNotification &) {
        if (const auto self = weak.lock()) self->keyboardDidHide();
      });
}

void EDSearchTableViewController::thumbnailForNote(EDAVNoteCell *cell, const std::shared_ptr<AEAnnotation> &note) {
  if (cell) cell->showThumbnailFromResolver(m_thumbnailResolver, note);
}

void EDSearchTableViewController::viewDidAppear(bool animated) {
  EDTableViewController::viewDidAppear(animated);
  QV::deselectSelectedCell(*tableView(), true);
}

void EDSearchTableViewController::keyboardDidHide() {
  if (!isViewLoaded()) return;
  const auto table = tableView();
  UIEdgeInsets insets = table->contentInset();
  insets.bottom = 0;
  table->setContentInset(insets);
}

NSUInteger EDSearchTableViewController::resultTypesCount() const {
  if (m_filterType != 0) return 1;
  const auto session = recentSession();
  return session ? session->searchResultTypesCount() : 0;
}

int EDSearchTableViewController::searchResultTypeForSectionIndex(NSInteger section) const {
  if (m_filterType != 0) return section == 0 ? m_filterType : 0;
  const auto session = recentSession();
  if (!session) return 0;
  NSInteger index = 0;
  for (int type = EDSearchResultTypeInfo; type <= EDSearchResultTypeMaterial; ++type) {
    const auto results = session->searchResultsOfType(type);
    if (!results || results->empty()) continue;
    if (index++ == section) return type;
  }
  return 0;
}

NSUInteger EDSearchTableViewController::searchResultCountOfType(int type) const {
  const auto session = recentSession();
  if (!session) return 0;
  if (type == EDSearchResultTypeCourse) return session->courseObjectIDsOfResults().size();
  const auto results = session->searchResultsOfType(type);
  return results ? results->size() : 0;
}

std::shared_ptr<EDSearchResult> EDSearchTableViewController::searchResultAtIndexPath(const NSIndexPath &indexPath) const {
  const auto session = recentSession();
  if (!session || (m_filterType != 0 && indexPath.section() != 0)) return nullptr;
  const auto results = session->searchResultsOfType(searchResultTypeForSectionIndex(indexPath.section()));
  if (!results || indexPath.row() < 0 || std::size_t(indexPath.row()) >= results->size()) return nullptr;
  return (*results)[std::size_t(indexPath.row())];
}

NSInteger EDSearchTableViewController::numberOfSectionsInTableView(const UITableViewPtr &) {
  return NSInteger(resultTypesCount());
}

NSInteger EDSearchTableViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger section) {
  const int type = searchResultTypeForSectionIndex(section);
  if (type == 0) return 0;
  const NSUInteger count = searchResultCountOfType(type);
  return NSInteger(m_filterType != 0 || count <= 3 ? count : 4);
}

std::optional<CGFloat> EDSearchTableViewController::heightForHeaderInSection(const UITableViewPtr &, NSInteger) {
  return m_filterType == 1 ? 0 : 26;
}

UIViewPtr EDSearchTableViewController::viewForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) {
  if (m_filterType == 1) return nullptr;
  auto header = EDTableSectionHeaderView::make(CGRectMake(2, 0, tableView->bounds().size.width - 4, 26));
  header->setXOffset(15);
  header->label()->setText(EDSearchResult::localizedNameForType(searchResultTypeForSectionIndex(section)));
  return header;
}

std::optional<CGFloat> EDSearchTableViewController::heightForRowAtIndexPath(const UITableViewPtr &,
                                                                            const NSIndexPath &indexPath) {
  if (m_filterType != 0 || indexPath.row() < 3) return EDSearchResultCell::cellHeight();
  return 48;
}

void EDSearchTableViewController::loadCoverInto(const std::shared_ptr<EDBaseCourse> &course,
                                                const UITableViewCellPtr &cell) {
  const auto resultCell = std::dynamic_pointer_cast<EDSearchResultCell>(cell);
  if (!course || !resultCell) return;
  const auto fallback = [] {
    return QV::imageWithSize(UIImage::imageNamed(QStringLiteral("defaultCourseCoverList")), CGSizeMake(55, 55), 2);
  };
  const auto library = EDLibraryViewController::sharedInstance();
  const auto cache = library ? library->imageCache() : nullptr;
  if (!cache) {
    resultCell->thumbnailImageView()->setImage(fallback());
    return;
  }
  const std::weak_ptr<EDSearchResultCell> weak = resultCell;
  cache->imageForKey(
      course->courseID(), CGSizeMake(55, 55),
      [weak, fallback](const UIImagePtr &image, const QString &, CGSize) {
        if (const auto c = weak.lock()) c->thumbnailImageView()->setImage(image ? image : fallback());
      },
      dispatch_get_main_queue());
}

UITableViewCellPtr EDSearchTableViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                      const NSIndexPath &indexPath) {
  const auto session = recentSession();
  const auto moc = courseContext();
  const int type = searchResultTypeForSectionIndex(indexPath.section());
  UITableViewCellPtr cell;
  if (m_filterType == 1) {
    if (session && indexPath.row() >= 0 && std::size_t(indexPath.row()) < session->courseObjectIDsOfResults().size()) {
      const auto &id = session->courseObjectIDsOfResults()[std::size_t(indexPath.row())];
      auto row = EDSearchResultCell::makeWithResultType(EDSearchResultTypeCourse, QStringLiteral("EDSearchResultCell"));
      if (session->searchResultTypesCountForCourseObjectID(id) != 0) row->setAccessoryView(chevron());
      const auto course = readObject<EDBaseCourse>(moc, id);
      row->setCourseAsset(course);
      if (course) {
        QStringList parts;
        if (!course->shortName().isEmpty()) parts << course->shortName();
        if (!course->institutionName().isEmpty()) parts << course->institutionName();
        row->contextLabel()->setText(parts.join(QLatin1Char('\n')));
        loadCoverInto(course, row);
      }
      cell = row;
    }
  } else if (m_filterType != 0 || indexPath.row() < 3) {
    const auto result = searchResultAtIndexPath(indexPath);
    if (result && result->asset()) {
      auto row = EDSearchResultCell::makeWithResultType(result->type(), QStringLiteral("EDSearchResultCell"));
      switch (result->type()) {
      case EDSearchResultTypeInfo: {
        const auto object = moc ? moc->existingObjectWithID(result->asset(), nullptr) : nullptr;
        std::shared_ptr<EDBaseCourse> course;
        if (const auto page = std::dynamic_pointer_cast<EDWebPage>(object)) {
          row->setInfoPageAsset(page);
          course = page->course();
        } else if (const auto topic = std::dynamic_pointer_cast<EDTopic>(object)) {
          row->setTopicAsset(topic);
          course = topic->course();
        }
        loadCoverInto(course, row);
        break;
      }
      case EDSearchResultTypePost: row->setPostAsset(readObject<EDPost>(moc, result->asset())); break;
      case EDSearchResultTypeMaterial: row->setMaterialAsset(readObject<EDMaterial>(moc, result->asset())); break;
      case EDSearchResultTypeNote: {
        const auto note = readObject<AEAnnotation>(notesManagedObjectContext(), result->asset());
        if (note) {
          auto data = EDNoteCellData::cellDataWithNote(note);
          const auto search = EDSearchViewController::sharedController();
          std::shared_ptr<EDEnhancedCourse> course;
          if (search && search->course())
            course = std::dynamic_pointer_cast<EDEnhancedCourse>(search->course());
          else
            course = readObject<EDEnhancedCourse>(moc, result->containingCourse());
          data->setCourse(course);
          row->setNoteAsset(data);
        }
        break;
      }
      default: row = EDSearchResultCell::makeWithResultType(0, QStringLiteral("EDSearchResultCell")); break;
      }
      if (row->resultType() != 0) row->setContextString(result->mostRelevantContextString());
      cell = row;
    }
  } else {
    auto row = EDSearchShowAllCell::makeWithStyle(UITableViewCellStyleDefault, QStringLiteral("UITableViewCell"));
    row->setAccessoryView(chevron());
    row->setResultType(type);
    row->textLabel()->setText(
        seeAllFormat(type).replace(QStringLiteral("%@"), QVLocalizedStringFromNumber(qulonglong(searchResultCountOfType(type)))));
    row->textLabel()->setBackgroundColor(UIColor::whiteColor());
    cell = row;
  }
  if (!cell) {
    QVLog(QStringLiteral("Search: no row for section %@ row %@"), indexPath.section(), indexPath.row());
    cell = EDTableViewCell::make<EDTableViewCell>(UITableViewCellStyleDefault, QString());
  }
  if (const auto ed = std::dynamic_pointer_cast<EDTableViewCell>(cell)) {
    const bool lastRow = indexPath.row() == tableView->numberOfRowsInSection(indexPath.section()) - 1;
    const bool lastSection = indexPath.section() == tableView->numberOfSections() - 1;
    ed->setHideCustomSeparator(lastRow && !lastSection);
    ed->setCustomSeparatorLeftMargin(15);
  }
  cell->contentView()->setBackgroundColor(UIColor::whiteColor());
  return cell;
}

bool EDSearchTableViewController::shouldHighlightRowAtIndexPath(const UITableViewPtr &tableView,
                                                                const NSIndexPath &indexPath) {
  const auto cell = tableView->cellForRowAtIndexPath(indexPath);
  if (const auto result = std::dynamic_pointer_cast<EDSearchResultCell>(cell)) return result->resultType() != 0;
  if (const auto all = std::dynamic_pointer_cast<EDSearchShowAllCell>(cell)) return all->resultType() != 0;
  return false;
}

void EDSearchTableViewController::scrollViewWillBeginDragging(const UIScrollViewPtr &) {
  if (const auto field = searchField(); field && field->isEditing()) field->endEditing(true);
}

void EDSearchTableViewController::tableViewControllerDidSelectCellAtIndex(EDTableViewController *controller,
                                                                          const UITableViewCellPtr &cell, NSUInteger) {
  if (controller != this) return;
  const auto field = searchField();
  if (field && field->isFirstResponder()) field->resignFirstResponder();
  const auto search = EDSearchViewController::sharedController();
  if (!search) return;
  EDUINavigationURLPtr target;
  std::shared_ptr<EDBaseCourse> course;
  if (const auto row = std::dynamic_pointer_cast<EDSearchResultCell>(cell)) {
    switch (row->resultType()) {
    case EDSearchResultTypeCourse:
      course = row->assetAs<EDBaseCourse>();
      if (!course) return;
      if (row->accessoryView()) {
        search->drilldownToCourse(course);
        return;
      }
      target = EDUINavigationURL::uiNavigationURLWithCourseID(course->courseID());
      break;
    case EDSearchResultTypeInfo:
      if (const auto page = row->assetAs<EDWebPage>()) {
        course = page->course();
        if (course) target = EDUINavigationURL::uiNavigationURLWithCourseIDInfoID(course->courseID(), page->pageID());
      } else if (const auto topic = row->assetAs<EDTopic>()) {
        course = topic->course();
        if (course)
          target = EDUINavigationURL::uiNavigationURLWithCourseIDInfoID(
              course->courseID(), EDWebPage::standardPageIDWithCourseID(course->courseID(), QStringLiteral("outline")));
      }
      break;
    case EDSearchResultTypePost:
      if (const auto post = row->assetAs<EDPost>(); post && (course = post->course()))
        target = EDUINavigationURL::uiNavigationURLWithCourseIDPostID(course->courseID(), post->postID());
      break;
    case EDSearchResultTypeNote:
      if (const auto data = row->assetAs<EDNoteCellData>(); data && data->note() && (course = data->course()))
        target = EDUINavigationURL::uiNavigationURLWithCourseIDNoteID(course->courseID(), data->note()->annotationUuid());
      break;
    case EDSearchResultTypeMaterial:
      if (const auto material = row->assetAs<EDMaterial>(); material && (course = material->course()))
        target = EDUINavigationURL::uiNavigationURLWithCourseIDMaterialID(course->courseID(), material->materialID());
      break;
    default: break;
    }
  } else if (const auto all = std::dynamic_pointer_cast<EDSearchShowAllCell>(cell)) {
    search->showAllResultsOfType(all->resultType());
    return;
  }
  if (!target) return;
  openTarget(target, course && course->enrollState() == 2);
}

void EDSearchTableViewController::openTarget(const EDUINavigationURLPtr &target, bool teacher) {
  const std::weak_ptr<EDSearchTableViewController> weak =
      std::static_pointer_cast<EDSearchTableViewController>(shared_from_this());
  dispatch_async(dispatch_get_main_queue(), [weak, target, teacher] {
    const auto self = weak.lock();
    if (!self) return;
    auto proceed = [target, teacher] {
      const auto search = EDSearchViewController::sharedController();
      if (!search) return;
      search->dismissCompletion(true, [target, teacher] {
        if (teacher) target->addValueParameter(QStringLiteral("YES"), QStringLiteral("isTeacher"));
        if (const auto root = EDRootViewController::sharedInstance()) root->openUINavigationURL(target);
      });
      if (const auto session = search->recentSearchSession()) {
        session->setSuspendClearingSearchURL(true);
        session->setCurrentSearchUINavigationURL(target);
      }
      search->storeDefaultSearchStringForCourseID(target->courseID());
    };
    const auto field = self->searchField();
    if (!field || !field->isFirstResponder()) {
      proceed();
      return;
    }
    // The keyboard goes first; the sheet is dismissed once it is down.
    const auto center = NSNotificationCenter::defaultCenter();
    self->m_keyboardOnce = center->addObserverForName(
        UIKeyboardDidHideNotification, {}, NSNotificationDelivery(), [weak, proceed](const NSNotification &) {
          const auto me = weak.lock();
          if (!me || !me->m_keyboardOnce) return;
          NSNotificationCenter::defaultCenter()->removeObserver(me->m_keyboardOnce);
          me->m_keyboardOnce.reset();
          proceed();
        });
    field->resignFirstResponder();
  });
}
