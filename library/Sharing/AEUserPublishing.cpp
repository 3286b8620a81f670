#include "Sharing/AEUserPublishing.h"

#include "Device/QVDevice.h"
#include "Logging/QVLogger.h"
#include "Sharing/QVHTMLSanitizer.h"

#include "Foundation/NSBundle.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSURLConnection.h"
#include "Foundation/NSURLResponse.h"
#include "Store/KSLookupRequest.h"

#include <QFile>
#include <QStringDecoder>

#include <cassert>

namespace {
const QString kEmailBodyPrefix = QStringLiteral("kEmailBodyPrefix");
const QString kStoreURLPrefix = QStringLiteral("kStoreURLPrefix");
const QString kStoreShortURLPrefix = QStringLiteral("kStoreShortURLPrefix");
constexpr double kLookupWait = 2.0;
// The tell-a-friend page is read whole into memory: past this it is no mail block.
constexpr long long kMaximumPageBytes = 1024 * 1024;
} // namespace

AEUserPublishing::AEUserPublishing()
    : m_cache(std::make_shared<Cache>()), m_queue(dispatch_queue_create("downloadStoreURL")) {}

AEUserPublishing::~AEUserPublishing() = default;

AEUserPublishing &AEUserPublishing::sharedInstance() {
  static AEUserPublishing shared;
  return shared;
}

bool AEUserPublishing::isStoreItem(const QString &storeID) {
  bool ok = false;
  const qulonglong value = storeID.trimmed().toULongLong(&ok);
  return ok && value != 0;
}

QString AEUserPublishing::keyForPrefix(const QString &prefix, const QString &storeID) {
  return prefix + u'~' + storeID;
}

bool AEUserPublishing::isDownloadEnabled(const QString &storeID, AEUserPublishingDataSource *dataSource) {
  return !dataSource || dataSource->userPublishingIsDownloadEnabled(*this, storeID);
}

// MARK: - Book information

QString AEUserPublishing::bookInfoHTMLForStoreID(const QString &storeID, AEUserPublishingDataSource *dataSource) {
  if (isStoreItem(storeID)) {
    const QString key = keyForPrefix(kEmailBodyPrefix, storeID);
    if (const QString cached = m_cache->objectForKey(key); !cached.isNull()) return cached;
    const QString body = downloadedEmailBody(storeID, dataSource);
    if (!body.isNull()) {
      m_cache->setObject(body, key);
      return body;
    }
  }
  return dataSource ? generatedEmailBody(storeID, dataSource) : QString();
}

QString AEUserPublishing::tableOfPage(const QString &page) {
  const qsizetype start = page.indexOf(QLatin1String("<table"), 0, Qt::CaseInsensitive);
  if (start < 0 || start + 6 >= page.size()) return {};
  const QString closing = QStringLiteral("</table>");
  const qsizetype end = page.indexOf(closing, start, Qt::CaseInsensitive);
  // A page that ends with its closing tag still holds the whole table.
  if (end < 0) return {};
  return page.mid(start, end + closing.size() - start);
}

QString AEUserPublishing::downloadedEmailBody(const QString &storeID, AEUserPublishingDataSource *dataSource) {
  if (!isDownloadEnabled(storeID, dataSource)) return {};
  const QString table = tableOfPage(downloadEmailContent(storeID));
  if (table.isNull()) return {};
  // Store markup goes into mail and print documents: nothing in it may run.
  return QV::sanitizedHTML(table);
}

QString AEUserPublishing::downloadEmailContent(const QString &storeID) {
  NSURL url;
  if (QVSystemVersionAtLeast6_0())
    url = downloadedStoreURL(storeID, KSLookupKeyProfileProduct, QStringLiteral("tellAFriendMessageContentsUrl"),
                             nullptr);
  if (url.isNil())
    url = NSURL::URLWithString(
        QStringLiteral("https://%1/Servalon/QFUserPublishing.svx/wa/tellAFriendEmailBody?displayable-kind=25&id=%2")
            .arg(m_userPublishingHost, storeID.trimmed()));
  NSURLRequest request(url, NSURLRequestUseProtocolCachePolicy, m_timeoutInterval);
  NSURLResponsePtr response;
  NSErrorPtr error;
  const QByteArray data = NSURLConnection::sendSynchronousRequest(request, &response, &error, kMaximumPageBytes);
  if (error || data.isEmpty()) return {};
  const auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
  if (!http || http->statusCode() != 200) return {};
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(data);
  if (decoder.hasError()) return {};
  const qsizetype html = text.indexOf(QLatin1String("<html"));
  return html >= 0 ? text.mid(html) : text;
}

QString AEUserPublishing::generatedEmailBody(const QString &storeID, AEUserPublishingDataSource *dataSource) {
  if (!dataSource->userPublishingIsLocalGenerationEnabled(*this, storeID)) return {};
  QFile file(NSBundle::mainBundle()->pathForResource(QStringLiteral("AEAssetInfo"), QStringLiteral("tmpl")));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString body = decoder.decode(file.readAll());
  if (decoder.hasError()) return {};
  const QString author = dataSource->userPublishingAssetAuthor(*this, storeID);
  const QString title = dataSource->userPublishingAssetTitle(*this, storeID);
  const NSURL storeURL = dataSource->userPublishingStoreURL(*this, storeID);
  const QString category = dataSource->userPublishingAssetCategory(*this, storeID);
  // The caller's texts are text, not markup.
  if (!author.isEmpty()) {
    QString format = NSLocalizedString(QStringLiteral("Email_By_Author"));
    if (format.isEmpty() || format == QLatin1String("Email_By_Author")) format = QStringLiteral("By %@");
    body.replace(QStringLiteral("<!-- %%AUTHOR%% -->"), format.replace(QStringLiteral("%@"), author.toHtmlEscaped()));
  }
  if (!title.isEmpty()) {
    QString shown = title.toHtmlEscaped();
    if (!storeURL.isNil())
      shown = QStringLiteral("<a href=\"%1\">%2</a>").arg(storeURL.absoluteString().toHtmlEscaped(), shown);
    body.replace(QStringLiteral("<!-- %%TITLE%% -->"), shown);
  }
  body.replace(QStringLiteral("<!-- %%CATEGORY%% -->"),
               category.isEmpty() ? QString()
                                  : NSLocalizedString(QStringLiteral("Email_Category"))
                                        .replace(QStringLiteral("%@"), category.toHtmlEscaped()));
  return body;
}

// MARK: - Store links

NSURL AEUserPublishing::storeURLForStoreID(const QString &storeID, AEUserPublishingDataSource *dataSource) {
  const NSURL found = cachedOrLookedUpURL(kStoreURLPrefix, storeID, KSLookupPropertyProductURL, dataSource);
  if (!found.isNil() || !isStoreItem(storeID)) return found;
  return dataSource ? dataSource->userPublishingStoreURL(*this, storeID) : NSURL();
}

NSURL AEUserPublishing::storeShortURLForStoreID(const QString &storeID, AEUserPublishingDataSource *dataSource) {
  const NSURL found = cachedOrLookedUpURL(kStoreShortURLPrefix, storeID, QStringLiteral("shortUrl"), dataSource);
  if (!found.isNil() || !isStoreItem(storeID)) return found;
  return dataSource ? dataSource->userPublishingStoreShortURL(*this, storeID) : NSURL();
}

NSURL AEUserPublishing::cachedOrLookedUpURL(const QString &prefix, const QString &storeID, const QString &path,
                                            AEUserPublishingDataSource *dataSource) {
  if (!isStoreItem(storeID)) return {};
  const QString key = keyForPrefix(prefix, storeID);
  if (const QString cached = m_cache->objectForKey(key); !cached.isNull()) return NSURL::URLWithString(cached);
  if (!QVSystemVersionAtLeast6_0()) return {};
  const NSURL found = downloadedStoreURL(storeID, KSLookupKeyProfileURL, path, dataSource);
  if (!found.isNil()) m_cache->setObject(found.absoluteString(), key);
  return found;
}

NSURL AEUserPublishing::downloadedStoreURL(const QString &storeID, const QString &keyProfile, const QString &path,
                                           AEUserPublishingDataSource *dataSource) {
  // The answer is handed over on this queue: waiting on it would never end.
  if (dispatch_get_current_queue() == m_queue) {
    assert(!"AEUserPublishing called on its own downloadStoreURL queue");
    return {};
  }
  if (!isDownloadEnabled(storeID, dataSource)) return {};
  auto request = std::make_shared<KSLookupRequest>();
  request->setValueForRequestParameter(storeID.trimmed(), KSLookupParameterItemIdentifiers);
  request->setKeyProfile(keyProfile);
  request->setValueForRequestParameter(NSBundle::mainBundle()->bundleIdentifier(), QStringLiteral("caller"));

  struct Shared {
    QString result;
    bool waiting = true;
    dispatch_semaphore_t semaphore = dispatch_semaphore_create(0);
  };
  const auto shared = std::make_shared<Shared>();
  const dispatch_queue_t queue = m_queue;
  const QString id = storeID.trimmed();
  const bool started = request->startWithLookupBlock([shared, queue, id, path](const KSLookupResponsePtr &response,
                                                                              const NSErrorPtr &error) {
    dispatch_sync(queue, [&] {
      if (response) {
        const QVariant value =
            response->valueForProperty(KSLookupPropertyResults).toMap().value(id).toMap().value(path);
        if (value.typeId() == QMetaType::QString && !value.toString().isEmpty()) shared->result = value.toString();
      } else {
        QVLog(QStringLiteral("Failed to get storeURL -- Error {%@}"),
              error ? error->localizedDescription() : QStringLiteral("(null)"));
      }
      shared->waiting = false;
      if (shared->semaphore) dispatch_semaphore_signal(shared->semaphore);
    });
  });
  if (!started) return {};
  dispatch_semaphore_wait(shared->semaphore, dispatch_time(DISPATCH_TIME_NOW, std::int64_t(kLookupWait * NSEC_PER_SEC)));
  bool timedOut = false;
  QString result;
  dispatch_sync(queue, [&] {
    shared->semaphore.reset();
    timedOut = shared->waiting;
    result = shared->result;
  });
  if (timedOut) request->cancel();
  return result.isEmpty() ? NSURL() : NSURL::URLWithString(result);
}
