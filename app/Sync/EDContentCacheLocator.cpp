#include "Sync/EDContentCacheLocator.h"

#include "Categories/NSData+QVAdditions.h"
#include "Categories/NSURL+QVAdditions.h"
#include "Device/QVDevice.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURLComponents.h"
#include "Foundation/NSURLConnection.h"
#include "Foundation/NSURLError.h"
#include "Library/EDSharedService.h"
#include "Library/EDUtil.h"
#include "Network/EDStoreBagController.h"
#include "Services/ContentCache/ContentCacheLocatorService.h"
#include "Services/ServiceRegistry.h"
#include "Store/KSDownload.h"
#include "Store/KSDownloadManager.h"

#include <QRegularExpression>

namespace {

constexpr double kLookupTimeout = 60.0;
const QString kAssetLocatorURLString = QStringLiteral("https://locator.other.test/assetlocator");

bool isWebScheme(const QString &scheme) {
  return scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ||
         scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// The source URL sent to the server an answer names: only the scheme (http or https), host and
// port come from the answer, so a server can never point a download at another path, another
// scheme or a user of its choosing. Nil when the answer is no http(s) URL with a host.
NSURL sourceURLOnServer(const NSURL &sourceURL, const NSURL &answer) {
  if (answer.isNil() || !isWebScheme(answer.scheme()) || answer.host().isEmpty()) return {};
  const auto server = NSURLComponents::componentsWithURL(answer, true);
  auto source = NSURLComponents::componentsWithURL(sourceURL, true);
  if (!server || !source) return {};
  source->setScheme(server->scheme().toLower());
  source->setPercentEncodedUser({});
  source->setPercentEncodedPassword({});
  source->setPercentEncodedHost(server->percentEncodedHost());
  source->setPort(server->port());
  return source->URL();
}

NSMutableURLRequest locatorRequest(const NSURL &url) {
  NSMutableURLRequest request(url, NSURLRequestReloadIgnoringLocalCacheData, kLookupTimeout);
  request.setValueForHTTPHeaderField(EDContentCacheLocator::userAgentString(), QStringLiteral("User-Agent"));
  return request;
}

NSInteger statusOf(const NSURLResponsePtr &response) {
  const auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
  return http ? http->statusCode() : 0;
}

NSErrorPtr locatorError(const QString &description) {
  return NSError::errorWithDomain(kEDContentCacheLocatorErrorDomain, -1, {{NSLocalizedDescriptionKey, description}});
}

bool isLinkLocalIPv6(const QString &address) {
  bool ok = false;
  const uint first = address.section(QLatin1Char(':'), 0, 0).toUInt(&ok, 16);
  return ok && (first & 0xffc0) == 0xfe80;
}

} // namespace

QString EDCacheLocatorResult::description() const {
  return QStringLiteral("super: <EDCacheLocatorResult: %1>\nsourceURL: %2\ncacheURL: %3\n")
      .arg(QString::number(quintptr(this), 16),
           m_sourceURL.isNil() ? QStringLiteral("(null)") : m_sourceURL.absoluteString(),
           m_cacheURL.isNil() ? QStringLiteral("(null)") : m_cacheURL.absoluteString());
}

EDContentCacheLocator::EDContentCacheLocator() : m_lookupQueue(std::make_shared<NSOperationQueue>()) {}

std::shared_ptr<EDContentCacheLocator> EDContentCacheLocator::sharedInstance() {
  return EDSharedService<EDContentCacheLocator>::get();
}

void EDContentCacheLocator::setSharedInstance(std::shared_ptr<EDContentCacheLocator> locator) {
  EDSharedService<EDContentCacheLocator>::set(std::move(locator));
}

QString EDContentCacheLocator::userAgentString() {
  static const QString agent = [] {
    const auto bundle = NSBundle::mainBundle();
    return QStringLiteral("%1/%2").arg(
        bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString(),
        bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString());
  }();
  return agent;
}

NSURL EDContentCacheLocator::assetLocatorURL() { return NSURL::URLWithString(kAssetLocatorURLString); }

bool EDContentCacheLocator::isCacheableDownloadWithURL(const NSURL &url) {
  const QString host = url.host();
  if (host.isEmpty()) return false;
  const QVariant patterns =
      EDStoreBagController::sharedInstance()->cachedValueForKey(kEDLocalCachingServerHostWhiteListBagKey);
  if (patterns.typeId() != QMetaType::QVariantList && patterns.typeId() != QMetaType::QStringList) return false;
  for (const QVariant &pattern : patterns.toList()) {
    if (pattern.typeId() != QMetaType::QString) continue;
    const QRegularExpression expression(pattern.toString());
    if (!expression.isValid()) {
      NSLog("EDContentCacheLocator: caching-server host pattern %@ does not compile: %@", pattern.toString(),
            expression.errorString());
      continue;
    }
    if (expression.match(host).hasMatch()) return true;
  }
  return false;
}

QString EDContentCacheLocator::clientLocalAddress() {
  const auto addresses =
      platform::ServiceRegistry::service<platform::ContentCacheLocatorService>()->networkInterfaceAddresses();
  if (!addresses) return {};
  QString ipv6;
  for (const auto &entry : *addresses) {
    if (entry.interfaceName.isEmpty() || entry.address.isEmpty()) continue;
    if (entry.family == 4) {
      if (entry.address != QLatin1String("0.0.0.0") && entry.address != QLatin1String("127.0.0.1"))
        return entry.address;
    } else if (ipv6.isNull() && entry.address != QLatin1String("::") && entry.address != QLatin1String("::1") &&
               !isLinkLocalIPv6(entry.address)) {
      ipv6 = entry.address;
    }
  }
  return ipv6;
}

QByteArray EDContentCacheLocator::requestBodyWithSourceURL(const NSURL &sourceURL) {
  if (sourceURL.isNil()) return {};
  const QString source = sourceURL.absoluteString();
  QVariantMap body{{QStringLiteral("assets"), QVariantList{QVariantMap{{QStringLiteral("asset-id"), source},
                                                                       {QStringLiteral("asset-url"), source}}}}};
  if (const QString address = clientLocalAddress(); !address.isEmpty())
    body.insert(QStringLiteral("client-local-address"), address);
  NSErrorPtr error;
  QByteArray data = NSJSONSerialization::dataWithJSONObject(body, 0, &error);
  QV::logRecursively(error);
  return data;
}

bool EDContentCacheLocator::isCachingServerCapableWithVersion(const QVariant &version) {
  if (version.typeId() != QMetaType::QString) return false;
  const QString text = version.toString().toLower();
  if (text.isEmpty()) return false;
  if (text == QLatin1String("developer-build")) return true;
  const QStringList parts = text.split(QLatin1Char('.'));
  const long long major = NSString::longLongValue(parts.value(0));
  const long long minor = parts.size() > 1 ? NSString::longLongValue(parts.at(1)) : 0;
  return major > 87 || (major == 79 && minor > 7);
}

void EDContentCacheLocator::queryCachingServerCapabilitiesWithURL(const NSURL &serverURL,
                                                                  CapabilitiesCompletion completion) {
  const auto server = NSURLComponents::componentsWithURL(serverURL, true);
  if (!server || server->host().isEmpty() || server->scheme().isEmpty()) {
    if (completion) completion(std::nullopt);
    return;
  }
  NSURLComponents capabilities;
  capabilities.setScheme(server->scheme());
  capabilities.setPercentEncodedHost(server->percentEncodedHost());
  capabilities.setPort(server->port());
  capabilities.setPath(QStringLiteral("/capabilities"));
  NSURLConnection::sendAsynchronousRequest(
      locatorRequest(capabilities.URL()), m_lookupQueue,
      [completion = std::move(completion)](const NSURLResponsePtr &response, const QByteArray &data,
                                           const NSErrorPtr &) {
        if (!completion) return;
        if (statusOf(response) == 200) {
          const QVariant plist = NSPropertyListSerialization::propertyListWithData(data);
          if (plist.typeId() == QMetaType::QVariantMap) return completion(plist.toMap());
        }
        completion(std::nullopt);
      });
}

void EDContentCacheLocator::lookupCacheURLWithSourceURL(const NSURL &sourceURL, LookupCompletion completion) {
  if (!completion) completion = [](const EDCacheLocatorResultPtr &, const NSErrorPtr &) {};
  if (QVSystemVersionAtLeast8_0()) return lookupWithDeviceLocator(sourceURL, std::move(completion));

  const QByteArray body = requestBodyWithSourceURL(sourceURL);
  if (body.isEmpty()) {
    completion(nullptr, locatorError(QStringLiteral("Bad argument. %1").arg(sourceURL.absoluteString())));
    return;
  }
  NSMutableURLRequest request = locatorRequest(assetLocatorURL());
  request.setHTTPMethod(QStringLiteral("POST"));
  request.setHTTPBody(body);
  request.setValueForHTTPHeaderField(QStringLiteral("application/json"), QStringLiteral("Content-Type"));
  request.setValueForHTTPHeaderField(QStringLiteral("2"), QStringLiteral("X-Server-Protocol-Version"));
  request.setValueForHTTPHeaderField(QStringLiteral("close"), QStringLiteral("Connection"));
  NSURLConnection::sendAsynchronousRequest(
      request, m_lookupQueue,
      [sourceURL, completion](const NSURLResponsePtr &response, const QByteArray &data, const NSErrorPtr &error) {
        if (statusOf(response) != 200) return completion(nullptr, error);
        NSErrorPtr parseError;
        const QVariant answer = NSJSONSerialization::JSONObjectWithData(data, 0, &parseError);
        if (parseError) QV::logRecursively(parseError);
        if (parseError || answer.typeId() != QMetaType::QVariantMap)
          return completion(nullptr, locatorError(QStringLiteral("Unexpected response JSON error")));
        const QVariant entry = EDUtil::valueOrNilForKey(
            sourceURL.absoluteString(), EDUtil::valueOrNilForKey(QStringLiteral("assets"), answer.toMap()).toMap());
        if (entry.typeId() != QMetaType::QVariantMap) return completion(nullptr, nullptr);
        auto result = std::make_shared<EDCacheLocatorResult>();
        result->setSourceURL(sourceURL);
        const QVariant local = EDUtil::valueOrNilForKey(QStringLiteral("local-cdn-url"), entry.toMap());
        if (local.typeId() == QMetaType::QString && !local.toString().isEmpty()) {
          const NSURL localURL = NSURL::URLWithString(local.toString());
          const QVariant version =
              QV::percentEncodedStringToDictionary(localURL.query()).value(QStringLiteral("version"));
          if (isCachingServerCapableWithVersion(version)) result->setCacheURL(sourceURLOnServer(sourceURL, localURL));
        }
        completion(result, nullptr);
      });
}

void EDContentCacheLocator::lookupWithDeviceLocator(const NSURL &sourceURL, LookupCompletion completion) {
  const auto service = platform::ServiceRegistry::service<platform::ContentCacheLocatorService>();
  service->locateCacheURLForSourceURL(
      sourceURL, kLookupTimeout,
      [weak = weak_from_this(), sourceURL, completion = std::move(completion)](const NSURL &cacheURL,
                                                                               const NSErrorPtr &error) {
        if (cacheURL.isNil() || error) return completion(nullptr, error);
        const auto self = weak.lock();
        if (!self)
          return completion(nullptr,
                            platform::urlError(NSURLErrorCancelled, sourceURL, QStringLiteral("locator gone")));
        auto result = std::make_shared<EDCacheLocatorResult>();
        result->setSourceURL(sourceURL);
        self->queryCachingServerCapabilitiesWithURL(
            cacheURL, [result, sourceURL, cacheURL, completion](const std::optional<QVariantMap> &capabilities) {
              const QVariant queryParameters =
                  capabilities ? EDUtil::valueOrNilForKey(
                                     QStringLiteral("query-parameters"),
                                     EDUtil::valueOrNilForKey(QStringLiteral("capabilities"), *capabilities).toMap())
                               : QVariant();
              if (queryParameters.typeId() == QMetaType::Bool && queryParameters.toBool())
                result->setCacheURL(sourceURLOnServer(sourceURL, cacheURL));
              completion(result, nullptr);
            });
      });
}

void EDContentCacheLocator::addDownloadThroughCachingServer(const KSDownloadPtr &download, const NSURL &sourceURL,
                                                            quint64 fileSize,
                                                            const std::shared_ptr<KSDownloadManager> &manager) {
  if (!download) return;
  std::weak_ptr<KSDownloadManager> weakManager = manager;
  lookupCacheURLWithSourceURL(
      sourceURL, [download, weakManager, fileSize](const EDCacheLocatorResultPtr &result, const NSErrorPtr &error) {
        if (error) {
          NSLog("EDContentCacheLocator: no caching server for the download (%@ %@): %@", error->domain(),
                QString::number(error->code()), error->localizedDescription());
        } else if (result && !result->cacheURL().isNil()) {
          putCachingServerFirst(download, result->cacheURL(), fileSize);
        }
        if (const auto manager = weakManager.lock())
          manager->addDownloads({download});
        else
          NSLogString(QStringLiteral("EDContentCacheLocator: the download manager is gone; the job is not queued"));
      });
}

void EDContentCacheLocator::putCachingServerFirst(const KSDownloadPtr &download, const NSURL &cacheURL,
                                                  quint64 fileSize) {
  const std::vector<KSDownloadAssetPtr> media = download->assetsForType(KSDownloadAssetTypeMedia);
  auto asset = std::make_shared<KSDownloadAsset>(KSURLRequestProperties(cacheURL));
  asset->setValueForProperty(true, KSDownloadAssetPropertyIsLocalCacheServer);
  if (!media.empty()) {
    const QVariant destination = media.front()->valueForProperty(KSDownloadAssetPropertyDestinationURL);
    if (destination.isValid()) asset->setValueForProperty(destination, KSDownloadAssetPropertyDestinationURL);
  }
  if (fileSize != 0) asset->setValueForProperty(qulonglong(fileSize), KSDownloadAssetPropertyBytesTotal);
  for (const auto &old : media)
    download->removeAsset(old);
  download->addAssetForType(asset, KSDownloadAssetTypeMedia);
  for (const auto &old : media)
    download->addAssetForType(old, KSDownloadAssetTypeMedia);
}
