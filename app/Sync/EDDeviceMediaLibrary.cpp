#include "Sync/EDDeviceMediaLibrary.h"

#include "Library/EDSharedService.h"
#include "Services/MediaLibrary/MPMediaLibrary.h"

#include <QFileInfo>

namespace {

MPMediaItemPtr itemOf(quint64 persistentID) {
  if (persistentID == 0) return nullptr;
  return MPMediaLibrary::defaultMediaLibrary()->itemWithPersistentID(persistentID);
}

void write(quint64 persistentID, const QVariant &value, const QString &property) {
  // The library logs a write it could not take; the material's own state stays as set.
  if (const auto item = itemOf(persistentID)) (void)item->setValueForProperty(value, property);
}

} // namespace

std::shared_ptr<EDDeviceMediaLibrary> EDDeviceMediaLibrary::sharedInstance() {
  return EDSharedService<EDDeviceMediaLibrary>::get();
}

void EDDeviceMediaLibrary::setSharedInstance(std::shared_ptr<EDDeviceMediaLibrary> library) {
  EDSharedService<EDDeviceMediaLibrary>::set(std::move(library));
}

bool EDDeviceMediaLibrary::hasItem(quint64 persistentID) const { return itemOf(persistentID) != nullptr; }

QString EDDeviceMediaLibrary::filePathForItem(quint64 persistentID) const {
  const auto item = itemOf(persistentID);
  if (!item) return QString();
  const QString path = item->valueForProperty(MPMediaItemPropertyFilePath).toString();
  return QFileInfo::exists(path) ? path : QString();
}

NSUInteger EDDeviceMediaLibrary::playCountForItem(quint64 persistentID) const {
  const auto item = itemOf(persistentID);
  return item ? item->valueForProperty(MPMediaItemPropertyPlayCount).toULongLong() : 0;
}

void EDDeviceMediaLibrary::setHasBeenPlayed(quint64 persistentID, bool played) {
  write(persistentID, played, MPMediaItemPropertyHasBeenPlayed);
}

void EDDeviceMediaLibrary::setPlayCounts(quint64 persistentID, NSUInteger playCount, NSUInteger playCountSinceSync) {
  write(persistentID, QVariant::fromValue(quint64(playCount)), MPMediaItemPropertyPlayCount);
  write(persistentID, QVariant::fromValue(quint64(playCountSinceSync)), MPMediaItemPropertyPlayCountSinceSync);
}

void EDDeviceMediaLibrary::setLastPlayedDate(quint64 persistentID, const NSDate &date) {
  write(persistentID, date.timeIntervalSinceReferenceDate(), MPMediaItemPropertyLastPlayedDate);
}
