#include "AssetsEngine/AEAnnotationProvider.h"

#include "Categories/NSData+QVAdditions.h"
#include "Database/NSManagedObjectContext+QVAdditions.h"
#include "Foundation/NSData.h"
#include "Foundation/NSNull.h"
#include "Logging/QVLogger.h"

#include <cmath>

namespace {

// Cocoa's code for an operation the receiver does not support.
constexpr NSInteger AEAnnotationProvider_kFeatureUnsupportedError = 3328;

std::mutex AEAnnotationProvider_sharedMutex;
AEAnnotationProviderPtr AEAnnotationProvider_shared;

} // namespace

AEAnnotationProvider::AEAnnotationProvider(bool ubiquityEnabled) : QVUbiquitousDataProvider(ubiquityEnabled) {
  configureLoader();
}

AEAnnotationProvider::AEAnnotationProvider(const NSURL &persistentStoreURL)
    : QVUbiquitousDataProvider(persistentStoreURL) {
  configureLoader();
}

void AEAnnotationProvider::configureLoader() {
  localPersistentStoreLoader()->setStoreName(storeName());
  localPersistentStoreLoader()->setManagedObjectModelName(AEAnnotation::entityName);
}

AEAnnotationProviderPtr AEAnnotationProvider::sharedInstance() {
  std::lock_guard lock(AEAnnotationProvider_sharedMutex);
  if (!AEAnnotationProvider_shared) AEAnnotationProvider_shared = std::make_shared<AEAnnotationProvider>(false);
  return AEAnnotationProvider_shared;
}

void AEAnnotationProvider::resetSharedInstanceForTesting() {
  std::lock_guard lock(AEAnnotationProvider_sharedMutex);
  AEAnnotationProvider_shared.reset();
}

QString AEAnnotationProvider::cacheKeyForService(const QString &service) {
  if (service == QLatin1String("DatabaseBackupFileService")) return kGenerationKey;
  if (service.isEmpty()) return QStringLiteral("MaxModification-TimeIntervalSince1970");
  return QStringLiteral("%1-%2").arg(service, QStringLiteral("MaxModification-TimeIntervalSince1970"));
}

void AEAnnotationProvider::deleteAnnotation(const AEAnnotationPtr &annotation) {
  if (annotation) annotation->setAnnotationDeleted(true);
}

void AEAnnotationProvider::setAnnotationDirty() {
  m_annotationsDirty.store(true);
  incrementGeneration(kGenerationKey);
}

std::uint64_t AEAnnotationProvider::cachedMaxModificationTimeIntervalSince1970ForService(const QString &service) const {
  return generationValue(cacheKeyForService(service));
}

NSDate AEAnnotationProvider::cachedMaxModificationDateForService(const QString &service) const {
  return NSDate::dateWithTimeIntervalSince1970(double(cachedMaxModificationTimeIntervalSince1970ForService(service)));
}

bool AEAnnotationProvider::cacheMaxModificationDate(const std::optional<NSDate> &date, const QString &service) {
  if (date) {
    const double seconds = std::floor(date->timeIntervalSince1970());
    setGenerationValue(seconds > 0 ? std::uint64_t(seconds) : 0, cacheKeyForService(service));
  } else {
    setMetadataObject(QVariant(), cacheKeyForService(service));
  }
  // The metadata reaches the store with a save through the provider.
  return saveManagedObjectContext(newManagedObjectContext());
}

std::optional<NSDate> AEAnnotationProvider::currentMaxModificationDate() {
  auto moc = newManagedObjectContext();
  auto date = currentMaxModificationDateInManagedObjectContext(moc);
  moc->reset();
  return date;
}

std::optional<NSDate>
AEAnnotationProvider::currentMaxModificationDateInManagedObjectContext(const NSManagedObjectContextPtr &moc) const {
  return AEAnnotation::maxModificationDateForAllAnnotationsInManagedObjectContext(moc);
}

bool AEAnnotationProvider::acknowledgeMergingAnnotationsWithAssetVersionMismatch(const QString &assetVersion,
                                                                                 const QString &assetID) {
  if (assetID.isEmpty()) return true;
  auto delegate = m_delegate.lock();
  if (!delegate) return true;
  const QString key = assetVersion.isNull() ? assetID : assetID + QLatin1Char(':') + assetVersion;
  {
    std::lock_guard lock(m_acknowledgedMutex);
    if (m_acknowledged.contains(key)) return true;
  }
  const std::optional<bool> answer =
      delegate->acknowledgeMergingAnnotationsWithAssetVersionMismatch(*this, assetVersion, assetID);
  if (!answer) return true;
  if (!*answer) return false;
  std::lock_guard lock(m_acknowledgedMutex);
  m_acknowledged.insert(key);
  return true;
}

QSet<QString> AEAnnotationProvider::acknowledgedMismatchingAssetIDs() const {
  std::lock_guard lock(m_acknowledgedMutex);
  return m_acknowledged;
}

bool AEAnnotationProvider::exportAnnotationsMatchingPredicate(const NSPredicatePtr &predicate, const NSURL &url,
                                                              int type, NSErrorPtr *error) {
  if (type != 0) {
    NSSetError(error, NSError::errorWithDomain(NSCocoaErrorDomain, AEAnnotationProvider_kFeatureUnsupportedError,
                                               {{NSLocalizedDescriptionKey,
                                                 QStringLiteral("Unknown annotation export type %1").arg(type)}}));
    return false;
  }
  auto target = std::make_shared<AEAnnotationProvider>(url);
  target->loadCoreData();
  if (!target->isReady()) {
    NSSetError(error, NSError::errorWithDomain(NSCocoaErrorDomain, NSFileWriteUnknownError,
                                               {{NSLocalizedDescriptionKey,
                                                 QStringLiteral("Cannot open the export store at %1").arg(url.path())},
                                                {NSFilePathErrorKey, url.path()}}));
    return false;
  }
  loadCoreData();
  if (!migrateFromPersistentStoreCoordinator(persistentStoreCoordinator(), target->persistentStoreCoordinator(),
                                             predicate)) {
    NSSetError(error, NSError::errorWithDomain(NSCocoaErrorDomain, NSFileWriteUnknownError,
                                               {{NSLocalizedDescriptionKey,
                                                 QStringLiteral("Cannot copy the annotations to %1").arg(url.path())},
                                                {NSFilePathErrorKey, url.path()}}));
    return false;
  }
  return true;
}

bool AEAnnotationProvider::migrateFromPersistentStoreCoordinator(const NSPersistentStoreCoordinatorPtr &from,
                                                                 const NSPersistentStoreCoordinatorPtr &to,
                                                                 const NSPredicatePtr &predicate) {
  if (!from || !to) return false;
  auto source = NSManagedObjectContext::make();
  source->setPersistentStoreCoordinator(from);
  auto model = from->managedObjectModel();
  const NSEntityDescription *entity = model ? model->entityForName(AEAnnotation::entityName) : nullptr;
  if (!entity) return false;
  auto request = NSFetchRequest::fetchRequestWithEntityName(AEAnnotation::entityName);
  request->setResultType(NSDictionaryResultType);
  request->setPropertiesToFetch(entity->attributeNames());
  request->setPredicate(predicate);
  NSErrorPtr error;
  const auto rows = source->executeFetchRequestForDictionaries(request, &error);
  if (error) {
    QVLog(QStringLiteral("Could not fetch local objects: %@"), error);
    return false;
  }
  auto destination = NSManagedObjectContext::make();
  destination->setPersistentStoreCoordinator(to);
  // A copy into a store that already holds some of the rows (the local data moved into the cloud
  // store again, an export into an earlier file) adds only the missing ones: each uuid once.
  QSet<QString> present;
  for (const QVariant &uuid : QV::copyEntityPropertyArray(destination, QStringLiteral("annotationUuid"),
                                                          AEAnnotation::entityName, nullptr))
    present.insert(uuid.toMap().value(QStringLiteral("annotationUuid")).toString());
  const QStringList names = entity->attributeNames();
  for (const auto &row : rows) {
    const QString uuid = row.value(QStringLiteral("annotationUuid")).toString();
    if (!uuid.isEmpty() && present.contains(uuid)) continue;
    if (!uuid.isEmpty()) present.insert(uuid);
    auto copy = QV::newByClass<AEAnnotation>(destination);
    if (!copy) return false;
    for (const QString &name : names)
      if (row.contains(name)) copy->setAnnotationValueForKey(row.value(name), name);
    // The setters move the dates; the copy keeps the source's.
    for (const QString &name :
         AEAnnotation::dateKeysForDictionaryRepresentation() + QStringList{QStringLiteral("futureProofing6")})
      copy->setAnnotationValueForKey(row.value(name), name);
  }
  return saveManagedObjectContext(destination);
}

void AEAnnotationProvider::migrateFromPersistentStoreCoordinator(const NSPersistentStoreCoordinatorPtr &from,
                                                                 const NSPersistentStoreCoordinatorPtr &to) {
  if (!migrateFromPersistentStoreCoordinator(from, to, NSPredicate::predicateWithValue(true)))
    QVLog(QStringLiteral("Could not copy the annotations between stores"));
}

bool AEAnnotationProvider::fillMissingUserModificationDates(const NSManagedObjectContextPtr &moc) {
  auto request = NSFetchRequest::fetchRequestWithEntityName(AEAnnotation::entityName);
  request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("futureProofing6 == %@"), NSNull()));
  NSErrorPtr error;
  const auto annotations = moc->executeFetchRequestOf<AEAnnotation>(request, &error);
  if (error) {
    QV::logRecursively(error);
    return false;
  }
  for (auto &annotation : annotations)
    annotation->setUserModificationDate(annotation->annotationModificationDate());
  return true;
}

void AEAnnotationProvider::upgradeAnnotationsIfNeeded() {
  if (metadataObjectForKey(kUpdateVersionKey).isValid()) return;
  auto moc = newManagedObjectContext();
  if (!fillMissingUserModificationDates(moc)) return;
  setMetadataObject(0, kUpdateVersionKey);
  if (!saveManagedObjectContext(moc)) QVLog(QStringLiteral("Could not save the filled user modification dates"));
}
