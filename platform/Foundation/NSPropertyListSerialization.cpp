#include "NSPropertyListSerialization.h"

#include "NSData.h"
#include "NSDate.h"

#include <QDateTime>
#include <QStringList>
#include <QtDebug>

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace {

constexpr int kMaxDepth = 512;

struct PlistDeleter {
  void operator()(plist_t p) const {
    if (p) plist_free(p);
  }
};
using PlistHolder = std::unique_ptr<void, PlistDeleter>;

struct MallocDeleter {
  void operator()(char *p) const { std::free(p); }
};
using MallocString = std::unique_ptr<char, MallocDeleter>;

NSErrorPtr plistError(NSInteger code, const QString &reason) {
  return NSError::errorWithDomain(NSCocoaErrorDomain, code,
                                  {{NSLocalizedDescriptionKey, code == NSPropertyListWriteInvalidError
                                                                   ? QStringLiteral("The data couldn't be written.")
                                                                   : QStringLiteral("The data couldn't be read because "
                                                                                    "it isn't in the correct format.")},
                                   {NSLocalizedFailureReasonErrorKey, reason}});
}

// libplist makes every integer node signed; a node parsed from text above the signed range is
// unsigned, and both writers keep it so.
plist_t newUnsigned(quint64 value) {
  if (value <= quint64(std::numeric_limits<qint64>::max())) return plist_new_uint(value);
  const QByteArray xml = "<plist version=\"1.0\"><integer>" + QByteArray::number(value) + "</integer></plist>";
  plist_t node = nullptr;
  plist_from_xml(xml.constData(), uint32_t(xml.size()), &node);
  return node;
}

// Whether an integer node whose value has the high bit set holds an unsigned number.
bool isUnsignedNode(plist_t node) {
  char *xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(node, &xml, &length);
  MallocString holder(xml);
  return xml && !QByteArray::fromRawData(xml, length).contains("<integer>-");
}

plist_t toPlist(const QVariant &v, int depth, QString *reason) {
  if (depth > kMaxDepth) {
    *reason = QStringLiteral("Property list nested too deeply");
    return nullptr;
  }
  switch (v.metaType().id()) {
  case QMetaType::QVariantMap: {
    PlistHolder dict(plist_new_dict());
    const QVariantMap map = v.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
      plist_t item = toPlist(it.value(), depth + 1, reason);
      if (!item) return nullptr;
      plist_dict_set_item(dict.get(), it.key().toUtf8().constData(), item);
    }
    return dict.release();
  }
  case QMetaType::QVariantHash: {
    QVariantMap map;
    const QVariantHash hash = v.toHash();
    for (auto it = hash.cbegin(); it != hash.cend(); ++it)
      map.insert(it.key(), it.value());
    return toPlist(map, depth, reason);
  }
  case QMetaType::QVariantList:
  case QMetaType::QStringList: {
    PlistHolder array(plist_new_array());
    for (const QVariant &e : v.toList()) {
      plist_t item = toPlist(e, depth + 1, reason);
      if (!item) return nullptr;
      plist_array_append_item(array.get(), item);
    }
    return array.release();
  }
  case QMetaType::QString: return plist_new_string(v.toString().toUtf8().constData());
  case QMetaType::QByteArray: {
    const QByteArray bytes = v.toByteArray();
    return plist_new_data(bytes.constData(), uint64_t(bytes.size()));
  }
  case QMetaType::Bool: return plist_new_bool(v.toBool() ? 1 : 0);
  case QMetaType::Char:
  case QMetaType::SChar:
  case QMetaType::Short:
  case QMetaType::Int:
  case QMetaType::Long:
  case QMetaType::LongLong: return plist_new_uint(quint64(v.toLongLong()));
  case QMetaType::UChar:
  case QMetaType::UShort:
  case QMetaType::UInt:
  case QMetaType::ULong:
  case QMetaType::ULongLong: return newUnsigned(v.toULongLong());
  case QMetaType::Float:
  case QMetaType::Double: return plist_new_real(v.toDouble());
  case QMetaType::QDateTime: return toPlist(QVariant::fromValue(NSDate::fromQDateTime(v.toDateTime())), depth, reason);
  default: break;
  }
  if (v.metaType() == QMetaType::fromType<NSDate>()) {
    const double t = v.value<NSDate>().timeIntervalSinceReferenceDate();
    const double sec = std::floor(t);
    return plist_new_date(int32_t(sec), int32_t(std::llround((t - sec) * 1e6)));
  }
  *reason = QStringLiteral("Property list invalid for format (property lists cannot contain objects of type '%1')")
                .arg(QString::fromLatin1(v.isValid() ? v.typeName() : "nil"));
  return nullptr;
}

QString stringOf(plist_t node) {
  char *s = nullptr;
  plist_get_string_val(node, &s);
  MallocString holder(s);
  return s ? QString::fromUtf8(s) : QString(QLatin1String(""));
}

QVariant fromPlist(plist_t node, int depth, QString *reason) {
  if (depth > kMaxDepth) {
    *reason = QStringLiteral("Property list nested too deeply");
    return {};
  }
  switch (plist_get_node_type(node)) {
  case PLIST_DICT: {
    QVariantMap map;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(node, &it);
    for (;;) {
      char *key = nullptr;
      plist_t value = nullptr;
      plist_dict_next_item(node, it, &key, &value);
      MallocString holder(key);
      if (!value) break;
      QVariant converted = fromPlist(value, depth + 1, reason);
      if (!converted.isValid()) {
        std::free(it);
        return {};
      }
      map.insert(QString::fromUtf8(key ? key : ""), converted);
    }
    std::free(it);
    return map;
  }
  case PLIST_ARRAY: {
    QVariantList list;
    const uint32_t n = plist_array_get_size(node);
    list.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
      QVariant converted = fromPlist(plist_array_get_item(node, i), depth + 1, reason);
      if (!converted.isValid()) return {};
      list.append(converted);
    }
    return list;
  }
  case PLIST_BOOLEAN: {
    uint8_t b = 0;
    plist_get_bool_val(node, &b);
    return bool(b);
  }
  case PLIST_UINT: {
    uint64_t value = 0;
    plist_get_uint_val(node, &value);
    if (value > uint64_t(std::numeric_limits<qint64>::max()) && isUnsignedNode(node)) return qulonglong(value);
    return qlonglong(value);
  }
  case PLIST_UID: {
    uint64_t value = 0;
    plist_get_uid_val(node, &value);
    return qulonglong(value);
  }
  case PLIST_REAL: {
    double d = 0;
    plist_get_real_val(node, &d);
    return d;
  }
  case PLIST_STRING:
  case PLIST_KEY: return stringOf(node);
  case PLIST_DATA: {
    char *bytes = nullptr;
    uint64_t length = 0;
    plist_get_data_val(node, &bytes, &length);
    MallocString holder(bytes);
    return bytes ? QByteArray(bytes, qsizetype(length)) : QByteArray("");
  }
  case PLIST_DATE: {
    int32_t sec = 0, usec = 0;
    plist_get_date_val(node, &sec, &usec);
    return QVariant::fromValue(NSDate(double(sec) + double(usec) / 1e6));
  }
  default: break;
  }
  *reason = QStringLiteral("Unknown property-list node type");
  return {};
}

bool isBinary(const QByteArray &data) { return data.startsWith("bplist00"); }

} // namespace

QVariant NSPropertyListSerialization::propertyListWithData(const QByteArray &data, NSUInteger,
                                                           NSPropertyListFormat *format, NSErrorPtr *error) {
  if (data.isEmpty()) {
    NSSetError(error,
               plistError(NSPropertyListReadCorruptError, QStringLiteral("Cannot parse a NULL or zero-length data")));
    return {};
  }
  if (data.size() > qsizetype(std::numeric_limits<uint32_t>::max())) {
    NSSetError(error, plistError(NSPropertyListReadCorruptError, QStringLiteral("Property list too large")));
    return {};
  }
  const bool binary = isBinary(data);
  if (!binary && !data.trimmed().startsWith('<') && !data.startsWith("\xEF\xBB\xBF<")) {
    NSSetError(error, plistError(NSPropertyListReadCorruptError,
                                 QStringLiteral("Unexpected character at start of property list")));
    return {};
  }
  plist_t root = nullptr;
  if (binary) {
    plist_from_bin(data.constData(), uint32_t(data.size()), &root);
  } else {
    plist_from_xml(data.constData(), uint32_t(data.size()), &root);
  }
  PlistHolder holder(root);
  if (!root) {
    NSSetError(error,
               plistError(NSPropertyListReadCorruptError, binary ? QStringLiteral("Corrupt binary property list")
                                                                 : QStringLiteral("Malformed XML property list")));
    return {};
  }
  QString reason;
  QVariant value = fromPlist(root, 0, &reason);
  if (!value.isValid()) {
    NSSetError(error, plistError(NSPropertyListReadCorruptError, reason));
    return {};
  }
  if (format) *format = binary ? NSPropertyListBinaryFormat_v1_0 : NSPropertyListXMLFormat_v1_0;
  return value;
}

QByteArray NSPropertyListSerialization::dataWithPropertyList(const QVariant &plist, NSPropertyListFormat format,
                                                             NSUInteger, NSErrorPtr *error) {
  if (format != NSPropertyListXMLFormat_v1_0 && format != NSPropertyListBinaryFormat_v1_0) {
    NSSetError(error, plistError(NSPropertyListWriteInvalidError,
                                 QStringLiteral("Property list format %1 cannot be written").arg(format)));
    return {};
  }
  QString reason;
  PlistHolder root(toPlist(plist, 0, &reason));
  if (!root) {
    NSSetError(error, plistError(NSPropertyListWriteInvalidError, reason));
    return {};
  }
  char *bytes = nullptr;
  uint32_t length = 0;
  if (format == NSPropertyListBinaryFormat_v1_0) {
    plist_to_bin(root.get(), &bytes, &length);
  } else {
    plist_to_xml(root.get(), &bytes, &length);
  }
  MallocString holder(bytes);
  if (!bytes || !length) {
    NSSetError(error,
               plistError(NSPropertyListWriteInvalidError, QStringLiteral("Property list could not be encoded")));
    return {};
  }
  return QByteArray(bytes, qsizetype(length));
}

bool NSPropertyListSerialization::propertyListIsValidForFormat(const QVariant &plist, NSPropertyListFormat format) {
  if (format != NSPropertyListXMLFormat_v1_0 && format != NSPropertyListBinaryFormat_v1_0) return false;
  QString reason;
  PlistHolder root(toPlist(plist, 0, &reason));
  return bool(root);
}

QVariant NSPropertyListSerialization::propertyListWithContentsOfFile(const QString &path, NSErrorPtr *error) {
  const auto data = NSData::dataWithContentsOfFile(path, error);
  if (!data) return {};
  return propertyListWithData(*data, 0, nullptr, error);
}

bool NSPropertyListSerialization::writePropertyListToFile(const QVariant &plist, const QString &path,
                                                          NSPropertyListFormat format, bool atomically,
                                                          NSErrorPtr *error) {
  NSErrorPtr failure;
  const QByteArray data = dataWithPropertyList(plist, format, 0, &failure);
  if (data.isEmpty()) {
    qWarning().noquote() << "NSPropertyListSerialization: cannot write" << path << ":"
                         << failure->localizedFailureReason();
    NSSetError(error, failure);
    return false;
  }
  return NSData::writeToFile(data, path, atomically ? NSUInteger(NSDataWritingAtomic) : 0, error);
}
