#pragma once
// Keeps a manual order stored as one signed 64-bit key per object, shown by descending key: after
// a move it writes a key between the neighbours of a misplaced object where the gap allows, and
// renumbers the whole list with an even stride only when no room is left. Objects are read and
// written by key, so it works on any objects that answer valueForKey and setValue.

#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <cstddef>
#include <memory>
#include <vector>

class QVSortKeyAdjustment {
public:
  QVSortKeyAdjustment(QString sortKey, quint64 stride);

  const QString &sortKey() const { return m_sortKey; }
  quint64 stride() const { return m_stride; }

  // The keys of one list in display order, first shown first. Repairs them so that they strictly
  // decrease; true when any key was written. `written` (when given) gets the positions written.
  bool resortKeys(std::vector<qint64> &keys, std::vector<std::size_t> *written = nullptr) const;
  // Renumbers: n × stride for the first, down to 1 × stride for the last.
  void resetKeys(std::vector<qint64> &keys) const;

  // The same on objects; only the objects whose key was written are set.
  template <class Object> bool resortKeyValueCodingObjects(const std::vector<std::shared_ptr<Object>> &objects) const {
    auto keys = keysOf(objects);
    std::vector<std::size_t> written;
    const bool changed = resortKeys(keys, &written);
    for (const std::size_t i : written)
      objects[i]->setValue(QVariant::fromValue<qlonglong>(keys[i]), m_sortKey);
    return changed;
  }
  template <class Object> void resetKeyValueCodingObjects(const std::vector<std::shared_ptr<Object>> &objects) const {
    auto keys = keysOf(objects);
    resetKeys(keys);
    for (std::size_t i = 0; i < objects.size(); ++i)
      objects[i]->setValue(QVariant::fromValue<qlonglong>(keys[i]), m_sortKey);
  }

private:
  template <class Object> std::vector<qint64> keysOf(const std::vector<std::shared_ptr<Object>> &objects) const {
    std::vector<qint64> keys;
    keys.reserve(objects.size());
    for (const auto &object : objects)
      keys.push_back(object->valueForKey(m_sortKey).toLongLong());
    return keys;
  }

  QString m_sortKey;
  quint64 m_stride;
};
