#include "Store/KSLookupRequest.h"

#include "Foundation/NSLog.h"
#include "Services/ServiceRegistry.h"
#include "Store/KSItem.h"
#include "Store/KSItemLookupRequest.h"

#include <QMultiHash>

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
  Waiting waiting{shared_from_this(), ids, std::move(block)};
  if (KSLookupBatch *batch = KSLookupBatch::current()) {
    batch->m_held.push_back({std::move(waiting), profile, identified});
    return true;
  }
  std::vector<Waiting> alone;
  alone.push_back(std::move(waiting));
  lookUp(profile, identified, std::move(alone));
  return true;
}

void KSLookupRequest::lookUp(const QString &profile, bool identified, std::vector<Waiting> waiting) {
  QList<quint64> ids;
  for (const Waiting &w : waiting)
    for (const quint64 id : w.ids)
      if (!ids.contains(id)) ids.append(id);
  const KSLookupRequestPtr single = waiting.size() == 1 ? waiting.front().request : nullptr;
  const auto catalogue = platform::ServiceRegistry::service<KSStoreCatalogue>();
  auto call = catalogue->lookup(
      ids, profile, identified, [waiting = std::move(waiting)](const QVariant &answer, const NSErrorPtr &error) {
        QVariantMap results;
        if (!error) {
          results = answer.toMap();
          for (auto it = results.begin(); it != results.end(); ++it)
            *it = platform::withTrustedCatalogueURLs(it->toMap());
        }
        // Several requests share the answer: each item's identifier read once, each request's
        // own found by its identifiers.
        QMultiHash<quint64, QVariantMap::const_iterator> byId;
        if (!error && waiting.size() > 1) {
          byId.reserve(results.size());
          for (auto it = results.cbegin(); it != results.cend(); ++it)
            byId.insert(it.key().toULongLong(), it);
        }
        for (const Waiting &w : waiting) {
          if (!w.request->m_run.answered()) continue;
          if (error) {
            w.block(nullptr, error);
            continue;
          }
          QVariantMap own;
          if (waiting.size() == 1)
            own = results;
          else
            for (const quint64 id : w.ids)
              for (auto found = byId.constFind(id); found != byId.cend() && found.key() == id; ++found)
                own.insert(found.value().key(), found.value().value());
          w.block(std::make_shared<KSLookupResponse>(200, std::move(own)), nullptr);
        }
      });
  // A call shared by several requests ends only with its answer: one of them cancelled is told
  // nothing more, the others still get theirs.
  if (single) single->m_run.setCall(std::move(call));
}

KSLookupBatch *&KSLookupBatch::current() {
  thread_local KSLookupBatch *open = nullptr;
  return open;
}

KSLookupBatch::KSLookupBatch() : m_outer(current()) { current() = this; }

KSLookupBatch::~KSLookupBatch() {
  current() = m_outer;
  std::vector<bool> sent(m_held.size(), false);
  for (std::size_t i = 0; i < m_held.size(); ++i) {
    if (sent[i]) continue;
    std::vector<KSLookupRequest::Waiting> waiting;
    for (std::size_t j = i; j < m_held.size(); ++j) {
      if (sent[j] || m_held[j].profile != m_held[i].profile || m_held[j].identified != m_held[i].identified) continue;
      sent[j] = true;
      waiting.push_back(std::move(m_held[j].waiting));
    }
    KSLookupRequest::lookUp(m_held[i].profile, m_held[i].identified, std::move(waiting));
  }
}

void KSLookupRequest::cancel() { m_run.cancel(); }
