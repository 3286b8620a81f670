#pragma once
// The annotation store: the one persistent store of AEAnnotation rows on the device. It names the
// model and the store file, gives out contexts, keeps generation counters and cached maximum
// modification times in the store's metadata, soft-deletes annotations, copies them between
// stores, fills missing user modification dates once, and asks a delegate whether annotations
// made on another version of an asset may be merged.

#include "AssetsEngine/AEAnnotation.h"
#include "Database/QVUbiquitousDataProvider.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"

#include <QSet>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class AEAnnotationProvider;
using AEAnnotationProviderPtr = std::shared_ptr<AEAnnotationProvider>;

class AEAnnotationProviderDelegate {
public:
  virtual ~AEAnnotationProviderDelegate() = default;
  // May annotations made on that asset version be merged? Nothing: the delegate does not answer.
  virtual std::optional<bool> acknowledgeMergingAnnotationsWithAssetVersionMismatch(AEAnnotationProvider &,
                                                                                    const QString &assetVersion,
                                                                                    const QString &assetID) {
    (void)assetVersion;
    (void)assetID;
    return std::nullopt;
  }
};

class AEAnnotationProvider : public QVUbiquitousDataProvider {
public:
  static inline const QString kGenerationKey = QStringLiteral("PGBookmark-Generation");
  static inline const QString kUpdateVersionKey = QStringLiteral("Annotations-Update-Version");

  explicit AEAnnotationProvider(bool ubiquityEnabled);
  // A provider of this class for another store file (exports).
  explicit AEAnnotationProvider(const NSURL &persistentStoreURL);

  // The one provider, made on first use.
  static AEAnnotationProviderPtr sharedInstance();
  // Tests: forgets the shared provider (the next sharedInstance makes a new one).
  static void resetSharedInstanceForTesting();

  QString managedObjectModelName() const override { return AEAnnotation::entityName; }
  static QString storeName() { return QStringLiteral("AEAnnotation_v10312011_1727"); }
  static QString ubiquityPeerIDOverride() { return {}; }
  static QString cacheKeyForService(const QString &service);

  bool nubivaultEnabledInUserDefaults() const { return true; }
  NSManagedObjectContextPtr newManagedObjectContext() override {
    return QVUbiquitousDataProvider::newManagedObjectContext();
  }

  // Sets the deleted flag (both dates move); the row stays. The caller saves.
  void deleteAnnotation(const AEAnnotationPtr &annotation);
  std::nullptr_t refreshAnnotations(const AEAnnotationArray &, const NSManagedObjectContextPtr &) { return nullptr; }

  std::uint64_t annotationGeneration() const { return generationValue(kGenerationKey); }
  void setAnnotationGeneration(std::uint64_t value) { setGenerationValue(value, kGenerationKey); }
  void setAnnotationDirty();
  bool annotationsDirty() const { return m_annotationsDirty.load(); }

  std::uint64_t cachedMaxModificationTimeIntervalSince1970ForService(const QString &service) const;
  // 1970-01-01 when never cached.
  NSDate cachedMaxModificationDateForService(const QString &service) const;
  // Whole Unix seconds (nil removes), saved at once. NO when the save failed.
  bool cacheMaxModificationDate(const std::optional<NSDate> &date, const QString &service);
  NSDate cachedMaxModificationDate() const { return cachedMaxModificationDateForService({}); }
  bool cacheMaxModificationDate(const std::optional<NSDate> &date) { return cacheMaxModificationDate(date, {}); }
  std::optional<NSDate> currentMaxModificationDate();
  std::optional<NSDate> currentMaxModificationDateInManagedObjectContext(const NSManagedObjectContextPtr &moc) const;

  // The delegate is asked at most once per asset and version in a run; no delegate, or no
  // answer, is YES.
  bool acknowledgeMergingAnnotationsWithAssetVersionMismatch(const QString &assetVersion, const QString &assetID);

  // Type 0 only: copies the matching annotations into a store at the file URL (made when missing).
  // NO, with the error, when the type is unknown, the file cannot be opened or the copy not saved.
  [[nodiscard]] bool exportAnnotationsMatchingPredicate(const NSPredicatePtr &predicate, const NSURL &url, int type,
                                                        NSErrorPtr *error);
  // Copies every attribute of the matching rows through the record's setters; NO when the fetch or
  // the save failed.
  [[nodiscard]] bool migrateFromPersistentStoreCoordinator(const NSPersistentStoreCoordinatorPtr &from,
                                                           const NSPersistentStoreCoordinatorPtr &to,
                                                           const NSPredicatePtr &predicate);
  void migrateFromPersistentStoreCoordinator(const NSPersistentStoreCoordinatorPtr &from,
                                             const NSPersistentStoreCoordinatorPtr &to) override;
  // Once per store: every annotation without a user modification date takes its modification date.
  // In `moc`: the user modification date of every annotation made before it existed (its
  // futureProofing6 nil) becomes its annotation modification date. False when the fetch failed
  // (logged); the caller saves.
  [[nodiscard]] bool fillMissingUserModificationDates(const NSManagedObjectContextPtr &moc);
  void upgradeAnnotationsIfNeeded();

  std::weak_ptr<AEAnnotationProviderDelegate> delegate() const { return m_delegate; }
  void setDelegate(const std::weak_ptr<AEAnnotationProviderDelegate> &delegate) { m_delegate = delegate; }
  QSet<QString> acknowledgedMismatchingAssetIDs() const;

protected:
  NSManagedObjectModelPtr compiledManagedObjectModel() const override { return AEAnnotation::managedObjectModel(); }

private:
  void configureLoader();

  std::atomic<bool> m_annotationsDirty{false};
  std::weak_ptr<AEAnnotationProviderDelegate> m_delegate;
  mutable std::mutex m_acknowledgedMutex;
  QSet<QString> m_acknowledged;
};
