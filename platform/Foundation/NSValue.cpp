#include "NSValue.h"

#include "NSDate.h"
#include "NSError.h"
#include "NSIndexPath.h"
#include "NSNull.h"
#include "NSNumber.h"
#include "NSRange.h"
#include "NSString.h"

#include <QStringList>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

namespace {

bool needsQuotes(const QString &text) {
  if (text.isEmpty()) return true;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' ||
                       u == u'$' || u == u'/' || u == u':' || u == u'.' || u == u'-';
    if (!plain) return true;
  }
  return false;
}

QString quoted(const QString &text) {
  QString out = QStringLiteral("\"");
  for (const QChar c : text) {
    switch (c.unicode()) {
    case u'"': out += QStringLiteral("\\\""); break;
    case u'\\': out += QStringLiteral("\\\\"); break;
    case u'\n': out += QStringLiteral("\\n"); break;
    case u'\t': out += QStringLiteral("\\t"); break;
    default: out += c;
    }
  }
  return out + u'"';
}

QString dataDescription(const QByteArray &data) {
  QString out = QStringLiteral("<");
  for (qsizetype i = 0; i < data.size(); ++i) {
    if (i > 0 && i % 4 == 0) out += u' ';
    out += QString::asprintf("%02x", static_cast<unsigned char>(data[i]));
  }
  return out + u'>';
}

QString describe(const QVariant &value, int indent, bool inCollection);

QString describeList(const QVariantList &list, int indent) {
  const QString pad(indent + 4, u' ');
  QString out = QStringLiteral("(\n");
  for (qsizetype i = 0; i < list.size(); ++i) {
    out += pad + describe(list[i], indent + 4, true);
    out += i + 1 < list.size() ? QStringLiteral(",\n") : QStringLiteral("\n");
  }
  return out + QString(indent, u' ') + u')';
}

template <typename Map> QString describeMap(const Map &map, int indent) {
  const QString pad(indent + 4, u' ');
  QStringList keys = map.keys();
  keys.sort();
  QString out = QStringLiteral("{\n");
  for (const QString &key : keys) {
    const QString shownKey = needsQuotes(key) ? quoted(key) : key;
    out += pad + shownKey + QStringLiteral(" = ") + describe(map.value(key), indent + 4, true) + QStringLiteral(";\n");
  }
  return out + QString(indent, u' ') + u'}';
}

QString describe(const QVariant &value, int indent, bool inCollection) {
  if (!value.isValid()) return QStringLiteral("(null)");
  const QMetaType type = value.metaType();
  if (type == QMetaType::fromType<NSNull>()) return NSNull::description();
  if (type == QMetaType::fromType<QString>()) {
    const QString text = value.toString();
    return inCollection && needsQuotes(text) ? quoted(text) : text;
  }
  if (NSNumber::isNumber(value)) return NSNumber::stringValue(value);
  if (type == QMetaType::fromType<QByteArray>()) return dataDescription(value.toByteArray());
  if (type == QMetaType::fromType<NSDate>()) return value.value<NSDate>().description();
  if (type == QMetaType::fromType<NSErrorPtr>()) {
    const NSErrorPtr error = value.value<NSErrorPtr>();
    return error ? error->description() : QStringLiteral("(null)");
  }
  if (type == QMetaType::fromType<NSIndexPath>()) return value.value<NSIndexPath>().description();
  if (type == QMetaType::fromType<NSRange>()) return NSStringFromRange(value.value<NSRange>());
  if (type == QMetaType::fromType<QVariantList>() || type == QMetaType::fromType<QStringList>())
    return describeList(value.toList(), indent);
  if (type == QMetaType::fromType<QVariantMap>()) return describeMap(value.toMap(), indent);
  if (type == QMetaType::fromType<QVariantHash>()) return describeMap(value.toHash(), indent);
  if (value.canConvert<QString>()) return value.toString();
  return QStringLiteral("<%1>").arg(QString::fromLatin1(type.name()));
}

} // namespace

QString NSDescription(const QVariant &value) { return describe(value, 0, false); }

NSComparisonResult NSCompareValues(const QVariant &a, const QVariant &b) {
  if (NSNumber::isNumber(a) && NSNumber::isNumber(b)) return NSNumber::compare(a, b);
  const QMetaType type = a.metaType();
  if (type != b.metaType()) return NSOrderedSame;
  if (type == QMetaType::fromType<QString>()) return NSString::compare(a.toString(), b.toString());
  if (type == QMetaType::fromType<NSDate>()) return a.value<NSDate>().compare(b.value<NSDate>());
  if (type == QMetaType::fromType<NSIndexPath>()) return a.value<NSIndexPath>().compare(b.value<NSIndexPath>());
  return NSOrderedSame;
}
