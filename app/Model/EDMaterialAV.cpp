#include "Model/EDMaterialAV.h"

#include "Text/NSString+QVAdditions.h"

QString EDMaterialAV::defaultThumbnailName() const { return kindThumbnailName(isVideo() ? "video" : "audio"); }

QString EDMaterialAV::durationString() const {
  return duration() > 0 ? QV::stringWithDuration(duration()) : QString();
}

QString EDMaterialAV::noteworthyMetadataInfo() const { return durationString(); }

QString EDMaterialAV::assetID() const {
  const QString stored = EDMaterial::assetID();
  if (!stored.isNull()) return stored;
  const QString computed = tarvidID() != 0 ? QString::number(tarvidID()) : materialID();
  if (!computed.isNull()) const_cast<EDMaterialAV *>(this)->setAssetID(computed);
  return computed;
}

void EDMaterialAV::didChangeValueForKey(const QString &key) {
  EDMaterial::didChangeValueForKey(key);
  if (key == QLatin1String("bookmarkTime")) {
    updateCloudSyncModificationDate();
  } else if (key == QLatin1String("viewed") && valueForKey(key).isValid() && viewed() == 0) {
    // Marked unviewed: it starts again from the beginning.
    if (valueForKey(QStringLiteral("bookmarkTime")).isValid()) setValue(QVariant(), QStringLiteral("bookmarkTime"));
  }
}

QVariantMap EDMaterialAV::cloudSyncDictionaryRepresentation() const {
  QVariantMap record = EDMaterial::cloudSyncDictionaryRepresentation();
  const QVariant bookmark = valueForKey(QStringLiteral("bookmarkTime"));
  if (bookmark.isValid()) record.insert(QStringLiteral("bookmarkTime"), bookmark);
  return record;
}

void EDMaterialAV::cloudSyncDeserializeFromDictionary(const QVariantMap &record) {
  // The viewed state first: taking an unviewed state forgets the position, and what stays must be
  // the record's own. The record's date last, over the stamps both make.
  EDMaterial::cloudSyncDeserializeFromDictionary(record);
  setValue(record.value(QStringLiteral("bookmarkTime")), QStringLiteral("bookmarkTime"));
  applyCloudSyncModificationDate(record);
}
