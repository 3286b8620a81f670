#pragma once
// One course's user data through the cloud: a key per material (viewed, resume position), post
// (read) and assignment (completed), and the course's and its materials' annotations, which the
// annotation processor handles with this processor as its data source. GETs ask for every key of
// the course; SETs send the dirty objects and the annotations changed since their last upload.
// Made for one transaction. Contexts belong to a thread, and the controller asks on its queue's
// threads: each thread's step works in a context of its own and saves before it returns.

#include "EDCloudSyncProcessor.h"

#include "AssetsEngine/AEAnnotationProvider.h"
#include "CloudSync/AEAnnotationCloudSyncProcessor.h"
#include "Library/EDDatabase.h"

#include "CoreData/NSManagedObjectID.h"

#include <QHash>

#include <mutex>
#include <thread>

class EDBaseCourse;
class EDCloudSyncedObject;

// What a key of this transaction stands for.
struct EDUserDataCloudSyncProcessorCacheObject {
  QString key;
  QString version;
  NSManagedObjectIDPtr objectID;
  // The modification date the value was sent with (SET only).
  bool sent = false;
  std::optional<NSDate> sentModificationDate;
};

class EDUserDataCloudSyncProcessor : public EDCloudSyncProcessor, public AEAnnotationCloudSyncProcessorDataSource {
public:
  EDUserDataCloudSyncProcessor() = default;
  ~EDUserDataCloudSyncProcessor() override;

  const QString &courseID() const { return m_courseID; }
  void setCourseID(const QString &courseID) { m_courseID = courseID; }
  const EDDatabasePtr &coursesDatabase() const { return m_coursesDatabase; }
  void setCoursesDatabase(EDDatabasePtr database) { m_coursesDatabase = std::move(database); }
  const AEAnnotationProviderPtr &annotationProvider() const { return m_annotationProvider; }
  void setAnnotationProvider(AEAnnotationProviderPtr provider) { m_annotationProvider = std::move(provider); }
  AEAnnotationCloudSyncProcessorPtr annotationsProcessor();

  std::optional<QStringList> keysForTransaction(const QVCloudSyncTransactionPtr &t) override;
  QString versionForGetTransaction(const QVCloudSyncTransactionPtr &t, const QString &key) override;
  std::optional<QByteArray> dataForSetTransaction(const QVCloudSyncTransactionPtr &t, const QString &key,
                                                  QString *version) override;
  void mergeData(const QVCloudSyncTransactionPtr &t, const std::optional<QByteArray> &data, const QString &key,
                 const QString &version, bool mismatch, FinishedBlock finished) override;

  // The annotation processor's data source.
  int numberOfKeyGroupsForProcessor(AEAnnotationCloudSyncProcessor &) override { return 2; }
  QString keyPrefixForKeyGroup(AEAnnotationCloudSyncProcessor &processor, int group) override;
  std::vector<NSInteger> annotationTypesForKeyGroup(AEAnnotationCloudSyncProcessor &processor, int group) override;
  QStringList assetIDsForKeyGroup(AEAnnotationCloudSyncProcessor &processor, int group) override;
  QVariantMap maxModificationDatesDictionaryForKeyGroup(AEAnnotationCloudSyncProcessor &processor, int group) override;
  QString versionForAssetID(AEAnnotationCloudSyncProcessor &processor, const QString &assetID, int group) override;
  void setVersion(AEAnnotationCloudSyncProcessor &processor, const QString &version,
                  const std::optional<NSDate> &maxModificationDate, const QString &assetID, int group) override;

  // The user-data keys of the type, materials first, then posts, then assignments.
  QStringList userDataKeysForType(qint32 type);

protected:
  QString versionForNode(EDCloudSyncNode &node) override;
  void populateValueForNode(EDCloudSyncNode &node) override;
  bool mergeDataFromNode(EDCloudSyncNode &node) override;
  void saveMOCsIfHaveChanges() override;

private:
  NSManagedObjectContextPtr coursesMoc();
  std::shared_ptr<EDBaseCourse> course();
  std::optional<QStringList> keysForEntity(const QString &entity, const QString &idProperty,
                                           const NSPredicatePtr &predicate, qint32 type,
                                           QString (*keyBlock)(const QString &));
  std::optional<EDUserDataCloudSyncProcessorCacheObject> cached(const QString &key);
  void cache(const EDUserDataCloudSyncProcessorCacheObject &object);
  // The key's entry from a fetched row: its version under `versionProperty`, its "objectID".
  void cacheRow(const QString &key, const QVariantMap &row, const QString &versionProperty);
  std::shared_ptr<EDCloudSyncedObject> cloudSyncingObjectForNode(const EDCloudSyncNode &node);
  std::shared_ptr<EDCloudSyncedObject> objectWithID(const NSManagedObjectIDPtr &objectID);
  QString versionForUserDataNode(const EDCloudSyncNode &node);
  void populateValueForUserDataNode(EDCloudSyncNode &node);
  bool mergeDataFromUserDataNode(EDCloudSyncNode &node);
  // The materials of the course with an asset ID, as rows of asset ID, annotations version and
  // date, and object ID; their keys go into the cache.
  std::vector<QVariantMap> materialAssetRows(AEAnnotationCloudSyncProcessor &processor);
  void observeMoc(const NSManagedObjectContextPtr &moc);

  QString m_courseID;
  EDDatabasePtr m_coursesDatabase;
  AEAnnotationProviderPtr m_annotationProvider;
  AEAnnotationCloudSyncProcessorPtr m_annotationsProcessor;
  std::mutex m_mutex; // the cache and the contexts
  QHash<QString, EDUserDataCloudSyncProcessorCacheObject> m_userDataObjectCache;
  NSManagedObjectContextPtr m_coursesMoc;
  std::thread::id m_mocThread;
  std::shared_ptr<EDBaseCourse> m_course;
};
