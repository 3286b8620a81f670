#pragma once
// One store attached to a coordinator: its file, type, options and metadata.

#include <QString>
#include <QVariantMap>

#include <memory>

namespace coredata {
class SQLiteStore;
}
class NSPersistentStoreCoordinator;

inline const QString NSSQLiteStoreType = QStringLiteral("SQLite");
// A SQLite store held in memory only (tests, scratch work).
inline const QString NSInMemoryStoreType = QStringLiteral("InMemory");

inline const QString NSMigratePersistentStoresAutomaticallyOption =
    QStringLiteral("NSMigratePersistentStoresAutomaticallyOption");
inline const QString NSInferMappingModelAutomaticallyOption = QStringLiteral("NSInferMappingModelAutomaticallyOption");
inline const QString NSReadOnlyPersistentStoreOption = QStringLiteral("NSReadOnlyPersistentStoreOption");

inline const QString NSStoreTypeKey = QStringLiteral("NSStoreType");
inline const QString NSStoreUUIDKey = QStringLiteral("NSStoreUUID");
inline const QString NSStoreModelVersionHashesKey = QStringLiteral("NSStoreModelVersionHashes");
inline const QString NSStoreModelVersionIdentifiersKey = QStringLiteral("NSStoreModelVersionIdentifiers");

class NSPersistentStore {
public:
  const QString &type() const { return m_type; }
  const QString &identifier() const { return m_identifier; }
  const QString &configurationName() const { return m_configuration; }
  // The store file (empty for an in-memory store).
  const QString &path() const { return m_path; }
  const QVariantMap &options() const { return m_options; }
  bool isReadOnly() const;

  coredata::SQLiteStore &engine() const { return *m_engine; }

private:
  friend class NSPersistentStoreCoordinator;
  QString m_type;
  QString m_identifier;
  QString m_configuration;
  QString m_path;
  QVariantMap m_options;
  std::shared_ptr<coredata::SQLiteStore> m_engine;
};

using NSPersistentStorePtr = std::shared_ptr<NSPersistentStore>;
