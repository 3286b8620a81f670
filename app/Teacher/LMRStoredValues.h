#pragma once
// A model object's stored values by property name. An object holds a dozen values or so, and a
// refetched course makes, copies and frees thousands of these tables: a short list searched in
// order (the name's length turns most entries down at once) costs far less to make and free than
// a hash table, whose first entry alone takes room for 48. Implicitly shared: a copy shares the
// entries until either side writes. A key is held once; the order of entries means nothing.

#include <QList>
#include <QString>
#include <QVariant>

#include <cstring>
#include <utility>

class LMRStoredValues {
public:
  using Entry = std::pair<QString, QVariant>;
  using const_iterator = QList<Entry>::const_iterator;

  void reserve(qsizetype size) { m_entries.reserve(size); }
  bool isEmpty() const { return m_entries.isEmpty(); }
  qsizetype size() const { return m_entries.size(); }
  const_iterator begin() const { return m_entries.cbegin(); }
  const_iterator end() const { return m_entries.cend(); }

  // The value under `key`, or null.
  const QVariant *find(const QString &key) const {
    const qsizetype i = indexOf(key);
    return i < 0 ? nullptr : &m_entries.at(i).second;
  }
  QVariant value(const QString &key) const {
    const QVariant *found = find(key);
    return found ? *found : QVariant();
  }
  bool contains(const QString &key) const { return indexOf(key) >= 0; }

  void insert(const QString &key, QVariant value) {
    if (const qsizetype i = indexOf(key); i >= 0)
      m_entries[i].second = std::move(value);
    else
      m_entries.emplaceBack(key, std::move(value));
  }
  void remove(const QString &key) {
    if (const qsizetype i = indexOf(key); i >= 0) m_entries.removeAt(i);
  }

private:
  qsizetype indexOf(const QString &key) const {
    const Entry *entries = m_entries.constData();
    const qsizetype size = key.size();
    const QChar *chars = key.constData();
    for (qsizetype i = 0, n = m_entries.size(); i < n; ++i) {
      const QString &held = entries[i].first;
      if (held.size() != size) continue;
      const QChar *heldChars = held.constData();
      if (size == 0 || heldChars == chars || std::memcmp(heldChars, chars, size_t(size) * sizeof(QChar)) == 0)
        return i;
    }
    return -1;
  }

  QList<Entry> m_entries;
};
