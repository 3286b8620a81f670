#pragma once
// Data that belongs to a record but does not fit in it (the thumbnail of an audio/video note): a
// key that names it in caches and in the cloud, its type, and attributes, some of them transient
// (never persisted). Safe to read from any thread.

#include "CoreData/NSManagedObjectID.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSURL.h"

#include <QSet>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>

inline const QString kQVAttachmentInfoAEAnnotationAttributeAssetID =
    QStringLiteral("kQVAttachmentInfoAEAnnotationAttributeAssetID");
inline const QString kQVAttachmentInfoAEAnnotationAttributeAnnotationUuid =
    QStringLiteral("kQVAttachmentInfoAEAnnotationAttributeAnnotationUuid");
inline const QString kQVAttachmentInfoAEAnnotationAttributeManagedObjectID =
    QStringLiteral("kQVAttachmentInfoAEAnnotationAttributeManagedObjectID");
inline const QString kQVAttachmentInfoQVAVAttachmentInfoAttributeTime =
    QStringLiteral("kQVAttachmentInfoQVAVAttachmentInfoAttributeTime");
inline const QString kQVAttachmentInfoQVAVAttachmentInfoAttributeAttachmentType =
    QStringLiteral("kQVAttachmentInfoQVAVAttachmentInfoAttributeAttachmentType");
inline const QString kQVAttachmentInfoQVCloudSyncAttributeIsUploaded =
    QStringLiteral("kQVAttachmentInfoQVCloudSyncAttributeIsUploaded");
inline const QString kQVAttachmentUTIImage = QStringLiteral("public.image");
inline constexpr qint32 kQVAVAttachmentTypeThumbnail = 1;

class QVAttachmentInfo;
using QVAttachmentInfoPtr = std::shared_ptr<const QVAttachmentInfo>;

class QVAttachmentInfo {
public:
  virtual ~QVAttachmentInfo() = default;

  QString key() const;
  NSURL URL() const;
  QString UTI() const;
  std::optional<NSDate> creationDate() const;
  // Invalid when none was set.
  QVariantMap attributes() const;
  QVariantMap persistentAttributes() const;
  QVariant attributeForKey(const QString &key) const;

  QString AEAnnotationAssetID() const { return attributeForKey(kQVAttachmentInfoAEAnnotationAttributeAssetID).toString(); }
  QString AEAnnotationUuid() const {
    return attributeForKey(kQVAttachmentInfoAEAnnotationAttributeAnnotationUuid).toString();
  }
  NSManagedObjectIDPtr AEAnnotationManagedObjectID() const {
    return attributeForKey(kQVAttachmentInfoAEAnnotationAttributeManagedObjectID).value<NSManagedObjectIDPtr>();
  }
  double QVAVStartTime() const { return attributeForKey(kQVAttachmentInfoQVAVAttachmentInfoAttributeTime).toDouble(); }
  qint32 QVAVAttachmentType() const {
    return attributeForKey(kQVAttachmentInfoQVAVAttachmentInfoAttributeAttachmentType).toInt();
  }
  bool QVCloudSyncIsUploaded() const { return attributeForKey(kQVAttachmentInfoQVCloudSyncAttributeIsUploaded).toBool(); }

  // "<QVAttachmentInfo: 0x…> key"
  QString description() const;

protected:
  mutable std::mutex m_mutex;
  QString m_key;
  NSURL m_URL;
  QString m_UTI;
  std::optional<NSDate> m_creationDate;
  std::optional<QVariantMap> m_attributes;
  QSet<QString> m_transientKeys;
};

class QVMutableAttachmentInfo;
using QVMutableAttachmentInfoPtr = std::shared_ptr<QVMutableAttachmentInfo>;

class QVMutableAttachmentInfo : public QVAttachmentInfo {
public:
  void setKey(const QString &key);
  void setURL(const NSURL &URL);
  void setUTI(const QString &UTI);
  void setCreationDate(const std::optional<NSDate> &date);
  void setPersistentAttribute(const QVariant &value, const QString &key);
  void setTransientAttribute(const QVariant &value, const QString &key);

  void setAEAnnotationAssetID(const QString &v) { setTransientAttribute(v, kQVAttachmentInfoAEAnnotationAttributeAssetID); }
  void setAEAnnotationUuid(const QString &v) {
    setTransientAttribute(v, kQVAttachmentInfoAEAnnotationAttributeAnnotationUuid);
  }
  void setAEAnnotationManagedObjectID(const NSManagedObjectIDPtr &v) {
    setTransientAttribute(QVariant::fromValue(v), kQVAttachmentInfoAEAnnotationAttributeManagedObjectID);
  }
  void setQVAVStartTime(double v) { setTransientAttribute(v, kQVAttachmentInfoQVAVAttachmentInfoAttributeTime); }
  void setQVAVAttachmentType(qint32 v) {
    setTransientAttribute(v, kQVAttachmentInfoQVAVAttachmentInfoAttributeAttachmentType);
  }
  void setQVCloudSyncUploaded(bool v) { setPersistentAttribute(v, kQVAttachmentInfoQVCloudSyncAttributeIsUploaded); }
};
