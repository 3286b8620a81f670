#include "Controllers/Notes/EDNotesBrowseViewController.h"

#include "AssetsEngine/AEAnnotation.h"
#include "Controllers/Courses/EDInfoBrowseViewController.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterialBook.h"
#include "Runtime/QVRegisteredHook.h"
#include "Sync/EDMaterialManager.h"
#include "Text/QVLocalizedNumber.h"
#include "Views/UITableView+QVAdditions.h"

#include "CoreData/NSFetchRequest.h"
#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

#include <algorithm>
#include <cmath>

namespace {

QVRegisteredHook<EDNotesBrowseViewControllerPtr()> &EDNotesBrowseViewController_maker() {
  static QVRegisteredHook<EDNotesBrowseViewControllerPtr()> hook(
      QStringLiteral("Notes: no notes list registered; the phone's Notes tab stays empty"));
  return hook;
}

// The fixed rows, in order.
const QList<NSInteger> &EDNotesBrowse_orderedNoteTypes() {
  static const QList<NSInteger> types{0, 1, 6, 2};
  return types;
}

CGFloat EDNoteCategoryCell_box() { return QVDeviceIsPadIdiom() ? 80 : 48; }

} // namespace

// MARK: - A book's row

EDNoteCategoryCellData::EDNoteCategoryCellData(const std::shared_ptr<EDMaterialBook> &book,
                                               const std::shared_ptr<EDEnhancedCourse> &course)
    : EDTableCellData(book ? book->title() : QString(), QString(), {}), m_book(book), m_course(course) {}

const EDAsyncImageViewPtr &EDNoteCategoryCell::bookCoverImageView() {
  if (!m_bookCoverImageView) {
    const CGFloat box = EDNoteCategoryCell_box();
    m_bookCoverImageView = std::make_shared<EDAsyncImageView>(CGRectMake(0, 0, box, box));
    if (const auto manager = EDMaterialManager::sharedInstance()) m_bookCoverImageView->setImageCache(manager->imageCache());
    m_bookCoverImageView->setDelegate(
        std::dynamic_pointer_cast<EDAsyncImageViewDelegate>(std::static_pointer_cast<EDNoteCategoryCell>(
            std::static_pointer_cast<UIView>(shared_from_this()))));
    contentView()->addSubview(m_bookCoverImageView);
  }
  return m_bookCoverImageView;
}

const UILabelPtr &EDNoteCategoryCell::authorLabel() {
  if (!m_authorLabel) {
    m_authorLabel = std::make_shared<UILabel>();
    m_authorLabel->setFont(UIFont::fontWithName(QStringLiteral("Helvetica"), 13));
    m_authorLabel->setTextColor(UIColor::colorWithRed(109 / 255.0, 109 / 255.0, 109 / 255.0, 1));
    m_authorLabel->setBackgroundColor(UIColor::clearColor());
    m_authorLabel->setContentMode(UIViewContentModeLeft);
    m_authorLabel->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    contentView()->addSubview(m_authorLabel);
  }
  return m_authorLabel;
}

void EDNoteCategoryCell::setData(const EDTableCellDataPtr &data) {
  EDCellSimpleIcon::setData(data);
  const auto row = std::dynamic_pointer_cast<EDNoteCategoryCellData>(data);
  m_material.reset();
  titleLabel()->setText(data ? data->title() : QString());
  titleLabel()->setFont(UIFont::systemFontOfSize(16));
  titleLabel()->setTextColor(UIColor::blackColor());
  countLabel()->setText(data ? data->detailText() : QString());
  const auto book = row ? row->book() : nullptr;
  authorLabel()->setText(book ? book->attribution() : QString());
  const CGFloat box = EDNoteCategoryCell_box();
  const auto &cover = bookCoverImageView();
  cover->setFrame(CGRectMake(0, 0, box, box));
  m_material = book;
  if (book) {
    cover->setMaterialIDUrlPlaceholderImage(book->objectID(), NSURL(), book->defaultThumbnail());
    cover->requestLoad();
  }
  setNeedsLayout();
}

void EDNoteCategoryCell::prepareForReuse() {
  EDCellSimpleIcon::prepareForReuse();
  if (m_bookCoverImageView) {
    m_bookCoverImageView->setImage(nullptr);
    m_bookCoverImageView->setMaterialID(nullptr);
  }
  m_material.reset();
}

void EDNoteCategoryCell::layoutSubviews() {
  EDCellSimpleIcon::layoutSubviews();
  const bool pad = QVDeviceIsPadIdiom();
  const CGFloat box = EDNoteCategoryCell_box();
  const auto &cover = bookCoverImageView();
  CGSize size = cover->image() ? cover->image()->size() : CGSizeMake(box, box);
  if (size.height > 0) size = CGSizeMake(size.width * 50 / size.height, 50);
  if (size.width > box) size = CGSizeMake(box, size.height * box / size.width);
  cover->setFrame(CGRectMake((box - size.width) / 2 + 8, 5, size.width, size.height));
  const CGFloat x = pad ? box + 5 : box + 13;
  const CGFloat height = contentView()->bounds().size.height;
  const CGFloat countLeft = countLabel()->superview() ? countLabel()->frame().origin.x : contentView()->bounds().size.width;
  const auto &title = titleLabel();
  title->sizeToFit();
  const CGFloat titleHeight = title->frame().size.height;
  title->setFrame(CGRectMake(x, std::round((height - titleHeight) / 2 - 7.5), countLeft - x - 10, titleHeight));
  const auto &author = authorLabel();
  author->sizeToFit();
  const CGFloat authorHeight = author->frame().size.height;
  author->setFrame(CGRectMake(x, std::round((height - authorHeight) / 2 + 11), countLeft - x - 10, authorHeight));
}

void EDNoteCategoryCell::imageViewDidUpdate(const EDAsyncImageViewPtr &) {
  if (m_bookCoverImageView) m_bookCoverImageView->sizeToFit();
  setNeedsLayout();
  setNeedsDisplay();
}

// MARK: - The list

EDNotesBrowseViewControllerPtr EDNotesBrowseViewController::make() {
  const Maker maker = EDNotesBrowseViewController_maker().get();
  return maker ? maker() : nullptr;
}

void EDNotesBrowseViewController::setMaker(Maker maker) { EDNotesBrowseViewController_maker().set(std::move(maker)); }

EDNotesBrowseViewControllerPtr EDNotesBrowseViewController::makeList() {
  return QVViewController::make<EDNotesBrowseViewController>();
}

EDNotesBrowseViewController::EDNotesBrowseViewController(Token token)
    : EDTableViewController(token), m_notesDetailViewController(EDNotesDetailViewController::make()) {
  setCellClass<EDCellSimpleIcon>();
}

void EDNotesBrowseViewController::initCommon() {
  EDTableViewController::initCommon();
  setDelegate(std::static_pointer_cast<EDTableViewControllerDelegate>(selfPtr()));
}

EDNotesBrowseViewController::~EDNotesBrowseViewController() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

EDNotesBrowseViewControllerPtr EDNotesBrowseViewController::selfPtr() {
  return std::static_pointer_cast<EDNotesBrowseViewController>(shared_from_this());
}

void EDNotesBrowseViewController::setCourse(const std::shared_ptr<EDEnhancedCourse> &course) {
  if (course == m_course) return;
  m_course = course;
  m_notesDetailViewController->setCourse(course);
  updateNotesPage();
}

QString EDNotesBrowseViewController::nameForType(NSInteger type) {
  switch (type) {
  case 0: return NSLocalizedString(QStringLiteral("All Notes"));
  case 1: return NSLocalizedString(QStringLiteral("Course Notes"));
  case 2: return NSLocalizedString(QStringLiteral("Book Notes"));
  case 3: return NSLocalizedString(QStringLiteral("Bookmark"));
  case 6: return NSLocalizedString(QStringLiteral("Audio/Video Notes"));
  default: return {};
  }
}

QString EDNotesBrowseViewController::iconNameForType(NSInteger type) {
  switch (type) {
  case 0: return QStringLiteral("media_note");
  case 1: return QStringLiteral("media_course");
  case 2: return QStringLiteral("iconMedBooks");
  case 6: return QStringLiteral("iconMedVideo");
  default: return {};
  }
}

NSUInteger EDNotesBrowseViewController::numberOfNotesOfType(NSInteger type) {
  const auto context = m_notesDetailViewController->managedObjectContext();
  if (!context) return 0;
  auto request = NSFetchRequest::fetchRequestWithEntityName(AEAnnotation::entityName);
  request->setPredicate(m_notesDetailViewController->predicateForNoteType(type));
  NSErrorPtr error;
  const NSUInteger count = context->countForFetchRequest(request, &error);
  return count == NSNotFound ? 0 : count;
}

std::vector<AEAnnotationPtr> EDNotesBrowseViewController::notesOfType(NSInteger type) {
  const auto context = m_notesDetailViewController->managedObjectContext();
  if (!context) return {};
  auto request = NSFetchRequest::fetchRequestWithEntityName(AEAnnotation::entityName);
  request->setPredicate(m_notesDetailViewController->predicateForNoteType(type));
  NSErrorPtr error;
  return context->executeFetchRequestOf<AEAnnotation>(request, &error);
}

void EDNotesBrowseViewController::updateNotesPage() {
  ++m_updateGeneration;
  m_updateScheduled = false;
  if (!m_course) return;
  m_browseTableOrderedNoteTypes.clear();
  EDTableCellDataList rows;
  for (const NSInteger type : EDNotesBrowse_orderedNoteTypes()) {
    const NSUInteger count = numberOfNotesOfType(type);
    rows.append(EDTableCellData::cellDataWithTitleDetailTextMetadata(
        nameForType(type), count ? QVLocalizedStringFromNumber(QVariant::fromValue(qulonglong(count))) : QString(),
        {{QStringLiteral("iconName"), iconNameForType(type)}}));
    m_browseTableOrderedNoteTypes.append(type);
  }
  // One row per book with notes, in the order the notes came; then by title.
  QList<std::shared_ptr<EDNoteCategoryCellData>> books;
  QHash<QString, std::shared_ptr<EDNoteCategoryCellData>> byAssetID;
  for (const AEAnnotationPtr &note : notesOfType(2)) {
    const QString assetID = note->annotationAssetID();
    auto row = byAssetID.value(assetID);
    if (!row) {
      std::shared_ptr<EDMaterialBook> book;
      for (const auto &material : m_course->materials())
        if (material && material->assetID() == assetID)
          if ((book = std::dynamic_pointer_cast<EDMaterialBook>(material))) break;
      row = std::make_shared<EDNoteCategoryCellData>(book, m_course);
      row->assetID = assetID;
      byAssetID.insert(assetID, row);
      books.append(row);
    }
    row->notes().push_back(note);
    row->setDetailText(QVLocalizedStringFromNumber(QVariant::fromValue(qulonglong(row->notes().size()))));
  }
  std::stable_sort(books.begin(), books.end(),
                   [](const auto &a, const auto &b) { return a->title().compare(b->title()) < 0; });
  for (const auto &row : books) rows.append(row);
  setCellData(rows);
  if (selectedIndexPath().row() == NSNotFound) setSelectedIndexPath(NSIndexPath::indexPathForRow(0, 0));
  setSelectedIndexPath(selectedIndexPath());
  setupNotesPageByIndex(NSUInteger(selectedIndexPath().row()));
}

void EDNotesBrowseViewController::setupNotesPageByIndex(NSUInteger row) {
  const NSUInteger fixed = NSUInteger(m_browseTableOrderedNoteTypes.size());
  const NSUInteger all = NSUInteger(cellData().size());
  if (row < fixed) {
    m_notesDetailViewController->setNotesType(m_browseTableOrderedNoteTypes[qsizetype(row)]);
  } else if (row < all) {
    const auto book = std::dynamic_pointer_cast<EDNoteCategoryCellData>(cellData()[qsizetype(row)]);
    m_notesDetailViewController->setCustomAssetID(book ? book->assetID : QString());
  } else {
    m_notesDetailViewController->setCustomAssetID(QString());
    if (fixed > 0) {
      m_notesDetailViewController->setNotesType(m_browseTableOrderedNoteTypes.first());
      setSelectedIndexPath(NSIndexPath::indexPathForRow(0, 0));
    }
  }
}

void EDNotesBrowseViewController::tableViewControllerDidSelectCellAtIndex(EDTableViewController *controller,
                                                                          const UITableViewCellPtr &, NSUInteger index) {
  if (controller != this) return;
  setupNotesPageByIndex(index);
  if (const auto d = notesBrowseDelegate()) d->notesBrowseViewControllerDidSelectIndex(this, index);
  m_notesDetailViewController->popOffDrillDown();
}

EDTableCellClass EDNotesBrowseViewController::cellClassForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                         const NSIndexPath &indexPath) {
  if (indexPath.row() >= 0 && indexPath.row() < cellData().size() &&
      std::dynamic_pointer_cast<EDNoteCategoryCellData>(cellData()[indexPath.row()]))
    return EDTableCellClass::of<EDNoteCategoryCell>();
  return EDTableViewController::cellClassForRowAtIndexPath(tableView, indexPath);
}

UITableViewCellPtr EDNotesBrowseViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                      const NSIndexPath &indexPath) {
  auto cell = EDTableViewController::cellForRowAtIndexPath(tableView, indexPath);
  EDInfoBrowseViewController::addPhoneChevronToCell(cell);
  if (cell && cell->accessoryView()) cell->accessoryView()->setAlpha(0.2);
  return cell;
}

std::optional<CGFloat> EDNotesBrowseViewController::heightForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                            const NSIndexPath &indexPath) {
  if (indexPath.row() >= 0 && indexPath.row() < cellData().size() &&
      std::dynamic_pointer_cast<EDNoteCategoryCellData>(cellData()[indexPath.row()]))
    return 60;
  return tableView->rowHeight();
}

void EDNotesBrowseViewController::contextObjectsDidChange() {
  if (!isViewLoaded() || m_updateScheduled) return;
  // A burst of changes rebuilds once.
  m_updateScheduled = true;
  const std::weak_ptr<EDNotesBrowseViewController> weak = selfPtr();
  const quint64 generation = m_updateGeneration;
  dispatch_async(dispatch_get_main_queue(), [weak, generation] {
    const auto self = weak.lock();
    if (self && self->m_updateScheduled && self->m_updateGeneration == generation) self->updateNotesPage();
  });
}

void EDNotesBrowseViewController::viewDidLoad() {
  EDTableViewController::viewDidLoad();
  tableView()->setAlwaysBounceVertical(true);
  tableView()->setShowsVerticalScrollIndicator(false);
  if (QVDeviceIsPadIdiom()) setEdgesForExtendedLayout(UIRectEdgeNone);
  const std::weak_ptr<EDNotesBrowseViewController> weak = selfPtr();
  NSNotificationCenter::defaultCenter()->addObserver(
      this,
      [weak](const NSNotification &) {
        if (const auto self = weak.lock()) self->contextObjectsDidChange();
      },
      NSManagedObjectContextObjectsDidChangeNotification,
      NSNotificationObject(m_notesDetailViewController->managedObjectContext()).unowned());
}

void EDNotesBrowseViewController::viewWillAppear(bool animated) {
  EDTableViewController::viewWillAppear(animated);
  if (QVDeviceIsPadIdiom()) return;
  QV::deselectSelectedCell(*tableView(), animated);
  updateNotesPage();
}
