#include "Store/KSPurchase.h"

#include "Foundation/NSLog.h"
#include "Services/ServiceRegistry.h"
#include "Store/KSDownloadManager.h"
#include "Store/KSItem.h"
#include "Store/KSStoreThread.h"

#include <QRandomGenerator>

namespace {

std::mutex g_managerMutex;
std::weak_ptr<KSDownloadManager> g_manager;

NSErrorPtr purchaseError(KSPurchaseError code, const QString &why) {
  return NSError::errorWithDomain(KSPurchaseErrorDomain, code, {{NSLocalizedDescriptionKey, why}});
}

// The manager's kind for the catalogue's item kind.
QString downloadKindOf(const QString &itemKind) {
  const QStringList &kinds = KSDownloadAllKinds;
  if (kinds.contains(itemKind)) return itemKind;
  if (itemKind == QLatin1String("app")) return KSDownloadKindSoftwareApplication;
  if (itemKind == QLatin1String("book")) return KSDownloadKindEBook;
  return KSDownloadKindDocument;
}

// The job of a download descriptor; nil without a usable download URL.
KSDownloadPtr downloadOf(const QVariantMap &answer, qint64 persistentIdentifier) {
  const QVariantMap descriptor = platform::withTrustedCatalogueURLs(answer);
  const NSURL url = NSURL::URLWithString(descriptor.value(QStringLiteral("url")).toString());
  if (!descriptor.contains(QStringLiteral("url"))) return nullptr;
  auto job = std::make_shared<KSDownload>(persistentIdentifier);
  const KSItem item(descriptor);
  job->setValueForProperty(downloadKindOf(item.itemKind()), KSDownloadPropertyKind);
  if (!item.itemTitle().isEmpty()) job->setValueForProperty(item.itemTitle(), KSDownloadPropertyTitle);
  if (!item.artistName().isEmpty()) job->setValueForProperty(item.artistName(), KSDownloadPropertyArtistName);
  if (const quint64 id = KSGetItemIdentifierFromValue(item.CorvaneStoreIdentifier()))
    job->setValueForProperty(qulonglong(id), KSDownloadPropertyStoreItemIdentifier);
  if (!item.bundleIdentifier().isEmpty())
    job->setValueForProperty(item.bundleIdentifier(), KSDownloadPropertyBundleIdentifier);
  if (!item.bundleVersion().isEmpty()) job->setValueForProperty(item.bundleVersion(), KSDownloadPropertyBundleVersion);
  auto asset = std::make_shared<KSDownloadAsset>(KSMutableURLRequestProperties(url));
  if (const quint64 size = KSGetItemIdentifierFromValue(descriptor.value(QStringLiteral("fileSize"))))
    asset->setValueForProperty(qulonglong(size), KSDownloadAssetPropertyBytesTotal);
  job->addAssetForType(asset, KSDownloadAssetTypeMedia);
  return job;
}

} // namespace

std::shared_ptr<KSPurchaseCatalogue> KSPurchaseCatalogue::makeSubstitute() {
  return std::make_shared<KSCataloguePurchases>();
}

KSCataloguePurchases::KSCataloguePurchases(KSStoreCataloguePtr catalogue) : m_catalogue(std::move(catalogue)) {}

void KSCataloguePurchases::setDownloadManager(std::weak_ptr<KSDownloadManager> manager) {
  std::lock_guard hold(g_managerMutex);
  g_manager = std::move(manager);
}

std::shared_ptr<KSDownloadManager> KSCataloguePurchases::downloadManager() {
  std::lock_guard hold(g_managerMutex);
  return g_manager.lock();
}

void KSCataloguePurchases::buy(const KSPurchasePtr &purchase, Completion completion) {
  if (!downloadManager()) {
    static std::once_flag told;
    std::call_once(told, [] { NSLogString("KSCataloguePurchases: no download manager to queue purchases on"); });
    completion(purchaseError(KSPurchaseErrorNoCatalogue, QStringLiteral("Purchases are not available.")));
    return;
  }
  const auto catalogue = m_catalogue ? m_catalogue : platform::ServiceRegistry::service<KSStoreCatalogue>();
  const qint64 placeholder = purchase->placeholderDownloadIdentifier();
  catalogue->buy(purchase->buyParameters(), [placeholder, completion](const QVariant &answer, const NSErrorPtr &error) {
    if (error) {
      completion(error);
      return;
    }
    const auto manager = downloadManager();
    const auto job = downloadOf(answer.toMap(), placeholder);
    if (!manager || !job) {
      NSLog(QStringLiteral("KSCataloguePurchases: the store's download for purchase %@ cannot be queued"),
            QString::number(placeholder));
      completion(purchaseError(manager ? KSPurchaseErrorBadDownload : KSPurchaseErrorNoCatalogue,
                               QStringLiteral("The purchased item cannot be downloaded.")));
      return;
    }
    manager->addDownloads({job}, completion);
  });
}

KSPurchasePtr KSPurchase::purchaseWithBuyParameters(const QString &buyParameters) {
  if (buyParameters.trimmed().isEmpty()) return nullptr;
  // Random in the upper half of the positive range: no two purchases, and practically no job of
  // the manager, share it.
  const qint64 placeholder =
      qint64(QRandomGenerator::system()->generate64() & 0x3FFFFFFFFFFFFFFFULL) | 0x4000000000000000LL;
  return std::make_shared<KSPurchase>(buyParameters, placeholder);
}

KSPurchase::KSPurchase(QString buyParameters, qint64 placeholderIdentifier)
    : m_buyParameters(std::move(buyParameters)), m_placeholder(placeholderIdentifier) {}

KSPurchaseRequest::KSPurchaseRequest(std::vector<KSPurchasePtr> purchases) : m_purchases(std::move(purchases)) {}

void KSPurchaseRequest::setDelegate(std::weak_ptr<KSPurchaseRequestDelegate> delegate) {
  std::lock_guard hold(m_mutex);
  m_delegate = std::move(delegate);
}

bool KSPurchaseRequest::start() {
  {
    std::lock_guard hold(m_mutex);
    if (m_started || m_purchases.empty()) return false;
    m_started = true;
  }
  const auto catalogue = platform::ServiceRegistry::service<KSPurchaseCatalogue>();
  for (const auto &purchase : m_purchases) {
    if (!purchase) continue;
    if (!catalogue) {
      static std::once_flag told;
      std::call_once(told, [] { NSLogString("KSPurchaseRequest: no catalogue service, purchases fail"); });
      report(purchase, purchaseError(KSPurchaseErrorNoCatalogue, QStringLiteral("Purchases are not available.")));
      continue;
    }
    catalogue->buy(purchase,
                   [self = shared_from_this(), purchase](const NSErrorPtr &error) { self->report(purchase, error); });
  }
  return true;
}

void KSPurchaseRequest::report(const KSPurchasePtr &purchase, const NSErrorPtr &error) {
  platform::performOnStoreThread([self = shared_from_this(), purchase, error] {
    std::shared_ptr<KSPurchaseRequestDelegate> delegate;
    {
      std::lock_guard hold(self->m_mutex);
      delegate = self->m_delegate.lock();
    }
    if (!delegate) return;
    if (error)
      delegate->purchaseDidFail(self, purchase, error);
    else
      delegate->purchaseDidSucceed(self, purchase);
  });
}
