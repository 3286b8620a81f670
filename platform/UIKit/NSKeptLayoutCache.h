#pragma once
// Laid-out text kept by key for every caller laying the same text out alike: the most recently
// used layouts, safe to share between threads (the layouts themselves are never changed).

#include <QByteArray>
#include <QHash>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

template <class Layout> class NSKeptLayoutCache {
public:
  using LayoutPtr = std::shared_ptr<const Layout>;

  explicit NSKeptLayoutCache(qsizetype capacity) : m_capacity(capacity) {}

  // The layout kept under the key (a hit), or null (a miss when `countMiss`).
  LayoutPtr find(const QByteArray &key, bool countMiss = true) {
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(key);
    if (it == m_entries.end()) {
      if (countMiss) ++m_misses;
      return nullptr;
    }
    ++m_hits;
    it->lastUse = ++m_clock;
    return it->layout;
  }

  void insert(const QByteArray &key, const LayoutPtr &layout) {
    std::lock_guard lock(m_mutex);
    trim();
    m_entries.insert(key, {layout, ++m_clock});
  }

  quint64 hits() const {
    std::lock_guard lock(m_mutex);
    return m_hits;
  }
  quint64 misses() const {
    std::lock_guard lock(m_mutex);
    return m_misses;
  }

private:
  struct Entry {
    LayoutPtr layout;
    quint64 lastUse = 0;
  };

  // Drops the older half when full.
  void trim() {
    if (m_entries.size() < m_capacity) return;
    std::vector<quint64> uses;
    uses.reserve(size_t(m_entries.size()));
    for (const Entry &e : std::as_const(m_entries))
      uses.push_back(e.lastUse);
    std::nth_element(uses.begin(), uses.begin() + qsizetype(uses.size() / 2), uses.end());
    const quint64 cut = uses[uses.size() / 2];
    m_entries.removeIf([cut](const typename QHash<QByteArray, Entry>::iterator &it) { return it->lastUse < cut; });
  }

  const qsizetype m_capacity;
  mutable std::mutex m_mutex;
  QHash<QByteArray, Entry> m_entries;
  quint64 m_clock = 0, m_hits = 0, m_misses = 0;
};
