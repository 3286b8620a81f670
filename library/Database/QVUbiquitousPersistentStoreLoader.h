#pragma once
// Where one persistent store of a provider lives and how it is attached: the file, the migration
// and cloud options, and the recovery when the file will not open. A file that is not a database
// or is corrupt is moved aside (with its journal) under "<name>.<seconds since 2001>.bak" and a
// fresh store is made; a store that is locked, on a full disk or not writable stays as it is and
// nothing is attached. Used by its provider while the provider holds the coordinator.

#include "CoreData/NSPersistentStore.h"
#include "CoreData/NSPersistentStoreCoordinator.h"
#include "Foundation/NSURL.h"

#include <QString>
#include <QVariantMap>

#include <memory>

class QVUbiquitousPersistentStoreLoader;
using QVUbiquitousPersistentStoreLoaderPtr = std::shared_ptr<QVUbiquitousPersistentStoreLoader>;

inline const QString NSPersistentStoreUbiquitousContentNameKey =
    QStringLiteral("NSPersistentStoreUbiquitousContentNameKey");
inline const QString NSPersistentStoreUbiquitousContentURLKey =
    QStringLiteral("NSPersistentStoreUbiquitousContentURLKey");
inline const QString NSUbiquityPeerIDOverrideKey = QStringLiteral("NSUbiquityPeerIDOverrideKey");

class QVUbiquitousPersistentStoreLoader {
public:
  // What a file that would not open turned out to be.
  enum class StoreFileState { Missing, NotADatabase, Corrupt, Locked, Healthy };

  static QVUbiquitousPersistentStoreLoaderPtr initWithIdentifier(const QString &identifier);
  static QVUbiquitousPersistentStoreLoaderPtr initWithPersistentStoreURL(const NSURL &url);

  const QString &identifier() const { return m_identifier; }
  const QString &storeName() const { return m_storeName; }
  void setStoreName(const QString &name) { m_storeName = name; }
  const QString &managedObjectModelName() const { return m_modelName; }
  void setManagedObjectModelName(const QString &name) { m_modelName = name; }
  bool isUbiquitous() const { return m_ubiquitous; }
  void setUbiquitous(bool value) { m_ubiquitous = value; }
  const QString &ubiquitousStoreIdentifier() const { return m_storeIdentifier; }
  void setUbiquitousStoreIdentifier(const QString &value) { m_storeIdentifier = value; }
  const QString &ubiquitousContentName() const { return m_contentName; }
  void setUbiquitousContentName(const QString &value) { m_contentName = value; }
  const QString &ubiquitousPeerIDOverride() const { return m_peerIDOverride; }
  void setUbiquitousPeerIDOverride(const QString &value) { m_peerIDOverride = value; }

  // The given URL, else <Documents>/storeFiles/<store name>_<identifier>.sqlite (the folder is
  // made); cached.
  NSURL storeURL();
  bool storeFileExists();
  void deletePersistentStore();
  // Nil without a store identifier.
  NSURL ubiquitousContainerURL() const;
  // The options of an attach: migration always, the cloud ones only when asked for and known.
  QVariantMap optionsIncludingUbiquitousOptions(bool includeUbiquitousOptions) const;

  // The attached store, or nil (logged); the file is then left as it is unless it was unreadable.
  [[nodiscard]] NSPersistentStorePtr
  addPersistentStoreToPersistentStoreCoordinator(const NSPersistentStoreCoordinatorPtr &coordinator,
                                                 bool includeUbiquitousOptions);
  [[nodiscard]] NSPersistentStorePtr
  addPersistentStoreToPersistentStoreCoordinator(const NSPersistentStoreCoordinatorPtr &coordinator,
                                                 const QString &type, const QString &configuration, const NSURL &url,
                                                 const QVariantMap &options);

  // Looks at a file the store would not open from, without changing it.
  static StoreFileState stateOfStoreFile(const QString &path);
  // Where the last recovery moved the unreadable file (empty when nothing moved).
  const QString &movedAsidePath() const { return m_movedAsidePath; }

  QString description() const;

private:
  QVUbiquitousPersistentStoreLoader() = default;
  bool moveAside(const QString &path, QString *moved, NSErrorPtr *error);

  QString m_identifier;
  NSURL m_persistentStoreURL;
  QString m_storeName;
  QString m_modelName;
  bool m_ubiquitous = false;
  QString m_storeIdentifier;
  QString m_contentName;
  QString m_peerIDOverride;
  bool m_didRetryAddPersistentStore = false; // "kQVDidRetryAddPersistentStore"
  QString m_movedAsidePath;
};
