#pragma once
// An attribute of an entity: its type, optionality and default value.

#include "CoreData/NSPropertyDescription.h"
#include "Foundation/NSObjCRuntime.h"

#include <QVariant>

enum NSAttributeType : NSUInteger {
  NSUndefinedAttributeType = 0,
  NSInteger16AttributeType = 100,
  NSInteger32AttributeType = 200,
  NSInteger64AttributeType = 300,
  // Unsigned 64-bit identifiers: stored bit for bit in a 64-bit column, read back unsigned.
  NSUnsignedInteger64AttributeType = 301,
  NSDecimalAttributeType = 400,
  NSDoubleAttributeType = 500,
  NSFloatAttributeType = 600,
  NSStringAttributeType = 700,
  NSBooleanAttributeType = 800,
  NSDateAttributeType = 900,
  NSBinaryDataAttributeType = 1000,
  // Property-list values (dictionaries, arrays, strings, numbers, dates, data).
  NSTransformableAttributeType = 1800,
  NSObjectIDAttributeType = 2000,
};

class NSAttributeDescription : public NSPropertyDescription {
public:
  NSAttributeType attributeType() const { return m_type; }
  const QVariant &defaultValue() const { return m_defaultValue; }
  bool isAttribute() const override { return true; }

  // The value in the attribute's own kind (int for 16/32-bit, qlonglong, qulonglong, double,
  // float, bool, QString, NSDate, QByteArray); nil and NSNull give nil. A value that cannot be
  // converted gives nil and `ok` false.
  QVariant normalizedValue(const QVariant &value, bool *ok = nullptr) const;

private:
  friend class NSManagedObjectModel;
  friend class NSManagedObjectModelBuilder;
  NSAttributeType m_type = NSUndefinedAttributeType;
  QVariant m_defaultValue;
};

// The value normalised to an attribute type (see normalizedValue).
QVariant NSAttributeValueOfType(NSAttributeType type, const QVariant &value, bool *ok = nullptr);
