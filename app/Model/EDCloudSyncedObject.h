#pragma once
// An entity of the course store that is also a user-data record of the cloud sync: the stored
// record fields, the stamp every user-data setter gives, and the record's shape.

#include "Model/EDCloudSyncing.h"
#include "Model/EDManagedObject.h"

class EDCloudSyncedObject : public EDManagedObject, public EDCloudSyncing {
public:
  ED_ATTRIBUTE(std::optional<NSDate>, cloudSyncModificationDate, CloudSyncModificationDate, override);
  ED_ATTRIBUTE(bool, cloudSyncDirty, CloudSyncDirty, override);
  ED_ATTRIBUTE(QString, cloudSyncVersion, CloudSyncVersion, override);

  // Marks the record: modified now, dirty.
  void updateCloudSyncModificationDate();

protected:
  // The flag's value when it is set, and the modification date.
  QVariantMap cloudSyncRecordWithFlag(const QString &flagKey) const;
  // The record's modification date, after its values were applied through the setters.
  void applyCloudSyncModificationDate(const QVariantMap &record);
};
