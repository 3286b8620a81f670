#pragma once
// Store purchases: a purchase made from an offer's buy parameters, and the request that buys one
// or more of them. The purchased item arrives as a job of the download manager whose persistent
// identifier is the purchase's placeholder identifier; it is listed there before the purchase is
// reported bought. The catalogue that completes a purchase is a platform service
// (ServiceRegistry); its substitute buys through the store catalogue (KSStoreCatalogue) and
// queues the job on the manager given with setDownloadManager. Without that manager every
// purchase fails through the delegate with KSPurchaseErrorNoCatalogue, so the caller never takes a
// purchase for done.

#include "Foundation/NSError.h"
#include "Store/KSStoreCatalogue.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class KSPurchase;
using KSPurchasePtr = std::shared_ptr<KSPurchase>;
class KSPurchaseRequest;
using KSPurchaseRequestPtr = std::shared_ptr<KSPurchaseRequest>;

inline const QString KSPurchaseErrorDomain = QStringLiteral("KSPurchaseErrorDomain");
enum KSPurchaseError : NSInteger {
  KSPurchaseErrorNoCatalogue = 1, // no catalogue service can complete purchases
  KSPurchaseErrorBadDownload,     // the store's download descriptor cannot be queued
};

class KSDownloadManager;

class KSPurchase {
public:
  // Nil for blank buy parameters.
  static KSPurchasePtr purchaseWithBuyParameters(const QString &buyParameters);
  explicit KSPurchase(QString buyParameters, qint64 placeholderIdentifier);

  const QString &buyParameters() const { return m_buyParameters; }
  // Positive, unique to this purchase; the download job of the purchased item carries it as its
  // persistent identifier.
  qint64 placeholderDownloadIdentifier() const { return m_placeholder; }

private:
  QString m_buyParameters;
  qint64 m_placeholder;
};

class KSPurchaseRequestDelegate {
public:
  virtual ~KSPurchaseRequestDelegate() = default;
  // Called on the store thread, once per purchase of the request.
  virtual void purchaseDidSucceed(const KSPurchaseRequestPtr &request, const KSPurchasePtr &purchase) {
    (void)request, (void)purchase;
  }
  virtual void purchaseDidFail(const KSPurchaseRequestPtr &request, const KSPurchasePtr &purchase,
                               const NSErrorPtr &error) {
    (void)request, (void)purchase, (void)error;
  }
};

// What completes purchases against the store's catalogue.
class KSPurchaseCatalogue {
public:
  using Completion = std::function<void(const NSErrorPtr &error)>; // nil: bought
  virtual ~KSPurchaseCatalogue() = default;
  static std::shared_ptr<KSPurchaseCatalogue> makeSubstitute();
  // Buys one purchase; `completion` runs once, on any thread.
  virtual void buy(const KSPurchasePtr &purchase, Completion completion) = 0;
};

// The substitute: `buy` of the catalogue (the registry's KSStoreCatalogue unless one is given)
// answers a download descriptor, which becomes a job with the purchase's placeholder identifier,
// its kind, title, store item id and one media asset, added to the download manager.
class KSCataloguePurchases final : public KSPurchaseCatalogue {
public:
  explicit KSCataloguePurchases(KSStoreCataloguePtr catalogue = nullptr);
  void buy(const KSPurchasePtr &purchase, Completion completion) override;

  // The manager purchased items are queued on (the one that lists jobs it did not add itself);
  // held weakly. The owner of that manager sets it.
  static void setDownloadManager(std::weak_ptr<KSDownloadManager> manager);
  static std::shared_ptr<KSDownloadManager> downloadManager();

private:
  const KSStoreCataloguePtr m_catalogue;
};

class KSPurchaseRequest : public std::enable_shared_from_this<KSPurchaseRequest> {
public:
  explicit KSPurchaseRequest(std::vector<KSPurchasePtr> purchases);
  KSPurchaseRequest(const KSPurchaseRequest &) = delete;
  KSPurchaseRequest &operator=(const KSPurchaseRequest &) = delete;

  const std::vector<KSPurchasePtr> &purchases() const { return m_purchases; }
  void setDelegate(std::weak_ptr<KSPurchaseRequestDelegate> delegate);

  // False, with nothing reported, when it has started before or holds no purchase. Each purchase
  // then ends in exactly one delegate call on the store thread; the request keeps itself alive
  // until then.
  bool start();

private:
  void report(const KSPurchasePtr &purchase, const NSErrorPtr &error);

  const std::vector<KSPurchasePtr> m_purchases;
  std::mutex m_mutex;
  std::weak_ptr<KSPurchaseRequestDelegate> m_delegate;
  bool m_started = false;
};
