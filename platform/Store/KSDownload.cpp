#include "Store/KSDownload.h"

#include <QRandomGenerator>

#include <algorithm>

namespace {

// Random, positive and never 0: unique across launches without a counter to keep.
qint64 freshPersistentIdentifier() {
  qint64 value = 0;
  while (value == 0)
    value = static_cast<qint64>(QRandomGenerator::system()->generate64() & 0x7fffffffffffffffULL);
  return value;
}

} // namespace

KSDownloadAsset::KSDownloadAsset(const KSURLRequestProperties &requestProperties) : m_request(requestProperties) {}

KSURLRequestProperties KSDownloadAsset::requestProperties() const {
  std::lock_guard lock(m_mutex);
  return m_request;
}

NSURL KSDownloadAsset::URL() const {
  std::lock_guard lock(m_mutex);
  return m_request.URL();
}

QVariant KSDownloadAsset::valueForProperty(const QString &property) const {
  std::lock_guard lock(m_mutex);
  return m_properties.value(property);
}

void KSDownloadAsset::setValueForProperty(const QVariant &value, const QString &property) {
  std::lock_guard lock(m_mutex);
  if (value.isValid())
    m_properties.insert(property, value);
  else
    m_properties.remove(property);
}

QVariantMap KSDownloadAsset::properties() const {
  std::lock_guard lock(m_mutex);
  return m_properties;
}

KSDownload::KSDownload() : m_persistentIdentifier(freshPersistentIdentifier()) {}

KSDownload::KSDownload(qint64 persistentIdentifier) : m_persistentIdentifier(persistentIdentifier) {}

QVariant KSDownload::valueForProperty(const QString &property) const {
  std::lock_guard lock(m_mutex);
  return m_properties.value(property);
}

void KSDownload::setValueForProperty(const QVariant &value, const QString &property) {
  std::lock_guard lock(m_mutex);
  if (value.isValid())
    m_properties.insert(property, value);
  else
    m_properties.remove(property);
}

QVariantMap KSDownload::properties() const {
  std::lock_guard lock(m_mutex);
  return m_properties;
}

void KSDownload::addAssetForType(const KSDownloadAssetPtr &asset, const QString &type) {
  if (!asset) return;
  std::lock_guard lock(m_mutex);
  m_assets.emplace_back(type, asset);
}

void KSDownload::removeAsset(const KSDownloadAssetPtr &asset) {
  std::lock_guard lock(m_mutex);
  std::erase_if(m_assets, [&](const auto &entry) { return entry.second == asset; });
}

std::vector<KSDownloadAssetPtr> KSDownload::assetsForType(const QString &type) const {
  std::lock_guard lock(m_mutex);
  std::vector<KSDownloadAssetPtr> assets;
  for (const auto &[assetType, asset] : m_assets)
    if (assetType == type) assets.push_back(asset);
  return assets;
}

std::vector<std::pair<QString, KSDownloadAssetPtr>> KSDownload::allAssets() const {
  std::lock_guard lock(m_mutex);
  return m_assets;
}

KSDownload::State KSDownload::state() const {
  std::lock_guard lock(m_mutex);
  return m_state;
}

QString KSDownload::downloadPhaseIdentifier() const { return state().phase; }
NSErrorPtr KSDownload::failureError() const { return state().failureError; }
qint64 KSDownload::bytesDownloaded() const { return state().bytesDownloaded; }
qint64 KSDownload::bytesTotal() const { return state().bytesTotal; }
double KSDownload::percentComplete() const { return state().percentComplete; }
double KSDownload::estimatedSecondsRemaining() const { return state().estimatedSecondsRemaining; }

void KSDownload::setState(const State &state) {
  std::lock_guard lock(m_mutex);
  m_state = state;
}

void KSDownload::setDownloadPhaseIdentifier(const QString &phase) {
  std::lock_guard lock(m_mutex);
  m_state.phase = phase;
}

void KSDownload::setFailureError(const NSErrorPtr &error) {
  std::lock_guard lock(m_mutex);
  m_state.failureError = error;
}

void KSDownload::setProgress(qint64 bytesDownloaded, qint64 bytesTotal, double percentComplete,
                             double estimatedSecondsRemaining) {
  std::lock_guard lock(m_mutex);
  m_state.bytesDownloaded = bytesDownloaded;
  m_state.bytesTotal = bytesTotal;
  m_state.percentComplete = percentComplete;
  m_state.estimatedSecondsRemaining = estimatedSecondsRemaining;
}
