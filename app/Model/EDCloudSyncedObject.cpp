#include "Model/EDCloudSyncedObject.h"

void EDCloudSyncedObject::updateCloudSyncModificationDate() {
  setCloudSyncModificationDate(NSDate::date());
  setCloudSyncDirty(true);
}

QVariantMap EDCloudSyncedObject::cloudSyncRecordWithFlag(const QString &flagKey) const {
  QVariantMap record;
  const QVariant flag = valueForKey(flagKey);
  if (flag.isValid()) record.insert(flagKey, flag);
  const auto modified = cloudSyncModificationDate();
  record.insert(QStringLiteral("cloudSyncModificationDate"),
                modified ? modified->timeIntervalSinceReferenceDate() : 0.0);
  return record;
}

void EDCloudSyncedObject::applyCloudSyncModificationDate(const QVariantMap &record) {
  setCloudSyncModificationDate(NSDate::dateWithTimeIntervalSinceReferenceDate(
      record.value(QStringLiteral("cloudSyncModificationDate")).toDouble()));
}
