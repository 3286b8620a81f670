#include "Database/QVUbiquitousPersistentStoreLoader.h"

#include "Device/UIApplication+QVCompatibility.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSException.h"
#include "Foundation/NSFileManager.h"
#include "Logging/QVLogger.h"
#include "Services/Books/BooksLibrary.h"
#include "Services/Cloud/NSFileManager+Ubiquity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cmath>
#include <sqlite3.h>
#include <unistd.h>

namespace {

const QStringList &QVUbiquitousPersistentStoreLoader_journals() {
  static const QStringList journals{QStringLiteral("-wal"), QStringLiteral("-shm")};
  return journals;
}

// SQLite may drop the journal of a file it could not open when it closes it: hard links keep the
// journal for the copy moved aside.
QStringList QVUbiquitousPersistentStoreLoader_keepJournals(const QString &path) {
  QStringList kept;
  for (const QString &suffix : QVUbiquitousPersistentStoreLoader_journals()) {
    const QString keep = path + suffix + QStringLiteral(".keep");
    QFile::remove(keep);
    if (QFileInfo::exists(path + suffix) &&
        ::link(QFile::encodeName(path + suffix).constData(), QFile::encodeName(keep).constData()) == 0)
      kept << suffix;
  }
  return kept;
}

void QVUbiquitousPersistentStoreLoader_dropKept(const QString &path, const QStringList &kept) {
  for (const QString &suffix : kept)
    QFile::remove(path + suffix + QStringLiteral(".keep"));
}

} // namespace

QVUbiquitousPersistentStoreLoaderPtr QVUbiquitousPersistentStoreLoader::initWithIdentifier(const QString &identifier) {
  QVUbiquitousPersistentStoreLoaderPtr loader(new QVUbiquitousPersistentStoreLoader);
  loader->m_identifier = identifier;
  return loader;
}

QVUbiquitousPersistentStoreLoaderPtr QVUbiquitousPersistentStoreLoader::initWithPersistentStoreURL(const NSURL &url) {
  QVUbiquitousPersistentStoreLoaderPtr loader(new QVUbiquitousPersistentStoreLoader);
  loader->m_persistentStoreURL = url;
  return loader;
}

QString QVUbiquitousPersistentStoreLoader::description() const {
  return QStringLiteral("<QVUbiquitousPersistentStoreLoader %1 %2>").arg(QVLogAddress(this), m_identifier);
}

NSURL QVUbiquitousPersistentStoreLoader::storeURL() {
  if (m_persistentStoreURL) return m_persistentStoreURL;
  // A cloud store keeps its file in the container; nothing is cached while there is none.
  const NSURL container = m_ubiquitous ? ubiquitousContainerURL() : NSURL();
  if (m_ubiquitous && container.isNil()) return NSURL();
  const QString folder = container.isNil() ? QV::applicationDocumentsDirectory() + QStringLiteral("/storeFiles")
                                           : container.path();
  NSErrorPtr error;
  if (!NSFileManager::defaultManager()->createDirectoryAtPath(folder, true, {}, &error))
    QVLog(QStringLiteral("Failed to create storeContainerURL: %@ error: %@"), folder, error);
  m_persistentStoreURL =
      NSURL::fileURLWithPath(folder + QStringLiteral("/%1_%2.sqlite").arg(m_storeName, m_identifier));
  return m_persistentStoreURL;
}

bool QVUbiquitousPersistentStoreLoader::storeFileExists() {
  return NSFileManager::defaultManager()->fileExistsAtPath(storeURL().path());
}

void QVUbiquitousPersistentStoreLoader::deletePersistentStore() {
  if (!storeFileExists()) return;
  NSErrorPtr error;
  if (!NSFileManager::defaultManager()->removeItemAtPath(storeURL().path(), &error))
    QVLog(QStringLiteral("Failed to delete PersistentStore %@"), error);
}

NSURL QVUbiquitousPersistentStoreLoader::ubiquitousContainerURL() const {
  if (m_storeIdentifier.isEmpty()) return NSURL();
  if (m_ubiquitous) return platform::URLForUbiquityContainerIdentifier(m_storeIdentifier);
  QString identifier = m_storeIdentifier;
  identifier.replace(QLatin1Char('.'), QLatin1Char('~'));
  return NSURL::fileURLWithPath(
      platform::booksDirectory() + QStringLiteral("/Ubiquity/Library/Mobile Documents/") + identifier, true);
}

QVariantMap QVUbiquitousPersistentStoreLoader::optionsIncludingUbiquitousOptions(bool includeUbiquitousOptions) const {
  QVariantMap options{{NSMigratePersistentStoresAutomaticallyOption, true},
                      {NSInferMappingModelAutomaticallyOption, true}};
  if (includeUbiquitousOptions && !m_contentName.isEmpty() && !m_storeIdentifier.isEmpty()) {
    options.insert(NSPersistentStoreUbiquitousContentNameKey, m_contentName);
    options.insert(NSPersistentStoreUbiquitousContentURLKey, ubiquitousContainerURL().absoluteString());
    options.insert(NSUbiquityPeerIDOverrideKey, m_peerIDOverride);
  }
  return options;
}

NSPersistentStorePtr QVUbiquitousPersistentStoreLoader::addPersistentStoreToPersistentStoreCoordinator(
    const NSPersistentStoreCoordinatorPtr &coordinator, bool includeUbiquitousOptions) {
  const NSURL url = storeURL();
  auto store = addPersistentStoreToPersistentStoreCoordinator(
      coordinator, NSSQLiteStoreType, QString(), url, optionsIncludingUbiquitousOptions(includeUbiquitousOptions));
  if (!store)
    QVLog(QStringLiteral("%@ failed to add persistentStore to PSC: %@ at URL: %@"), description(),
          QVLogAddress(coordinator.get()), url.path());
  return store;
}

QVUbiquitousPersistentStoreLoader::StoreFileState
QVUbiquitousPersistentStoreLoader::stateOfStoreFile(const QString &path) {
  QFile file(path);
  if (!file.exists()) return StoreFileState::Missing;
  if (file.open(QIODevice::ReadOnly)) {
    const QByteArray header = file.read(16);
    file.close();
    if (!header.isEmpty() && header != QByteArray("SQLite format 3\0", 16)) return StoreFileState::NotADatabase;
  }
  sqlite3 *db = nullptr;
  StoreFileState state = StoreFileState::Healthy;
  int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_stmt *check = nullptr;
    rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &check, nullptr);
    if (rc == SQLITE_OK) {
      rc = sqlite3_step(check);
      if (rc == SQLITE_ROW) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(check, 0));
        if (!text || qstrcmp(text, "ok") != 0) state = StoreFileState::Corrupt;
        rc = SQLITE_OK;
      }
    }
    sqlite3_finalize(check);
  }
  if (rc != SQLITE_OK) {
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: state = StoreFileState::Locked; break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: state = StoreFileState::Corrupt; break;
    default: state = StoreFileState::Healthy; break;
    }
  }
  sqlite3_close_v2(db);
  return state;
}

bool QVUbiquitousPersistentStoreLoader::moveAside(const QString &path, QString *moved, NSErrorPtr *error) {
  const auto seconds = long(std::floor(NSDate::date().timeIntervalSinceReferenceDate()));
  QString target = path + QStringLiteral(".%1.bak").arg(seconds);
  for (int n = 1; QFileInfo::exists(target); ++n)
    target = path + QStringLiteral(".%1-%2.bak").arg(seconds).arg(n);
  auto files = NSFileManager::defaultManager();
  if (!files->moveItemAtPath(path, target, error)) return false;
  for (const QString &suffix : QVUbiquitousPersistentStoreLoader_journals()) {
    QString source = path + suffix;
    const QString keep = source + QStringLiteral(".keep");
    if (QFileInfo::exists(keep)) {
      QFile::remove(source);
      source = keep;
    }
    if (QFileInfo::exists(source) && !files->moveItemAtPath(source, target + suffix, nullptr))
      QVLog(QStringLiteral("Failed to move %@ beside the moved store"), source);
  }
  *moved = target;
  return true;
}

NSPersistentStorePtr QVUbiquitousPersistentStoreLoader::addPersistentStoreToPersistentStoreCoordinator(
    const NSPersistentStoreCoordinatorPtr &coordinator, const QString &type, const QString &configuration,
    const NSURL &url, const QVariantMap &options) {
  if (!coordinator) return nullptr;
  const QString path = url.path();
  const QStringList kept = QVUbiquitousPersistentStoreLoader_keepJournals(path);
  NSErrorPtr error;
  if (auto store = coordinator->addPersistentStoreWithType(type, configuration, path, options, &error)) {
    QVUbiquitousPersistentStoreLoader_dropKept(path, kept);
    return store;
  }
  QVLog(QStringLiteral("%@ failed to add persistentStore to PSC: %@ at URL: %@ -- Error: %@"), description(),
        QVLogAddress(coordinator.get()), path, error);
  auto files = NSFileManager::defaultManager();
  if (files->fileExistsAtPath(path)) {
    const StoreFileState state = stateOfStoreFile(path);
    if (state != StoreFileState::NotADatabase && state != StoreFileState::Corrupt) {
      // Locked, on a full disk, not writable or of another model: the data may be fine, so it stays.
      QVUbiquitousPersistentStoreLoader_dropKept(path, kept);
      QVLog(QStringLiteral("The persistentStore at URL: %@ is readable (%@) -- Leaving it in place -- Bailing out"),
            path, state == StoreFileState::Locked ? QStringLiteral("locked") : QStringLiteral("not opened"));
      return nullptr;
    }
    if (m_didRetryAddPersistentStore) {
      QVUbiquitousPersistentStoreLoader_dropKept(path, kept);
      QVLog(QStringLiteral("Existing persistentStore was moved yet somehow the original file is still there -- "
                           "Bailing out"));
      return nullptr;
    }
    QVLog(QStringLiteral("There is an existing persistentStore. Maybe the file is somehow corrupted -- Attempting "
                         "Move and Retry"));
    QString moved;
    NSErrorPtr moveError;
    if (!moveAside(path, &moved, &moveError)) {
      QVUbiquitousPersistentStoreLoader_dropKept(path, kept);
      QVLog(QStringLiteral("Failed to move the existing persistentStore -- Bailing out -- Error: %@"), moveError);
      return nullptr;
    }
    m_movedAsidePath = moved;
    QVLog(QStringLiteral("Successfully moved existing persistingStore from URL: %@ to URL: %@"), path, moved);
    m_didRetryAddPersistentStore = true;
    auto store = addPersistentStoreToPersistentStoreCoordinator(coordinator, type, configuration, url, options);
    if (store) m_didRetryAddPersistentStore = false;
    return store;
  }
  QVUbiquitousPersistentStoreLoader_dropKept(path, kept);
  QVLog(QStringLiteral("Failed to add PSC eventhough an old store didn't exist. More information to follow -- Bailing "
                       "out"));
  const QString folder = QFileInfo(path).absolutePath();
  if (!QFileInfo(folder).isWritable()) {
    QVLog(QStringLiteral("Can't write at URL: %@. Maybe a sandboxing issue? Try reinstalling the App"), path);
  } else {
    const QStorageInfo storage(folder);
    if (!storage.isValid())
      QVLog(QStringLiteral("Can't get filesystem attributes -- Error: %@"), folder);
    else
      QVLog(QStringLiteral("Maybe the device is out of disk space? FileSystemAttributes: %@"),
            QVariantMap{{QStringLiteral("NSFileSystemSize"), storage.bytesTotal()},
                        {QStringLiteral("NSFileSystemFreeSize"), storage.bytesAvailable()}});
  }
  return nullptr;
}
