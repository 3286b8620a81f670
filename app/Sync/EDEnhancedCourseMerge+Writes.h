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
#include <QVariant>

#include <array>
#include <utility>

// What the store holds of one of the course's rows as plain values: the stamp of the record it was
// last merged from, its row and the rows its links name.
struct EDEnhancedCourseMergeIndexStored {
  qint64 stamp = 0, row = 0;
  qint64 link = 0, otherLink = 0; // a post: its topic and author; an assignment: its material and post
};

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

  // What the store holds of the course's rows (no row is built for them). Rows the context holds
  // changes of never match, nor does an identifier two rows share.
  using Stored = EDEnhancedCourseMergeIndexStored;
  bool materialStampsLoaded = false, postStampsLoaded = false, topicStampsLoaded = false,
       assignmentStampsLoaded = false;
  QHash<QString, Stored> materialStamps, postStamps, topicStamps;
  // By post row and assignment ID.
  QHash<QPair<qint64, QString>, Stored> assignmentStamps;
  // What the merge's values depend on besides the record: the calendar's rules and the texts the
  // merge fills in.
  qint64 contextStamp = 0;
  // The digests of the record keys lately met, by the key's text (held, so it stays as it is).
  using KeyDigests = std::array<std::pair<QString, quint64>, 64>;
  KeyDigests keyDigests;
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

// Stores the stamp of the record a row was merged from (none: it cannot be stamped).
inline void putStamp(const NSManagedObjectPtr &object, qint64 stamp) {
  object->setValue(stamp != 0 ? QVariant(qlonglong(stamp)) : QVariant(), QStringLiteral("mergeStamp"));
}

// The row of a stored object for comparison with a stored link: 0 for none, -1 for one not yet
// saved (it matches nothing).
inline qint64 storedRowOf(const NSManagedObjectPtr &object) {
  if (!object) return 0;
  const auto id = object->objectID();
  return id && !id->isTemporaryID() ? id->primaryKey() : -1;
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
