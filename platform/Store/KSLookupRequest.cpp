#include "Store/KSLookupRequest.h"

#include "Foundation/NSLog.h"
#include "Services/ServiceRegistry.h"
#include "Store/KSItem.h"
#include "Store/KSItemLookupRequest.h"

QVariant KSLookupResponse::valueForProperty(const QString &property) const {
  return property == KSLookupPropertyResults ? QVariant(m_results) : QVariant();
}

void KSLookupRequest::setValueForRequestParameter(const QVariant &value, const QString &parameter) {
  std::lock_guard hold(m_mutex);
  if (parameter == KSLookupParameterItemIdentifiers)
    m_ids = platform::storeIdentifiersOf(value);
  else
    m_parameters.insert(parameter, value);
}

void KSLookupRequest::setKeyProfile(const QString &profile) {
  std::lock_guard hold(m_mutex);
  m_profile = profile;
}

void KSLookupRequest::setLocalizationStyle(int style) {
  if (style != 0 && style != 1) {
    static std::once_flag told;
    std::call_once(told, [style] {
      NSLog(QStringLiteral("KSLookupRequest: localisation style %@ is answered as style 1"), QString::number(style));
    });
  }
  std::lock_guard hold(m_mutex);
  m_localizationStyle = style;
}

void KSLookupRequest::setAuthenticatesIfNeeded(bool authenticates) {
  std::lock_guard hold(m_mutex);
  m_authenticates = authenticates;
}

bool KSLookupRequest::authenticatesIfNeeded() const {
  std::lock_guard hold(m_mutex);
  return m_authenticates;
}

bool KSLookupRequest::startWithLookupBlock(LookupBlock block) {
  QList<quint64> ids;
  QString profile;
  bool identified = false;
  {
    std::lock_guard hold(m_mutex);
    ids = m_ids;
    profile = m_profile;
    identified = m_authenticates;
  }
  if (ids.isEmpty() || !block || !m_run.begin()) return false;
  const auto catalogue = platform::ServiceRegistry::service<KSStoreCatalogue>();
  auto call = catalogue->lookup(
      ids, profile, identified,
      [self = shared_from_this(), block = std::move(block)](const QVariant &answer, const NSErrorPtr &error) {
        if (!self->m_run.answered()) return;
        if (error) {
          block(nullptr, error);
          return;
        }
        QVariantMap results = answer.toMap();
        for (auto it = results.begin(); it != results.end(); ++it)
          *it = platform::withTrustedCatalogueURLs(it->toMap());
        block(std::make_shared<KSLookupResponse>(200, std::move(results)), nullptr);
      });
  m_run.setCall(std::move(call));
  return true;
}

void KSLookupRequest::cancel() { m_run.cancel(); }
