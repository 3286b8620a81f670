#include "Sync/EDEnhancedCourseMerge+Writes.h"

#include "CoreData/NSAttributeDescription.h"
#include "CoreData/NSEntityDescription.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSNull.h"

#include <QHash>

#include <bit>
#include <mutex>

namespace EDEnhancedCourseMergeStamps {

namespace {

// Bounded: a run of many courses clears it rather than growing without end.
constexpr qsizetype kMaximumRemembered = 1 << 18;

struct Remembered {
  quint64 record = 0, row = 0;
};

std::mutex &memoMutex() {
  static std::mutex mutex;
  return mutex;
}
QHash<quint64, Remembered> &memo() {
  static QHash<quint64, Remembered> table;
  return table;
}

} // namespace

void Stamp::add(quint64 value) {
  quint64 z = m_value ^ (value + 0x9e3779b97f4a7c15ULL + (m_value << 6) + (m_value >> 2));
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  m_value = z ^ (z >> 31);
}

void Stamp::addText(QStringView text) {
  add(quint64(text.size()));
  add(quint64(qHash(text, size_t(0x5eed))));
}

void Stamp::addValue(const QVariant &value) {
  if (!m_valid) return;
  switch (value.metaType().id()) {
  case QMetaType::UnknownType: add(0); return;
  case QMetaType::QString:
    add(1);
    addText(value.toString());
    return;
  case QMetaType::Bool:
    add(2);
    add(value.toBool());
    return;
  case QMetaType::Int:
  case QMetaType::Short:
  case QMetaType::Long:
  case QMetaType::LongLong:
    add(3);
    add(quint64(value.toLongLong()));
    return;
  case QMetaType::UInt:
  case QMetaType::UShort:
  case QMetaType::ULong:
  case QMetaType::ULongLong:
    add(4);
    add(value.toULongLong());
    return;
  case QMetaType::Double:
  case QMetaType::Float:
    add(5);
    add(std::bit_cast<quint64>(value.toDouble()));
    return;
  case QMetaType::QVariantMap: {
    const QVariantMap map = value.toMap();
    add(6);
    add(quint64(map.size()));
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
      addText(it.key());
      addValue(it.value());
    }
    return;
  }
  case QMetaType::QVariantList: {
    const QVariantList list = value.toList();
    add(7);
    add(quint64(list.size()));
    for (const QVariant &element : list)
      addValue(element);
    return;
  }
  case QMetaType::QStringList: {
    const QStringList list = value.toStringList();
    add(8);
    add(quint64(list.size()));
    for (const QString &element : list)
      addText(element);
    return;
  }
  default: break;
  }
  if (value.metaType() == QMetaType::fromType<NSDate>()) {
    add(9);
    add(std::bit_cast<quint64>(value.value<NSDate>().timeIntervalSinceReferenceDate()));
  } else if (NSNull::isNull(value)) {
    add(10);
  } else {
    // A kind this stamp cannot tell apart: the record is always merged.
    m_valid = false;
  }
}

std::optional<quint64> rowStamp(const NSManagedObject &row) {
  Stamp stamp;
  stamp.addText(row.entityDescription()->name());
  for (const NSAttributeDescription *attribute : row.entityDescription()->attributes()) {
    // Pictures are neither read nor written by the merge, and large.
    if (attribute->attributeType() == NSBinaryDataAttributeType) continue;
    stamp.addValue(row.primitiveValueForKey(attribute->name()));
  }
  return stamp.value();
}

quint64 recordKey(QStringView kind, QStringView courseID, QStringView recordID, QStringView ownerID) {
  Stamp key;
  key.addText(kind);
  key.addText(courseID);
  key.addText(recordID);
  key.addText(ownerID);
  return key.raw();
}

bool matches(quint64 key, quint64 record, const NSManagedObject &row) {
  Remembered remembered;
  {
    std::lock_guard lock(memoMutex());
    auto it = memo().constFind(key);
    if (it == memo().cend()) return false;
    remembered = *it;
  }
  if (remembered.record != record) return false;
  const auto now = rowStamp(row);
  return now && *now == remembered.row;
}

void remember(quint64 key, quint64 record, quint64 row) {
  std::lock_guard lock(memoMutex());
  if (memo().size() >= kMaximumRemembered && !memo().contains(key)) memo().clear();
  memo().insert(key, {record, row});
}

} // namespace EDEnhancedCourseMergeStamps

using namespace EDEnhancedCourseMergeStamps;

std::optional<quint64> EDEnhancedCourseMerge::recordStamp(const QVariantMap &record, const QVariant &context) {
  Stamp stamp;
  stamp.addValue(record);
  stamp.addValue(context);
  return stamp.value();
}

bool EDEnhancedCourseMerge::passOver(quint64 key, std::optional<quint64> stamp, const NSManagedObjectPtr &row) {
  if (!stamp || !row || row->isInserted() || !matches(key, *stamp, *row)) return false;
  ++m_passedOverRecords;
  return true;
}

void EDEnhancedCourseMerge::stampWhenMerged(quint64 key, std::optional<quint64> stamp, NSManagedObjectPtr row) {
  if (stamp && row) m_pendingStamps.push_back({key, *stamp, std::move(row)});
}

void EDEnhancedCourseMerge::rememberStamps() {
  for (const PendingStamp &pending : m_pendingStamps)
    if (!pending.row->isDeleted())
      if (const auto row = rowStamp(*pending.row)) remember(pending.key, pending.record, *row);
  m_pendingStamps.clear();
}
