#include "NSKeyedUnarchiver.h"

#include "NSData.h"
#include "NSDate.h"
#include "NSNull.h"
#include "NSNumber.h"
#include "NSPropertyListSerialization.h"

#include <algorithm>

#include <cmath>

namespace {

constexpr NSInteger kNSCoderReadCorruptError = 4864;

NSErrorPtr NSKeyedUnarchiver_error(const QString &reason) {
  return NSError::errorWithDomain(
      NSCocoaErrorDomain, kNSCoderReadCorruptError,
      {{NSLocalizedDescriptionKey, QStringLiteral("The data couldn't be read because it isn't in the correct format.")},
       {NSLocalizedFailureReasonErrorKey, reason}});
}

bool NSKeyedUnarchiver_isUID(const QVariant &v) { return v.metaType() == QMetaType::fromType<NSPropertyListUID>(); }

} // namespace

NSKeyedUnarchiver::NSKeyedUnarchiver(QVariantList objects, QVariantMap top, NSArchiveClasses classes)
    : m_objects(std::move(objects)), m_top(std::move(top)), m_classes(std::move(classes)),
      m_decoded(std::size_t(m_objects.size())), m_state(std::size_t(m_objects.size()), 0) {}

NSKeyedUnarchiver::~NSKeyedUnarchiver() = default;

std::unique_ptr<NSKeyedUnarchiver> NSKeyedUnarchiver::forReadingFromData(const QByteArray &data,
                                                                        NSArchiveClasses classes, NSErrorPtr *error) {
  const auto refuse = [error](const QString &reason) -> std::unique_ptr<NSKeyedUnarchiver> {
    NSSetError(error, NSKeyedUnarchiver_error(reason));
    return nullptr;
  };
  if (data.size() > kMaxArchiveBytes)
    return refuse(QStringLiteral("The archive is %1 bytes long, more than %2").arg(data.size()).arg(kMaxArchiveBytes));
  // An archive's list is flat: objects sit in one array and refer to each other by UID.
  platform::PropertyListLimits limits;
  limits.maxDepth = 16;
  NSErrorPtr failure;
  const QVariant plist = platform::propertyListWithData(data, limits, nullptr, &failure);
  if (!plist.isValid())
    return refuse(QStringLiteral("Not a property list (%1)").arg(failure ? failure->localizedFailureReason() : QString()));
  if (plist.metaType().id() != QMetaType::QVariantMap) return refuse(QStringLiteral("The archive is no dictionary"));
  const QVariantMap archive = plist.toMap();
  const QVariant archiver = archive.value(QStringLiteral("$archiver"));
  if (archiver.isValid() && archiver.toString() != QLatin1String("NSKeyedArchiver"))
    return refuse(QStringLiteral("Unknown archiver \"%1\"").arg(archiver.toString()));
  const QVariant objects = archive.value(QStringLiteral("$objects"));
  const QVariant top = archive.value(QStringLiteral("$top"));
  if (objects.metaType().id() != QMetaType::QVariantList || top.metaType().id() != QMetaType::QVariantMap)
    return refuse(QStringLiteral("The archive has no $objects array or no $top dictionary"));
  return std::unique_ptr<NSKeyedUnarchiver>(new NSKeyedUnarchiver(objects.toList(), top.toMap(), std::move(classes)));
}

QVariant NSKeyedUnarchiver::unarchivedObjectOfClasses(const NSArchiveClasses &classes, const QByteArray &data,
                                                      NSErrorPtr *error) {
  const auto unarchiver = forReadingFromData(data, classes, error);
  if (!unarchiver) return {};
  const QVariant root = unarchiver->decodeObjectForKey(NSKeyedArchiveRootObjectKey);
  if (unarchiver->hasFailed()) {
    NSSetError(error, unarchiver->error());
    return {};
  }
  if (!root.isValid()) NSSetError(error, NSKeyedUnarchiver_error(QStringLiteral("The archive has no root object")));
  unarchiver->finishDecoding();
  return root;
}

const QVariantMap &NSKeyedUnarchiver::current() const { return m_stack.empty() ? m_top : m_stack.back(); }

bool NSKeyedUnarchiver::containsValueForKey(const QString &key) const {
  return !m_finished && current().contains(key);
}

QVariant NSKeyedUnarchiver::rawValueForKey(const QString &key) const {
  return m_finished ? QVariant() : current().value(key);
}

void NSKeyedUnarchiver::failWithReason(const QString &reason) {
  if (m_failed) return;
  m_failed = true;
  m_error = NSKeyedUnarchiver_error(reason);
}

void NSKeyedUnarchiver::finishDecoding() {
  m_finished = true;
  m_objects.clear();
  m_top.clear();
  m_decoded.clear();
  m_state.clear();
  m_stack.clear();
}

QVariant NSKeyedUnarchiver::decodeObjectForKey(const QString &key) {
  if (m_failed || m_finished) return {};
  const QVariant reference = current().value(key);
  if (!reference.isValid()) return {};
  return decodeReference(reference, key);
}

std::optional<QVariantList> NSKeyedUnarchiver::decodeArrayOfObjectsForKey(const QString &key) {
  if (m_failed || m_finished) return std::nullopt;
  const QVariant value = current().value(key);
  if (!value.isValid()) return QVariantList();
  if (value.metaType().id() != QMetaType::QVariantList) {
    failWithReason(QStringLiteral("The value for key \"%1\" is no array of references").arg(key));
    return std::nullopt;
  }
  QVariantList out;
  const QVariantList references = value.toList();
  out.reserve(references.size());
  for (const QVariant &reference : references) {
    const QVariant object = decodeReference(reference, key);
    if (m_failed) return std::nullopt;
    if (!object.isValid()) {
      failWithReason(QStringLiteral("The array for key \"%1\" holds nil").arg(key));
      return std::nullopt;
    }
    out.append(object);
  }
  return out;
}

QVariant NSKeyedUnarchiver::decodeReference(const QVariant &reference, const QString &key) {
  if (!NSKeyedUnarchiver_isUID(reference)) {
    failWithReason(QStringLiteral("The value for key \"%1\" is no object reference").arg(key));
    return {};
  }
  const quint64 uid = reference.value<NSPropertyListUID>().value;
  if (uid >= quint64(m_objects.size())) {
    failWithReason(QStringLiteral("Reference %1 for key \"%2\" is outside the archive's %3 objects")
                       .arg(uid)
                       .arg(key)
                       .arg(m_objects.size()));
    return {};
  }
  const auto index = std::size_t(uid);
  if (m_state[index] == 2) return m_decoded[index];
  if (m_state[index] == 1) {
    failWithReason(QStringLiteral("Object %1 contains itself (key \"%2\")").arg(uid).arg(key));
    return {};
  }
  const QVariant &stored = m_objects.at(qsizetype(index));
  QVariant value;
  switch (stored.metaType().id()) {
  case QMetaType::QString:
    if (stored.toString() != QLatin1String("$null")) value = stored;
    break;
  case QMetaType::QByteArray: value = stored; break;
  case QMetaType::QVariantMap: {
    if (m_stack.size() >= std::size_t(kMaxDepth)) {
      failWithReason(QStringLiteral("Objects are nested more than %1 deep").arg(kMaxDepth));
      return {};
    }
    const QVariantMap object = stored.toMap();
    const QVariant classReference = object.value(QStringLiteral("$class"));
    const QVariant classObject = NSKeyedUnarchiver_isUID(classReference) &&
                                         classReference.value<NSPropertyListUID>().value < quint64(m_objects.size())
                                     ? m_objects.at(qsizetype(classReference.value<NSPropertyListUID>().value))
                                     : QVariant();
    const QString className = classObject.toMap().value(QStringLiteral("$classname")).toString();
    if (className.isEmpty()) {
      failWithReason(QStringLiteral("Object %1 (key \"%2\") names no class").arg(uid).arg(key));
      return {};
    }
    const auto cls = std::find_if(m_classes.cbegin(), m_classes.cend(),
                                  [&](const NSArchiveClass &c) { return c.name == className; });
    if (cls == m_classes.cend()) {
      failWithReason(QStringLiteral("The value for key \"%1\" is of class \"%2\", which is not allowed")
                         .arg(key, className));
      return {};
    }
    m_state[index] = 1;
    m_stack.push_back(object);
    value = cls->decode ? cls->decode(*this) : QVariant();
    m_stack.pop_back();
    if (m_failed) return {};
    if (!value.isValid()) {
      failWithReason(QStringLiteral("The %1 for key \"%2\" could not be decoded").arg(className, key));
      return {};
    }
    break;
  }
  default:
    if (NSNumber::isNumber(stored) || stored.metaType() == QMetaType::fromType<NSDate>()) {
      value = stored;
      break;
    }
    failWithReason(QStringLiteral("Object %1 (key \"%2\") is of no kind an archive holds").arg(uid).arg(key));
    return {};
  }
  m_state[index] = 2;
  m_decoded[index] = value;
  return value;
}

QVariant NSKeyedUnarchiver::scalarForKey(const QString &key, const char *kind) {
  const QVariant v = rawValueForKey(key);
  if (!v.isValid() || m_failed) return {};
  if (!NSNumber::isNumber(v)) {
    failWithReason(QStringLiteral("The value for key \"%1\" is no %2").arg(key, QLatin1String(kind)));
    return {};
  }
  return v;
}

bool NSKeyedUnarchiver::decodeBoolForKey(const QString &key) { return scalarForKey(key, "boolean").toBool(); }

qint64 NSKeyedUnarchiver::decodeIntegerForKey(const QString &key) {
  return scalarForKey(key, "integer").toLongLong();
}

double NSKeyedUnarchiver::decodeDoubleForKey(const QString &key) { return scalarForKey(key, "number").toDouble(); }

namespace {

QVariant NSKeyedUnarchiver_decodeDictionary(NSKeyedUnarchiver &coder) {
  const auto keys = coder.decodeArrayOfObjectsForKey(QStringLiteral("NS.keys"));
  const auto objects = coder.decodeArrayOfObjectsForKey(QStringLiteral("NS.objects"));
  if (!keys || !objects) return {};
  if (keys->size() != objects->size()) {
    coder.failWithReason(QStringLiteral("A dictionary has %1 keys and %2 objects").arg(keys->size()).arg(objects->size()));
    return {};
  }
  QVariantMap map;
  for (qsizetype i = 0; i < keys->size(); ++i) {
    if (keys->at(i).metaType().id() != QMetaType::QString) {
      coder.failWithReason(QStringLiteral("A dictionary key is no string"));
      return {};
    }
    map.insert(keys->at(i).toString(), objects->at(i));
  }
  return map;
}

QVariant NSKeyedUnarchiver_decodeArray(NSKeyedUnarchiver &coder) {
  const auto objects = coder.decodeArrayOfObjectsForKey(QStringLiteral("NS.objects"));
  return objects ? QVariant(*objects) : QVariant();
}

QVariant NSKeyedUnarchiver_decodeString(NSKeyedUnarchiver &coder) {
  const QVariant s = coder.rawValueForKey(QStringLiteral("NS.string"));
  if (s.metaType().id() == QMetaType::QString) return s;
  coder.failWithReason(QStringLiteral("A string object has no NS.string"));
  return {};
}

QVariant NSKeyedUnarchiver_decodeData(NSKeyedUnarchiver &coder) {
  const QVariant d = coder.rawValueForKey(QStringLiteral("NS.data"));
  if (d.metaType().id() == QMetaType::QByteArray) return d;
  const QVariant referred = coder.decodeObjectForKey(QStringLiteral("NS.data"));
  if (referred.metaType().id() == QMetaType::QByteArray) return referred;
  coder.failWithReason(QStringLiteral("A data object has no NS.data"));
  return {};
}

QVariant NSKeyedUnarchiver_decodeDate(NSKeyedUnarchiver &coder) {
  const double t = coder.decodeDoubleForKey(QStringLiteral("NS.time"));
  if (coder.hasFailed() || !std::isfinite(t)) return {};
  return QVariant::fromValue(NSDate(t));
}

} // namespace

NSArchiveClasses NSKeyedUnarchiver::foundationClasses() {
  return {
      {QStringLiteral("NSDictionary"), NSKeyedUnarchiver_decodeDictionary},
      {QStringLiteral("NSMutableDictionary"), NSKeyedUnarchiver_decodeDictionary},
      {QStringLiteral("NSArray"), NSKeyedUnarchiver_decodeArray},
      {QStringLiteral("NSMutableArray"), NSKeyedUnarchiver_decodeArray},
      {QStringLiteral("NSString"), NSKeyedUnarchiver_decodeString},
      {QStringLiteral("NSMutableString"), NSKeyedUnarchiver_decodeString},
      {QStringLiteral("NSData"), NSKeyedUnarchiver_decodeData},
      {QStringLiteral("NSMutableData"), NSKeyedUnarchiver_decodeData},
      {QStringLiteral("NSDate"), NSKeyedUnarchiver_decodeDate},
      {QStringLiteral("NSNull"), [](NSKeyedUnarchiver &) { return NSNull::null(); }},
  };
}
