#include "Controllers/Notes/EDNoteCellData.h"

#include "AssetsEngine/AEAnnotation.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterial.h"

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
