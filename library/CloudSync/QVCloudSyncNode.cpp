#include "QVCloudSyncNode.h"

#include "Foundation/NSLog.h"
#include "Foundation/NSPropertyListSerialization.h"

#include <QHash>
#include <QSet>

#include <mutex>

namespace {

std::mutex &QVCloudSyncNode_registryMutex() {
  static std::mutex mutex;
  return mutex;
}

QSet<QString> &QVCloudSyncNode_registry() {
  static QSet<QString> registry;
  return registry;
}

// A character of XML 1.0's Char production.
bool QVCloudSyncNode_isXMLChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

QString QVCloudSyncNode_cleanString(const QString &s, int *replaced) {
  QString out;
  bool changed = false;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s.at(i);
    char32_t code = c.unicode();
    qsizetype width = 1;
    if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
      code = QChar::surrogateToUcs4(c, s.at(i + 1));
      width = 2;
    } else if (c.isSurrogate()) {
      code = 0xFFFE; // unpaired: not carried
    }
    if (QVCloudSyncNode_isXMLChar(code)) {
      if (changed) out.append(s.mid(i, width));
    } else {
      if (!changed) out = s.left(i), changed = true;
      out.append(QChar(0xFFFD));
      ++*replaced;
    }
    i += width - 1;
  }
  return changed ? out : s;
}

QVariant QVCloudSyncNode_clean(const QVariant &v, int *replaced) {
  switch (v.typeId()) {
  case QMetaType::QString: return QVCloudSyncNode_cleanString(v.toString(), replaced);
  case QMetaType::QStringList: {
    QVariantList out;
    for (const QString &s : v.toStringList())
      out.append(QVCloudSyncNode_cleanString(s, replaced));
    return out;
  }
  case QMetaType::QVariantList: {
    QVariantList out;
    for (const QVariant &e : v.toList())
      out.append(QVCloudSyncNode_clean(e, replaced));
    return out;
  }
  case QMetaType::QVariantMap: {
    const QVariantMap in = v.toMap();
    QVariantMap out;
    for (auto it = in.begin(); it != in.end(); ++it)
      out.insert(QVCloudSyncNode_cleanString(it.key(), replaced), QVCloudSyncNode_clean(it.value(), replaced));
    return out;
  }
  default: return v;
  }
}

} // namespace

QStringList QVCloudSyncNode::serverRevisionNewerThanClientKeys() {
  std::lock_guard lock(QVCloudSyncNode_registryMutex());
  return QVCloudSyncNode_registry().values();
}

void QVCloudSyncNode::setServerRevisionNewerThanClient(const QString &key) {
  if (key.isNull()) return;
  std::lock_guard lock(QVCloudSyncNode_registryMutex());
  QVCloudSyncNode_registry().insert(key);
}

bool QVCloudSyncNode::isServerRevisionNewerThanClient(const QString &key) {
  std::lock_guard lock(QVCloudSyncNode_registryMutex());
  return QVCloudSyncNode_registry().contains(key);
}

QString QVCloudSyncNode::keyWithPrefix(const QString &prefix, const QString &assetID) {
  const QString key = assetID.isNull() ? prefix : prefix + assetID;
  return isServerRevisionNewerThanClient(key) ? QString() : key;
}

std::optional<QStringList> QVCloudSyncNode::keysWithPrefix(const QString &prefix, const QStringList &assetIDs) {
  if (assetIDs.isEmpty()) return std::nullopt;
  QStringList keys;
  for (const QString &assetID : assetIDs) {
    const QString key = keyWithPrefix(prefix, assetID);
    if (!key.isNull()) keys.append(key);
  }
  return keys;
}

QString QVCloudSyncNode::assetIDForKey(const QString &key, const QString &prefix) { return key.mid(prefix.size()); }

QVariant QVCloudSyncNode::objectValue() const {
  const QVariant plist = NSPropertyListSerialization::propertyListWithData(m_value);
  if (plist.typeId() != QMetaType::QVariantMap) return {};
  const QVariantMap wrapper = plist.toMap();
  const QVariant revision = wrapper.value(QStringLiteral("DataVersion"));
  if (revision.toLongLong() > cloudDataMaxRevision()) {
    setServerRevisionNewerThanClient(m_key);
    return {};
  }
  QString name;
  switch (revision.typeId()) {
  case QMetaType::Int:
  case QMetaType::LongLong:
  case QMetaType::UInt:
  case QMetaType::ULongLong: name = QString::number(revision.toLongLong()); break;
  case QMetaType::Double: name = QString::number(qint64(revision.toDouble())); break;
  case QMetaType::QString: name = revision.toString(); break;
  default: return {};
  }
  return wrapper.value(name);
}

void QVCloudSyncNode::setObjectValue(const QVariant &object) {
  int revision = cloudDataCurrentRevision();
  if (const int asked = m_wrapperRevision.toInt(); asked != 0) revision = asked;
  int replaced = 0;
  const QVariant clean = QVCloudSyncNode_clean(object, &replaced);
  if (replaced > 0)
    NSLog(QStringLiteral("QVCloudSyncNode: %@ characters of %@ cannot travel and were replaced"),
          QString::number(replaced), m_key);
  const QVariantMap wrapper{{QStringLiteral("DataVersion"), revision}, {QString::number(revision), clean}};
  NSErrorPtr error;
  m_value = NSPropertyListSerialization::dataWithPropertyList(wrapper, NSPropertyListXMLFormat_v1_0, 0, &error);
  if (m_value.isEmpty())
    NSLog(QStringLiteral("QVCloudSyncNode: the value of %@ cannot be written: %@"), m_key,
          error ? error->localizedDescription() : QString());
}

QVariant QVCloudSyncNode::objectValueMatchingClass(QMetaType::Type type) const {
  const QVariant v = objectValue();
  if (!v.isValid()) return {};
  const int id = v.typeId();
  switch (type) {
  case QMetaType::Double: // any number
    return id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::UInt || id == QMetaType::ULongLong ||
                   id == QMetaType::Double || id == QMetaType::Bool
               ? v
               : QVariant();
  case QMetaType::QVariantList: return id == QMetaType::QVariantList || id == QMetaType::QStringList ? v : QVariant();
  default: return id == int(type) ? v : QVariant();
  }
}

std::optional<QString> QVCloudSyncNode::stringValue() const {
  const QVariant v = objectValueMatchingClass(QMetaType::QString);
  return v.isValid() ? std::optional(v.toString()) : std::nullopt;
}

std::optional<double> QVCloudSyncNode::numberValue() const {
  const QVariant v = objectValueMatchingClass(QMetaType::Double);
  return v.isValid() ? std::optional(v.toDouble()) : std::nullopt;
}

std::optional<NSDate> QVCloudSyncNode::dateValue() const {
  const QVariant v = objectValue();
  if (v.canConvert<NSDate>() && v.typeId() == QMetaType::fromType<NSDate>().id()) return v.value<NSDate>();
  if (v.typeId() == QMetaType::QDateTime) return NSDate::fromQDateTime(v.toDateTime());
  return std::nullopt;
}

std::optional<QByteArray> QVCloudSyncNode::dataValue() const {
  const QVariant v = objectValueMatchingClass(QMetaType::QByteArray);
  return v.isValid() ? std::optional(v.toByteArray()) : std::nullopt;
}

std::optional<QVariantList> QVCloudSyncNode::arrayValue() const {
  const QVariant v = objectValueMatchingClass(QMetaType::QVariantList);
  return v.isValid() ? std::optional(v.toList()) : std::nullopt;
}

std::optional<QVariantMap> QVCloudSyncNode::dictionaryValue() const {
  const QVariant v = objectValueMatchingClass(QMetaType::QVariantMap);
  return v.isValid() ? std::optional(v.toMap()) : std::nullopt;
}

QString QVCloudSyncNode::description() const {
  return QStringLiteral("<%1: 0x%2> {_key:%3; _version:%4; _value:[%5 bytes]}")
      .arg(className())
      .arg(quintptr(this), 0, 16)
      .arg(m_key, m_version)
      .arg(m_value.size());
}

QString AEAnnotationCloudSyncNode::assetID() const {
  if (isGlobalAnnotationsNode()) return assetIDForKey(key(), kGlobalAnnotationsPrefix);
  if (isUserAnnotationsNode()) return assetIDForKey(key(), kUserAnnotationsPrefix);
  return {};
}
