#include "CoreData/NSExpression.h"

#include "CoreData/NSManagedObject.h"
#include "CoreData/TextsEqual.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNull.h"

#include <cmath>
#include <cstring>

namespace coredata {

namespace {

bool isNil(const QVariant &v) { return !v.isValid() || v.isNull() || NSNull::isNull(v); }

// Kinds in the store's order: nil, numbers (and dates), text, data, objects.
int kindOf(const QVariant &v) {
  if (isNil(v)) return 0;
  const QMetaType t = v.metaType();
  if (t == QMetaType::fromType<NSDate>()) return 1;
  if (t == QMetaType::fromType<NSManagedObjectPtr>() || t == QMetaType::fromType<NSManagedObjectIDPtr>()) return 4;
  switch (t.id()) {
  case QMetaType::Bool:
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
  case QMetaType::Double:
  case QMetaType::Float:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::Char:
  case QMetaType::SChar:
  case QMetaType::UChar:
  case QMetaType::Long:
  case QMetaType::ULong: return 1;
  case QMetaType::QString: return 2;
  case QMetaType::QByteArray: return 3;
  default: return 5;
  }
}

bool isIntegral(const QVariant &v) {
  const int id = v.metaType().id();
  return id != QMetaType::Double && id != QMetaType::Float && v.metaType() != QMetaType::fromType<NSDate>();
}

qlonglong integral(const QVariant &v) {
  const int id = v.metaType().id();
  if (id == QMetaType::ULongLong || id == QMetaType::ULong || id == QMetaType::UInt) return qlonglong(v.toULongLong());
  if (id == QMetaType::Bool) return v.toBool() ? 1 : 0;
  return v.toLongLong();
}

double real(const QVariant &v) {
  if (v.metaType() == QMetaType::fromType<NSDate>()) return v.value<NSDate>().timeIntervalSinceReferenceDate();
  if (isIntegral(v)) return double(integral(v));
  return v.toDouble();
}

NSManagedObjectIDPtr idOf(const QVariant &v) {
  if (v.metaType() == QMetaType::fromType<NSManagedObjectIDPtr>()) return v.value<NSManagedObjectIDPtr>();
  if (auto o = NSManagedObjectFromVariant(v)) return o->objectID();
  return nullptr;
}

} // namespace

bool isCollection(const QVariant &value) {
  const QMetaType t = value.metaType();
  return t.id() == QMetaType::QVariantList || t.id() == QMetaType::QStringList ||
         t == QMetaType::fromType<NSManagedObjectArray>();
}

QVariantList collectionMembers(const QVariant &value) {
  if (value.metaType() == QMetaType::fromType<NSManagedObjectArray>()) {
    QVariantList list;
    for (auto &o : value.value<NSManagedObjectArray>())
      list << QVariant::fromValue(o);
    return list;
  }
  if (value.metaType().id() == QMetaType::QVariantList || value.metaType().id() == QMetaType::QStringList)
    return value.toList();
  return {};
}

namespace {

// Code-point order, as the store compares UTF-8 text. Without surrogates where the texts part,
// UTF-16 units compare as the code points do; otherwise the texts go the long way, as a lone
// surrogate becomes a replacement character in UTF-8.
int NSExpression_compareTexts(const QString &a, const QString &b) {
  const qsizetype n = std::min(a.size(), b.size());
  const QChar *x = a.constData(), *y = b.constData();
  qsizetype i = 0;
  while (i < n && x[i] == y[i])
    ++i;
  const bool plain = (i == 0 || !x[i - 1].isSurrogate()) && (i >= a.size() || !x[i].isSurrogate()) &&
                     (i >= b.size() || !y[i].isSurrogate());
  if (plain) {
    if (i < n) return x[i].unicode() < y[i].unicode() ? -1 : 1;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
  }
  const QByteArray u = a.toUtf8(), v = b.toUtf8();
  const int c = std::memcmp(u.constData(), v.constData(), size_t(std::min(u.size(), v.size())));
  if (c) return c < 0 ? -1 : 1;
  return u.size() < v.size() ? -1 : (u.size() > v.size() ? 1 : 0);
}

} // namespace

int compareValues(const QVariant &a, const QVariant &b) {
  // Sorts compare values of one common type over and over: those answer without classifying
  // them or copying their texts.
  if (a.metaType() == b.metaType()) {
    const auto ordered = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
    switch (a.metaType().id()) {
    case QMetaType::LongLong:
      return ordered(*static_cast<const qlonglong *>(a.constData()), *static_cast<const qlonglong *>(b.constData()));
    case QMetaType::Int:
      return ordered(*static_cast<const int *>(a.constData()), *static_cast<const int *>(b.constData()));
    case QMetaType::Short:
      return ordered(*static_cast<const short *>(a.constData()), *static_cast<const short *>(b.constData()));
    case QMetaType::QString:
      return NSExpression_compareTexts(*static_cast<const QString *>(a.constData()),
                                       *static_cast<const QString *>(b.constData()));
    default: break;
    }
  }
  const int ka = kindOf(a), kb = kindOf(b);
  if (ka != kb) return ka < kb ? -1 : 1;
  switch (ka) {
  case 0: return 0;
  case 1:
    if (isIntegral(a) && isIntegral(b)) {
      const qlonglong x = integral(a), y = integral(b);
      return x < y ? -1 : (x > y ? 1 : 0);
    } else {
      const double x = real(a), y = real(b);
      return x < y ? -1 : (x > y ? 1 : 0);
    }
  case 2: return NSExpression_compareTexts(a.toString(), b.toString());
  case 3: {
    const QByteArray x = a.toByteArray(), y = b.toByteArray();
    const int c = std::memcmp(x.constData(), y.constData(), size_t(std::min(x.size(), y.size())));
    if (c) return c < 0 ? -1 : 1;
    return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
  }
  case 4: {
    auto x = idOf(a), y = idOf(b);
    const qlonglong px = x ? x->primaryKey() : 0, py = y ? y->primaryKey() : 0;
    return px < py ? -1 : (px > py ? 1 : 0);
  }
  default: return a == b ? 0 : (a.toString() < b.toString() ? -1 : 1);
  }
}

bool textsEqual(const QString &a, const QString &b) {
  if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
  // A UTF-8 text has one UTF-16 length (a lone surrogate is written as '?'), so texts of
  // other lengths differ; of one length, a single pass up to where they part decides.
  if (a.size() != b.size()) return false;
  // The same units are the same text (compared many at a time); others may still be one in UTF-8.
  return a == b || NSExpression_compareTexts(a, b) == 0;
}

bool valuesEqual(const QVariant &a, const QVariant &b) {
  // Values of one common type answer without classifying them; unequal texts still go the long
  // way, as texts that differ in UTF-16 may be one text in UTF-8.
  if (a.metaType() == b.metaType()) {
    switch (a.metaType().id()) {
    case QMetaType::LongLong:
      return *static_cast<const qlonglong *>(a.constData()) == *static_cast<const qlonglong *>(b.constData());
    case QMetaType::Int: return *static_cast<const int *>(a.constData()) == *static_cast<const int *>(b.constData());
    case QMetaType::Short:
      return *static_cast<const short *>(a.constData()) == *static_cast<const short *>(b.constData());
    case QMetaType::QString:
      return textsEqual(*static_cast<const QString *>(a.constData()), *static_cast<const QString *>(b.constData()));
    default: break;
    }
  }
  const int ka = kindOf(a), kb = kindOf(b);
  if (ka != kb) return false;
  if (ka == 4) {
    auto oa = NSManagedObjectFromVariant(a), ob = NSManagedObjectFromVariant(b);
    if (oa && ob && oa == ob) return true;
    return NSManagedObjectIDEqual(idOf(a), idOf(b));
  }
  if (ka == 5) {
    if (isCollection(a) && isCollection(b)) {
      const QVariantList x = collectionMembers(a), y = collectionMembers(b);
      if (x.size() != y.size()) return false;
      for (int i = 0; i < x.size(); ++i)
        if (!valuesEqual(x[i], y[i])) return false;
      return true;
    }
    return a == b;
  }
  return compareValues(a, b) == 0;
}

// The keys a key path is read by: a trailing dot ends it, as an empty rest does.
QStringList keyPathKeys(const QString &keyPath) {
  if (keyPath.isEmpty()) return {};
  QStringList keys = keyPath.split(QLatin1Char('.'));
  if (keyPath.endsWith(QLatin1Char('.'))) keys.removeLast();
  return keys;
}

namespace {

QVariant valueForKeys(const QVariant &object, const QString *keys, qsizetype count) {
  if (count <= 0) return object;
  const QString &first = keys[0];
  if (first.compare(QLatin1String("SELF"), Qt::CaseInsensitive) == 0) return valueForKeys(object, keys + 1, count - 1);
  if (isCollection(object)) {
    const QVariantList members = collectionMembers(object);
    if (first == QLatin1String("@count")) return qlonglong(members.size());
    if (first.startsWith(QLatin1Char('@'))) {
      QVariantList values;
      for (auto &m : members)
        values << valueForKeys(m, keys + 1, count - 1);
      QVariant best;
      double sum = 0;
      for (auto &v : values) {
        if (isNil(v)) continue;
        sum += real(v);
        if (!best.isValid() ||
            (first == QLatin1String("@max") ? compareValues(v, best) > 0 : compareValues(v, best) < 0))
          best = v;
      }
      if (first == QLatin1String("@sum")) return sum;
      if (first == QLatin1String("@avg")) return values.isEmpty() ? QVariant() : QVariant(sum / values.size());
      return best;
    }
    QVariantList values;
    for (auto &m : members) {
      const QVariant v = valueForKeys(m, keys, count);
      if (isCollection(v))
        values.append(collectionMembers(v));
      else
        values << v;
    }
    return values;
  }
  QVariant next;
  if (auto o = NSManagedObjectFromVariant(object))
    next = o->valueForKey(first);
  else if (object.metaType().id() == QMetaType::QVariantMap)
    next = object.toMap().value(first);
  else if (object.metaType().id() == QMetaType::QVariantHash)
    next = object.toHash().value(first);
  else
    return {};
  return valueForKeys(next, keys + 1, count - 1);
}

} // namespace

QVariant valueForKeyPath(const QVariant &object, const QString &keyPath) {
  // One key, the common path of a sort, is read without splitting it.
  if (!keyPath.contains(QLatin1Char('.'))) return valueForKeys(object, &keyPath, keyPath.isEmpty() ? 0 : 1);
  const QStringList keys = keyPathKeys(keyPath);
  return valueForKeys(object, keys.constData(), keys.size());
}

QVariant valueForKeys(const QVariant &object, const QStringList &keys) {
  return valueForKeys(object, keys.constData(), keys.size());
}

} // namespace coredata

// The fields are private; every expression is built here.
struct NSExpressionBuilder {
  static NSExpressionPtr build(NSExpressionType type, QVariant constant = {}, QString text = {},
                               std::vector<NSExpressionPtr> args = {}) {
    auto e = std::make_shared<NSExpression>();
    e->m_type = type;
    e->m_constant = std::move(constant);
    e->m_text = std::move(text);
    if (type == NSKeyPathExpressionType) e->m_keys = coredata::keyPathKeys(e->m_text);
    e->m_arguments = std::move(args);
    return e;
  }
};

NSExpressionPtr NSExpression::expressionForConstantValue(const QVariant &value) {
  return NSExpressionBuilder::build(NSConstantValueExpressionType, NSNull::isNull(value) ? QVariant() : value);
}
NSExpressionPtr NSExpression::expressionForEvaluatedObject() {
  return NSExpressionBuilder::build(NSEvaluatedObjectExpressionType);
}
NSExpressionPtr NSExpression::expressionForKeyPath(const QString &keyPath) {
  return NSExpressionBuilder::build(NSKeyPathExpressionType, {}, keyPath);
}
NSExpressionPtr NSExpression::expressionForVariable(const QString &name) {
  return NSExpressionBuilder::build(NSVariableExpressionType, {}, name);
}
NSExpressionPtr NSExpression::expressionForAggregate(const std::vector<NSExpressionPtr> &expressions) {
  return NSExpressionBuilder::build(NSAggregateExpressionType, {}, {}, expressions);
}
NSExpressionPtr NSExpression::expressionForFunction(const QString &name,
                                                    const std::vector<NSExpressionPtr> &arguments) {
  return NSExpressionBuilder::build(NSFunctionExpressionType, {}, name, arguments);
}

QVariant NSExpression::expressionValueWithObject(const QVariant &object, const QVariantMap *bindings) const {
  switch (m_type) {
  case NSConstantValueExpressionType: return m_constant;
  case NSEvaluatedObjectExpressionType: return object;
  case NSKeyPathExpressionType: return coredata::valueForKeys(object, m_keys);
  case NSVariableExpressionType:
    if (!bindings || !bindings->contains(m_text))
      NSException::raise(NSInvalidArgumentException, QStringLiteral("Can't get value for variable $%1").arg(m_text));
    return bindings->value(m_text);
  case NSAggregateExpressionType: {
    QVariantList list;
    for (auto &a : m_arguments)
      list << a->expressionValueWithObject(object, bindings);
    return list;
  }
  case NSFunctionExpressionType: {
    std::vector<QVariant> values;
    for (auto &a : m_arguments)
      values.push_back(a->expressionValueWithObject(object, bindings));
    auto number = [](const QVariant &v) {
      return v.metaType() == QMetaType::fromType<NSDate>() ? v.value<NSDate>().timeIntervalSinceReferenceDate()
                                                           : v.toDouble();
    };
    if (values.size() == 2) {
      const double a = number(values[0]), b = number(values[1]);
      if (m_text == QLatin1String("add:to:")) return a + b;
      if (m_text == QLatin1String("from:subtract:")) return a - b;
      if (m_text == QLatin1String("multiply:by:")) return a * b;
      if (m_text == QLatin1String("divide:by:")) return b == 0 ? QVariant() : QVariant(a / b);
    }
    if (values.size() == 1) {
      const QVariantList members =
          coredata::isCollection(values[0]) ? coredata::collectionMembers(values[0]) : QVariantList{values[0]};
      if (m_text == QLatin1String("count:")) return qlonglong(members.size());
      QVariant best;
      double sum = 0;
      int n = 0;
      for (auto &v : members) {
        if (!v.isValid()) continue;
        ++n;
        sum += number(v);
        if (!best.isValid() || (m_text == QLatin1String("max:") ? coredata::compareValues(v, best) > 0
                                                                : coredata::compareValues(v, best) < 0))
          best = v;
      }
      if (m_text == QLatin1String("sum:")) return sum;
      if (m_text == QLatin1String("average:")) return n ? QVariant(sum / n) : QVariant();
      if (m_text == QLatin1String("max:") || m_text == QLatin1String("min:")) return best;
    }
    NSException::raise(NSInvalidArgumentException, QStringLiteral("Unsupported function %1").arg(m_text));
  }
  }
  return {};
}

NSExpressionPtr NSExpression::substitutingVariables(const QVariantMap &variables) const {
  if (m_type == NSVariableExpressionType && variables.contains(m_text))
    return expressionForConstantValue(variables.value(m_text));
  if (m_arguments.empty()) return NSExpressionBuilder::build(m_type, m_constant, m_text);
  std::vector<NSExpressionPtr> args;
  for (auto &a : m_arguments)
    args.push_back(a->substitutingVariables(variables));
  return NSExpressionBuilder::build(m_type, m_constant, m_text, args);
}

namespace {
QString describeValue(const QVariant &v) {
  if (!v.isValid() || NSNull::isNull(v)) return QStringLiteral("nil");
  if (v.metaType().id() == QMetaType::QString)
    return QLatin1Char('"') +
           v.toString()
               .replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
               .replace(QLatin1Char('"'), QStringLiteral("\\\"")) +
           QLatin1Char('"');
  if (v.metaType().id() == QMetaType::Bool) return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
  if (v.metaType() == QMetaType::fromType<NSDate>())
    return QStringLiteral("CAST(%1, \"NSDate\")").arg(v.value<NSDate>().timeIntervalSinceReferenceDate(), 0, 'f', 6);
  if (v.metaType() == QMetaType::fromType<NSManagedObjectIDPtr>()) {
    auto id = v.value<NSManagedObjectIDPtr>();
    return id ? id->description() : QStringLiteral("nil");
  }
  if (auto o = NSManagedObjectFromVariant(v))
    return o->objectID() ? o->objectID()->description() : QStringLiteral("<object>");
  if (coredata::isCollection(v)) {
    QStringList parts;
    for (auto &m : coredata::collectionMembers(v))
      parts << describeValue(m);
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
  }
  return v.toString();
}
} // namespace

QString NSExpression::description() const {
  switch (m_type) {
  case NSConstantValueExpressionType: return describeValue(m_constant);
  case NSEvaluatedObjectExpressionType: return QStringLiteral("SELF");
  case NSKeyPathExpressionType: return m_text;
  case NSVariableExpressionType: return QLatin1Char('$') + m_text;
  case NSAggregateExpressionType: {
    QStringList parts;
    for (auto &a : m_arguments)
      parts << a->description();
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
  }
  case NSFunctionExpressionType: {
    QStringList parts;
    for (auto &a : m_arguments)
      parts << a->description();
    return m_text + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
  }
  }
  return {};
}
