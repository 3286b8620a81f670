#pragma once
// Item lookup by store identifiers, then the personalisation of the found items' offers for the
// signed-in account (the personalised item's record says "purchased"; what is owned downloads
// again without a price confirmation: its offers other than updates become one-tap). Both answer their delegate once,
// on the store thread: the items (lookup), the personalised items, or a failure; after cancel() nothing. Both keep
// themselves alive while they run and go through the registry's KSStoreCatalogue.

#include "Foundation/NSError.h"
#include "Store/KSItem.h"
#include "Store/KSStoreCatalogue.h"

#include <QVariant>

#include <memory>
#include <mutex>
#include <vector>

class KSItemLookupRequest;
using KSItemLookupRequestPtr = std::shared_ptr<KSItemLookupRequest>;
class KSPersonalizeOffersRequest;
using KSPersonalizeOffersRequestPtr = std::shared_ptr<KSPersonalizeOffersRequest>;

// The parameter under which the lookup takes its identifiers (a list of numbers or decimal texts).
inline const QString KSItemLookupParameterCorvaneStoreIdentifier = QStringLiteral("id");

namespace platform {
// The store identifiers of a parameter value (one, or a list of numbers or decimal texts), without
// zeros and repeats, in order.
QList<quint64> storeIdentifiersOf(const QVariant &value);
} // namespace platform

class KSItemLookupRequestDelegate {
public:
  virtual ~KSItemLookupRequestDelegate() = default;
  virtual void itemLookupRequestDidFindItems(const KSItemLookupRequestPtr &request,
                                             const std::vector<KSItemPtr> &items) {
    (void)request, (void)items;
  }
  virtual void requestDidFailWithError(const KSItemLookupRequestPtr &request, const NSErrorPtr &error) {
    (void)request, (void)error;
  }
};

class KSItemLookupRequest : public std::enable_shared_from_this<KSItemLookupRequest> {
public:
  KSItemLookupRequest() = default;
  KSItemLookupRequest(const KSItemLookupRequest &) = delete;
  KSItemLookupRequest &operator=(const KSItemLookupRequest &) = delete;

  void setDelegate(std::weak_ptr<KSItemLookupRequestDelegate> delegate);
  void setValueForParameter(const QVariant &value, const QString &parameter);
  // False, with nothing reported, when it ran before or has no identifier to look up.
  bool start();
  void cancel();

private:
  void finish(const QVariant &answer, const NSErrorPtr &error);

  std::mutex m_mutex;
  std::weak_ptr<KSItemLookupRequestDelegate> m_delegate;
  QList<quint64> m_ids;
  KSCatalogueRun m_run;
};

class KSPersonalizeOffersResponse {
public:
  explicit KSPersonalizeOffersResponse(std::vector<KSItemPtr> items) : m_items(std::move(items)) {}
  const std::vector<KSItemPtr> &personalizedItems() const { return m_items; }

private:
  std::vector<KSItemPtr> m_items;
};
using KSPersonalizeOffersResponsePtr = std::shared_ptr<const KSPersonalizeOffersResponse>;

class KSPersonalizeOffersDelegate {
public:
  virtual ~KSPersonalizeOffersDelegate() = default;
  virtual void personalizeOffersRequestDidReceiveResponse(const KSPersonalizeOffersRequestPtr &request,
                                                          const KSPersonalizeOffersResponsePtr &response) {
    (void)request, (void)response;
  }
  virtual void requestDidFailWithError(const KSPersonalizeOffersRequestPtr &request, const NSErrorPtr &error) {
    (void)request, (void)error;
  }
};

class KSPersonalizeOffersRequest : public std::enable_shared_from_this<KSPersonalizeOffersRequest> {
public:
  explicit KSPersonalizeOffersRequest(std::vector<KSItemPtr> items);
  KSPersonalizeOffersRequest(const KSPersonalizeOffersRequest &) = delete;
  KSPersonalizeOffersRequest &operator=(const KSPersonalizeOffersRequest &) = delete;

  void setDelegate(std::weak_ptr<KSPersonalizeOffersDelegate> delegate);
  // False, with nothing reported, when it ran before or holds no item with an identifier.
  bool start();
  void cancel();

private:
  void finish(const QVariant &answer, const NSErrorPtr &error);

  const std::vector<KSItemPtr> m_items;
  std::mutex m_mutex;
  std::weak_ptr<KSPersonalizeOffersDelegate> m_delegate;
  KSCatalogueRun m_run;
};
