#include "FakeDownloadManager.h"

#include <algorithm>

namespace lumora::test {

FakeDownloadManager::FakeDownloadManager(const KSDownloadManagerOptions &options)
    : KSDownloadManager(options, SubstituteTag{}) {}

std::vector<KSDownloadPtr> FakeDownloadManager::downloads() const {
  std::lock_guard lock(m_mutex);
  return m_downloads;
}

void FakeDownloadManager::addDownloads(const std::vector<KSDownloadPtr> &downloads, Completion completion) {
  NSErrorPtr error;
  {
    std::lock_guard lock(m_mutex);
    error = m_addError;
    for (const auto &download : downloads) {
      if (!download) continue;
      m_log << QStringLiteral("add %1").arg(download->persistentIdentifier());
      m_added.push_back(download);
      if (error) continue;
      download->setDownloadPhaseIdentifier(KSDownloadPhaseDownloading);
      if (std::find(m_downloads.begin(), m_downloads.end(), download) == m_downloads.end())
        m_downloads.push_back(download);
    }
  }
  if (completion) completion(error);
}

void FakeDownloadManager::cancelDownloads(const std::vector<KSDownloadPtr> &downloads, Completion completion) {
  NSErrorPtr error;
  std::vector<KSDownloadPtr> cancellable;
  {
    std::lock_guard lock(m_mutex);
    error = m_cancelError;
    for (const auto &download : downloads) {
      if (!download) continue;
      m_log << QStringLiteral("cancel %1").arg(download->persistentIdentifier());
      m_canceled << download->persistentIdentifier();
      cancellable.push_back(download);
    }
  }
  if (!error)
    for (const auto &download : cancellable)
      if (canCancelDownload(download)) download->setDownloadPhaseIdentifier(KSDownloadPhaseCanceled);
  if (completion) completion(error);
}

bool FakeDownloadManager::canCancelDownload(const KSDownloadPtr &download) const {
  if (!download) return false;
  std::lock_guard lock(m_mutex);
  const auto known = std::find_if(m_downloads.begin(), m_downloads.end(), [&](const KSDownloadPtr &d) {
    return d->persistentIdentifier() == download->persistentIdentifier();
  });
  if (known == m_downloads.end()) return false;
  const auto set = m_canCancel.constFind(download->persistentIdentifier());
  if (set != m_canCancel.constEnd()) return *set;
  const QString phase = (*known)->downloadPhaseIdentifier();
  return phase == KSDownloadPhaseDownloading || phase == KSDownloadPhaseFailed;
}

void FakeDownloadManager::finishDownloads(const std::vector<KSDownloadPtr> &downloads) {
  std::lock_guard lock(m_mutex);
  for (const auto &download : downloads) {
    if (!download) continue;
    const qint64 id = download->persistentIdentifier();
    m_log << QStringLiteral("finish %1").arg(id);
    m_finished << id;
    std::erase_if(m_downloads, [&](const KSDownloadPtr &d) { return d->persistentIdentifier() == id; });
  }
}

void FakeDownloadManager::insertDownload(const KSDownloadPtr &download) {
  if (!download) return;
  std::lock_guard lock(m_mutex);
  if (std::find(m_downloads.begin(), m_downloads.end(), download) == m_downloads.end()) m_downloads.push_back(download);
}

KSDownloadPtr FakeDownloadManager::downloadWithIdentifier(qint64 persistentIdentifier) const {
  std::lock_guard lock(m_mutex);
  for (const auto &download : m_downloads)
    if (download->persistentIdentifier() == persistentIdentifier) return download;
  return nullptr;
}

void FakeDownloadManager::setPhase(const KSDownloadPtr &download, const QString &phase, const NSErrorPtr &error) {
  download->setDownloadPhaseIdentifier(phase);
  download->setFailureError(error);
}

void FakeDownloadManager::setProgress(const KSDownloadPtr &download, qint64 bytesDownloaded, qint64 bytesTotal,
                                      double percentComplete, double estimatedSecondsRemaining) {
  if (percentComplete < 0) percentComplete = bytesTotal > 0 ? double(bytesDownloaded) / double(bytesTotal) : 0.0;
  download->setProgress(bytesDownloaded, bytesTotal, percentComplete, estimatedSecondsRemaining);
}

void FakeDownloadManager::setCanCancel(const KSDownloadPtr &download, bool canCancel) {
  std::lock_guard lock(m_mutex);
  m_canCancel.insert(download->persistentIdentifier(), canCancel);
}

void FakeDownloadManager::setAddError(const NSErrorPtr &error) {
  std::lock_guard lock(m_mutex);
  m_addError = error;
}

void FakeDownloadManager::setCancelError(const NSErrorPtr &error) {
  std::lock_guard lock(m_mutex);
  m_cancelError = error;
}

void FakeDownloadManager::fireDownloadStatesDidChange(std::vector<KSDownloadPtr> downloads) {
  if (downloads.empty()) downloads = this->downloads();
  for (const auto &observer : observersSnapshot())
    observer->downloadManagerDownloadStatesDidChange(*this, downloads);
}

void FakeDownloadManager::fireDownloadsDidChange() {
  for (const auto &observer : observersSnapshot())
    observer->downloadManagerDownloadsDidChange(*this);
}

QStringList FakeDownloadManager::callLog() const {
  std::lock_guard lock(m_mutex);
  return m_log;
}

std::vector<KSDownloadPtr> FakeDownloadManager::addedDownloads() const {
  std::lock_guard lock(m_mutex);
  return m_added;
}

QList<qint64> FakeDownloadManager::canceledIdentifiers() const {
  std::lock_guard lock(m_mutex);
  return m_canceled;
}

QList<qint64> FakeDownloadManager::finishedIdentifiers() const {
  std::lock_guard lock(m_mutex);
  return m_finished;
}

} // namespace lumora::test
