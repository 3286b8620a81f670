#pragma once
// Syncs annotations through the cloud key/value service: one key per asset holding all its
// annotations, in key groups a data source defines (a prefix and the annotation types that make an
// asset dirty). GETs ask for the data source's assets and merge the answers into the annotation
// store; SETs upload the assets changed since their last upload and record with the data source
// what is on the server now. Made for one transaction; no lock of its own (the caller keeps its
// computations and merges from overlapping).

#include "AssetsEngine/AEAnnotationProvider.h"
#include "CloudSync/QVCloudSyncNode.h"
#include "CloudSync/QVCloudSyncTransaction.h"
#include "Foundation/NSDate.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

class AEAnnotationCloudSyncProcessor;
using AEAnnotationCloudSyncProcessorPtr = std::shared_ptr<AEAnnotationCloudSyncProcessor>;

class AEAnnotationCSKeyGroup {
public:
  AEAnnotationCSKeyGroup(QString keyPrefix, std::vector<NSInteger> annotationTypes, int index)
      : m_keyPrefix(std::move(keyPrefix)), m_annotationTypes(std::move(annotationTypes)), m_index(index) {}
  const QString &keyPrefix() const { return m_keyPrefix; }
  const std::vector<NSInteger> &annotationTypes() const { return m_annotationTypes; }
  int index() const { return m_index; }

private:
  QString m_keyPrefix;
  std::vector<NSInteger> m_annotationTypes;
  int m_index;
};

class AEAnnotationCloudSyncProcessorDataSource {
public:
  virtual ~AEAnnotationCloudSyncProcessorDataSource() = default;
  virtual int numberOfKeyGroupsForProcessor(AEAnnotationCloudSyncProcessor &processor) = 0;
  virtual QString keyPrefixForKeyGroup(AEAnnotationCloudSyncProcessor &processor, int group) = 0;
  virtual std::vector<NSInteger> annotationTypesForKeyGroup(AEAnnotationCloudSyncProcessor &processor,
                                                            int group) = 0;
  // The assets whose keys a GET asks for.
  virtual QStringList assetIDsForKeyGroup(AEAnnotationCloudSyncProcessor &processor, int group) = 0;
  // Each asset that may be uploaded → the latest modification date already uploaded for it (an
  // NSDate), or NSNull when none was.
  virtual QVariantMap maxModificationDatesDictionaryForKeyGroup(AEAnnotationCloudSyncProcessor &processor,
                                                                int group) = 0;
  // The server version last seen; null for none.
  virtual QString versionForAssetID(AEAnnotationCloudSyncProcessor &processor, const QString &assetID,
                                    int group) = 0;
  // The version last seen and, when given, the latest modification date now on the server.
  virtual void setVersion(AEAnnotationCloudSyncProcessor &processor, const QString &version,
                          const std::optional<NSDate> &maxModificationDate, const QString &assetID, int group) = 0;
  // Optional: whether GETs include the group (nullopt: YES).
  virtual std::optional<bool> shouldGetKeysForKeyGroup(AEAnnotationCloudSyncProcessor &processor, int group) {
    (void)processor, (void)group;
    return std::nullopt;
  }
};

class AEAnnotationCloudSyncProcessor : public QVCloudSyncTransactionProcessing {
public:
  // The data source is not retained; the key groups are read from it now.
  static AEAnnotationCloudSyncProcessorPtr initWithDataSource(
      const std::weak_ptr<AEAnnotationCloudSyncProcessorDataSource> &dataSource);
  // Refused: the data source is required.
  static AEAnnotationCloudSyncProcessorPtr init();

  const AEAnnotationProviderPtr &annotationProvider() const { return m_annotationProvider; }
  // Before the first transaction.
  void setAnnotationProvider(const AEAnnotationProviderPtr &provider) { m_annotationProvider = provider; }
  const std::vector<AEAnnotationCSKeyGroup> &keyGroups() const { return m_keyGroups; }
  // Asset ID → latest annotation date, for the assets of the last SET key computation.
  const QVariantMap &sentMaxModificationDates() const { return m_sentMaxModificationDates; }

  bool canProcessKey(const QString &key) const;
  // Null when the key is registered as newer on the server.
  QString keyForAssetID(const QString &assetID, int group) const;
  QString assetIDForKey(const QString &key, int group) const;

  std::optional<QStringList> keysForTransaction(const QVCloudSyncTransactionPtr &t) override;
  QString versionForGetTransaction(const QVCloudSyncTransactionPtr &t, const QString &key) override;
  std::optional<QByteArray> dataForSetTransaction(const QVCloudSyncTransactionPtr &t, const QString &key,
                                                  QString *version) override;
  void mergeData(const QVCloudSyncTransactionPtr &t, const std::optional<QByteArray> &data, const QString &key,
                 const QString &version, bool mismatch, FinishedBlock finished) override;

private:
  explicit AEAnnotationCloudSyncProcessor(std::weak_ptr<AEAnnotationCloudSyncProcessorDataSource> dataSource)
      : m_dataSource(std::move(dataSource)) {}
  void p_loadKeyGroups();
  const AEAnnotationCSKeyGroup *p_keyGroupForKey(const QString &key) const;
  // Annotations sync only while their store is attached.
  bool p_storeIsReady() const;
  QStringList p_keysForGetTransaction();
  QStringList p_keysForSetTransaction();
  QString p_versionForKey(const QString &key);
  void p_populateValueForNode(AEAnnotationCloudSyncNode &node, const AEAnnotationCSKeyGroup &group);
  bool p_mergeNode(const AEAnnotationCloudSyncNode &node, const AEAnnotationCSKeyGroup &group);
  void p_acknowledgeMergingServerAnnotations(const QVariantList &serverAnnotations, const QString &assetID);
  QVariantMap p_assetsWithDirtyAnnotationsOfTypes(const std::vector<NSInteger> &types,
                                                  const QVariantMap &lastUploaded);
  // False (logged, the context rolled back) when the merged annotations could not be saved.
  bool p_saveMocsIfHaveChanges();
  NSManagedObjectContextPtr p_moc();
  std::shared_ptr<AEAnnotationCloudSyncProcessorDataSource> p_dataSource() const;

  std::weak_ptr<AEAnnotationCloudSyncProcessorDataSource> m_dataSource;
  AEAnnotationProviderPtr m_annotationProvider;
  std::vector<AEAnnotationCSKeyGroup> m_keyGroups;
  QVariantMap m_sentMaxModificationDates;
  NSManagedObjectContextPtr m_moc;
  std::thread::id m_mocThread;
};
