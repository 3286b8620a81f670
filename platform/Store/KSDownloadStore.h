#pragma once
// Where the download manager keeps its jobs: one SQLite file (WAL) per persistence identifier
// under Library/Store/Downloads/, with the jobs and their ordered assets (request, properties,
// bytes, ETag, Last-Modified). Used on the store thread only.

#include "Foundation/NSError.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

struct KSDownloadRecord {
  struct Asset {
    QString type;
    QVariantMap request; // KSDownloadStore::encodeRequest
    QVariantMap properties;
    qint64 bytes = 0;
    QString etag;
    QString lastModified;
  };
  // What the transfer reached: Transferring, Transferred (the file is complete, delivery not yet
  // recorded) or Delivered.
  enum class Stage { Transferring = 0, Transferred = 1, Delivered = 2 };

  qint64 persistentIdentifier = 0;
  qint64 sequence = 0;
  QString phase;
  QVariantMap error; // domain, code, description
  QVariantMap properties;
  qint64 bytesDownloaded = 0;
  qint64 bytesTotal = 0;
  int mediaIndex = 0; // the media asset being tried
  Stage stage = Stage::Transferring;
  std::vector<Asset> assets; // in the job's order
};

class KSDownloadStore {
public:
  ~KSDownloadStore();
  KSDownloadStore(const KSDownloadStore &) = delete;
  KSDownloadStore &operator=(const KSDownloadStore &) = delete;

  // Null (the cause in `error`) when the file cannot be opened or set up.
  static std::unique_ptr<KSDownloadStore> open(const QString &path, NSErrorPtr *error);

  [[nodiscard]] std::optional<std::vector<KSDownloadRecord>> loadAll();
  [[nodiscard]] bool insert(const KSDownloadRecord &record);
  // Everything but the assets' request.
  [[nodiscard]] bool update(const KSDownloadRecord &record);
  [[nodiscard]] bool updateProgress(qint64 persistentIdentifier, qint64 bytesDownloaded, qint64 bytesTotal);
  [[nodiscard]] bool remove(qint64 persistentIdentifier);
  [[nodiscard]] bool removeAll();

  static QVariantMap encodeError(const NSErrorPtr &error);
  static NSErrorPtr decodeError(const QVariantMap &encoded);

private:
  explicit KSDownloadStore(sqlite3 *db) : m_db(db) {}
  [[nodiscard]] bool exec(const char *sql);
  [[nodiscard]] bool writeAssets(const KSDownloadRecord &record, bool withRequests);
  void logFailure(const char *what) const;

  sqlite3 *m_db = nullptr;
};
