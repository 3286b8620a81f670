#pragma once
// What every part of the course merge shares: the index of the course's rows and the writes that
// change a value only when it differs, so that a payload bringing nothing new saves nothing.

#include "CoreData/NSManagedObjectContext.h"
#include "Model/EDAssignment.h"
#include "Model/EDMaterial.h"
#include "Model/EDPost.h"
#include "Model/EDTopic.h"
#include "Sync/EDEnhancedCourseSync+Merge.h"
#include "Sync/EDFetchRows.h"

#include <QHash>
#include <QPair>
#include <QStringView>
#include <QVariant>

#include <optional>

// What the merge keeps of the course's rows, by identifier, so that each record of a difference
// finds its row without a fetch of its own. Built on first use from one fetch each (unsaved
// changes included) and kept up to date as the merge inserts and deletes.
struct EDEnhancedCourseMergeIndex {
  bool materialsLoaded = false, postsLoaded = false, topicsLoaded = false, assignmentsLoaded = false;
  QHash<QString, EDMaterialPtr> materials;
  QHash<QString, EDPostPtr> posts;
  QHash<QString, EDTopicPtr> topics;
  // By post (its serial in the context) and assignment ID.
  QHash<QPair<quint64, QString>, EDAssignmentPtr> assignments;
};

namespace EDEnhancedCourseMergeWrites {

// Writes a value only when it differs from the stored one; a null text stores nil, so a value
// that is cleared twice stays unchanged.
inline void put(const NSManagedObjectPtr &object, const QString &name, const QVariant &value) {
  if (value.metaType().id() == QMetaType::QString && value.toString().isNull())
    object->setValue(QVariant(), name);
  else
    object->setValue(value, name);
}
inline void putText(const NSManagedObjectPtr &object, const QString &name, const QString &text) {
  put(object, name, text.isNull() ? QVariant() : QVariant(text));
}
inline void putDate(const NSManagedObjectPtr &object, const QString &name, const std::optional<NSDate> &date) {
  put(object, name, date ? QVariant::fromValue(*date) : QVariant());
}
// Booleans and integers are stored as given (false and 0 included), so the next merge of the same
// value finds it equal and writes nothing.
inline void putBool(const NSManagedObjectPtr &object, const QString &name, bool value) {
  object->setValue(value, name);
}
inline void putInteger(const NSManagedObjectPtr &object, const QString &name, qint64 value) {
  object->setValue(QVariant(qlonglong(value)), name);
}
inline void putUnsigned64(const NSManagedObjectPtr &object, const QString &name, quint64 value) {
  object->setValue(QVariant(qulonglong(value)), name);
}

using ED::fetchRows;
template <class T>
inline std::shared_ptr<T> fetchFirst(const NSManagedObjectContextPtr &moc, const QString &entity,
                                     const NSPredicatePtr &predicate) {
  auto rows = fetchRows<T>(moc, entity, predicate, 1);
  return rows.empty() ? nullptr : rows.back();
}

inline NSErrorPtr mergeError(EDEnhancedCourseMergeError code, const QString &reason) {
  return NSError::errorWithDomain(kEDEnhancedCourseMergeErrorDomain, code, {{NSLocalizedDescriptionKey, reason}});
}

} // namespace EDEnhancedCourseMergeWrites

// What lets the merge pass over a record it merged before without building its row's values
// again: a stamp of the record and a stamp of its row's stored values as that merge left them.
// While both are what they were, merging the record again would write nothing. Kept for the
// process, by course and record; a row changed by anyone since, or a run that was never saved, no
// longer matches, so its record is merged in full.
namespace EDEnhancedCourseMergeStamps {

class Stamp {
public:
  void add(quint64 value);
  void addText(QStringView text);
  // Texts, numbers, booleans, dates, nulls, lists and maps; any other kind makes the stamp invalid.
  void addValue(const QVariant &value);
  std::optional<quint64> value() const { return m_valid ? std::optional<quint64>(m_value) : std::nullopt; }
  quint64 raw() const { return m_value; }

private:
  quint64 m_value = 0x2545f4914f6cdd1dULL;
  bool m_valid = true;
};

// The row's attributes as stored now (pictures left out); none when one of them cannot be stamped.
std::optional<quint64> rowStamp(const NSManagedObject &row);
// Where a record's stamps are kept: its kind, course, identifier and (for an assignment) post.
quint64 recordKey(QStringView kind, QStringView courseID, QStringView recordID, QStringView ownerID = {});
// The record stamp is what was kept for the key and the row's values are as they were left.
bool matches(quint64 key, quint64 record, const NSManagedObject &row);
void remember(quint64 key, quint64 record, quint64 row);

} // namespace EDEnhancedCourseMergeStamps
