#pragma once
// Sorted-array search and sorted merge filters over arrays of values.

#include "Foundation/NSObjCRuntime.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace QV {

// Lower-bound search in a list sorted ascending by the key path: the lowest index whose value
// equals `value`, or NSNotFound.
NSInteger indexOfObjectWithValue(const QVariantList &array, const QVariant &value, const QString &keyPath);
QVariant firstObject(const QVariantList &array);
QVariantList qvReversedArray(const QVariantList &array);
bool containsStringCaseInsensitive(const QVariantList &array, const QString &string);
// The dictionaries (sorted ascending by `key`) whose value for the key is one of the strings;
// nothing for an empty filter, receiver or key.
std::optional<QVariantList> arrayOfObjectsContainingMatchingKey(const QVariantList &array, const QString &key,
                                                                const QStringList &matchingStrings);
// The dictionaries whose value for the key is none of the strings; the receiver itself for an
// empty filter, receiver or key.
QVariantList arrayRemovingObjectsByKey(const QVariantList &array, const QString &key,
                                       const QStringList &matchingStrings);
QVariantList arrayRemovingMatchingStrings(const QVariantList &array, const QStringList &matchingStrings);
// Values are copied whole already; the copy is the deep copy.
inline QVariantList deepCopy(const QVariantList &array) { return array; }

} // namespace QV
