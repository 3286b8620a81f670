#pragma once
// How the teacher data controllers order and group the adapters they build in memory: three-way
// comparisons where a missing value comes first, and sections made from runs of equal keys.

#include "Foundation/NSDate.h"

#include <QString>
#include <QVariant>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ED::TeacherOrder {

inline int compare(const std::optional<NSDate> &a, const std::optional<NSDate> &b) {
  if (!a || !b) return int(bool(a)) - int(bool(b));
  return *a < *b ? -1 : (*b < *a ? 1 : 0);
}
// A number converted once, for sorting by it: an unset one first.
struct Number {
  explicit Number(const QVariant &v) : isSet(v.isValid()), value(isSet ? v.toDouble() : 0) {}
  bool isSet;
  double value;
};
inline int compare(const Number &a, const Number &b) {
  if (!a.isSet || !b.isSet) return int(a.isSet) - int(b.isSet);
  return a.value < b.value ? -1 : (b.value < a.value ? 1 : 0);
}
// Numbers; an unset one first.
inline int compare(const QVariant &a, const QVariant &b) { return compare(Number(a), Number(b)); }
inline int compare(const QString &a, const QString &b) { return a.compare(b); }
inline int compare(long long a, long long b) { return a < b ? -1 : (b < a ? 1 : 0); }

// The first non-zero comparison decides.
template <class... Results> bool precedes(Results... results) {
  for (const int r : {results...})
    if (r != 0) return r < 0;
  return false;
}

// Walks the sorted rows and opens a section whenever a row's key differs from the section being
// filled. A row without a key opens a section of its own, unless `nilKey` names the key such rows
// share. `keyAt` gives the key of the row at an index.
template <class Row, class KeyAt>
std::vector<std::vector<std::shared_ptr<Row>>> groupByIndex(const std::vector<std::shared_ptr<Row>> &rows,
                                                            const KeyAt &keyAt,
                                                            const std::optional<QString> &nilKey = std::nullopt) {
  // Where each section starts, then the sections made at their sizes.
  std::vector<std::size_t> starts;
  std::optional<QString> filling;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    QString k = keyAt(i);
    const bool keyless = k.isEmpty() && !nilKey;
    if (k.isEmpty() && nilKey) k = *nilKey;
    if (starts.empty() || keyless || !filling || *filling != k) starts.push_back(i);
    filling = keyless ? std::nullopt : std::optional<QString>(std::move(k));
  }
  std::vector<std::vector<std::shared_ptr<Row>>> sections;
  sections.reserve(starts.size());
  for (std::size_t s = 0; s < starts.size(); ++s) {
    const auto first = rows.begin() + std::ptrdiff_t(starts[s]);
    const auto last = s + 1 < starts.size() ? rows.begin() + std::ptrdiff_t(starts[s + 1]) : rows.end();
    sections.emplace_back(first, last);
  }
  return sections;
}

template <class Row>
std::vector<std::vector<std::shared_ptr<Row>>> group(const std::vector<std::shared_ptr<Row>> &rows,
                                                     const std::function<QString(const Row &)> &key,
                                                     const std::optional<QString> &nilKey = std::nullopt) {
  return groupByIndex(rows, [&](std::size_t i) { return key(*rows[i]); }, nilKey);
}

} // namespace ED::TeacherOrder
