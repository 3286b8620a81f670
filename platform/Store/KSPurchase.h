#pragma once
// Store purchases: a purchase made from an offer's buy parameters, and the request that buys one
// or more of them. The purchased item arrives later as a job of the download manager whose
// persistent identifier is the purchase's placeholder identifier. The catalogue that completes a
// purchase is a platform service (ServiceRegistry) with no substitute yet: while none is installed
// every purchase of a request fails through the delegate with KSPurchaseErrorNoCatalogue, so the
// caller never takes a purchase for done.

#include "Foundation/NSError.h"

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
};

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

// What completes purchases against the store's catalogue. Not made by the registry on its own:
// makeSubstitute() answers nil until a catalogue is built.
class KSPurchaseCatalogue {
public:
  using Completion = std::function<void(const NSErrorPtr &error)>; // nil: bought
  virtual ~KSPurchaseCatalogue() = default;
  static std::shared_ptr<KSPurchaseCatalogue> makeSubstitute() { return nullptr; }
  // Buys one purchase; `completion` runs once, on any thread.
  virtual void buy(const KSPurchasePtr &purchase, Completion completion) = 0;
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
