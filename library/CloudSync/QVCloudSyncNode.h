#pragma once
// One cloud value as a processor keeps it: key, version and the wrapped, uncompressed bytes
// {"DataVersion": n, "n": payload} (an XML property list). Values written by a newer client (a
// revision above what the class reads) read as nil and put their key into a registry shared by
// every node class for the life of the process; the key helpers then leave that key out, so this
// client neither asks for nor overwrites it again.

#include "QVCloudSyncTransaction.h"

#include "AssetsEngine/AEAnnotation.h"

#include "Foundation/NSDate.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class QVCloudSyncNode;
using QVCloudSyncNodePtr = std::shared_ptr<QVCloudSyncNode>;

class QVCloudSyncNode : public NSObject {
public:
  QVCloudSyncNode() = default;
  QVCloudSyncNode(QString key, QString version, QByteArray value)
      : m_key(std::move(key)), m_version(std::move(version)), m_value(std::move(value)) {}

  // The server-newer registry.
  static QStringList serverRevisionNewerThanClientKeys();
  static void setServerRevisionNewerThanClient(const QString &key);
  static bool isServerRevisionNewerThanClient(const QString &key);

  // The revision written and the highest one read; subclasses override both.
  virtual int cloudDataCurrentRevision() const { return 2; }
  virtual int cloudDataMaxRevision() const { return cloudDataCurrentRevision(); }

  // Prefix and asset ID ("%@%@", the prefix alone without one); null when the key is registered
  // as newer on the server.
  static QString keyWithPrefix(const QString &prefix, const QString &assetID);
  // The keys of the asset IDs in order, registered ones left out; nullopt for no asset IDs.
  static std::optional<QStringList> keysWithPrefix(const QString &prefix, const QStringList &assetIDs);
  // The key from the prefix's length on (the prefix itself is not checked).
  static QString assetIDForKey(const QString &key, const QString &prefix);

  bool hasData() const { return !m_value.isEmpty(); }
  // The payload; invalid when the value is no wrapper this class reads.
  QVariant objectValue() const;
  // Writes the wrapper. Strings with characters an XML property list cannot carry have them
  // replaced by U+FFFD (logged), so that the rest of the payload still travels.
  void setObjectValue(const QVariant &object);
  // The payload when it is of that type; invalid otherwise.
  QVariant objectValueMatchingClass(QMetaType::Type type) const;
  std::optional<QString> stringValue() const;
  std::optional<double> numberValue() const;
  std::optional<NSDate> dateValue() const;
  std::optional<QByteArray> dataValue() const;
  std::optional<QVariantList> arrayValue() const;
  std::optional<QVariantMap> dictionaryValue() const;
  void setStringValue(const QString &v) { setObjectValue(v); }
  void setNumberValue(double v) { setObjectValue(v); }
  void setDateValue(const NSDate &v) { setObjectValue(QVariant::fromValue(v)); }
  void setDataValue(const QByteArray &v) { setObjectValue(v); }
  void setArrayValue(const QVariantList &v) { setObjectValue(v); }
  void setDictionaryValue(const QVariantMap &v) { setObjectValue(v); }

  const QVCloudSyncTransactionPtr &transaction() const { return m_transaction; }
  void setTransaction(QVCloudSyncTransactionPtr t) { m_transaction = std::move(t); }
  const QString &key() const { return m_key; }
  void setKey(const QString &key) { m_key = key; }
  const QString &version() const { return m_version; }
  void setVersion(const QString &version) { m_version = version; }
  const QByteArray &value() const { return m_value; }
  void setValue(const QByteArray &value) { m_value = value; }
  bool mismatch() const { return m_mismatch; }
  void setMismatch(bool mismatch) { m_mismatch = mismatch; }
  const QString &wrapperRevision() const { return m_wrapperRevision; }
  void setWrapperRevision(const QString &revision) { m_wrapperRevision = revision; }
  virtual QString name() const { return m_name; }
  void setName(const QString &name) { m_name = name; }

  // <QVCloudSyncNode: 0x…> {_key:…; _version:…; _value:[n bytes]}
  QString description() const;

private:
  QVCloudSyncTransactionPtr m_transaction;
  QString m_key;
  QString m_version;
  QByteArray m_value;
  bool m_mismatch = false;
  QString m_wrapperRevision;
  QString m_name;
};

// A node whose value holds the annotations of one asset: "R-06132010-2-" and the asset ID (the
// global annotations) or "M-06132010-2-" and the asset ID (the user's).
class AEAnnotationCloudSyncNode : public QVCloudSyncNode {
public:
  using QVCloudSyncNode::QVCloudSyncNode;

  static inline const QString kGlobalAnnotationsPrefix = QStringLiteral("R-06132010-2-");
  static inline const QString kUserAnnotationsPrefix = QStringLiteral("M-06132010-2-");
  static inline const QString kNodeName = QStringLiteral("AEAnnotationCloudSyncNodeName_Annotations");
  // The record's versions: 2 is written, up to 4 is read.
  static int currentRevision() { return kAEAnnotationVersion2.toInt(); }
  static int maxRevision() { return kAEAnnotationVersion4.toInt(); }

  static QString globalAnnotationsKeyForAssetID(const QString &assetID) {
    return keyWithPrefix(kGlobalAnnotationsPrefix, assetID);
  }
  static QString userAnnotationsKeyForAssetID(const QString &assetID) {
    return keyWithPrefix(kUserAnnotationsPrefix, assetID);
  }

  int cloudDataCurrentRevision() const override { return currentRevision(); }
  int cloudDataMaxRevision() const override { return maxRevision(); }

  bool isGlobalAnnotationsNode() const { return key().startsWith(kGlobalAnnotationsPrefix); }
  bool isUserAnnotationsNode() const { return key().startsWith(kUserAnnotationsPrefix); }
  bool isAnnotationsNode() const { return isGlobalAnnotationsNode() || isUserAnnotationsNode(); }
  QString assetID() const;
  QString name() const override { return isAnnotationsNode() ? kNodeName : QVCloudSyncNode::name(); }
};
