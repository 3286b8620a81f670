#include "Bookshelf/QVSortKeyAdjustment.h"

#include <utility>

QVSortKeyAdjustment::QVSortKeyAdjustment(QString sortKey, quint64 stride)
    : m_sortKey(std::move(sortKey)), m_stride(stride) {}

void QVSortKeyAdjustment::resetKeys(std::vector<qint64> &keys) const {
  // In 64 bits, wrapping as the stored keys would.
  quint64 key = quint64(keys.size()) * m_stride;
  for (auto &k : keys) {
    k = qint64(key);
    key -= m_stride;
  }
}

namespace {

// Two's-complement arithmetic without signed overflow: keys near the ends of the range wrap as
// 64-bit values do.
qint64 plus(qint64 a, qint64 b) { return qint64(quint64(a) + quint64(b)); }
qint64 minus(qint64 a, qint64 b) { return qint64(quint64(a) - quint64(b)); }

} // namespace

bool QVSortKeyAdjustment::resortKeys(std::vector<qint64> &keys, std::vector<std::size_t> *written) const {
  const std::size_t n = keys.size();
  bool changed = false;
  auto write = [&](std::size_t i, qint64 key) {
    keys[i] = key;
    changed = true;
    if (written) written->push_back(i);
  };
  auto renumber = [&] {
    resetKeys(keys);
    if (written) {
      written->clear();
      for (std::size_t i = 0; i < n; ++i)
        written->push_back(i);
    }
    return true;
  };
  for (std::size_t i = 1; i < n; ++i) {
    const std::size_t c = i, b = i - 1;
    if (keys[b] > keys[c]) continue;
    if (i == 1) {
      write(b, plus(keys[c], qint64(m_stride / 2)));
      continue;
    }
    const std::size_t a = i - 2;
    const qint64 d = minus(keys[a], keys[c]);
    if (d >= 2) {
      write(b, plus(keys[c], d / 2));
    } else if (d >= 0) {
      // No key fits between A and C.
      return renumber();
    } else if (c == n - 1) {
      if (keys[b] < 2) return renumber();
      write(c, keys[b] / 2);
    } else {
      const qint64 m = minus(keys[c], keys[a]);
      if (m < 2 || keys[a] <= m) return renumber();
      write(b, minus(keys[a], m / 2));
      write(c, minus(keys[a], m));
    }
  }
  return changed;
}
