#include "Store/KSItemLookupRequest.h"

void KSItemLookupRequest::setDelegate(std::weak_ptr<KSItemLookupRequestDelegate> delegate) {
  std::lock_guard hold(m_mutex);
  m_delegate = std::move(delegate);
}
void KSItemLookupRequest::setValueForParameter(const QVariant &, const QString &) {}
bool KSItemLookupRequest::start() { return false; } // not built yet
void KSItemLookupRequest::cancel() {}
void KSItemLookupRequest::finish(const QVariant &, const NSErrorPtr &) {}

KSPersonalizeOffersRequest::KSPersonalizeOffersRequest(std::vector<KSItemPtr> items) : m_items(std::move(items)) {}
void KSPersonalizeOffersRequest::setDelegate(std::weak_ptr<KSPersonalizeOffersDelegate> delegate) {
  std::lock_guard hold(m_mutex);
  m_delegate = std::move(delegate);
}
bool KSPersonalizeOffersRequest::start() { return false; } // not built yet
void KSPersonalizeOffersRequest::cancel() {}
void KSPersonalizeOffersRequest::finish(const QVariant &, const NSErrorPtr &) {}
