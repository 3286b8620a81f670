#include "Sync/EDContentCacheLocator.h"

#include "Foundation/NSLog.h"
#include "Library/EDSharedService.h"

QString EDCacheLocatorResult::description() const {
  return QStringLiteral("super: <EDCacheLocatorResult>\nsourceURL: %1\ncacheURL: %2\n")
      .arg(m_sourceURL.absoluteString(), m_cacheURL.absoluteString());
}

EDContentCacheLocator::EDContentCacheLocator() : m_lookupQueue(std::make_shared<NSOperationQueue>()) {}

std::shared_ptr<EDContentCacheLocator> EDContentCacheLocator::sharedInstance() {
  return EDSharedService<EDContentCacheLocator>::get();
}

void EDContentCacheLocator::setSharedInstance(std::shared_ptr<EDContentCacheLocator> locator) {
  EDSharedService<EDContentCacheLocator>::set(std::move(locator));
}

QString EDContentCacheLocator::userAgentString() { return {}; }
NSURL EDContentCacheLocator::assetLocatorURL() { return {}; }
bool EDContentCacheLocator::isCacheableDownloadWithURL(const NSURL &) { return false; }

void EDContentCacheLocator::lookupCacheURLWithSourceURL(const NSURL &, LookupCompletion completion) {
  NSLogString("EDContentCacheLocator: lookup not built yet");
  if (completion) completion(nullptr, nullptr);
}

void EDContentCacheLocator::queryCachingServerCapabilitiesWithURL(const NSURL &, CapabilitiesCompletion completion) {
  if (completion) completion(std::nullopt);
}

bool EDContentCacheLocator::isCachingServerCapableWithVersion(const QVariant &) { return false; }
QByteArray EDContentCacheLocator::requestBodyWithSourceURL(const NSURL &) { return {}; }

void EDContentCacheLocator::addDownloadThroughCachingServer(const std::shared_ptr<KSDownload> &, const NSURL &, quint64,
                                                            const std::shared_ptr<KSDownloadManager> &) {
  NSLogString("EDContentCacheLocator: addDownloadThroughCachingServer not built yet; the job is dropped");
}
