#pragma once
// Property lists in the platform's XML and binary formats. Values are QVariant: QVariantMap
// (dictionary), QVariantList or QStringList (array), QString, QByteArray (data), NSDate (or
// QDateTime), integers (read back as long long, or unsigned long long above the signed range),
// float and double (read back as double) and bool. Binary lists keep any string and date exactly;
// XML lists keep dates to the second and refuse strings with characters XML cannot carry (NUL and
// most other control characters). Keyed archives add NSPropertyListUID, a reference to one of
// the archive's objects: a UID in binary lists, a dictionary of the one key "CF$UID" in XML.

#include "NSError.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

struct NSPropertyListUID {
  quint64 value = 0;
  friend bool operator==(NSPropertyListUID a, NSPropertyListUID b) { return a.value == b.value; }
};
Q_DECLARE_METATYPE(NSPropertyListUID)

enum NSPropertyListFormat : NSUInteger {
  NSPropertyListOpenStepFormat = 1,
  NSPropertyListXMLFormat_v1_0 = 100,
  NSPropertyListBinaryFormat_v1_0 = 200,
};

enum NSPropertyListMutabilityOptions : NSUInteger {
  NSPropertyListImmutable = 0,
  NSPropertyListMutableContainers = 1,
  NSPropertyListMutableContainersAndLeaves = 2,
};

class NSPropertyListSerialization {
public:
  // An invalid QVariant with an error (NSCocoaErrorDomain, NSPropertyListReadCorruptError) when
  // the bytes are no property list. `format` receives the format that was read.
  [[nodiscard]] static QVariant propertyListWithData(const QByteArray &data, NSUInteger options = 0,
                                                     NSPropertyListFormat *format = nullptr,
                                                     NSErrorPtr *error = nullptr);
  // Empty with an error (NSPropertyListWriteInvalidError) when a value is of no property-list type.
  [[nodiscard]] static QByteArray dataWithPropertyList(const QVariant &plist, NSPropertyListFormat format,
                                                       NSUInteger options = 0, NSErrorPtr *error = nullptr);
  static bool propertyListIsValidForFormat(const QVariant &plist, NSPropertyListFormat format);

  // The file forms of the collections' writeToFile:atomically: and ...WithContentsOfFile:.
  [[nodiscard]] static QVariant propertyListWithContentsOfFile(const QString &path, NSErrorPtr *error = nullptr);
  [[nodiscard]] static bool writePropertyListToFile(const QVariant &plist, const QString &path,
                                                    NSPropertyListFormat format, bool atomically,
                                                    NSErrorPtr *error = nullptr);
};

namespace platform {

// What reading a list may cost. A binary list may refer to one object many times; every reference
// counts the objects it stands for, so a few bytes cannot stand for a tree too large to hold.
struct PropertyListLimits {
  // Containers nested inside one another, the top one included.
  int maxDepth = 512;
  // Objects the list stands for, counted once per reference; 0: a bound tied to the input's size.
  quint64 maxObjects = 0;
};

// propertyListWithData under the given limits; a list past them is corrupt.
[[nodiscard]] QVariant propertyListWithData(const QByteArray &data, const PropertyListLimits &limits,
                                            NSPropertyListFormat *format = nullptr, NSErrorPtr *error = nullptr);

// A dictionary from a file another party wrote (settings, managed preferences): a regular file (a
// link is followed, then checked), at most `maxBytes` long, a property list within `limits` whose
// top level is a dictionary. A missing file is an empty dictionary; anything else that is wrong
// gives nullopt and one error naming the file and the fault.
[[nodiscard]] std::optional<QVariantMap> readPropertyListDictionary(const QString &path, qint64 maxBytes,
                                                                    NSErrorPtr *error = nullptr,
                                                                    const PropertyListLimits &limits = {});

} // namespace platform
