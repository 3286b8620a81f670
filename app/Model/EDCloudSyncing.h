#pragma once
// An object that travels through the cloud key/value sync as one record of user data. Record
// dates are seconds since the reference date (1 January 2001 UTC), 0 for none.

#include "Foundation/NSDate.h"

#include <QString>
#include <QVariantMap>

#include <optional>

class EDCloudSyncing {
public:
  virtual ~EDCloudSyncing() = default;
  virtual QVariantMap cloudSyncDictionaryRepresentation() const = 0;
  virtual void cloudSyncDeserializeFromDictionary(const QVariantMap &record) = 0;
  virtual std::optional<NSDate> cloudSyncModificationDate() const = 0;
  virtual void setCloudSyncModificationDate(const std::optional<NSDate> &date) = 0;
  virtual QString cloudSyncVersion() const = 0;
  virtual void setCloudSyncVersion(const QString &version) = 0;
  virtual bool cloudSyncDirty() const = 0;
  virtual void setCloudSyncDirty(bool dirty) = 0;
};
