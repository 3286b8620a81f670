#pragma once
// Keyed archives: a property list (binary or XML) whose "$objects" array holds every object once
// and whose "$top" dictionary names the top ones ("root"); objects refer to one another by UID
// (NSPropertyListUID), a coded object being a dictionary of its keys with "$class" naming a class
// dictionary ("$classname"). Strings, numbers, data and dates stand in "$objects" as themselves.
//
// Decoding is always the secure form: only the classes the caller passes are made, and an archive
// naming any other class, an object that contains itself, objects nested deeper than kMaxDepth,
// a reference outside "$objects" or data beyond kMaxArchiveBytes is refused with an error.

#include "NSError.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class NSKeyedUnarchiver;

// What decoding knows of a class an archive may name: how to make its value from the keys its
// object was coded with (read through the unarchiver, which stands on that object meanwhile). A
// decoder refuses a broken object through failWithReason.
struct NSArchiveClass {
  QString name;
  std::function<QVariant(NSKeyedUnarchiver &coder)> decode;
};
using NSArchiveClasses = std::vector<NSArchiveClass>;

inline const QString NSKeyedArchiveRootObjectKey = QStringLiteral("root");

class NSKeyedUnarchiver {
public:
  static constexpr qsizetype kMaxArchiveBytes = 16 * 1024 * 1024;
  static constexpr int kMaxDepth = 64;

  // Null with an error when the data is beyond kMaxArchiveBytes or no keyed archive.
  static std::unique_ptr<NSKeyedUnarchiver> forReadingFromData(const QByteArray &data, NSArchiveClasses classes,
                                                               NSErrorPtr *error = nullptr);
  // The "root" object in one call; invalid with an error for a refused archive.
  static QVariant unarchivedObjectOfClasses(const NSArchiveClasses &classes, const QByteArray &data,
                                            NSErrorPtr *error = nullptr);

  // Foundation's classes: NSDictionary, NSArray, NSString, NSData (each also Mutable), NSDate,
  // NSNull.
  static NSArchiveClasses foundationClasses();

  ~NSKeyedUnarchiver();

  // The keys of "$top", or inside a decoder the keys of the object being decoded.
  bool containsValueForKey(const QString &key) const;
  // The object a key refers to: a string, number, data or date as stored, or what an allowed
  // class decodes. Invalid for nil or a missing key, and after any fault (then error() is set).
  QVariant decodeObjectForKey(const QString &key);
  // The objects of an array of references coded under the key (as NSArray codes "NS.objects"):
  // empty when the key is missing; nullopt after a fault (a nil element is one).
  std::optional<QVariantList> decodeArrayOfObjectsForKey(const QString &key);
  // Scalars coded in place: 0 / NO when the key is missing; another kind of value is a fault.
  bool decodeBoolForKey(const QString &key);
  qint64 decodeIntegerForKey(const QString &key);
  double decodeDoubleForKey(const QString &key);
  float decodeFloatForKey(const QString &key) { return float(decodeDoubleForKey(key)); }
  // The property-list value coded in place under the key (no reference followed).
  QVariant rawValueForKey(const QString &key) const;

  // Refuses the archive: the first reason becomes the error, and every decode from then on
  // answers invalid.
  void failWithReason(const QString &reason);
  bool hasFailed() const { return m_failed; }
  NSErrorPtr error() const { return m_error; }
  // Decoding is over: the objects are released.
  void finishDecoding();

private:
  NSKeyedUnarchiver(QVariantList objects, QVariantMap top, NSArchiveClasses classes);
  QVariant decodeReference(const QVariant &reference, const QString &key);
  // A number coded in place; invalid when missing, a fault when of another kind.
  QVariant scalarForKey(const QString &key, const char *kind);
  const QVariantMap &current() const;

  QVariantList m_objects;
  QVariantMap m_top;
  NSArchiveClasses m_classes;
  std::vector<QVariant> m_decoded;
  std::vector<char> m_state; // 0 not yet, 1 decoding, 2 decoded
  std::vector<QVariantMap> m_stack; // the objects being decoded, innermost last
  bool m_failed = false;
  bool m_finished = false;
  NSErrorPtr m_error;
};
