#include "Store/KSLookupRequest.h"

QVariant KSLookupResponse::valueForProperty(const QString &property) const {
  return property == KSLookupPropertyResults ? QVariant(m_results) : QVariant();
}
void KSLookupRequest::setValueForRequestParameter(const QVariant &, const QString &) {}
void KSLookupRequest::setKeyProfile(const QString &profile) { m_profile = profile; }
void KSLookupRequest::setLocalizationStyle(int style) { m_localizationStyle = style; }
void KSLookupRequest::setAuthenticatesIfNeeded(bool authenticates) { m_authenticates = authenticates; }
bool KSLookupRequest::authenticatesIfNeeded() const { return m_authenticates; }
bool KSLookupRequest::startWithLookupBlock(LookupBlock) { return false; } // not built yet
void KSLookupRequest::cancel() {}
