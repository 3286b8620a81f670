#include "Store/KSItemLookupRequest.h"

#include "Services/ServiceRegistry.h"
#include "Store/KSLookupRequest.h"

namespace {

// The identifiers of a parameter value (one or a list), without zeros and repeats, in order.
QList<quint64> identifiersOf(const QVariant &value) {
  const QVariantList values = value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList
                                  ? value.toList()
                                  : QVariantList{value};
  QList<quint64> ids;
  for (const QVariant &v : values) {
    const quint64 id = KSGetItemIdentifierFromValue(v);
    if (id && !ids.contains(id)) ids << id;
  }
  return ids;
}

} // namespace

namespace platform {
QList<quint64> storeIdentifiersOf(const QVariant &value) { return identifiersOf(value); }
} // namespace platform

// Item lookup

void KSItemLookupRequest::setDelegate(std::weak_ptr<KSItemLookupRequestDelegate> delegate) {
  std::lock_guard hold(m_mutex);
  m_delegate = std::move(delegate);
}

void KSItemLookupRequest::setValueForParameter(const QVariant &value, const QString &parameter) {
  if (parameter != KSItemLookupParameterCorvaneStoreIdentifier) return;
  std::lock_guard hold(m_mutex);
  m_ids = identifiersOf(value);
}

bool KSItemLookupRequest::start() {
  QList<quint64> ids;
  {
    std::lock_guard hold(m_mutex);
    ids = m_ids;
  }
  if (ids.isEmpty() || !m_run.begin()) return false;
  const auto catalogue = platform::ServiceRegistry::service<KSStoreCatalogue>();
  auto call = catalogue->lookup(
      ids, KSLookupKeyProfileProduct, true,
      [self = shared_from_this()](const QVariant &answer, const NSErrorPtr &error) { self->finish(answer, error); });
  m_run.setCall(std::move(call));
  return true;
}

void KSItemLookupRequest::cancel() { m_run.cancel(); }

void KSItemLookupRequest::finish(const QVariant &answer, const NSErrorPtr &error) {
  if (!m_run.answered()) return;
  std::shared_ptr<KSItemLookupRequestDelegate> delegate;
  QList<quint64> ids;
  {
    std::lock_guard hold(m_mutex);
    delegate = m_delegate.lock();
    ids = m_ids;
  }
  if (!delegate) return;
  if (error) {
    delegate->requestDidFailWithError(shared_from_this(), error);
    return;
  }
  const QVariantMap results = answer.toMap();
  std::vector<KSItemPtr> items;
  for (const quint64 id : ids) {
    const QVariant record = results.value(QString::number(id));
    if (record.typeId() == QMetaType::QVariantMap) items.push_back(std::make_shared<KSItem>(record.toMap()));
  }
  delegate->itemLookupRequestDidFindItems(shared_from_this(), items);
}

// Personalisation

KSPersonalizeOffersRequest::KSPersonalizeOffersRequest(std::vector<KSItemPtr> items) : m_items(std::move(items)) {}

void KSPersonalizeOffersRequest::setDelegate(std::weak_ptr<KSPersonalizeOffersDelegate> delegate) {
  std::lock_guard hold(m_mutex);
  m_delegate = std::move(delegate);
}

bool KSPersonalizeOffersRequest::start() {
  QList<quint64> ids;
  for (const auto &item : m_items)
    if (item)
      if (const quint64 id = KSGetItemIdentifierFromValue(item->CorvaneStoreIdentifier()); id && !ids.contains(id))
        ids << id;
  if (ids.isEmpty() || !m_run.begin()) return false;
  const auto catalogue = platform::ServiceRegistry::service<KSStoreCatalogue>();
  auto call = catalogue->personalize(ids, [self = shared_from_this()](const QVariant &answer, const NSErrorPtr &error) {
    self->finish(answer, error);
  });
  m_run.setCall(std::move(call));
  return true;
}

void KSPersonalizeOffersRequest::cancel() { m_run.cancel(); }

void KSPersonalizeOffersRequest::finish(const QVariant &answer, const NSErrorPtr &error) {
  if (!m_run.answered()) return;
  std::shared_ptr<KSPersonalizeOffersDelegate> delegate;
  {
    std::lock_guard hold(m_mutex);
    delegate = m_delegate.lock();
  }
  if (!delegate) return;
  if (error) {
    delegate->requestDidFailWithError(shared_from_this(), error);
    return;
  }
  const QVariantMap answers = answer.toMap();
  std::vector<KSItemPtr> personalized;
  for (const auto &item : m_items) {
    if (!item) continue;
    const QString id = QString::number(KSGetItemIdentifierFromValue(item->CorvaneStoreIdentifier()));
    const QVariant entry = answers.value(id);
    if (entry.typeId() != QMetaType::QVariantMap) {
      personalized.push_back(item); // the store said nothing of it: as found
      continue;
    }
    const bool purchased = entry.toMap().value(QStringLiteral("purchased")).toBool();
    QVariantMap record = item->rawItemDictionary();
    record.insert(QStringLiteral("purchased"), purchased);
    if (purchased) {
      // What the account owns downloads again without a price confirmation.
      QVariantList offers;
      for (const auto &offer : item->allItemOffers()) {
        QVariantMap o = offer->rawOfferDictionary();
        if (offer->offerIdentifier() != KSItemOfferIdentifierSoftwareUpdate) o.insert(QStringLiteral("oneTap"), true);
        offers << o;
      }
      if (record.contains(QStringLiteral("offers"))) record.insert(QStringLiteral("offers"), offers);
    }
    personalized.push_back(std::make_shared<KSItem>(record));
  }
  delegate->personalizeOffersRequestDidReceiveResponse(
      shared_from_this(), std::make_shared<KSPersonalizeOffersResponse>(std::move(personalized)));
}
