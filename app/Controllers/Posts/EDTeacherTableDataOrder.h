#pragma once
// How the teacher data controllers order and group the adapters they build in memory: three-way
// comparisons where a missing value comes first, and sections made from runs of equal keys.

#include "Foundation/NSDate.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ED::TeacherOrder {

inline int compare(const std::optional<NSDate> &a, const std::optional<NSDate> &b) {
  if (!a || !b) return int(bool(a)) - int(bool(b));
  return *a < *b ? -1 : (*b < *a ? 1 : 0);
}
// Numbers; an unset one first.
inline int compare(const QVariant &a, const QVariant &b) {
  if (!a.isValid() || !b.isValid()) return int(a.isValid()) - int(b.isValid());
  const double x = a.toDouble(), y = b.toDouble();
  return x < y ? -1 : (y < x ? 1 : 0);
}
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
// share.
template <class Row>
std::vector<std::vector<std::shared_ptr<Row>>> group(const std::vector<std::shared_ptr<Row>> &rows,
                                                     const std::function<QString(const Row &)> &key,
                                                     const std::optional<QString> &nilKey = std::nullopt) {
  std::vector<std::vector<std::shared_ptr<Row>>> sections;
  std::optional<QString> filling;
  for (const auto &row : rows) {
    QString k = key(*row);
    const bool keyless = k.isEmpty() && !nilKey;
    if (k.isEmpty() && nilKey) k = *nilKey;
    if (sections.empty() || keyless || !filling || *filling != k) sections.emplace_back();
    filling = keyless ? std::nullopt : std::optional<QString>(k);
    sections.back().push_back(row);
  }
  return sections;
}

} // namespace ED::TeacherOrder
