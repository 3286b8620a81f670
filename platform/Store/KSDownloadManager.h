#pragma once
// The store download manager: one per process and persistence identifier. It keeps its jobs in
// SQLite under Library/Store/Downloads/ across launches, transfers them on the store thread over
// HTTP (resuming partial files), delivers finished files (documents, the media library, the books
// library, the apps registry) and reports to observers on a manager thread, coalesced to at most
// ten calls a second. `downloads()` is a snapshot that may be taken on any thread.
//
// Tests of callers use lumora::test::FakeDownloadManager, which overrides every virtual.

#include "Store/KSDownload.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class KSDownloadManager;
using KSDownloadManagerPtr = std::shared_ptr<KSDownloadManager>;

class KSDownloadManagerOptions {
public:
  void setDownloadKinds(const QStringList &kinds) { m_kinds = kinds; }
  const QStringList &downloadKinds() const { return m_kinds; }
  // The name under which jobs are kept; a single path component ("com.zelvar.lumora").
  void setPersistenceIdentifier(const QString &identifier) { m_persistenceIdentifier = identifier; }
  const QString &persistenceIdentifier() const { return m_persistenceIdentifier; }
  // NO: jobs this process did not add (purchases, an earlier launch) are listed too.
  void setShouldFilterExternalOriginatedDownloads(bool filter) { m_filterExternal = filter; }
  bool shouldFilterExternalOriginatedDownloads() const { return m_filterExternal; }
  // Hints only: every property is always available.
  void setPrefetchedDownloadProperties(const QStringList &properties) { m_prefetched = properties; }
  const QStringList &prefetchedDownloadProperties() const { return m_prefetched; }
  void setPrefetchedDownloadExternalProperties(const QStringList &properties) { m_prefetchedExternal = properties; }
  const QStringList &prefetchedDownloadExternalProperties() const { return m_prefetchedExternal; }

private:
  QStringList m_kinds;
  QString m_persistenceIdentifier;
  bool m_filterExternal = true;
  QStringList m_prefetched;
  QStringList m_prefetchedExternal;
};

class KSDownloadManagerObserver {
public:
  virtual ~KSDownloadManagerObserver() = default;
  // Jobs whose phase or progress changed.
  virtual void downloadManagerDownloadStatesDidChange(KSDownloadManager &manager,
                                                      const std::vector<KSDownloadPtr> &downloads) {
    (void)manager, (void)downloads;
  }
  // Jobs were added or dropped.
  virtual void downloadManagerDownloadsDidChange(KSDownloadManager &manager) { (void)manager; }
};

class KSDownloadManager {
public:
  using Completion = std::function<void(const NSErrorPtr &error)>;

  explicit KSDownloadManager(const KSDownloadManagerOptions &options);
  // Waits for an observer call in progress; the manager must not be destroyed on a thread such a
  // call waits for.
  virtual ~KSDownloadManager();
  KSDownloadManager(const KSDownloadManager &) = delete;
  KSDownloadManager &operator=(const KSDownloadManager &) = delete;

  const KSDownloadManagerOptions &options() const { return m_options; }

  // Observers are held weakly and called on a manager thread.
  virtual void addObserver(const std::weak_ptr<KSDownloadManagerObserver> &observer);
  // May be called from the observer's destructor.
  virtual void removeObserver(const KSDownloadManagerObserver *observer);

  // The jobs as they are now (the handles stay live: their state keeps changing).
  virtual std::vector<KSDownloadPtr> downloads() const;
  // Queues the jobs (listed at once, kept on the store thread). The completion, when given, runs
  // on a manager thread. An identifier already in use refuses the whole call and nothing is added;
  // a job the manager cannot transfer (a kind the options do not list, no media asset, a media
  // asset without an http(s) URL) is listed as Failed with the reason, and the completion gets it.
  virtual void addDownloads(const std::vector<KSDownloadPtr> &downloads, Completion completion = {});
  // Stops the jobs, deletes their partial files and reports them Canceled.
  virtual void cancelDownloads(const std::vector<KSDownloadPtr> &downloads, Completion completion = {});
  // Yes while the job is not yet delivered (Downloading or Failed).
  virtual bool canCancelDownload(const KSDownloadPtr &download) const;
  // Forgets the jobs (one still transferring stops and its partial file goes); delivered files stay
  // where they are.
  virtual void finishDownloads(const std::vector<KSDownloadPtr> &downloads);

  // Forgets every job kept under this identifier (records and partial files; delivered files stay).
  // Jobs of a manager alive under the identifier are cancelled first.
  static void removePersistenceIdentifier(const QString &identifier);

  // What the manager did so far, for benchmarks and tests.
  struct Counters {
    qint64 observerCalls = 0; // calls of either callback, each observer counted
    qint64 progressSaves = 0;
    std::vector<qint64> progressSaveOffsets; // the job's byte count at each save, oldest first
    qint64 largestChunk = 0;                 // the most bytes written at once
    qint64 retriesScheduled = 0;             // retry timers set after transient failures
  };
  Counters counters() const;

  // The real manager's inner working (store thread).
  class Engine;

protected:
  // For substitutes (the test fake): no store, no transfers.
  struct SubstituteTag {};
  KSDownloadManager(const KSDownloadManagerOptions &options, SubstituteTag);

  // Snapshot of the live observers.
  std::vector<std::shared_ptr<KSDownloadManagerObserver>> observersSnapshot() const;

private:
  friend class Engine;

  const KSDownloadManagerOptions m_options;
  mutable std::mutex m_observerMutex;
  std::vector<std::pair<const KSDownloadManagerObserver *, std::weak_ptr<KSDownloadManagerObserver>>> m_observers;
  std::shared_ptr<Engine> m_engine; // null for substitutes
};
