#pragma once
// An entity of the course store that is also a user-data record of the cloud sync: the stored
// record fields, the stamp every user-data setter gives, and the record's shape.

#include "Model/EDCloudSyncing.h"
#include "Model/EDManagedObject.h"

class EDCloudSyncedObject : public EDManagedObject, public EDCloudSyncing {
public:
  std::optional<NSDate> cloudSyncModificationDate() const override {
    return dateForKey(QStringLiteral("cloudSyncModificationDate"));
  }
  void setCloudSyncModificationDate(const std::optional<NSDate> &v) override {
    setDateForKey(v, QStringLiteral("cloudSyncModificationDate"));
  }
  bool cloudSyncDirty() const override { return boolForKey(QStringLiteral("cloudSyncDirty")); }
  void setCloudSyncDirty(bool v) override { setValue(v, QStringLiteral("cloudSyncDirty")); }
  QString cloudSyncVersion() const override { return stringForKey(QStringLiteral("cloudSyncVersion")); }
  void setCloudSyncVersion(const QString &v) override { setValue(v, QStringLiteral("cloudSyncVersion")); }

  // Marks the record: modified now, dirty.
  void updateCloudSyncModificationDate();

protected:
  // The flag's value when it is set, and the modification date.
  QVariantMap cloudSyncRecordWithFlag(const QString &flagKey) const;
  // The record's modification date, after its values were applied through the setters.
  void applyCloudSyncModificationDate(const QVariantMap &record);
};
