#include "Store/KSDownloadManager.h"

#include "Foundation/NSClock.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSTimer.h"
#include "Foundation/NSURLConnection.h"
#include "Foundation/NSURLError.h"
#include "Foundation/NSURLResponse.h"
#include "Foundation/dispatch.h"
#include "Services/Applications/ApplicationRegistry.h"
#include "Services/Books/BooksLibrary.h"
#include "Services/MediaLibrary/MPMediaItem.h"
#include "Services/MediaLibrary/MPMediaLibrary.h"
#include "Services/ServiceRegistry.h"
#include "Store/KSDownloadStore.h"
#include "Store/KSStoreThread.h"
#include "Store/KSURLConnectionRequest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <map>
#include <semaphore>
#include <set>

#include <sys/uio.h>

namespace {

constexpr int kConcurrentTransfers = 2;
constexpr double kRetryDelays[] = {5.0, 20.0, 60.0};
constexpr qint64 kSaveEveryBytes = 1LL << 20;
constexpr double kSaveEverySeconds = 2.0;
constexpr double kObserverInterval = 0.1; // ten calls a second at most
constexpr int kMaximumRestarts = 2;       // a changed file restarts from zero; a server that keeps changing fails

// Codes of KSErrorDomain the manager reports.
enum : NSInteger {
  kErrorRefused = 200,      // a job the manager does not take
  kErrorCannotCancel = 201, // unknown or already delivered
  kErrorDestination = 202,  // outside Documents and Caches, or none
  kErrorDelivery = 203,     // the library or registry did not take it
  kErrorStorage = 204,      // the job could not be kept
  kErrorRestart = 205,      // internal: the partial file no longer matches the server's
  kErrorIncomplete = 206,   // the body ended early
  kErrorWrongAnswer = 207,  // the answer is not the file: a web page in its place, an encoded body
};

// How many first bytes of a body are looked at for a web page.
constexpr qsizetype kSniffLength = 512;

NSErrorPtr storeError(NSInteger code, const QString &description, QVariantMap userInfo = {}) {
  userInfo.insert(NSLocalizedDescriptionKey, description);
  return NSError::errorWithDomain(KSErrorDomain, code, userInfo);
}

bool isTransient(const NSErrorPtr &error) {
  if (!error) return false;
  if (error->domain() == KSErrorDomain) {
    if (error->code() == kErrorIncomplete) return true;
    const qint64 status = error->userInfo().value(KSErrorHTTPStatusCodeKey).toLongLong();
    return error->code() == KSErrorHTTPFailure && (status >= 500 || status == 408 || status == 429);
  }
  if (error->domain() != NSURLErrorDomain) return false;
  switch (error->code()) {
  case NSURLErrorCancelled:
  case NSURLErrorBadURL:
  case NSURLErrorUnsupportedURL:
  case NSURLErrorHTTPTooManyRedirects:
  case NSURLErrorSecureConnectionFailed:
  case NSURLErrorServerCertificateUntrusted:
  case NSURLErrorAppTransportSecurityRequiresSecureConnection:
  case NSURLErrorDataLengthExceedsMaximum: return false;
  default: return true;
  }
}

bool isDiskError(const NSErrorPtr &error) { return error && error->domain() == NSPOSIXErrorDomain; }

bool namesWebPage(const QString &path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  return suffix == QLatin1String("html") || suffix == QLatin1String("htm") || suffix == QLatin1String("xhtml");
}

bool isWebPageType(const QString &contentType) {
  const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
  return type == QLatin1String("text/html") || type == QLatin1String("application/xhtml+xml");
}

// The first bytes of a body read as the start of an HTML page (after a byte-order mark, blanks
// and comments).
bool looksLikeWebPage(QByteArray head) {
  if (head.startsWith("\xEF\xBB\xBF")) head.remove(0, 3);
  for (;;) {
    head = head.trimmed();
    if (!head.startsWith("<!--")) break;
    const qsizetype end = head.indexOf("-->");
    if (end < 0) return false;
    head.remove(0, end + 3);
  }
  head = head.left(32).toLower();
  for (const char *tag : {"<!doctype html", "<html", "<head", "<body", "<title", "<meta", "<script"})
    if (head.startsWith(tag)) return true;
  return false;
}

QVariantMap encodeRequest(const KSURLRequestProperties &p) {
  QVariantList headers;
  for (const auto &[name, value] : p.HTTPHeaders())
    headers.append(QVariantList{name, value});
  return {{QStringLiteral("url"), p.URL().absoluteString()},
          {QStringLiteral("method"), p.HTTPMethod()},
          {QStringLiteral("body"), p.HTTPBody()},
          {QStringLiteral("headers"), headers},
          {QStringLiteral("userAgent"), p.userAgentComponents()},
          {QStringLiteral("timeout"), p.timeoutInterval()},
          {QStringLiteral("cachePolicy"), qint64(p.cachePolicy())},
          {QStringLiteral("client"), p.clientIdentifier()},
          {QStringLiteral("store"), p.isCorvaneStoreRequest()}};
}

KSMutableURLRequestProperties decodeRequest(const QVariantMap &m) {
  KSMutableURLRequestProperties p(NSURL::URLWithString(m.value(QStringLiteral("url")).toString()));
  const QString method = m.value(QStringLiteral("method")).toString();
  if (!method.isEmpty()) p.setHTTPMethod(method);
  p.setHTTPBody(m.value(QStringLiteral("body")).toByteArray());
  QList<QPair<QString, QString>> headers;
  for (const auto &pair : m.value(QStringLiteral("headers")).toList()) {
    const auto list = pair.toList();
    if (list.size() == 2) headers.append({list[0].toString(), list[1].toString()});
  }
  p.setHTTPHeaders(headers);
  p.setUserAgentComponents(m.value(QStringLiteral("userAgent")).toStringList());
  if (m.contains(QStringLiteral("timeout"))) p.setTimeoutInterval(m.value(QStringLiteral("timeout")).toDouble());
  p.setCachePolicy(NSURLRequestCachePolicy(m.value(QStringLiteral("cachePolicy")).toULongLong()));
  p.setClientIdentifier(m.value(QStringLiteral("client")).toString());
  p.setCorvaneStoreRequest(m.value(QStringLiteral("store")).toBool());
  return p;
}

bool isMediaKind(const QString &kind) {
  return kind == KSDownloadKindAudiobook || kind == KSDownloadKindMovie || kind == KSDownloadKindMusic ||
         kind == KSDownloadKindMusicVideo || kind == KSDownloadKindPodcast || kind == KSDownloadKindTelevisionEpisode ||
         kind == KSDownloadKindVideoPodcast;
}

bool isVideoKind(const QString &kind) {
  return kind == KSDownloadKindMovie || kind == KSDownloadKindMusicVideo || kind == KSDownloadKindTelevisionEpisode ||
         kind == KSDownloadKindVideoPodcast;
}

// A name from outside used as one path component: no separators, not "." or "..", not empty.
bool isSafeComponent(const QString &name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QString directoryPath(NSSearchPathDirectory directory) {
  return NSSearchPathForDirectoriesInDomains(directory, NSUserDomainMask, true).value(0);
}

// True when `path` (absolute, clean) lies inside `root`, also after resolving the links of the
// part of it that exists.
bool liesUnder(const QString &path, const QString &root) {
  const QString cleanRoot = QDir::cleanPath(root);
  if (!path.startsWith(cleanRoot + QLatin1Char('/'))) return false;
  QDir().mkpath(cleanRoot);
  const QString canonicalRoot = QFileInfo(cleanRoot).canonicalFilePath();
  QString existing = QFileInfo(path).absolutePath();
  while (!QFileInfo::exists(existing) && existing.size() > cleanRoot.size())
    existing = QFileInfo(existing).absolutePath();
  const QString canonical = QFileInfo(existing).canonicalFilePath();
  return !canonicalRoot.isEmpty() &&
         (canonical == canonicalRoot || canonical.startsWith(canonicalRoot + QLatin1Char('/')));
}

// The file a destination URL names, when it lies under Documents or Caches.
std::optional<QString> confinedDestination(const QString &urlString) {
  const NSURL url = NSURL::URLWithString(urlString);
  if (url.isNil() || !url.isFileURL()) return std::nullopt;
  const QString raw = url.path();
  if (!QDir::isAbsolutePath(raw) || raw.split(QLatin1Char('/')).contains(QStringLiteral(".."))) return std::nullopt;
  const QString path = QDir::cleanPath(raw);
  if (!isSafeComponent(QFileInfo(path).fileName())) return std::nullopt;
  if (liesUnder(path, directoryPath(NSDocumentDirectory)) || liesUnder(path, directoryPath(NSCachesDirectory)))
    return path;
  return std::nullopt;
}

// `path`, or "name-1.ext", "name-2.ext" ... when a file is there already.
QString unusedPath(const QString &path) {
  if (!QFileInfo::exists(path)) return path;
  const QFileInfo info(path);
  const QString base = info.completeBaseName();
  const QString suffix = info.suffix();
  for (unsigned long i = 1;; ++i) {
    const QString name = suffix.isEmpty() ? QStringLiteral("%1-%2").arg(base).arg(i)
                                          : QStringLiteral("%1-%2.%3").arg(base).arg(i).arg(suffix);
    const QString candidate = info.dir().filePath(name);
    if (!QFileInfo::exists(candidate)) return candidate;
  }
}

// Moves the finished file to `path` (or the next unused name); never replaces a file.
std::optional<QString> moveIntoPlace(const QString &from, const QString &path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  for (int attempt = 0; attempt < 8; ++attempt) {
    const QString target = unusedPath(path);
    if (QFile::rename(from, target)) return target;
    if (!QFileInfo::exists(from)) break;
  }
  return std::nullopt;
}

} // namespace

// The store-thread half of the real manager. Everything but the job list, the observer round and
// the counters is touched on the store thread only.
class KSDownloadManager::Engine : public std::enable_shared_from_this<Engine> {
public:
  Engine(KSDownloadManager &manager, QString identifier) : m_manager(manager), m_identifier(std::move(identifier)) {
    const QString root = directoryPath(NSLibraryDirectory) + QStringLiteral("/Store/Downloads");
    m_databasePath = root + QLatin1Char('/') + m_identifier + QStringLiteral(".sqlitedb");
    m_partialDirectory = root + QLatin1Char('/') + m_identifier;
    m_queue = dispatch_queue_create("store.downloads.observers");
  }

  // Once, on the store thread (or on the caller's once that thread has ended): opens the store
  // and picks up what an earlier launch left.
  void launchOnce() {
    int pending = 0;
    if (!m_launchState.compare_exchange_strong(pending, 1)) return;
    launch();
    {
      std::lock_guard lock(m_launchMutex);
      m_launchState = 2;
    }
    m_launched.notify_all();
  }

  // Any thread: waits until the earlier launch's jobs are listed. The store opens beside whoever
  // made the manager; only what reads the list needs it open.
  void awaitLaunch() {
    if (m_launchState.load() == 2) return;
    if (platform::isStoreThread()) {
      launchOnce();
      return;
    }
    std::unique_lock lock(m_launchMutex);
    while (m_launchState.load() != 2) {
      if (m_launchState.load() == 0 && platform::hasStoreThreadEnded()) {
        // Nothing else runs the engine any more.
        lock.unlock();
        launchOnce();
        lock.lock();
        continue;
      }
      m_launched.wait_for(lock, std::chrono::milliseconds(50));
    }
  }

  void launch() {
    QDir().mkpath(m_partialDirectory);
    NSErrorPtr error;
    m_store = KSDownloadStore::open(m_databasePath, &error);
    if (!m_store) {
      NSLog(QStringLiteral("KSDownloadManager: jobs cannot be kept: %@"),
            error ? error->localizedDescription() : QString());
      return;
    }
    auto records = m_store->loadAll();
    if (!records) return;
    for (auto &record : *records) {
      m_nextSequence = std::max(m_nextSequence, record.sequence + 1);
      auto job = std::make_shared<Job>();
      job->record = std::move(record);
      job->handle = handleFor(job->record);
      {
        std::lock_guard lock(m_listMutex);
        m_list.push_back(job->handle);
      }
      m_jobs.emplace(job->record.persistentIdentifier, job);
      if (job->record.phase == KSDownloadPhaseDownloading && job->record.stage != KSDownloadRecord::Stage::Transferring)
        reconcileDelivery(job);
    }
    noteListChanged();
    schedule();
  }

  // On the store thread: stops the transfers; what is on disk stays for the next launch.
  void shutdown() {
    m_stopped = true;
    for (auto &[id, job] : m_jobs)
      stopTransfer(*job);
    m_jobs.clear();
    if (m_flushTimer) m_flushTimer->invalidate();
    m_store.reset();
  }

  void stopDelivering() {
    std::lock_guard lock(m_deliveryMutex);
    m_deliveryStopped = true;
  }

  std::vector<KSDownloadPtr> list() {
    awaitLaunch();
    std::lock_guard lock(m_listMutex);
    return m_list;
  }

  // Any thread: the checks that need no store, then the list; the rest on the store thread.
  // Why the manager cannot transfer this job; none when it can.
  NSErrorPtr refusalOf(const KSDownload &download) const {
    const QString kind = download.valueForProperty(KSDownloadPropertyKind).toString();
    if (!m_manager.options().downloadKinds().contains(kind))
      return storeError(kErrorRefused, QStringLiteral("The manager does not take jobs of kind \"%1\"").arg(kind));
    const auto media = download.assetsForType(KSDownloadAssetTypeMedia);
    if (media.empty()) return storeError(kErrorRefused, QStringLiteral("The job has no media asset"));
    for (const auto &asset : media) {
      const QString scheme = asset->URL().scheme().toLower();
      if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return storeError(kErrorRefused, QStringLiteral("A media asset has no http(s) URL"));
    }
    return nullptr;
  }

  // Any thread: the list at once; the rest on the store thread. An identifier in use refuses the
  // whole call; a job the manager cannot transfer is listed as Failed with the reason, so that its
  // caller hears of it as of any failure.
  struct Added {
    NSErrorPtr error;
    bool listed = false;
  };
  Added add(const std::vector<KSDownloadPtr> &downloads) {
    awaitLaunch();
    std::lock_guard lock(m_listMutex);
    std::set<qint64> ids;
    for (const auto &d : m_list)
      ids.insert(d->persistentIdentifier());
    for (const auto &download : downloads) {
      if (!download) return {storeError(kErrorRefused, QStringLiteral("No job"))};
      if (download->persistentIdentifier() <= 0 || !ids.insert(download->persistentIdentifier()).second)
        return {storeError(kErrorRefused, QStringLiteral("The job's identifier is in use"))};
    }
    NSErrorPtr refused;
    for (const auto &download : downloads) {
      KSDownload::State state;
      if (auto reason = refusalOf(*download)) {
        state.phase = KSDownloadPhaseFailed;
        state.failureError = reason;
        if (!refused) refused = reason;
      }
      download->setState(state);
      m_list.push_back(download);
    }
    return {refused, true};
  }

  void addOnStoreThread(const std::vector<KSDownloadPtr> &downloads) {
    if (m_stopped) return;
    for (const auto &download : downloads) {
      auto job = std::make_shared<Job>();
      job->handle = download;
      auto &r = job->record;
      r.persistentIdentifier = download->persistentIdentifier();
      r.sequence = m_nextSequence++;
      r.phase = KSDownloadPhaseDownloading;
      r.properties = download->properties();
      for (const auto &[type, asset] : download->allAssets()) {
        KSDownloadRecord::Asset a;
        a.type = type;
        a.request = encodeRequest(asset->requestProperties());
        a.properties = asset->properties();
        r.assets.push_back(std::move(a));
      }
      m_jobs.emplace(r.persistentIdentifier, job);
      if (!m_store || !m_store->insert(r)) {
        fail(*job, storeError(kErrorStorage, QStringLiteral("The job could not be kept")));
        continue;
      }
      if (auto refused = refusalOf(*download))
        fail(*job, refused);
      else
        noteChanged(*job);
    }
    noteListChanged();
    schedule();
  }

  NSErrorPtr cancel(const std::vector<KSDownloadPtr> &downloads) {
    if (m_stopped) return storeError(kErrorCannotCancel, QStringLiteral("The download manager has stopped"));
    NSErrorPtr error;
    for (const auto &download : downloads) {
      const auto found = download ? m_jobs.find(download->persistentIdentifier()) : m_jobs.end();
      if (found == m_jobs.end() || !cancellable(found->second->record.phase)) {
        error = storeError(kErrorCannotCancel, QStringLiteral("The job cannot be cancelled"));
        continue;
      }
      Job &job = *found->second;
      stopTransfer(job);
      removePartials(job);
      job.record.phase = KSDownloadPhaseCanceled;
      save(job);
      publish(job);
    }
    schedule();
    return error;
  }

  void finish(const std::vector<KSDownloadPtr> &downloads) {
    if (m_stopped) return;
    for (const auto &download : downloads) {
      if (!download) continue;
      const auto found = m_jobs.find(download->persistentIdentifier());
      if (found == m_jobs.end()) continue;
      auto job = found->second;
      stopTransfer(*job);
      if (job->record.stage != KSDownloadRecord::Stage::Delivered) removePartials(*job);
      if (m_store) (void)m_store->remove(job->record.persistentIdentifier);
      m_jobs.erase(found);
      std::lock_guard lock(m_listMutex);
      std::erase_if(m_list, [&](const KSDownloadPtr &d) { return d == job->handle; });
    }
    noteListChanged();
    schedule();
  }

  void forgetAll() {
    std::vector<KSDownloadPtr> all;
    for (const auto &[id, job] : m_jobs)
      all.push_back(job->handle);
    finish(all);
    if (m_store) (void)m_store->removeAll();
  }

  static bool cancellable(const QString &phase) {
    return phase == KSDownloadPhaseDownloading || phase == KSDownloadPhaseFailed;
  }

  bool canCancel(const KSDownloadPtr &download) {
    if (!download) return false;
    awaitLaunch();
    std::lock_guard lock(m_listMutex);
    for (const auto &d : m_list)
      if (d->persistentIdentifier() == download->persistentIdentifier())
        return cancellable(d->downloadPhaseIdentifier());
    return false;
  }

  // Runs `block` on the observers' queue, unless the manager has gone.
  void onObserverQueue(std::function<void(KSDownloadManager &)> block) {
    std::weak_ptr<Engine> weak = weak_from_this();
    dispatch_async(m_queue, [weak, block = std::move(block)] {
      auto self = weak.lock();
      if (!self) return;
      std::lock_guard lock(self->m_deliveryMutex);
      if (!self->m_deliveryStopped) block(self->m_manager);
    });
  }

  KSDownloadManager::Counters counters() const {
    std::lock_guard lock(m_countersMutex);
    return {m_observerCalls.load(), m_progressSaves.load(), m_progressSaveOffsets, m_largestChunk,
            m_retriesScheduled.load()};
  }

  const QString &identifier() const { return m_identifier; }
  const QString &databasePath() const { return m_databasePath; }
  const QString &partialDirectory() const { return m_partialDirectory; }

private:
  struct Job {
    KSDownloadPtr handle;
    KSDownloadRecord record;
    KSURLConnectionRequestPtr request;
    std::unique_ptr<QFile> file;
    NSTimerPtr retryTimer;
    quint64 generation = 0;
    int failures = 0; // of the current media asset
    int restarts = 0;
    qint64 expectedEnd = -1;
    qint64 savedBytes = 0;
    double savedAt = 0;
    double runStartedAt = 0;
    qint64 runStartBytes = 0;
    bool delivering = false;
    bool sniffing = false; // the body's first bytes are still to be checked for a web page
    QByteArray sniffed;
  };
  using JobPtr = std::shared_ptr<Job>;

  // A transfer request: failures come as answers, so their bodies can be refused unread.
  class TransferRequest final : public KSURLConnectionRequest {
  public:
    using KSURLConnectionRequest::KSURLConnectionRequest;
    bool sendsResponseForHTTPFailures() const override { return true; }
  };

  static KSDownloadPtr handleFor(const KSDownloadRecord &record) {
    auto handle = std::make_shared<KSDownload>(record.persistentIdentifier);
    for (auto it = record.properties.cbegin(); it != record.properties.cend(); ++it)
      handle->setValueForProperty(it.value(), it.key());
    for (const auto &a : record.assets) {
      auto asset = std::make_shared<KSDownloadAsset>(decodeRequest(a.request));
      for (auto it = a.properties.cbegin(); it != a.properties.cend(); ++it)
        asset->setValueForProperty(it.value(), it.key());
      handle->addAssetForType(asset, a.type);
    }
    KSDownload::State state;
    state.phase = record.phase;
    state.failureError = KSDownloadStore::decodeError(record.error);
    state.bytesDownloaded = record.bytesDownloaded;
    state.bytesTotal = record.bytesTotal;
    state.percentComplete = record.phase == KSDownloadPhaseFinished ? 1.0
                            : record.bytesTotal > 0 ? double(record.bytesDownloaded) / double(record.bytesTotal)
                                                    : 0.0;
    handle->setState(state);
    return handle;
  }

  std::vector<int> mediaPositions(const Job &job) const {
    std::vector<int> positions;
    for (size_t i = 0; i < job.record.assets.size(); ++i)
      if (job.record.assets[i].type == KSDownloadAssetTypeMedia) positions.push_back(int(i));
    return positions;
  }

  QString partialPath(const Job &job, int position) const {
    return QStringLiteral("%1/%2-%3.part").arg(m_partialDirectory).arg(job.record.persistentIdentifier).arg(position);
  }

  int currentPosition(const Job &job) const {
    const auto positions = mediaPositions(job);
    return job.record.mediaIndex < int(positions.size()) ? positions[job.record.mediaIndex] : -1;
  }

  void schedule() {
    if (m_stopped) return;
    int running = 0;
    for (const auto &[id, job] : m_jobs)
      if (job->request) ++running;
    std::vector<JobPtr> ordered;
    for (const auto &[id, job] : m_jobs)
      ordered.push_back(job);
    std::sort(ordered.begin(), ordered.end(),
              [](const JobPtr &a, const JobPtr &b) { return a->record.sequence < b->record.sequence; });
    for (const auto &job : ordered) {
      if (running >= kConcurrentTransfers) break;
      if (job->request || job->retryTimer || job->delivering || job->record.phase != KSDownloadPhaseDownloading ||
          job->record.stage != KSDownloadRecord::Stage::Transferring)
        continue;
      start(job);
      if (job->request) ++running;
    }
  }

  void postSchedule() {
    std::weak_ptr<Engine> weak = weak_from_this();
    platform::performOnStoreThread([weak] {
      if (auto self = weak.lock()) self->schedule();
    });
  }

  void start(const JobPtr &job) {
    const int position = currentPosition(*job);
    if (position < 0) {
      fail(*job, storeError(kErrorRefused, QStringLiteral("The job has no media asset left")));
      return;
    }
    auto &asset = job->record.assets[size_t(position)];
    const QString path = partialPath(*job, position);
    qint64 offset = QFileInfo(path).isFile() ? QFileInfo(path).size() : 0;
    if (offset > 0 && asset.etag.isEmpty() && asset.lastModified.isEmpty()) {
      // Nothing to check the partial file against: start over.
      QFile::remove(path);
      offset = 0;
    }
    KSMutableURLRequestProperties properties = decodeRequest(asset.request);
    properties.setAllowedRetryCount(0); // retries are ours, on the clock, and resume
    // The file as it is stored: a range of an encoded body does not line up with the file, and a
    // cut encoded body gives no length to check.
    properties.setValueForHTTPHeaderField(QStringLiteral("identity"), QStringLiteral("Accept-Encoding"));
    if (offset > 0) {
      properties.setValueForHTTPHeaderField(QStringLiteral("bytes=%1-").arg(offset), QStringLiteral("Range"));
      properties.setValueForHTTPHeaderField(asset.etag.isEmpty() ? asset.lastModified : asset.etag,
                                            QStringLiteral("If-Range"));
    }
    auto request = std::make_shared<TransferRequest>(properties);
    const quint64 generation = ++job->generation;
    std::weak_ptr<Engine> weak = weak_from_this();
    const qint64 id = job->record.persistentIdentifier;
    auto current = [weak, id, generation]() -> std::pair<std::shared_ptr<Engine>, JobPtr> {
      auto self = weak.lock();
      if (!self || self->m_stopped) return {};
      const auto found = self->m_jobs.find(id);
      if (found == self->m_jobs.end() || found->second->generation != generation) return {};
      return {self, found->second};
    };
    KSURLConnectionRequest::BodyConsumer consumer;
    consumer.response = [current, offset, position](const KSURLConnectionResponse &head) -> NSErrorPtr {
      auto [self, job] = current();
      if (!self) return platform::urlError(NSURLErrorCancelled, head.URL(), QStringLiteral("cancelled"));
      return self->begin(*job, position, offset, head);
    };
    consumer.pieces = [current](const QList<QByteArray> &pieces) -> NSErrorPtr {
      auto [self, job] = current();
      if (!self) return platform::urlError(NSURLErrorCancelled, NSURL(), QStringLiteral("cancelled"));
      return self->append(*job, pieces);
    };
    request->setBodyConsumer(std::move(consumer));
    job->request = request;
    job->runStartedAt = NSClock::monotonicNow();
    job->runStartBytes = offset;
    job->expectedEnd = -1;
    const bool started = request->startWithConnectionResponseBlock(
        [current](const KSURLConnectionResponsePtr &, const NSErrorPtr &error) {
          auto [self, job] = current();
          if (self) self->ended(job, error);
        });
    if (!started) {
      job->request.reset();
      advanceAsset(*job, storeError(kErrorRefused, QStringLiteral("The asset's request cannot start")));
      postSchedule();
    }
  }

  // The head of an answer: only a 2xx body is kept, a 206 only where the partial file ends and
  // while the file is the one it was.
  NSErrorPtr begin(Job &job, int position, qint64 offset, const KSURLConnectionResponse &head) {
    const qint64 status = head.statusCode();
    // The partial file reaches the end already, or the file shrank: fetch it whole again.
    if (status == 416 && offset > 0)
      return storeError(kErrorRestart, QStringLiteral("The range is past the file's end"));
    if (status < 200 || status > 299)
      return NSError::errorWithDomain(
          KSErrorDomain, KSErrorHTTPFailure,
          {{KSErrorHTTPStatusCodeKey, status},
           {NSLocalizedDescriptionKey, NSHTTPURLResponse::localizedStringForStatusCode(status)}});
    auto &asset = job.record.assets[size_t(position)];
    const QString encoding = head.valueForHeaderField(QStringLiteral("Content-Encoding")).trimmed();
    if (!encoding.isEmpty() && encoding.compare(QLatin1String("identity"), Qt::CaseInsensitive) != 0)
      return storeError(kErrorWrongAnswer, QStringLiteral("The server sent the file encoded (%1)").arg(encoding));
    const bool webPageExpected =
        namesWebPage(
            NSURL::URLWithString(asset.properties.value(KSDownloadAssetPropertyDestinationURL).toString()).path()) ||
        namesWebPage(head.URL().path());
    if (!webPageExpected && isWebPageType(head.valueForHeaderField(QStringLiteral("Content-Type"))))
      return wrongAnswer(head.URL());
    const QString etag = head.valueForHeaderField(QStringLiteral("ETag"));
    qint64 start = 0;
    qint64 total = -1; // the file's length, where the answer says it
    if (status == 206) {
      static const QRegularExpression form(QStringLiteral("^bytes (\\d+)-(\\d+)/(\\d+|\\*)$"));
      const auto match = form.match(head.valueForHeaderField(QStringLiteral("Content-Range")).trimmed());
      if (!match.hasMatch() || match.captured(1).toLongLong() != offset ||
          (!asset.etag.isEmpty() && !etag.isEmpty() && etag != asset.etag))
        return storeError(kErrorRestart, QStringLiteral("The file changed on the server"));
      start = offset;
      if (match.captured(3) != QLatin1String("*")) total = match.captured(3).toLongLong();
    } else {
      bool ok = false;
      const qint64 length = head.valueForHeaderField(QStringLiteral("Content-Length")).toLongLong(&ok);
      if (ok) total = length;
    }
    job.file = std::make_unique<QFile>(partialPath(job, position));
    const auto mode =
        QIODevice::WriteOnly | QIODevice::Unbuffered | (start > 0 ? QIODevice::Append : QIODevice::Truncate);
    if (!job.file->open(mode)) return diskError(job);
    asset.etag = etag;
    asset.lastModified = head.valueForHeaderField(QStringLiteral("Last-Modified"));
    asset.bytes = start;
    job.expectedEnd = total;
    if (total < 0) total = asset.properties.value(KSDownloadAssetPropertyBytesTotal).toLongLong();
    job.record.bytesDownloaded = start;
    job.record.bytesTotal = std::max<qint64>(total, 0);
    job.runStartBytes = start;
    job.sniffing = start == 0 && !webPageExpected;
    job.sniffed.clear();
    job.savedBytes = start;
    job.savedAt = NSClock::monotonicNow();
    save(job);
    publish(job);
    return nullptr;
  }

  // Writes the pieces in order, as few calls as the system allows; false with errno set when
  // they could not all be written.
  static bool writePieces(int fd, const QList<QByteArray> &pieces) {
    if (fd < 0) {
      errno = EBADF;
      return false;
    }
    std::vector<iovec> parts;
    parts.reserve(size_t(pieces.size()));
    for (const QByteArray &piece : pieces)
      if (!piece.isEmpty()) parts.push_back({const_cast<char *>(piece.constData()), size_t(piece.size())});
    for (size_t at = 0; at < parts.size();) {
      const ssize_t written = ::writev(fd, parts.data() + at, int(std::min<size_t>(parts.size() - at, IOV_MAX)));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        if (written == 0) errno = EIO;
        return false;
      }
      for (size_t left = size_t(written); left > 0;) {
        const size_t taken = std::min(left, parts[at].iov_len);
        parts[at].iov_base = static_cast<char *>(parts[at].iov_base) + taken;
        parts[at].iov_len -= taken;
        left -= taken;
        if (parts[at].iov_len == 0) ++at;
      }
    }
    return true;
  }

  NSErrorPtr diskError(Job &job) {
    const int code = errno != 0 ? errno : EIO;
    const QString reason =
        job.file && job.file->error() != QFileDevice::NoError ? job.file->errorString() : qt_error_string(code);
    return NSError::errorWithPOSIXCode(
        code, {{NSLocalizedDescriptionKey,
                code == ENOSPC ? QStringLiteral("The disk is full") : QStringLiteral("Cannot write: ") + reason}});
  }

  NSErrorPtr wrongAnswer(const NSURL &url) {
    NSLog(QStringLiteral("KSDownloadManager: %@ answered with a web page in place of the file"), url.host());
    return storeError(kErrorWrongAnswer, QStringLiteral("The server answered with a web page in place of the file"));
  }

  // The body's first bytes, once there are enough of them (or at its end).
  NSErrorPtr sniff(Job &job, const QByteArray &chunk, bool atEnd) {
    if (!job.sniffing) return nullptr;
    job.sniffed += chunk.left(kSniffLength - job.sniffed.size());
    if (job.sniffed.size() < kSniffLength && !atEnd) return nullptr;
    job.sniffing = false;
    const bool page = looksLikeWebPage(job.sniffed);
    job.sniffed.clear();
    if (!page) return nullptr;
    const int position = currentPosition(job);
    return wrongAnswer(position >= 0 ? decodeRequest(job.record.assets[size_t(position)].request).URL() : NSURL());
  }

  // What arrived together goes to the file in one write.
  NSErrorPtr append(Job &job, const QList<QByteArray> &pieces) {
    if (!job.file) return storeError(kErrorRestart, QStringLiteral("No file"));
    qint64 size = 0;
    for (const QByteArray &piece : pieces) {
      if (auto refused = sniff(job, piece, false)) return refused;
      size += piece.size();
    }
    if (size == 0) return nullptr;
    errno = 0;
    if (!writePieces(job.file->handle(), pieces)) return diskError(job);
    job.record.bytesDownloaded += size;
    {
      std::lock_guard lock(m_countersMutex);
      m_largestChunk = std::max<qint64>(m_largestChunk, size);
    }
    const int position = currentPosition(job);
    if (position >= 0) job.record.assets[size_t(position)].bytes = job.record.bytesDownloaded;
    const double now = NSClock::monotonicNow();
    if (job.record.bytesDownloaded - job.savedBytes >= kSaveEveryBytes || now - job.savedAt >= kSaveEverySeconds) {
      job.savedBytes = job.record.bytesDownloaded;
      job.savedAt = now;
      if (m_store &&
          m_store->updateProgress(job.record.persistentIdentifier, job.record.bytesDownloaded, job.record.bytesTotal)) {
        std::lock_guard lock(m_countersMutex);
        ++m_progressSaves;
        m_progressSaveOffsets.push_back(job.record.bytesDownloaded);
      }
    }
    publish(job);
    return nullptr;
  }

  void ended(const JobPtr &job, NSErrorPtr error) {
    job->request.reset();
    if (job->file) job->file->close();
    job->file.reset();
    const int position = currentPosition(*job);
    if (!error && job->expectedEnd >= 0 && job->record.bytesDownloaded != job->expectedEnd)
      error = storeError(kErrorIncomplete, QStringLiteral("The transfer ended early"));
    if (!error) error = sniff(*job, {}, true);
    job->sniffing = false;
    if (!error) {
      job->record.stage = KSDownloadRecord::Stage::Transferred;
      if (job->record.bytesTotal <= 0) job->record.bytesTotal = job->record.bytesDownloaded;
      save(*job);
      deliver(job);
    } else if (error->domain() == KSErrorDomain && error->code() == kErrorRestart) {
      QFile::remove(partialPath(*job, position));
      job->record.assets[size_t(position)].etag.clear();
      job->record.assets[size_t(position)].lastModified.clear();
      job->record.bytesDownloaded = 0;
      if (++job->restarts > kMaximumRestarts)
        retryOrAdvance(*job, error);
      else
        save(*job);
    } else if (isDiskError(error)) {
      fail(*job, error);
    } else if (isTransient(error)) {
      retryOrAdvance(*job, error);
    } else {
      advanceAsset(*job, error);
    }
    schedule();
  }

  void retryOrAdvance(Job &job, const NSErrorPtr &error) {
    if (job.failures >= int(std::size(kRetryDelays))) {
      advanceAsset(job, error);
      return;
    }
    const double delay = kRetryDelays[job.failures++];
    save(job);
    std::weak_ptr<Engine> weak = weak_from_this();
    const qint64 id = job.record.persistentIdentifier;
    job.retryTimer = NSTimer::scheduledTimerWithTimeInterval(delay, false, [weak, id](const NSTimerPtr &) {
      auto self = weak.lock();
      if (!self || self->m_stopped) return;
      const auto found = self->m_jobs.find(id);
      if (found == self->m_jobs.end()) return;
      found->second->retryTimer.reset();
      self->schedule();
    });
    ++m_retriesScheduled;
  }

  // The current media asset failed for good: the next one, else the job fails.
  void advanceAsset(Job &job, const NSErrorPtr &error) {
    const int position = currentPosition(job);
    if (position >= 0) QFile::remove(partialPath(job, position));
    job.failures = 0;
    job.restarts = 0;
    ++job.record.mediaIndex;
    if (job.record.mediaIndex >= int(mediaPositions(job).size())) {
      fail(job, error);
      return;
    }
    job.record.bytesDownloaded = 0;
    save(job);
    publish(job);
  }

  void fail(Job &job, const NSErrorPtr &error) {
    stopTransfer(job);
    removePartials(job);
    job.record.phase = KSDownloadPhaseFailed;
    job.record.error = KSDownloadStore::encodeError(error);
    job.handle->setFailureError(error);
    NSLog(QStringLiteral("KSDownloadManager: job %@ failed: %@"), QString::number(job.record.persistentIdentifier),
          error ? error->localizedDescription() : QString());
    save(job);
    publish(job);
  }

  void stopTransfer(Job &job) {
    ++job.generation;
    if (job.request) job.request->cancel();
    job.request.reset();
    if (job.file) job.file->close();
    job.file.reset();
    if (job.retryTimer) job.retryTimer->invalidate();
    job.retryTimer.reset();
  }

  void removePartials(Job &job) {
    for (size_t i = 0; i < job.record.assets.size(); ++i)
      QFile::remove(partialPath(job, int(i)));
  }

  void save(Job &job) {
    if (m_store && !m_store->update(job.record))
      NSLog(QStringLiteral("KSDownloadManager: job %@ could not be saved"),
            QString::number(job.record.persistentIdentifier));
  }

  // The handle follows the record; observers hear of it.
  void publish(Job &job) {
    KSDownload::State state;
    state.phase = job.record.phase;
    state.failureError = KSDownloadStore::decodeError(job.record.error);
    state.bytesDownloaded = job.record.bytesDownloaded;
    state.bytesTotal = job.record.bytesTotal;
    if (job.record.phase == KSDownloadPhaseFinished)
      state.percentComplete = 1.0;
    else if (job.record.bytesTotal > 0)
      state.percentComplete = std::clamp(double(job.record.bytesDownloaded) / double(job.record.bytesTotal), 0.0, 1.0);
    const double elapsed = NSClock::monotonicNow() - job.runStartedAt;
    const qint64 moved = job.record.bytesDownloaded - job.runStartBytes;
    if (job.request && elapsed > 0 && moved > 0 && job.record.bytesTotal > 0)
      state.estimatedSecondsRemaining =
          double(std::max<qint64>(job.record.bytesTotal - job.record.bytesDownloaded, 0)) / (double(moved) / elapsed);
    job.handle->setState(state);
    noteChanged(job);
  }

  // --- Delivery ---------------------------------------------------------------------------

  // A crash between the transfer's end and the recorded delivery: deliver again, or take what is
  // in place already.
  void reconcileDelivery(const JobPtr &job) {
    const int position = currentPosition(*job);
    if (position >= 0 && QFileInfo(partialPath(*job, position)).isFile()) {
      deliver(job);
      return;
    }
    const QString destination = position >= 0 ? destinationOf(*job, position) : QString();
    const auto path = confinedDestination(destination);
    const bool placed = job->record.stage == KSDownloadRecord::Stage::Delivered || (path && QFileInfo(*path).isFile());
    if (placed)
      finished(*job);
    else
      fail(*job, storeError(kErrorDelivery, QStringLiteral("The downloaded file was lost")));
  }

  void deliver(const JobPtr &job) {
    const QString kind = job->record.properties.value(KSDownloadPropertyKind).toString();
    if (isMediaKind(kind)) {
      fetchArtworkThenImport(job);
      return;
    }
    const int position = currentPosition(*job);
    const QString partial = partialPath(*job, position);
    const QString destination = destinationOf(*job, position);
    if (kind == KSDownloadKindSoftwareApplication) {
      const QString bundle = job->record.properties.value(KSDownloadPropertyBundleIdentifier).toString();
      const QString version = job->record.properties.value(KSDownloadPropertyBundleVersion).toString();
      auto registry = platform::ServiceRegistry::service<platform::ApplicationRegistry>();
      if (bundle.isEmpty() || !registry || !registry->recordInstalledApplication(bundle, version)) {
        fail(*job, storeError(kErrorDelivery, QStringLiteral("The application could not be recorded as installed")));
        return;
      }
      QFile::remove(partial); // nothing here runs a downloaded package
      finished(*job);
      return;
    }
    if (kind == KSDownloadKindEBook && destination.trimmed().isEmpty()) {
      deliverBookToPurchases(*job, position, partial);
      return;
    }
    const auto path = confinedDestination(destination);
    if (!path) {
      fail(*job, storeError(kErrorDestination, QStringLiteral("The destination is not inside Documents or Caches")));
      return;
    }
    const auto placed = moveIntoPlace(partial, *path);
    if (!placed) {
      fail(*job, storeError(kErrorDelivery, QStringLiteral("The file could not be moved into place")));
      return;
    }
    if (*placed != *path) setDestination(*job, position, *placed);
    finished(*job);
  }

  // The asset's own destination, else the first media asset's (the one callers read back).
  QString destinationOf(const Job &job, int position) const {
    QString destination =
        job.record.assets[size_t(position)].properties.value(KSDownloadAssetPropertyDestinationURL).toString();
    const auto media = mediaPositions(job);
    if (destination.trimmed().isEmpty() && !media.empty())
      destination =
          job.record.assets[size_t(media.front())].properties.value(KSDownloadAssetPropertyDestinationURL).toString();
    return destination;
  }

  // Where the file went, on the delivered asset and on the first media asset.
  void setDestination(Job &job, int position, const QString &path) {
    const QString url = NSURL::fileURLWithPath(path).absoluteString();
    const auto assets = job.handle->allAssets();
    for (const int at : {position, mediaPositions(job).front()}) {
      job.record.assets[size_t(at)].properties.insert(KSDownloadAssetPropertyDestinationURL, url);
      if (size_t(at) < assets.size())
        assets[size_t(at)].second->setValueForProperty(url, KSDownloadAssetPropertyDestinationURL);
    }
    save(job);
  }

  void deliverBookToPurchases(Job &job, int position, const QString &partial) {
    const NSURL source =
        NSURL::URLWithString(job.record.assets[size_t(position)].request.value(QStringLiteral("url")).toString());
    QString name = source.lastPathComponent();
    if (!isSafeComponent(name) || name.startsWith(QLatin1Char('.')))
      name = QString::number(job.record.persistentIdentifier) + QStringLiteral(".epub");
    else if (QFileInfo(name).suffix().isEmpty())
      name += QStringLiteral(".epub");
    const auto placed = moveIntoPlace(partial, QDir(platform::booksPurchasesDirectory()).filePath(name));
    if (!placed) {
      fail(job, storeError(kErrorDelivery, QStringLiteral("The book could not be filed")));
      return;
    }
    const QString fileName = QFileInfo(*placed).fileName();
    QVariantMap entry{{QStringLiteral("Path"), fileName},
                      {QStringLiteral("Name"), job.record.properties.value(KSDownloadPropertyTitle).toString()},
                      {QStringLiteral("Persistent ID"), QString::number(job.record.persistentIdentifier, 16).toUpper()},
                      {QStringLiteral("MIME Type"), QFileInfo(fileName).suffix().toLower() == QLatin1String("pdf")
                                                        ? QStringLiteral("application/pdf")
                                                        : QStringLiteral("application/epub+zip")}};
    const QString artist = job.record.properties.value(KSDownloadPropertyArtistName).toString();
    if (!artist.isEmpty()) entry.insert(QStringLiteral("Artist"), artist);
    const qint64 item = job.record.properties.value(KSDownloadPropertyStoreItemIdentifier).toLongLong();
    if (item > 0) entry.insert(QStringLiteral("Item ID"), QString::number(item, 16).toUpper());
    if (!platform::addBooksPurchasesEntry(entry)) {
      QFile::remove(*placed);
      fail(job, storeError(kErrorDelivery, QStringLiteral("The book could not be entered in the purchases list")));
      return;
    }
    setDestination(job, position, *placed);
    finished(job);
  }

  void fetchArtworkThenImport(const JobPtr &job) {
    int artwork = -1;
    for (size_t i = 0; i < job->record.assets.size(); ++i)
      if (job->record.assets[i].type == KSDownloadAssetTypeArtwork) {
        artwork = int(i);
        break;
      }
    if (artwork < 0) {
      importMedia(*job, {});
      return;
    }
    job->delivering = true;
    auto request = std::make_shared<KSURLConnectionRequest>(decodeRequest(job->record.assets[size_t(artwork)].request));
    std::weak_ptr<Engine> weak = weak_from_this();
    const qint64 id = job->record.persistentIdentifier;
    const bool started = request->startWithConnectionResponseBlock(
        [weak, id](const KSURLConnectionResponsePtr &response, const NSErrorPtr &error) {
          auto self = weak.lock();
          if (!self || self->m_stopped) return;
          const auto found = self->m_jobs.find(id);
          if (found == self->m_jobs.end() || !found->second->delivering) return;
          found->second->delivering = false;
          // Artwork is a nicety: the item goes in without it.
          self->importMedia(*found->second, !error && response ? response->bodyData() : QByteArray());
        });
    if (!started) {
      job->delivering = false;
      importMedia(*job, {});
    }
  }

  void importMedia(Job &job, const QByteArray &artwork) {
    const auto &p = job.record.properties;
    const QString kind = p.value(KSDownloadPropertyKind).toString();
    const bool ours = p.value(KSDownloadPropertyPodcastType).toString() == KSDownloadPodcastTypeLumora;
    const bool video = isVideoKind(kind);
    const MPMediaType type = ours ? (video ? MPMediaTypeVideoITunesU : MPMediaTypeAudioITunesU)
                                  : (video ? MPMediaTypeVideoPodcast : MPMediaTypePodcast);
    QVariantMap properties{{MPMediaItemPropertyMediaType, quint64(type)}};
    const std::pair<QString, QString> names[] = {
        {KSDownloadPropertyTitle, MPMediaItemPropertyTitle},
        {KSDownloadPropertyCollectionName, MPMediaItemPropertyAlbumTitle},
        {KSDownloadPropertyArtistName, MPMediaItemPropertyArtist},
        {KSDownloadPropertyComposerName, MPMediaItemPropertyComposer},
        {KSDownloadPropertyPodcastFeedURL, MPMediaItemPropertyPodcastURL},
        {KSDownloadPropertyPodcastEpisodeGUID, MPMediaItemPropertyPodcastGUID},
    };
    for (const auto &[from, to] : names)
      if (p.contains(from)) properties.insert(to, p.value(from).toString());
    const qint64 storeID = p.value(KSDownloadPropertyStoreItemIdentifier).toLongLong();
    if (storeID > 0) properties.insert(MPMediaItemPropertyStoreID, storeID);
    if (!artwork.isEmpty()) properties.insert(MPMediaItemPropertyArtwork, artwork);
    if (p.contains(KSDownloadPropertyReleaseDate) || p.contains(KSDownloadPropertyLongDescription) ||
        p.contains(KSDownloadPropertyShortDescription)) {
      static std::once_flag once;
      std::call_once(once, [] {
        NSLog(QStringLiteral("KSDownloadManager: the media library keeps no release dates or descriptions; the "
                             "items go in without them"));
      });
    }

    const int position = currentPosition(job);
    const QString partial = partialPath(job, position);
    auto library = MPMediaLibrary::defaultMediaLibrary();
    quint64 item = library ? library->importItem(partial, properties) : 0;
    if (item == 0 && library && properties.remove(MPMediaItemPropertyArtwork) > 0)
      item = library->importItem(partial, properties); // artwork that is no image does not cost the item
    if (item == 0) {
      fail(job, storeError(kErrorDelivery, QStringLiteral("The media library did not take the item")));
      return;
    }
    job.record.properties.insert(KSDownloadPropertyLibraryItemIdentifier, qint64(item));
    job.handle->setValueForProperty(qint64(item), KSDownloadPropertyLibraryItemIdentifier);
    finished(job, partial); // the library holds its own copy
  }

  // `leftover` is removed once the delivery is recorded, and before anyone hears of the end.
  void finished(Job &job, const QString &leftover = {}) {
    job.record.stage = KSDownloadRecord::Stage::Delivered;
    job.record.phase = KSDownloadPhaseFinished;
    job.record.error.clear();
    save(job);
    if (!leftover.isEmpty()) QFile::remove(leftover);
    publish(job);
  }

  // --- Observers ----------------------------------------------------------------------------

  void noteChanged(const Job &job) {
    m_pendingStates.insert(job.record.persistentIdentifier);
    scheduleFlush();
  }

  void noteListChanged() {
    m_pendingList = true;
    scheduleFlush();
  }

  void scheduleFlush() {
    if (m_flushTimer || m_stopped) return;
    const double now = NSClock::monotonicNow();
    const double due = m_lastFlush + kObserverInterval;
    if (now >= due) {
      flush();
      return;
    }
    std::weak_ptr<Engine> weak = weak_from_this();
    m_flushTimer = NSTimer::scheduledTimerWithTimeInterval(due - now, false, [weak](const NSTimerPtr &) {
      auto self = weak.lock();
      if (!self || self->m_stopped) return;
      self->m_flushTimer.reset();
      self->flush();
    });
  }

  void flush() {
    m_lastFlush = NSClock::monotonicNow();
    std::vector<KSDownloadPtr> changed;
    for (const qint64 id : m_pendingStates) {
      const auto found = m_jobs.find(id);
      if (found != m_jobs.end()) changed.push_back(found->second->handle);
    }
    const bool list = m_pendingList;
    m_pendingStates.clear();
    m_pendingList = false;
    if (changed.empty() && !list) return;
    auto self = shared_from_this();
    onObserverQueue([self, changed, list](KSDownloadManager &manager) {
      for (const auto &observer : manager.observersSnapshot()) {
        if (list) {
          observer->downloadManagerDownloadsDidChange(manager);
          ++self->m_observerCalls;
        }
        if (!changed.empty()) {
          observer->downloadManagerDownloadStatesDidChange(manager, changed);
          ++self->m_observerCalls;
        }
      }
    });
  }

  KSDownloadManager &m_manager;
  const QString m_identifier;
  QString m_databasePath;
  QString m_partialDirectory;
  dispatch_queue_t m_queue;

  // Store thread.
  std::unique_ptr<KSDownloadStore> m_store;
  std::map<qint64, JobPtr> m_jobs;
  qint64 m_nextSequence = 1;
  std::set<qint64> m_pendingStates;
  bool m_pendingList = false;
  double m_lastFlush = -1e18;
  NSTimerPtr m_flushTimer;
  bool m_stopped = false;

  // 0 until launchOnce() begins, 1 while it runs, 2 once it has run.
  std::atomic<int> m_launchState = 0;
  std::mutex m_launchMutex;
  std::condition_variable m_launched;

  mutable std::mutex m_listMutex;
  std::vector<KSDownloadPtr> m_list;
  std::recursive_mutex m_deliveryMutex; // an observer may drop the manager inside its call
  bool m_deliveryStopped = false;
  std::atomic<qint64> m_observerCalls = 0;
  std::atomic<qint64> m_progressSaves = 0;
  std::atomic<qint64> m_retriesScheduled = 0;
  mutable std::mutex m_countersMutex; // the two below, written on the store thread, read by tests
  std::vector<qint64> m_progressSaveOffsets;
  qint64 m_largestChunk = 0;
};

namespace {

std::mutex g_enginesMutex;
std::map<QString, std::weak_ptr<KSDownloadManager::Engine>> &liveEngines() {
  static std::map<QString, std::weak_ptr<KSDownloadManager::Engine>> engines;
  return engines;
}

// Runs `work` on the store thread and waits for it (inline when already there).
void onStoreThreadAndWait(const std::function<void()> &work) {
  if (platform::isStoreThread()) {
    work();
    return;
  }
  // Shared by the post, which may never run once the store thread has ended.
  auto done = std::make_shared<std::binary_semaphore>(0);
  auto shared = std::make_shared<std::function<void()>>(work);
  const bool posted = platform::performOnStoreThread([done, shared] {
    (*shared)();
    done->release();
  });
  bool completed = false;
  while (posted && !(completed = done->try_acquire_for(std::chrono::milliseconds(50)))) {
    if (platform::hasStoreThreadEnded()) {
      completed = done->try_acquire();
      break;
    }
  }
  // The store thread ended with the application: nothing else runs the engine any more.
  if (!completed) work();
}

} // namespace

KSDownloadManager::KSDownloadManager(const KSDownloadManagerOptions &options) : m_options(options) {
  const QString identifier = options.persistenceIdentifier();
  if (!isSafeComponent(identifier) || identifier.startsWith(QLatin1Char('.'))) {
    NSLog(QStringLiteral("KSDownloadManager: the persistence identifier \"%@\" is no file name; jobs are refused"),
          identifier);
    return;
  }
  if (options.shouldFilterExternalOriginatedDownloads())
    NSLog(QStringLiteral("KSDownloadManager: every job kept under %@ is listed; external jobs are not told apart"),
          identifier);
  m_engine = std::make_shared<Engine>(*this, identifier);
  {
    std::lock_guard lock(g_enginesMutex);
    liveEngines()[identifier] = m_engine;
  }
  auto engine = m_engine;
  if (!platform::performOnStoreThread([engine] { engine->launchOnce(); })) engine->launchOnce();
}

KSDownloadManager::KSDownloadManager(const KSDownloadManagerOptions &options, SubstituteTag) : m_options(options) {}

KSDownloadManager::~KSDownloadManager() {
  if (!m_engine) return;
  m_engine->stopDelivering();
  auto engine = m_engine;
  onStoreThreadAndWait([engine] { engine->shutdown(); });
  std::lock_guard lock(g_enginesMutex);
  auto &engines = liveEngines();
  const auto found = engines.find(m_engine->identifier());
  if (found != engines.end() && found->second.lock() == m_engine) engines.erase(found);
}

void KSDownloadManager::addObserver(const std::weak_ptr<KSDownloadManagerObserver> &observer) {
  auto strong = observer.lock();
  if (!strong) return;
  std::lock_guard lock(m_observerMutex);
  for (const auto &entry : m_observers)
    if (entry.first == strong.get()) return;
  m_observers.emplace_back(strong.get(), observer);
}

void KSDownloadManager::removeObserver(const KSDownloadManagerObserver *observer) {
  std::lock_guard lock(m_observerMutex);
  std::erase_if(m_observers, [&](const auto &entry) { return entry.first == observer; });
}

std::vector<std::shared_ptr<KSDownloadManagerObserver>> KSDownloadManager::observersSnapshot() const {
  std::lock_guard lock(m_observerMutex);
  std::vector<std::shared_ptr<KSDownloadManagerObserver>> observers;
  for (const auto &entry : m_observers)
    if (auto strong = entry.second.lock()) observers.push_back(std::move(strong));
  return observers;
}

std::vector<KSDownloadPtr> KSDownloadManager::downloads() const {
  return m_engine ? m_engine->list() : std::vector<KSDownloadPtr>{};
}

void KSDownloadManager::addDownloads(const std::vector<KSDownloadPtr> &downloads, Completion completion) {
  auto engine = m_engine;
  if (!engine) {
    if (completion) completion(storeError(kErrorRefused, QStringLiteral("The download manager keeps no jobs")));
    return;
  }
  // Plain names: the lambdas below capture the error, and not every compiler captures a binding.
  const auto added = engine->add(downloads);
  const NSErrorPtr error = added.error;
  const bool listed = added.listed;
  if (!listed) {
    NSLog(QStringLiteral("KSDownloadManager: jobs refused: %@"), error->localizedDescription());
    if (completion) engine->onObserverQueue([completion, error](KSDownloadManager &) { completion(error); });
    return;
  }
  std::weak_ptr<Engine> weak = engine;
  platform::performOnStoreThread([weak, downloads, completion, error] {
    auto self = weak.lock();
    if (!self) return;
    self->addOnStoreThread(downloads);
    if (completion) self->onObserverQueue([completion, error](KSDownloadManager &) { completion(error); });
  });
}

void KSDownloadManager::cancelDownloads(const std::vector<KSDownloadPtr> &downloads, Completion completion) {
  auto engine = m_engine;
  if (!engine) {
    if (completion) completion(storeError(kErrorCannotCancel, QStringLiteral("The download manager keeps no jobs")));
    return;
  }
  std::weak_ptr<Engine> weak = engine;
  platform::performOnStoreThread([weak, downloads, completion] {
    auto self = weak.lock();
    if (!self) return;
    const NSErrorPtr error = self->cancel(downloads);
    if (completion) self->onObserverQueue([completion, error](KSDownloadManager &) { completion(error); });
  });
}

bool KSDownloadManager::canCancelDownload(const KSDownloadPtr &download) const {
  return m_engine && m_engine->canCancel(download);
}

void KSDownloadManager::finishDownloads(const std::vector<KSDownloadPtr> &downloads) {
  std::weak_ptr<Engine> weak = m_engine;
  if (!m_engine) return;
  platform::performOnStoreThread([weak, downloads] {
    if (auto self = weak.lock()) self->finish(downloads);
  });
}

void KSDownloadManager::removePersistenceIdentifier(const QString &identifier) {
  if (!isSafeComponent(identifier) || identifier.startsWith(QLatin1Char('.'))) return;
  std::shared_ptr<Engine> live;
  {
    std::lock_guard lock(g_enginesMutex);
    const auto found = liveEngines().find(identifier);
    if (found != liveEngines().end()) live = found->second.lock();
  }
  if (live) {
    onStoreThreadAndWait([live] { live->forgetAll(); });
    return;
  }
  const QString root = directoryPath(NSLibraryDirectory) + QStringLiteral("/Store/Downloads/");
  for (const QString &suffix :
       {QStringLiteral(".sqlitedb"), QStringLiteral(".sqlitedb-wal"), QStringLiteral(".sqlitedb-shm")})
    QFile::remove(root + identifier + suffix);
  QDir(root + identifier).removeRecursively();
}

KSDownloadManager::Counters KSDownloadManager::counters() const { return m_engine ? m_engine->counters() : Counters{}; }
