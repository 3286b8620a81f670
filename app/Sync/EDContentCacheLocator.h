#pragma once
// Finds a caching server on the device's network that holds a copy of a download, and puts it in
// front of the job's source. From OS 8.0 the platform's caching-server locator is asked; below it
// the asset-locator web service. Every failure leaves the job as it was: the download then loads
// from its source. Answers of servers only ever redirect the one download to another http(s)
// host and port; the rest of the URL stays the source's.

#include "Foundation/NSError.h"
#include "Foundation/NSOperation.h"
#include "Foundation/NSURL.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class KSDownload;
class KSDownloadManager;

inline const QString kEDContentCacheLocatorErrorDomain = QStringLiteral("EDContentCacheLocator");
inline const QString kEDLocalCachingServerHostWhiteListBagKey =
    QStringLiteral("ostrane-local-caching-server-host-white-list");

class EDCacheLocatorResult {
public:
  const NSURL &sourceURL() const { return m_sourceURL; }
  void setSourceURL(const NSURL &url) { m_sourceURL = url; }
  // Where to load the content from on the caching server; nil when no usable server was found.
  const NSURL &cacheURL() const { return m_cacheURL; }
  void setCacheURL(const NSURL &url) { m_cacheURL = url; }
  QString description() const;

private:
  NSURL m_sourceURL;
  NSURL m_cacheURL;
};
using EDCacheLocatorResultPtr = std::shared_ptr<EDCacheLocatorResult>;

class EDContentCacheLocator : public std::enable_shared_from_this<EDContentCacheLocator> {
public:
  // Exactly one call: a result (maybe without cacheURL) and no error, or no result and an error
  // (which may be nil after a failed request). On the lookup queue or the platform locator's thread.
  using LookupCompletion = std::function<void(const EDCacheLocatorResultPtr &result, const NSErrorPtr &error)>;
  // The server's capabilities dictionary, or nothing.
  using CapabilitiesCompletion = std::function<void(const std::optional<QVariantMap> &capabilities)>;

  EDContentCacheLocator();
  virtual ~EDContentCacheLocator() = default;
  // The one locator, never nil; tests put a double in its place.
  static std::shared_ptr<EDContentCacheLocator> sharedInstance();
  static void setSharedInstance(std::shared_ptr<EDContentCacheLocator> locator);

  // "<bundle name>/<short version>", built once.
  static QString userAgentString();
  // The asset-locator web service's address ("https://<host>/assetlocator").
  static NSURL assetLocatorURL();

  // Whether the URL's host matches one of the store bag's caching-server host patterns; NO
  // without a host or without patterns.
  static bool isCacheableDownloadWithURL(const NSURL &url);

  virtual void lookupCacheURLWithSourceURL(const NSURL &sourceURL, LookupCompletion completion);
  void queryCachingServerCapabilitiesWithURL(const NSURL &serverURL, CapabilitiesCompletion completion);
  // YES for "developer-build" (any case), a major above 87, or major 79 with a minor above 7.
  static bool isCachingServerCapableWithVersion(const QVariant &version);
  // The asset-locator request's JSON; empty for a nil URL.
  static QByteArray requestBodyWithSourceURL(const NSURL &sourceURL);
  // The device's first IPv4 address other than 0.0.0.0 and 127.0.0.1, else its first IPv6 address
  // that is neither unspecified, loopback nor link-local; nil for none.
  static QString clientLocalAddress();

  // What the material downloader does with a cacheable job: looks the source up and, when a
  // caching server can deliver it, puts a media asset for the server before the job's media assets
  // (same destination; byte total when fileSize is not 0). Then hands the job to the manager, in
  // every case exactly once, from the thread the lookup answers on. The manager is held weakly.
  void addDownloadThroughCachingServer(const std::shared_ptr<KSDownload> &download, const NSURL &sourceURL,
                                       quint64 fileSize, const std::shared_ptr<KSDownloadManager> &manager);

  // The completion queue of the locator's web requests.
  const NSOperationQueuePtr &lookupQueue() const { return m_lookupQueue; }

private:
  void lookupWithDeviceLocator(const NSURL &sourceURL, LookupCompletion completion);
  static void putCachingServerFirst(const std::shared_ptr<KSDownload> &download, const NSURL &cacheURL,
                                    quint64 fileSize);

  NSOperationQueuePtr m_lookupQueue;
};
