#include "Services/MediaLibrary/MPMediaLibrary.h"

#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/dispatch.h"
#include "Services/ServicePaths.h"
#include "Services/ServiceRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>

#include <sqlite3.h>

#include <array>
#include <map>
#include <mutex>

namespace {

enum class Kind { Integer, Text, Real, Boolean };

struct Column {
  const QString &property;
  const char *name;
  Kind kind;
};

// Every indexed property and its column. Only these names ever reach the SQL text; values are bound.
const std::array<Column, 21> &columns() {
  static const std::array<Column, 21> table{{
      {MPMediaItemPropertyPersistentID, "persistent_id", Kind::Integer},
      {MPMediaItemPropertyMediaType, "media_type", Kind::Integer},
      {MPMediaItemPropertyTitle, "title", Kind::Text},
      {MPMediaItemPropertyAlbumTitle, "album_title", Kind::Text},
      {MPMediaItemPropertyAlbumArtist, "album_artist", Kind::Text},
      {MPMediaItemPropertyArtist, "artist", Kind::Text},
      {MPMediaItemPropertyComposer, "composer", Kind::Text},
      {MPMediaItemPropertyAlbumPersistentID, "album_pid", Kind::Integer},
      {MPMediaItemPropertyAlbumTrackNumber, "track_number", Kind::Integer},
      {MPMediaItemPropertyPodcastURL, "podcast_url", Kind::Text},
      {MPMediaItemPropertyPodcastGUID, "podcast_guid", Kind::Text},
      {MPMediaItemPropertyIsCloudItem, "is_cloud_item", Kind::Boolean},
      {MPMediaItemPropertyRestricted, "restricted", Kind::Boolean},
      {MPMediaItemPropertyPlaybackDuration, "duration", Kind::Real},
      {MPMediaItemPropertyBookmarkTime, "bookmark_time", Kind::Real},
      {MPMediaItemPropertyHasBeenPlayed, "has_been_played", Kind::Boolean},
      {MPMediaItemPropertyPlayCount, "play_count", Kind::Integer},
      {MPMediaItemPropertyPlayCountSinceSync, "play_count_since_sync", Kind::Integer},
      {MPMediaItemPropertyLastPlayedDate, "last_played_date", Kind::Real},
      {MPMediaItemPropertyStoreID, "store_id", Kind::Integer},
      {MPMediaItemPropertyStorePlaylistID, "store_playlist_id", Kind::Integer},
  }};
  return table;
}

const Column *columnForProperty(const QString &property) {
  for (const auto &column : columns())
    if (column.property == property) return &column;
  return nullptr;
}

bool isWritable(const QString &property) {
  return property == MPMediaItemPropertyHasBeenPlayed || property == MPMediaItemPropertyPlayCount ||
         property == MPMediaItemPropertyPlayCountSinceSync || property == MPMediaItemPropertyLastPlayedDate ||
         property == MPMediaItemPropertyBookmarkTime;
}

const QString kAssetScheme = QStringLiteral("ipod-library");

class Statement {
public:
  Statement(sqlite3 *db, const QByteArray &sql) {
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &m_statement, nullptr) != SQLITE_OK) {
      NSLog(QStringLiteral("MPMediaLibrary: cannot prepare %@: %@"), QString::fromUtf8(sql),
            QString::fromUtf8(sqlite3_errmsg(db)));
      m_statement = nullptr;
    }
  }
  ~Statement() { sqlite3_finalize(m_statement); }
  Statement(const Statement &) = delete;
  Statement &operator=(const Statement &) = delete;
  explicit operator bool() const { return m_statement != nullptr; }
  sqlite3_stmt *get() const { return m_statement; }

  void bind(int index, Kind kind, const QVariant &value) {
    if (!value.isValid() || value.isNull()) {
      sqlite3_bind_null(m_statement, index);
      return;
    }
    switch (kind) {
    case Kind::Integer: sqlite3_bind_int64(m_statement, index, sqlite3_int64(value.toULongLong())); break;
    case Kind::Boolean: sqlite3_bind_int64(m_statement, index, value.toBool() ? 1 : 0); break;
    case Kind::Real: sqlite3_bind_double(m_statement, index, value.toDouble()); break;
    case Kind::Text: {
      const QByteArray text = value.toString().toUtf8();
      sqlite3_bind_text(m_statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
      break;
    }
    }
  }
  void bindInteger(int index, quint64 value) { sqlite3_bind_int64(m_statement, index, sqlite3_int64(value)); }
  void bindText(int index, const QString &value) { bind(index, Kind::Text, value); }

private:
  sqlite3_stmt *m_statement = nullptr;
};

QVariant columnValue(sqlite3_stmt *statement, int index, Kind kind) {
  if (sqlite3_column_type(statement, index) == SQLITE_NULL) return {};
  switch (kind) {
  case Kind::Integer: return QVariant::fromValue(quint64(sqlite3_column_int64(statement, index)));
  case Kind::Boolean: return QVariant(sqlite3_column_int64(statement, index) != 0);
  case Kind::Real: return QVariant(sqlite3_column_double(statement, index));
  case Kind::Text:
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, index)),
                             sqlite3_column_bytes(statement, index));
  }
  return {};
}

// A file suffix from outside, kept only when it is a plain short extension.
QString safeExtension(const QString &path) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,8}$"));
  const QString suffix = QFileInfo(path).suffix().toLower();
  return plain.match(suffix).hasMatch() ? suffix : QStringLiteral("bin");
}

// The substitute: files under Media/Library/ and their SQLite index.
class FileMediaLibrary final : public MPMediaLibrary {
public:
  explicit FileMediaLibrary(QString root) : m_root(std::move(root)) {
    QDir().mkpath(m_root + QStringLiteral("/Files"));
    QDir().mkpath(m_root + QStringLiteral("/Artwork"));
    const QByteArray path = QFile::encodeName(m_root + QStringLiteral("/MediaLibrary.sqlitedb"));
    if (sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      NSLog(QStringLiteral("MPMediaLibrary: cannot open the index: %@"), QString::fromUtf8(sqlite3_errmsg(m_db)));
      sqlite3_close(m_db);
      m_db = nullptr;
      return;
    }
    QByteArray schema = "CREATE TABLE IF NOT EXISTS albums (album_pid INTEGER PRIMARY KEY, title TEXT UNIQUE);"
                        "CREATE TABLE IF NOT EXISTS artwork (persistent_id INTEGER PRIMARY KEY, file TEXT NOT NULL, "
                        "width REAL, height REAL);"
                        "CREATE TABLE IF NOT EXISTS items (seq INTEGER PRIMARY KEY AUTOINCREMENT, file TEXT NOT NULL, "
                        "ext TEXT NOT NULL, store_url TEXT";
    for (const auto &column : columns()) {
      schema += ", ";
      schema += column.name;
      if (column.property == MPMediaItemPropertyPersistentID) schema += " INTEGER UNIQUE NOT NULL";
    }
    schema += ");CREATE INDEX IF NOT EXISTS items_album ON items (album_pid);";
    if (!exec(schema)) {
      sqlite3_close(m_db);
      m_db = nullptr;
    }
  }
  ~FileMediaLibrary() override {
    m_statements.clear();
    sqlite3_close(m_db);
  }

  void beginGeneratingLibraryChangeNotifications() override {
    std::lock_guard lock(m_mutex);
    ++m_generating;
  }
  void endGeneratingLibraryChangeNotifications() override {
    std::lock_guard lock(m_mutex);
    if (m_generating > 0) --m_generating;
  }

  std::vector<MPMediaItemPtr> itemsMatching(const std::vector<MPMediaPropertyPredicatePtr> &filters,
                                            NSErrorPtr *error) override {
    if (error) *error = nullptr;
    QByteArray where;
    std::vector<std::pair<const Column *, QVariant>> bound;
    for (const auto &filter : filters) {
      const Column *column = columnForProperty(filter->property());
      if (!column) {
        NSLog(QStringLiteral("MPMediaLibrary: no filter on %@"), filter->property());
        setError(error, QStringLiteral("The media library cannot filter on %1.").arg(filter->property()));
        return {};
      }
      where += where.isEmpty() ? " WHERE " : " AND ";
      // A flag the item was imported without is off, as the platform answers it.
      const QByteArray field = QByteArray("items.") + column->name;
      where += column->kind == Kind::Boolean ? "IFNULL(" + field + ", 0)" : field;
      // The media type matches an item of any of the filter's bits.
      where += column->property == MPMediaItemPropertyMediaType ? " & ? != 0" : " IS ?";
      bound.emplace_back(column, filter->value());
    }
    std::lock_guard lock(m_mutex);
    if (!m_db) {
      setError(error, QStringLiteral("The media library's index cannot be opened."));
      return {};
    }
    Statement *statement = cachedStatement(selectSQL() + where + " ORDER BY items.seq");
    if (!statement) {
      setError(error, QStringLiteral("The media library's index cannot be queried: %1")
                          .arg(QString::fromUtf8(sqlite3_errmsg(m_db))));
      return {};
    }
    for (int i = 0; i < int(bound.size()); ++i)
      statement->bind(i + 1, bound[i].first->kind, bound[i].second);
    return readItems(*statement, error);
  }

  MPMediaItemPtr itemWithPersistentID(quint64 persistentID) override {
    std::lock_guard lock(m_mutex);
    if (!m_db || persistentID == 0) return nullptr;
    Statement *statement = cachedStatement(selectSQL() + " WHERE items.persistent_id = ?");
    if (!statement) return nullptr;
    statement->bindInteger(1, persistentID);
    auto items = readItems(*statement);
    return items.empty() ? nullptr : items.front();
  }

  bool removeItems(const std::vector<MPMediaItemPtr> &items) override {
    bool removedAll = true;
    bool changed = false;
    {
      std::lock_guard lock(m_mutex);
      if (!m_db) return false;
      for (const auto &item : items) {
        if (!item) continue;
        const quint64 pid = item->persistentID();
        QString file;
        QString artwork;
        {
          Statement find(m_db, "SELECT items.file, artwork.file FROM items LEFT JOIN artwork ON "
                               "artwork.persistent_id = items.persistent_id WHERE items.persistent_id = ?");
          if (!find) return false;
          find.bindInteger(1, pid);
          if (sqlite3_step(find.get()) != SQLITE_ROW) continue;
          file = columnValue(find.get(), 0, Kind::Text).toString();
          artwork = columnValue(find.get(), 1, Kind::Text).toString();
        }
        // Only files inside the library folder are ever deleted, whatever the index says.
        bool kept = false;
        for (const QString &relative : {file, artwork}) {
          if (relative.isEmpty()) continue;
          const QString path = m_root + QLatin1Char('/') + relative;
          if (!platform::pathResolvesUnder(path, m_root)) {
            NSLog(QStringLiteral("MPMediaLibrary: left %@ alone, it lies outside the library"), relative);
            continue;
          }
          if (QFileInfo::exists(path) && !QFile::remove(path)) {
            NSLog(QStringLiteral("MPMediaLibrary: cannot delete %@"), relative);
            removedAll = false;
            kept = true;
          }
        }
        // An item whose file stays keeps its row, so that a later removal can finish the job.
        if (kept) continue;
        Statement drop(m_db, "DELETE FROM items WHERE persistent_id = ?1");
        Statement dropArt(m_db, "DELETE FROM artwork WHERE persistent_id = ?1");
        if (!drop || !dropArt) return false;
        drop.bindInteger(1, pid);
        dropArt.bindInteger(1, pid);
        if (sqlite3_step(drop.get()) != SQLITE_DONE || sqlite3_step(dropArt.get()) != SQLITE_DONE) {
          NSLog(QStringLiteral("MPMediaLibrary: cannot remove item %@: %@"), QString::number(pid),
                QString::fromUtf8(sqlite3_errmsg(m_db)));
          removedAll = false;
          continue;
        }
        changed = true;
      }
    }
    if (changed) didCommit();
    return removedAll;
  }

  // Every read goes to the index, so there is nothing cached to drop.
  void spi_clearCachedContentDataAndResultSets() override {}

  bool setValueForProperty(quint64 persistentID, const QVariant &value, const QString &property) override {
    if (!isWritable(property)) {
      NSLog(QStringLiteral("MPMediaLibrary: %@ is not writable"), property);
      return false;
    }
    const Column *column = columnForProperty(property);
    {
      std::lock_guard lock(m_mutex);
      if (!m_db) return false;
      Statement update(m_db, QByteArray("UPDATE items SET ") + column->name + " = ? WHERE persistent_id = ?");
      if (!update) return false;
      update.bind(1, column->kind, value);
      update.bindInteger(2, persistentID);
      if (sqlite3_step(update.get()) != SQLITE_DONE) {
        NSLog(QStringLiteral("MPMediaLibrary: cannot write %@: %@"), property, QString::fromUtf8(sqlite3_errmsg(m_db)));
        return false;
      }
      if (sqlite3_changes(m_db) == 0) return false;
    }
    didCommit();
    return true;
  }

  quint64 importItem(const QString &filePath, const QVariantMap &properties) override {
    const auto pids = importItems({{filePath, properties}});
    return pids.empty() ? 0 : pids.front();
  }

  std::vector<quint64> importItems(const std::vector<std::pair<QString, QVariantMap>> &items) override {
    std::vector<quint64> pids;
    if (items.empty()) return pids;
    {
      std::lock_guard lock(m_mutex);
      if (!m_db) return {};
      for (const auto &[filePath, properties] : items)
        if (!QFileInfo(filePath).isFile()) return {};
      if (!exec("BEGIN")) return {};
      bool ok = true;
      for (const auto &[filePath, properties] : items) {
        const quint64 pid = insertItem(filePath, properties);
        if (pid == 0) {
          ok = false;
          break;
        }
        pids.push_back(pid);
      }
      if (!ok || !exec("COMMIT")) {
        (void)exec("ROLLBACK");
        for (size_t i = 0; i < pids.size(); ++i)
          removeImportedFiles(pids[i], items[i].first);
        return {};
      }
    }
    didCommit();
    return pids;
  }

  QString filePathForAssetURL(const NSURL &assetURL) override {
    if (assetURL.scheme() != kAssetScheme) return {};
    const quint64 pid = QUrlQuery(assetURL.query()).queryItemValue(QStringLiteral("id")).toULongLong();
    const auto item = itemWithPersistentID(pid);
    return item ? item->valueForProperty(MPMediaItemPropertyFilePath).toString() : QString();
  }

private:
  [[nodiscard]] bool exec(const QByteArray &sql) {
    char *message = nullptr;
    if (sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, &message) == SQLITE_OK) return true;
    NSLog(QStringLiteral("MPMediaLibrary: index statement failed: %@"), QString::fromUtf8(message));
    sqlite3_free(message);
    return false;
  }

  // Queries are asked again and again with other values (a sync looks items up one by one): each
  // text is prepared once and kept, reset and unbound for every use. Under m_mutex.
  Statement *cachedStatement(const QByteArray &sql) {
    auto found = m_statements.find(sql);
    if (found == m_statements.end()) {
      auto statement = std::make_unique<Statement>(m_db, sql);
      if (!*statement) return nullptr;
      found = m_statements.emplace(sql, std::move(statement)).first;
    }
    sqlite3_reset(found->second->get());
    sqlite3_clear_bindings(found->second->get());
    return found->second.get();
  }

  static QByteArray selectSQL() {
    QByteArray sql = "SELECT items.file, items.ext, items.store_url, artwork.file, artwork.width, artwork.height";
    for (const auto &column : columns())
      sql += QByteArray(", items.") + column.name;
    return sql + " FROM items LEFT JOIN artwork ON artwork.persistent_id = items.persistent_id";
  }

  static void setError(NSErrorPtr *error, const QString &description) {
    if (error)
      *error = NSError::errorWithDomain(MPErrorDomain, MPErrorUnknown, {{NSLocalizedDescriptionKey, description}});
  }

  // A failed step answers nothing and the error: a partial answer would read as removed items.
  std::vector<MPMediaItemPtr> readItems(Statement &statement, NSErrorPtr *error = nullptr) {
    std::vector<MPMediaItemPtr> items;
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
      sqlite3_stmt *row = statement.get();
      QVariantMap properties;
      int index = 6;
      for (const auto &column : columns()) {
        const QVariant value = columnValue(row, index++, column.kind);
        if (value.isValid()) properties.insert(column.property, value);
      }
      const QString file = columnValue(row, 0, Kind::Text).toString();
      const quint64 pid = properties.value(MPMediaItemPropertyPersistentID).toULongLong();
      properties.insert(MPMediaItemPropertyFilePath, m_root + QLatin1Char('/') + file);
      properties.insert(MPMediaItemPropertyAssetURL, QStringLiteral("%1://item/item.%2?id=%3")
                                                         .arg(kAssetScheme, columnValue(row, 1, Kind::Text).toString())
                                                         .arg(pid));
      const QVariant storeURL = columnValue(row, 2, Kind::Text);
      if (storeURL.isValid()) properties.insert(MPMediaItemPropertyStoreURL, storeURL);
      MPMediaItemArtworkPtr artwork;
      const QString artworkFile = columnValue(row, 3, Kind::Text).toString();
      if (!artworkFile.isEmpty())
        artwork = std::make_shared<MPMediaItemArtwork>(
            m_root + QLatin1Char('/') + artworkFile,
            CGSize{columnValue(row, 4, Kind::Real).toDouble(), columnValue(row, 5, Kind::Real).toDouble()});
      items.push_back(std::make_shared<MPMediaItem>(weak_from_this(), std::move(properties), std::move(artwork)));
    }
    if (rc != SQLITE_DONE) {
      const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
      NSLog(QStringLiteral("MPMediaLibrary: query failed: %@"), message);
      setError(error, QStringLiteral("The media library's index cannot be read: %1").arg(message));
      items.clear();
    }
    // A kept statement holds no read of the index between uses.
    sqlite3_reset(statement.get());
    return items;
  }

  // The album of that title: the given ID, the one the title already has, or a new random one.
  quint64 albumID(const QVariantMap &properties) {
    const quint64 given = properties.value(MPMediaItemPropertyAlbumPersistentID).toULongLong();
    const QString title = properties.value(MPMediaItemPropertyAlbumTitle).toString();
    if (given != 0) {
      Statement insert(m_db, "INSERT OR IGNORE INTO albums (album_pid, title) VALUES (?, ?)");
      if (!insert) return 0;
      insert.bindInteger(1, given);
      insert.bind(2, Kind::Text, title.isEmpty() ? QVariant() : QVariant(title));
      if (sqlite3_step(insert.get()) != SQLITE_DONE) return 0;
      return given;
    }
    if (!title.isEmpty()) {
      Statement find(m_db, "SELECT album_pid FROM albums WHERE title = ?");
      if (!find) return 0;
      find.bindText(1, title);
      if (sqlite3_step(find.get()) == SQLITE_ROW) return quint64(sqlite3_column_int64(find.get(), 0));
    }
    for (;;) {
      const quint64 candidate = newID();
      Statement insert(m_db, "INSERT INTO albums (album_pid, title) VALUES (?, ?)");
      if (!insert) return 0;
      insert.bindInteger(1, candidate);
      insert.bind(2, Kind::Text, title.isEmpty() ? QVariant() : QVariant(title));
      const int rc = sqlite3_step(insert.get());
      if (rc == SQLITE_DONE) return candidate;
      if (rc != SQLITE_CONSTRAINT) return 0;
    }
  }

  static quint64 newID() {
    quint64 id = 0;
    while (id == 0)
      id = QRandomGenerator::system()->generate64();
    return id;
  }

  QString relativeFile(quint64 pid, const QString &ext) const {
    return QStringLiteral("Files/%1.%2").arg(pid).arg(ext);
  }

  void removeImportedFiles(quint64 pid, const QString &sourcePath) {
    QFile::remove(m_root + QLatin1Char('/') + relativeFile(pid, safeExtension(sourcePath)));
    QFile::remove(m_root + QStringLiteral("/Artwork/%1.png").arg(pid));
  }

  bool insertArtwork(quint64 pid, const QByteArray &bytes, const QString &filePath) {
    const QImage image = QImage::fromData(bytes);
    const QString relative = QStringLiteral("Artwork/%1.png").arg(pid);
    if (image.isNull() || !image.save(m_root + QLatin1Char('/') + relative, "PNG")) {
      NSLog(QStringLiteral("MPMediaLibrary: the artwork of %@ is no image"), QFileInfo(filePath).fileName());
      return false;
    }
    Statement art(m_db, "INSERT INTO artwork (persistent_id, file, width, height) VALUES (?, ?, ?, ?)");
    if (!art) return false;
    art.bindInteger(1, pid);
    art.bindText(2, relative);
    art.bind(3, Kind::Real, image.width());
    art.bind(4, Kind::Real, image.height());
    return sqlite3_step(art.get()) == SQLITE_DONE;
  }

  // Inside a transaction; 0 when anything failed.
  quint64 insertItem(const QString &filePath, QVariantMap properties) {
    const quint64 album = albumID(properties);
    if (album == 0) return 0;
    properties.insert(MPMediaItemPropertyAlbumPersistentID, QVariant::fromValue(album));
    const QString ext = safeExtension(filePath);
    const QByteArray artworkBytes = properties.value(MPMediaItemPropertyArtwork).toByteArray();
    QByteArray sql = "INSERT INTO items (file, ext, store_url";
    QByteArray values = "?, ?, ?";
    for (const auto &column : columns()) {
      sql += QByteArray(", ") + column.name;
      values += ", ?";
    }
    sql += ") VALUES (" + values + ")";
    quint64 pid = 0;
    for (;;) {
      pid = properties.value(MPMediaItemPropertyPersistentID).toULongLong();
      const bool chosen = pid == 0;
      if (chosen) pid = newID();
      properties.insert(MPMediaItemPropertyPersistentID, QVariant::fromValue(pid));
      Statement insert(m_db, sql);
      if (!insert) return 0;
      insert.bindText(1, relativeFile(pid, ext));
      insert.bindText(2, ext);
      insert.bind(3, Kind::Text, properties.value(MPMediaItemPropertyStoreURL));
      int index = 4;
      for (const auto &column : columns())
        insert.bind(index++, column.kind, properties.value(column.property));
      const int rc = sqlite3_step(insert.get());
      if (rc == SQLITE_DONE) break;
      if (rc == SQLITE_CONSTRAINT && chosen) {
        properties.remove(MPMediaItemPropertyPersistentID);
        continue;
      }
      NSLog(QStringLiteral("MPMediaLibrary: cannot index %@: %@"), QFileInfo(filePath).fileName(),
            QString::fromUtf8(sqlite3_errmsg(m_db)));
      return 0;
    }
    const QString target = m_root + QLatin1Char('/') + relativeFile(pid, ext);
    if (!QFile::copy(filePath, target)) {
      NSLog(QStringLiteral("MPMediaLibrary: cannot copy %@ into the library"), QFileInfo(filePath).fileName());
      return 0;
    }
    if (!artworkBytes.isEmpty() && !insertArtwork(pid, artworkBytes, filePath)) {
      // The rolled-back row leaves no file behind.
      removeImportedFiles(pid, filePath);
      return 0;
    }
    return pid;
  }

  // One notification per commit while anyone generates them, at most one per 0.5 s.
  void didCommit() {
    {
      std::lock_guard lock(m_mutex);
      if (m_generating == 0 || m_notificationPending) return;
      m_notificationPending = true;
    }
    std::weak_ptr<MPMediaLibrary> weak = weak_from_this();
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, std::int64_t(NSEC_PER_SEC / 2)), dispatch_get_main_queue(), [weak] {
      const auto library = std::static_pointer_cast<FileMediaLibrary>(weak.lock());
      if (!library) return;
      {
        std::lock_guard lock(library->m_mutex);
        library->m_notificationPending = false;
      }
      NSNotificationCenter::defaultCenter()->postNotificationName(MPMediaLibraryDidChangeNotification, library);
    });
  }

  const QString m_root;
  std::mutex m_mutex;
  sqlite3 *m_db = nullptr;
  std::map<QByteArray, std::unique_ptr<Statement>> m_statements;
  int m_generating = 0;
  bool m_notificationPending = false;
};

} // namespace

std::shared_ptr<MPMediaLibrary> MPMediaLibrary::makeSubstitute() {
  return std::make_shared<FileMediaLibrary>(platform::dataDirectory() + QStringLiteral("/Media/Library"));
}

std::shared_ptr<MPMediaLibrary> MPMediaLibrary::defaultMediaLibrary() {
  return platform::ServiceRegistry::service<MPMediaLibrary>();
}
