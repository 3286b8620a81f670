#pragma once
// An expression of a predicate or of a fetched property: a constant, a key path, the evaluated
// object, a variable, a list, or a function of other expressions.

#include "Foundation/NSObjCRuntime.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <vector>

class NSExpression;
using NSExpressionPtr = std::shared_ptr<const NSExpression>;

enum NSExpressionType : NSUInteger {
  NSConstantValueExpressionType = 0,
  NSEvaluatedObjectExpressionType = 1,
  NSVariableExpressionType = 2,
  NSKeyPathExpressionType = 3,
  NSFunctionExpressionType = 4,
  NSAggregateExpressionType = 14,
};

class NSExpression {
public:
  static NSExpressionPtr expressionForConstantValue(const QVariant &value);
  static NSExpressionPtr expressionForEvaluatedObject();
  static NSExpressionPtr expressionForKeyPath(const QString &keyPath);
  static NSExpressionPtr expressionForVariable(const QString &name);
  static NSExpressionPtr expressionForAggregate(const std::vector<NSExpressionPtr> &expressions);
  // "max:", "min:", "sum:", "count:", "average:" (over one expression), "add:to:",
  // "from:subtract:", "multiply:by:", "divide:by:".
  static NSExpressionPtr expressionForFunction(const QString &name, const std::vector<NSExpressionPtr> &arguments);

  NSExpressionType expressionType() const { return m_type; }
  const QVariant &constantValue() const { return m_constant; }
  const QString &keyPath() const { return m_text; }
  const QString &variable() const { return m_text; }
  const QString &function() const { return m_text; }
  const std::vector<NSExpressionPtr> &arguments() const { return m_arguments; }
  const std::vector<NSExpressionPtr> &collection() const { return m_arguments; }

  // The value for an object (a managed object, dictionary or plain value in a QVariant).
  // Variables not in `bindings` raise NSInvalidArgumentException.
  QVariant expressionValueWithObject(const QVariant &object, const QVariantMap *bindings = nullptr) const;
  NSExpressionPtr substitutingVariables(const QVariantMap &variables) const;
  QString description() const;

private:
  friend struct NSExpressionBuilder;
  NSExpressionType m_type = NSConstantValueExpressionType;
  QVariant m_constant;
  QString m_text;
  QStringList m_keys; // a key path's keys, split once: evaluating looks each up in place
  std::vector<NSExpressionPtr> m_arguments;
};

namespace coredata {
// The value at a key path of a managed object, dictionary or list (lists map over members).
QVariant valueForKeyPath(const QVariant &object, const QString &keyPath);
// The same from the key path's keys, as keyPathKeys() splits it.
QVariant valueForKeys(const QVariant &object, const QStringList &keys);
QStringList keyPathKeys(const QString &keyPath);
// Numeric, string, date, data and object values compared as the store compares them; nil and
// different kinds order by kind (nil, numbers, strings, data).
int compareValues(const QVariant &a, const QVariant &b);
bool valuesEqual(const QVariant &a, const QVariant &b);
bool isCollection(const QVariant &value);
QVariantList collectionMembers(const QVariant &value);
} // namespace coredata
