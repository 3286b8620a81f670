#pragma once
// Keyed archives for tests, in the form NSKeyedUnarchiver and the layer-document classes read:
// values of every kind those classes decode, layer trees with their animations, and raw objects
// for archives no honest writer would produce.

#include "Foundation/NSPropertyListSerialization.h"
#include "QuartzCore/CALayer.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace lumora::test {

// A begin time that is not 0 (which adding an animation takes for "now"), at the start of the
// document's timeline: what animations of a test document begin at.
inline constexpr double kDocumentTimeZero = 1e-100;

class KeyedArchiveWriter {
public:
  KeyedArchiveWriter();

  // The value in the archive (an object of $objects): strings, numbers, data, QVariantMap
  // (NSDictionary), QVariantList (NSArray), CALayerPtr (its tree, mask and animations),
  // CAAnimationPtr, CAMediaTimingFunctionPtr, CGPoint, CGSize, CGRect, CATransform3D (NSValue),
  // CGColorRef, CGPathRef and CGImageRef (PNG). An invalid value is nil ($null).
  NSPropertyListUID encode(const QVariant &value);
  // A coded object of any class name with the keys as given (plist values or UIDs).
  NSPropertyListUID addObject(const QString &className, const QVariantMap &keys);
  // A place for an object filled later (an object that refers to itself).
  NSPropertyListUID reserve();
  void setObject(NSPropertyListUID uid, const QString &className, const QVariantMap &keys);
  // Any property-list value as an object of $objects.
  NSPropertyListUID addRaw(const QVariant &plistValue);

  // The archive with the top keys given (each a UID).
  QByteArray finish(const QVariantMap &top, NSPropertyListFormat format = NSPropertyListBinaryFormat_v1_0) const;
  // The archive with `root` under "root".
  QByteArray archive(NSPropertyListUID root, NSPropertyListFormat format = NSPropertyListBinaryFormat_v1_0) const;

private:
  NSPropertyListUID classUID(const QString &name);
  NSPropertyListUID encodeLayer(const CALayerPtr &layer);
  NSPropertyListUID encodeAnimation(const CAAnimationPtr &animation);
  QVariantList references(const QVariantList &values);

  QVariantList m_objects;
  QVariantMap m_classes;
};

// One value as a whole archive under "root".
QByteArray archiveOf(const QVariant &value, NSPropertyListFormat format = NSPropertyListBinaryFormat_v1_0);

// A layer document: under "root" a dictionary of "rootLayer", "publishedObjects" (when any) and
// "geometryFlipped" (when given).
QByteArray layerDocument(const CALayerPtr &rootLayer, const QVariantMap &publishedObjects = {},
                         std::optional<bool> geometryFlipped = std::nullopt,
                         NSPropertyListFormat format = NSPropertyListBinaryFormat_v1_0);

} // namespace lumora::test
