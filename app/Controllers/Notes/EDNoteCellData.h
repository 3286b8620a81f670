#pragma once
// The snapshot of one note a note cell draws: its text, its date in two lengths, the course and
// the course material the note belongs to. Made for one configuration or one measurement.

#include "Shell/Tables/EDTableCellData.h"

#include "Foundation/NSDateFormatter.h"

#include <QString>

#include <cstdint>
#include <memory>

class AEAnnotation;
class EDEnhancedCourse;
class EDMaterial;
class EDNoteCellData;
using EDNoteCellDataPtr = std::shared_ptr<EDNoteCellData>;

class EDNoteCellData : public EDTableCellData {
public:
  // 0: a row of a list; 1: the header of the note page, which edits the text itself.
  static EDNoteCellDataPtr cellDataWithNote(const std::shared_ptr<AEAnnotation> &note);
  EDNoteCellData(const std::shared_ptr<AEAnnotation> &note, int32_t type = 0);
  // Only to measure a row: the text, a one-letter date line and no formatting.
  static EDNoteCellDataPtr heightDataWithNote(const std::shared_ptr<AEAnnotation> &note);

  const QString &body() const { return m_body; }
  void setBody(const QString &body) { m_body = body; }
  const QString &modDateString() const { return m_modDateString; }
  void setModDateString(const QString &text) { m_modDateString = text; }
  const QString &shortModDateString() const { return m_shortModDateString; }
  void setShortModDateString(const QString &text) { m_shortModDateString = text; }
  const std::shared_ptr<AEAnnotation> &note() const { return m_note; }
  void setNote(const std::shared_ptr<AEAnnotation> &note) { m_note = note; }
  const std::shared_ptr<EDEnhancedCourse> &course() const { return m_course; }
  void setCourse(const std::shared_ptr<EDEnhancedCourse> &course) { m_course = course; }
  bool heightUsage() const { return m_heightUsage; }
  void setHeightUsage(bool heightUsage) { m_heightUsage = heightUsage; }
  int32_t type() const { return m_type; }
  void setType(int32_t type) { m_type = type; }

  // The course's first material with the note's asset ID, kept once found; searched again while
  // none matches.
  std::shared_ptr<EDMaterial> material();

  // Shared by every snapshot, in the current locale: medium and short dates, short times.
  static const NSDateFormatter &dateFormatter();
  static const NSDateFormatter &shortDateFormatter();

private:
  EDNoteCellData() = default;

  QString m_body, m_modDateString, m_shortModDateString;
  std::shared_ptr<AEAnnotation> m_note;
  std::shared_ptr<EDEnhancedCourse> m_course;
  std::shared_ptr<EDMaterial> m_material;
  bool m_heightUsage = false;
  int32_t m_type = 0;
};
