#include "Store/KSDownloadManager.h"

#include "Foundation/NSLog.h"
#include "Store/KSURLConnectionRequest.h"

class KSDownloadManager::Engine {};

namespace {

NSErrorPtr notBuiltError() {
  return NSError::errorWithDomain(
      KSErrorDomain, 1,
      {{QStringLiteral("NSLocalizedDescription"), QStringLiteral("The download manager is not built yet")}});
}

} // namespace

KSDownloadManager::KSDownloadManager(const KSDownloadManagerOptions &options) : m_options(options) {
  NSLog(QStringLiteral("KSDownloadManager: transfers are not built yet; jobs are refused"));
}

KSDownloadManager::KSDownloadManager(const KSDownloadManagerOptions &options, SubstituteTag) : m_options(options) {}

KSDownloadManager::~KSDownloadManager() = default;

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

std::vector<KSDownloadPtr> KSDownloadManager::downloads() const { return {}; }

void KSDownloadManager::addDownloads(const std::vector<KSDownloadPtr> &downloads, Completion completion) {
  (void)downloads;
  if (completion) completion(notBuiltError());
}

void KSDownloadManager::cancelDownloads(const std::vector<KSDownloadPtr> &downloads, Completion completion) {
  (void)downloads;
  if (completion) completion(notBuiltError());
}

bool KSDownloadManager::canCancelDownload(const KSDownloadPtr &download) const {
  (void)download;
  return false;
}

void KSDownloadManager::finishDownloads(const std::vector<KSDownloadPtr> &downloads) { (void)downloads; }

void KSDownloadManager::removePersistenceIdentifier(const QString &identifier) { (void)identifier; }
