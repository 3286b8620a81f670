#include "Categories/NSArray+QVAdditions.h"

#include "Foundation/NSException.h"
#include "Foundation/NSKeyValueCoding.h"
#include "Foundation/NSValue.h"

#include <algorithm>

namespace QV {

namespace {

// The shared merge walk: elements sorted by their value, filter strings sorted literally; each
// element is matched or not. Returns the matched (or the unmatched) elements in sorted order.
QVariantList mergeFilter(QVariantList elements, QStringList filter,
                         const std::function<QString(const QVariant &)> &valueOf, bool wantMatched,
                         bool emptyIsUnmatched) {
  std::stable_sort(elements.begin(), elements.end(), [&](const QVariant &a, const QVariant &b) {
    return NSCompareValues(valueOf(a), valueOf(b)) == NSOrderedAscending;
  });
  std::sort(filter.begin(), filter.end());
  QVariantList result;
  qsizetype other = 0, f = 0;
  for (const QVariant &element : elements) {
    const QString v = valueOf(element);
    bool matched = false;
    if (!(emptyIsUnmatched && v.isEmpty())) {
      while (f < filter.size() && filter[f] < v)
        ++f;
      matched = f < filter.size() && filter[f] == v;
    }
    if (matched == wantMatched)
      result.append(element);
    else
      ++other;
  }
  if (result.size() + other != elements.size()) {
    NSException::raise(NSInternalInconsistencyException,
                       QStringLiteral("Unexpected Counts: Unfiltered: %1; Filter: %2; Filtered: %3; Filter Hit: %4")
                           .arg(elements.size())
                           .arg(filter.size())
                           .arg(result.size())
                           .arg(other));
  }
  return result;
}

std::function<QString(const QVariant &)> valueForKeyOf(const QString &key) {
  return [key](const QVariant &element) { return element.toMap().value(key).toString(); };
}

} // namespace

NSInteger indexOfObjectWithValue(const QVariantList &array, const QVariant &value, const QString &keyPath) {
  qsizetype lo = 0, hi = array.size();
  while (hi > lo) {
    const qsizetype mid = lo + (hi - lo) / 2;
    if (NSCompareValues(valueForKeyPath(array[mid], keyPath), value) == NSOrderedAscending)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < array.size() && NSCompareValues(valueForKeyPath(array[lo], keyPath), value) == NSOrderedSame &&
      valueForKeyPath(array[lo], keyPath).isValid()) {
    return lo;
  }
  return NSNotFound;
}

QVariant firstObject(const QVariantList &array) { return array.isEmpty() ? QVariant() : array.first(); }

QVariantList qvReversedArray(const QVariantList &array) {
  QVariantList out(array.crbegin(), array.crend());
  return out;
}

bool containsStringCaseInsensitive(const QVariantList &array, const QString &string) {
  return std::any_of(array.cbegin(), array.cend(), [&](const QVariant &v) {
    return v.metaType() == QMetaType::fromType<QString>() && v.toString().compare(string, Qt::CaseInsensitive) == 0;
  });
}

std::optional<QVariantList> arrayOfObjectsContainingMatchingKey(const QVariantList &array, const QString &key,
                                                                const QStringList &matchingStrings) {
  if (matchingStrings.isEmpty() || array.isEmpty() || key.isEmpty()) return std::nullopt;
  return mergeFilter(array, matchingStrings, valueForKeyOf(key), true, true);
}

QVariantList arrayRemovingObjectsByKey(const QVariantList &array, const QString &key,
                                       const QStringList &matchingStrings) {
  if (matchingStrings.isEmpty() || array.isEmpty() || key.isEmpty()) return array;
  return mergeFilter(array, matchingStrings, valueForKeyOf(key), false, true);
}

QVariantList arrayRemovingMatchingStrings(const QVariantList &array, const QStringList &matchingStrings) {
  if (matchingStrings.isEmpty() || array.isEmpty()) return array;
  return mergeFilter(
      array, matchingStrings, [](const QVariant &v) { return v.toString(); }, false, false);
}

} // namespace QV
