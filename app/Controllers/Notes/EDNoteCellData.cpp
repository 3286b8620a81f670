#include "Controllers/Notes/EDNoteCellData.h"

#include "AssetsEngine/AEAnnotation.h"
#include "Controllers/Notes/EDNoteCell.h"
#include "Controllers/Player/EDAVNoteCell.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterial.h"

#include <QHash>

namespace {

NSDateFormatter *makeFormatter(NSDateFormatterStyle dateStyle) {
  auto *formatter = new NSDateFormatter;
  formatter->setDateStyle(dateStyle);
  formatter->setTimeStyle(NSDateFormatterShortStyle);
  return formatter;
}

} // namespace

EDNoteCellDataPtr EDNoteCellData::cellDataWithNote(const std::shared_ptr<AEAnnotation> &note) {
  return std::make_shared<EDNoteCellData>(note, 0);
}

EDNoteCellData::EDNoteCellData(const std::shared_ptr<AEAnnotation> &note, int32_t type) : m_note(note), m_type(type) {
  if (!note) return;
  if (type == 0) m_body = note->annotationNote();
  std::optional<NSDate> date = note->userModificationDate();
  if (!date) date = note->annotationModificationDate();
  if (!date) return; // an empty date line
  m_modDateString = dateFormatter().stringFromDate(*date);
  m_shortModDateString = shortDateFormatter().stringFromDate(*date);
}

EDNoteCellDataPtr EDNoteCellData::heightDataWithNote(const std::shared_ptr<AEAnnotation> &note) {
  auto data = std::shared_ptr<EDNoteCellData>(new EDNoteCellData);
  data->m_note = note;
  if (note) data->m_body = note->annotationNote();
  data->m_modDateString = QStringLiteral("X");
  data->m_heightUsage = true;
  return data;
}

std::shared_ptr<EDMaterial> EDNoteCellData::material() {
  if (m_material || !m_course || !m_note) return m_material;
  const QString assetID = m_note->annotationAssetID();
  for (const auto &candidate : m_course->materials())
    if (candidate && candidate->assetID() == assetID) return m_material = candidate;
  return nullptr;
}

const NSDateFormatter &EDNoteCellData::dateFormatter() {
  // Kept for the life of the program, as every snapshot formats with it.
  static const NSDateFormatter *formatter = makeFormatter(NSDateFormatterMediumStyle);
  return *formatter;
}

const NSDateFormatter &EDNoteCellData::shortDateFormatter() {
  static const NSDateFormatter *formatter = makeFormatter(NSDateFormatterShortStyle);
  return *formatter;
}

CGSize EDNoteCellData::computeSizeForBounds(const CGRect &bounds, const EDTableCellClass &cellClass) {
  const EDAVNoteCell::Registration av = EDAVNoteCell::registeredClass();
  if (av.cellClass && cellClass == av.cellClass && av.heightForText)
    return CGSizeMake(bounds.size.width, av.heightForText(m_note ? m_note->annotationNote() : QString(),
                                                          bounds.size.width));
  if (!cellClass) return CGSizeMake(0, 0);
  // Main thread only, like every note cell.
  static QHash<QString, EDNoteCellPtr> *prototypes = new QHash<QString, EDNoteCellPtr>;
  EDNoteCellPtr cell = prototypes->value(cellClass.name);
  if (!cell) {
    cell = std::dynamic_pointer_cast<EDNoteCell>(cellClass.make(UITableViewCellStyleDefault, QString()));
    if (!cell) return CGSizeMake(0, 0);
    prototypes->insert(cellClass.name, cell);
  }
  const EDNoteCellDataPtr self = shared_from_this();
  // As a table readies a reused row: nothing of the last measure is carried over.
  cell->prepareForReuse();
  cell->setData(self);
  cell->setFrame(CGRectMake(0, 0, bounds.size.width, bounds.size.height));
  cell->layoutSubviews();
  const CGSize size = cell->contentSize();
  // Readied again at once, which lets the note and its views go (no empty snapshot set up to
  // that end).
  cell->prepareForReuse();
  return size;
}

CGSize EDNoteCellData::computeSizeForBounds(const CGRect &bounds) {
  return computeSizeForBounds(bounds, EDTableCellClass::of<EDNoteCell>());
}
