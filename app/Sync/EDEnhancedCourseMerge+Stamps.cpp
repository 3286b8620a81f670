// Stamps of merged records. Each row the merge writes stores the stamp of the record (and of what
// else its values were worked out from); a later merge reads the stored stamps as plain values in
// one fetch per entity and passes over a record whose stamp matches, without building its row.

#include "Sync/EDEnhancedCourseMerge+Writes.h"
#include "Sync/EDEnhancedCourseSync+Merge.h"

#include "Foundation/NSCalendar.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSTimeZone.h"
#include "Model/EDEnhancedCourse.h"

#include <QSet>

#include <bit>
#include <cstring>

namespace {

// Raise when the merge works a record out differently, or the digest changes: every stored stamp
// stops matching, so every record is merged again once.
constexpr quint64 kStampRevision = 2;

// A 64-bit digest of values, the same in every process and build (no seeded hash), so that stamps
// stored by one launch match in the next. Values are read in place: a difference holds thousands of
// records, each digested on every merge.
class Stamp {
public:
  void add(quint64 value) {
    quint64 z = m_value ^ (value + 0x9e3779b97f4a7c15ULL + (m_value << 6) + (m_value >> 2));
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    m_value = z ^ (z >> 31);
  }
  // Four UTF-16 units a step, each folded in with one multiply (for texts of one length, a change in
  // one step always changes the sum); the length goes first, so the zeros padding the last step are
  // no text. The sum is mixed in whole.
  void addText(QStringView text) { add(textDigest(text)); }
  static quint64 textDigest(QStringView text) {
    const qsizetype size = text.size();
    quint64 sum = quint64(size) * 0x9e3779b97f4a7c15ULL;
    const char16_t *units = text.utf16();
    qsizetype i = 0;
    auto fold = [&sum](quint64 word) {
      sum = (sum ^ word) * 0xff51afd7ed558ccdULL;
      sum ^= sum >> 32;
    };
    for (; i + 4 <= size; i += 4) {
      quint64 word;
      std::memcpy(&word, units + i, sizeof word);
      fold(word);
    }
    if (i < size) {
      quint64 word = 0;
      std::memcpy(&word, units + i, size_t(size - i) * sizeof(char16_t));
      fold(word);
    }
    return sum;
  }
  // The records' keys repeat, each one text shared by every record of the payload: the digest of
  // a key is kept with the text itself, which keeping makes never change or go away.
  void setKeyDigests(EDEnhancedCourseMergeIndex::KeyDigests *keys) { m_keys = keys; }
  void addKey(const QString &key) {
    const auto &data = key.data_ptr();
    if (!m_keys || !data.isMutable()) return addText(key);
    auto &slot = (*m_keys)[(quintptr(key.constData()) >> 4) % m_keys->size()];
    if (!slot.first.data_ptr().isSharedWith(data) || slot.first.constData() != key.constData() ||
        slot.first.size() != key.size())
      slot = {key, textDigest(key)};
    add(slot.second);
  }
  void addValue(const QVariant &value) {
    if (!m_valid) return;
    const void *data = value.constData();
    switch (value.typeId()) {
    case QMetaType::UnknownType: add(0); return;
    case QMetaType::QString:
      add(1);
      addText(*static_cast<const QString *>(data));
      return;
    case QMetaType::Bool:
      add(2);
      add(*static_cast<const bool *>(data));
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
      add(5);
      add(std::bit_cast<quint64>(*static_cast<const double *>(data)));
      return;
    case QMetaType::Float:
      add(5);
      add(std::bit_cast<quint64>(value.toDouble()));
      return;
    case QMetaType::QVariantMap: {
      const auto &map = *static_cast<const QVariantMap *>(data);
      add(6);
      add(quint64(map.size()));
      for (auto it = map.cbegin(); it != map.cend(); ++it) {
        addKey(it.key());
        addValue(it.value());
      }
      return;
    }
    case QMetaType::QVariantList: {
      const auto &list = *static_cast<const QVariantList *>(data);
      add(7);
      add(quint64(list.size()));
      for (const QVariant &element : list)
        addValue(element);
      return;
    }
    default: break;
    }
    if (NSNull::isNull(value))
      add(8);
    else
      m_valid = false; // a kind this digest cannot tell apart: the record is always merged
  }
  // Zero when the record cannot be stamped; zero is never stored, so it never matches.
  qint64 value() const {
    if (!m_valid) return 0;
    return m_value == 0 ? 1 : qint64(m_value);
  }

private:
  quint64 m_value = kStampRevision;
  bool m_valid = true;
  EDEnhancedCourseMergeIndex::KeyDigests *m_keys = nullptr;
};

qint64 primaryKeyOf(const QVariant &value) {
  const auto id = value.value<NSManagedObjectIDPtr>();
  return id ? id->primaryKey() : 0;
}

// The rows of `T` the context holds changes of (inserted rows have no stored stamp anyway).
template <class T> QSet<qint64> changedRows(const NSManagedObjectContextPtr &moc) {
  QSet<qint64> rows;
  for (const auto &objects : {moc->updatedObjects(), moc->deletedObjects()})
    for (const auto &object : objects)
      if (std::dynamic_pointer_cast<T>(object))
        if (const auto id = object->objectID(); id && !id->isTemporaryID()) rows.insert(id->primaryKey());
  return rows;
}

// The stored row of `key`, read on first use from one fetch of identifier, stamp, row and links
// of the course's rows (`owner` names the course in the predicate).
template <class T, class Key, class KeyOf>
const EDEnhancedCourseMergeIndex::Stored *
storedRow(QHash<Key, EDEnhancedCourseMergeIndex::Stored> &table, bool &loaded, const NSManagedObjectContextPtr &moc,
          const EDEnhancedCoursePtr &course, const QString &owner, const QString &idName, const QStringList &links,
          KeyOf keyOf, const Key &key) {
  if (!loaded) {
    loaded = true;
    // Read by place: identifier, stamp, row, then the links.
    std::vector<NSFetchProperty> properties{idName, QStringLiteral("mergeStamp"), ED::objectIDFetchProperty()};
    for (const QString &link : links)
      properties.emplace_back(link);
    const QSet<qint64> changed = changedRows<T>(moc);
    const auto rows = ED::fetchValues(
        moc, T::entityName, NSPredicate::predicateWithFormat(owner + QStringLiteral(" == %@"), course), properties);
    table.reserve(qsizetype(rows.size()));
    for (const std::vector<QVariant> &row : rows) {
      if (row.size() != properties.size()) continue;
      EDEnhancedCourseMergeIndex::Stored stored;
      stored.row = primaryKeyOf(row[2]);
      stored.stamp = row[1].toLongLong();
      if (!links.isEmpty()) stored.link = primaryKeyOf(row[3]);
      if (links.size() > 1) stored.otherLink = primaryKeyOf(row.back());
      // The store's values are not the context's.
      if (stored.row <= 0 || changed.contains(stored.row)) stored = {0, -1};
      const Key rowKey = keyOf(row[0].toString(), row);
      const auto it = table.find(rowKey);
      if (it == table.end())
        table.insert(rowKey, stored);
      else
        *it = {0, -1}; // two rows of one identifier: which one a record goes to is the full merge's to say
    }
  }
  const auto it = table.constFind(key);
  return it == table.cend() ? nullptr : &*it;
}

QString byID(const QString &id, const std::vector<QVariant> &) { return id; }

} // namespace

qint64 EDEnhancedCourseMerge::recordStamp(QStringView kind, const QVariantMap &record, qint64 extra) {
  if (m_index->contextStamp == 0) {
    Stamp context;
    const auto calendar = NSCalendar::currentCalendar();
    context.addText(calendar->calendarIdentifier());
    const auto zone = calendar->timeZone();
    context.addText(zone ? zone->name() : QString());
    context.add(calendar->firstWeekday());
    context.add(calendar->minimumDaysInFirstWeek());
    context.addText(NSLocalizedString(QStringLiteral("Assignment")));
    m_index->contextStamp = context.value();
  }
  Stamp stamp;
  stamp.setKeyDigests(&m_index->keyDigests);
  stamp.add(quint64(m_index->contextStamp));
  stamp.addText(kind);
  stamp.addText(m_course->courseID());
  stamp.add(quint64(extra));
  stamp.addValue(record);
  return stamp.value();
}

const EDEnhancedCourseMergeIndex::Stored *EDEnhancedCourseMerge::storedMaterial(const QString &materialID) {
  return storedRow<EDMaterial>(m_index->materialStamps, m_index->materialStampsLoaded, m_moc, m_course,
                               QStringLiteral("course"), QStringLiteral("materialID"), {}, byID, materialID);
}

const EDEnhancedCourseMergeIndex::Stored *EDEnhancedCourseMerge::storedTopic(const QString &topicID) {
  return storedRow<EDTopic>(m_index->topicStamps, m_index->topicStampsLoaded, m_moc, m_course, QStringLiteral("course"),
                            QStringLiteral("topicID"), {}, byID, topicID);
}

const EDEnhancedCourseMergeIndex::Stored *EDEnhancedCourseMerge::storedPost(const QString &postID) {
  return storedRow<EDPost>(m_index->postStamps, m_index->postStampsLoaded, m_moc, m_course, QStringLiteral("course"),
                           QStringLiteral("postID"), {QStringLiteral("topic"), QStringLiteral("author")}, byID, postID);
}

const EDEnhancedCourseMergeIndex::Stored *EDEnhancedCourseMerge::storedAssignment(qint64 postRow,
                                                                                  const QString &assignmentID) {
  return storedRow<EDAssignment>(
      m_index->assignmentStamps, m_index->assignmentStampsLoaded, m_moc, m_course, QStringLiteral("post.course"),
      QStringLiteral("assignmentID"), {QStringLiteral("material"), QStringLiteral("post")},
      [](const QString &id, const std::vector<QVariant> &row) { return qMakePair(primaryKeyOf(row.back()), id); },
      qMakePair(postRow, assignmentID));
}

void EDEnhancedCourseMerge::forgetStamp(const NSManagedObjectPtr &row) {
  // A row merged in this run is no longer as the store holds it: a later record of the same
  // identifier in the payload is merged in full.
  if (auto material = std::dynamic_pointer_cast<EDMaterial>(row))
    m_index->materialStamps.remove(material->materialID());
  else if (auto post = std::dynamic_pointer_cast<EDPost>(row))
    m_index->postStamps.remove(post->postID());
  else if (auto topic = std::dynamic_pointer_cast<EDTopic>(row))
    m_index->topicStamps.remove(topic->topicID());
}
