#pragma once
// The device's media library as the materials see it: where an item's file lies and its played
// state, read from and written to the platform's media library (tests put doubles in its place).

#include "Foundation/NSDate.h"
#include "Foundation/NSObjCRuntime.h"

#include <QString>

#include <memory>

class EDDeviceMediaLibrary {
public:
  virtual ~EDDeviceMediaLibrary() = default;
  static std::shared_ptr<EDDeviceMediaLibrary> sharedInstance();
  static void setSharedInstance(std::shared_ptr<EDDeviceMediaLibrary> library);

  // Whether an item with the persistent ID is in the library.
  virtual bool hasItem(quint64 persistentID) const;
  // The path of the item's file; nil when the item or its file is missing.
  virtual QString filePathForItem(quint64 persistentID) const;
  virtual NSUInteger playCountForItem(quint64 persistentID) const;
  virtual void setHasBeenPlayed(quint64 persistentID, bool played);
  virtual void setPlayCounts(quint64 persistentID, NSUInteger playCount, NSUInteger playCountSinceSync);
  virtual void setLastPlayedDate(quint64 persistentID, const NSDate &date);
};
