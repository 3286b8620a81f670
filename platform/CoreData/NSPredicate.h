/*
 * Models a condition as a tree held through pointers to const: comparisons are the leaves,
 * compounds negate or join other predicates, and the base class itself carries a plain true or
 * false. A format string and its arguments, each turned into a QVariant by NSPredicateArgument,
 * lead to such a tree. The evaluateWithObject family passes the object, with or without variable
 * bindings, to the virtual evaluate of the root. Substitution gives a new predicate and leaves the
 * one it is called on unchanged.
 */
#pragma once
// A condition over objects, built from the format-string language or from parts. Evaluated in
// memory here; fetches translate it to SQL with bound parameters where they can.

#include "CoreData/NSExpression.h"
#include "CoreData/NSManagedObjectID.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSNull.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <type_traits>
#include <vector>

class NSManagedObject;
class NSPredicate;
using NSPredicatePtr = std::shared_ptr<const NSPredicate>;

enum NSPredicateOperatorType : NSUInteger {
  // The first four values run from 0 in this order because the SQL builder picks its operator word
  // by the number: NSGreaterThanPredicateOperatorType is 2 and selects " > ". The numbers are also
  // written into lm_compare calls and cast back there.
  NSLessThanPredicateOperatorType = 0,
  NSLessThanOrEqualToPredicateOperatorType,
  NSGreaterThanPredicateOperatorType,
  NSGreaterThanOrEqualToPredicateOperatorType,
  NSEqualToPredicateOperatorType,
  NSNotEqualToPredicateOperatorType,
  NSMatchesPredicateOperatorType,
  NSLikePredicateOperatorType,
  NSBeginsWithPredicateOperatorType,
  NSEndsWithPredicateOperatorType,
  NSInPredicateOperatorType,
  NSCustomSelectorPredicateOperatorType,
  // The jump to 99 makes the BETWEEN operator after it 100.
  NSContainsPredicateOperatorType = 99,
  NSBetweenPredicateOperatorType,
};

enum NSComparisonPredicateModifier : NSUInteger {
  // With a to-many on the left, the SQL translation reads this as ANY, apart from @count and
  // CONTAINS of a constant.
  NSDirectPredicateModifier = 0,
  NSAllPredicateModifier,
  NSAnyPredicateModifier,
  // NONE: no member matches (written as NOT ANY).
  NSNonePredicateModifier = 100,
};

enum NSComparisonPredicateOptions : NSUInteger {
  // Bits, combined with |: 0x03 ignores both case and diacritics. The lm_compare calls written by
  // the store carry those two bits alone.
  NSCaseInsensitivePredicateOption = 0x01,
  NSDiacriticInsensitivePredicateOption = 0x02,
  NSNormalizedPredicateOption = 0x04,
};

enum NSCompoundPredicateType : NSUInteger {
  NSNotPredicateType = 0,
  NSAndPredicateType,
  NSOrPredicateType,
};

// A format argument: strings, numbers, dates, objects, object IDs, collections, NSNull.
class NSPredicateArgument {
public:
  NSPredicateArgument(const QVariant &value) : m_value(value) {}
  NSPredicateArgument(const QString &value) : m_value(value) {}
  // Without this overload a string literal would convert to bool, a built-in conversion that beats
  // the one to QString. The bytes are read as UTF-8.
  NSPredicateArgument(const char *value) : m_value(QString::fromUtf8(value)) {}
  NSPredicateArgument(int value) : m_value(value) {}
  // Stored as qlonglong whatever the platform's width of long, so the variant's type is the same
  // everywhere.
  NSPredicateArgument(long value) : m_value(qlonglong(value)) {}
  NSPredicateArgument(long long value) : m_value(qlonglong(value)) {}
  NSPredicateArgument(unsigned value) : m_value(value) {}
  NSPredicateArgument(unsigned long value) : m_value(qulonglong(value)) {}
  NSPredicateArgument(unsigned long long value) : m_value(qulonglong(value)) {}
  NSPredicateArgument(short value) : m_value(int(value)) {}
  NSPredicateArgument(double value) : m_value(value) {}
  NSPredicateArgument(float value) : m_value(value) {}
  NSPredicateArgument(bool value) : m_value(value) {}
  NSPredicateArgument(const NSDate &value) : m_value(QVariant::fromValue(value)) {}
  NSPredicateArgument(const NSNull &) : m_value(NSNull::null()) {}
  // Leaves the variant invalid, which the SQL translation treats as nil, just as it does NSNull.
  NSPredicateArgument(std::nullptr_t) {}
  // Becomes a list of variants, the same form a QVariantList argument has.
  NSPredicateArgument(const QStringList &value) : m_value(QVariant(value).toList()) {}
  NSPredicateArgument(const QVariantList &value) : m_value(value) {}
  NSPredicateArgument(const NSManagedObjectIDPtr &value) : m_value(QVariant::fromValue(value)) {}
  // T must be a complete type where this is used, or its base class cannot be checked;
  // NSManagedObject itself may stay forward-declared here.
  template <class T, class = std::enable_if_t<std::is_base_of_v<NSManagedObject, T>>>
  NSPredicateArgument(const std::shared_ptr<T> &object)
      : m_value(objectValue(std::static_pointer_cast<NSManagedObject>(object))) {}
  template <class T, class = std::enable_if_t<std::is_base_of_v<NSManagedObject, T>>>
  NSPredicateArgument(const std::vector<std::shared_ptr<T>> &objects) {
    QVariantList list;
    for (auto &o : objects)
      list << objectValue(std::static_pointer_cast<NSManagedObject>(o));
    m_value = list;
  }
  NSPredicateArgument(const std::vector<NSManagedObjectIDPtr> &ids) {
    QVariantList list;
    for (auto &id : ids)
      list << QVariant::fromValue(id);
    m_value = list;
  }
  const QVariant &value() const { return m_value; }

private:
  static QVariant objectValue(const std::shared_ptr<NSManagedObject> &object);
  QVariant m_value;
};

class NSPredicate {
public:
  virtual ~NSPredicate() = default;

  // Parses the format language; raises NSInvalidArgumentException naming the position of the
  // first thing that does not parse, or an argument that is missing.
  template <class... Args> static NSPredicatePtr predicateWithFormat(const QString &format, const Args &...args) {
    // Braces evaluate the pack from left to right, so the list keeps the order of the call's
    // arguments.
    return predicateWithFormatArgumentArray(format, QVariantList{NSPredicateArgument(args).value()...});
  }
  static NSPredicatePtr predicateWithFormatArgumentArray(const QString &format, const QVariantList &arguments);
  static NSPredicatePtr predicateWithValue(bool value);

  // A copy with the $variables replaced by the values given.
  virtual NSPredicatePtr predicateWithSubstitutionVariables(const QVariantMap &variables) const;
  // Null bindings mean that no substitution variables were given; evaluate has to accept that.
  bool evaluateWithObject(const QVariant &object) const { return evaluate(object, nullptr); }
  bool evaluateWithObject(const std::shared_ptr<NSManagedObject> &object) const;
  bool evaluateWithObjectSubstitutionVariables(const QVariant &object, const QVariantMap &variables) const {
    return evaluate(object, &variables);
  }
  virtual QString predicateFormat() const;
  // TRUEPREDICATE / FALSEPREDICATE: the value; other predicates: none.
  virtual bool isConstant(bool *value) const;
  virtual bool evaluate(const QVariant &object, const QVariantMap *bindings) const;

protected:
  // Protected, so outside code obtains a plain predicate through the factories.
  NSPredicate() = default;

private:
  bool m_value = true;
};

class NSComparisonPredicate : public NSPredicate {
public:
  NSComparisonPredicate(NSExpressionPtr left, NSExpressionPtr right, NSComparisonPredicateModifier modifier,
                        NSPredicateOperatorType type, NSUInteger options);
  static NSPredicatePtr predicateWithLeftExpression(NSExpressionPtr left, NSExpressionPtr right,
                                                    NSComparisonPredicateModifier modifier,
                                                    NSPredicateOperatorType type, NSUInteger options = 0);

  const NSExpressionPtr &leftExpression() const { return m_left; }
  const NSExpressionPtr &rightExpression() const { return m_right; }
  NSComparisonPredicateModifier comparisonPredicateModifier() const { return m_modifier; }
  NSPredicateOperatorType predicateOperatorType() const { return m_operator; }
  NSUInteger options() const { return m_options; }

  NSPredicatePtr predicateWithSubstitutionVariables(const QVariantMap &variables) const override;
  bool evaluate(const QVariant &object, const QVariantMap *bindings) const override;
  QString predicateFormat() const override;
  // Leaves the caller's bool untouched, so it may be read only after true was returned.
  bool isConstant(bool *) const override { return false; }

  // The operator on two values, as evaluate applies it to each pair.
  static bool compare(NSPredicateOperatorType type, NSUInteger options, const QVariant &left, const QVariant &right);

private:
  // Both sides are shared, not copied: a predicate and another built from its expressions can
  // point to the same ones.
  NSExpressionPtr m_left;
  NSExpressionPtr m_right;
  NSComparisonPredicateModifier m_modifier;
  NSPredicateOperatorType m_operator;
  NSUInteger m_options;
};

class NSCompoundPredicate : public NSPredicate {
public:
  NSCompoundPredicate(NSCompoundPredicateType type, std::vector<NSPredicatePtr> subpredicates);
  static NSPredicatePtr andPredicateWithSubpredicates(const std::vector<NSPredicatePtr> &subpredicates);
  static NSPredicatePtr orPredicateWithSubpredicates(const std::vector<NSPredicatePtr> &subpredicates);
  static NSPredicatePtr notPredicateWithSubpredicate(const NSPredicatePtr &predicate);

  NSCompoundPredicateType compoundPredicateType() const { return m_type; }
  const std::vector<NSPredicatePtr> &subpredicates() const { return m_subpredicates; }

  NSPredicatePtr predicateWithSubstitutionVariables(const QVariantMap &variables) const override;
  bool evaluate(const QVariant &object, const QVariantMap *bindings) const override;
  QString predicateFormat() const override;
  bool isConstant(bool *) const override { return false; }

private:
  NSCompoundPredicateType m_type;
  // May be empty: the SQL translation then writes an AND as 1 and an OR as 0. For a NOT it reads
  // the first entry only.
  std::vector<NSPredicatePtr> m_subpredicates;
};

namespace coredata {
// String operations shared by the in-memory evaluation and the store's SQL functions, so both
// give the same answer.
QString foldString(const QString &text, NSUInteger options);
bool stringOperation(NSPredicateOperatorType type, NSUInteger options, const QString &left, const QString &right);
} // namespace coredata
