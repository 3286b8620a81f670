#include "Store/KSPurchase.h"

#include "Foundation/NSLog.h"
#include "Services/ServiceRegistry.h"
#include "Store/KSStoreThread.h"

#include <QRandomGenerator>

std::shared_ptr<KSPurchaseCatalogue> KSPurchaseCatalogue::makeSubstitute() { return nullptr; } // not built yet

KSCataloguePurchases::KSCataloguePurchases(KSStoreCataloguePtr catalogue) : m_catalogue(std::move(catalogue)) {}
void KSCataloguePurchases::buy(const KSPurchasePtr &, Completion completion) {
  completion(NSError::errorWithDomain(KSPurchaseErrorDomain, KSPurchaseErrorNoCatalogue));
}
void KSCataloguePurchases::setDownloadManager(std::weak_ptr<KSDownloadManager>) {}
std::shared_ptr<KSDownloadManager> KSCataloguePurchases::downloadManager() { return nullptr; }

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
      report(purchase,
             NSError::errorWithDomain(KSPurchaseErrorDomain, KSPurchaseErrorNoCatalogue,
                                      {{NSLocalizedDescriptionKey, QStringLiteral("Purchases are not available.")}}));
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
