#include "Store/KSSoftwareUpdatesRequest.h"

#include "Services/Applications/ApplicationRegistry.h"
#include "Services/ServiceRegistry.h"
#include "Store/KSLookupRequest.h"

#include <QUrlQuery>
#include <QVersionNumber>

namespace {

// Whether `newer` is a later version than `installed`; versions that are no numbers never are.
bool isLaterVersion(const QString &newer, const QString &installed) {
  qsizetype newerEnd = 0, installedEnd = 0;
  const QVersionNumber a = QVersionNumber::fromString(newer, &newerEnd);
  const QVersionNumber b = QVersionNumber::fromString(installed, &installedEnd);
  if (a.isNull() || b.isNull() || newerEnd != newer.size() || installedEnd != installed.size()) return false;
  return a > b;
}

// The item of an update: the store's record at the newer version, with the update as its one offer.
QVariantMap updateRecord(QVariantMap record, const QString &id, const QString &version) {
  QUrlQuery buy;
  buy.addQueryItem(QStringLiteral("id"), id);
  buy.addQueryItem(QStringLiteral("version"), version);
  const QString parameters = buy.toString(QUrl::FullyEncoded);
  record.insert(QStringLiteral("version"), version);
  record.insert(QStringLiteral("offers"),
                QVariantList{QVariantMap{{QStringLiteral("offerId"), KSItemOfferIdentifierSoftwareUpdate},
                                         {QStringLiteral("action"), QStringLiteral("Update")},
                                         {QStringLiteral("action-params"), parameters},
                                         {QStringLiteral("buy-params"), parameters},
                                         {QStringLiteral("oneTap"), true}}});
  return record;
}

} // namespace

KSSoftwareUpdatesRequest::KSSoftwareUpdatesRequest(const KSSoftwareUpdatesContext &context)
    : m_forced(context.isForced()) {}

bool KSSoftwareUpdatesRequest::startWithResponseBlock(ResponseBlock block) {
  if (!block || !m_run.begin()) return false;
  {
    std::lock_guard hold(m_mutex);
    m_block = std::move(block);
  }
  const auto catalogue = platform::ServiceRegistry::service<KSStoreCatalogue>();
  auto call = catalogue->softwareUpdates([self = shared_from_this()](const QVariant &answer, const NSErrorPtr &error) {
    if (self->m_run.isCancelled()) return;
    if (error)
      self->answer({}, error);
    else
      self->lookUp(answer.toList());
  });
  m_run.setCall(std::move(call));
  return true;
}

void KSSoftwareUpdatesRequest::cancel() { m_run.cancel(); }

void KSSoftwareUpdatesRequest::lookUp(const QVariantList &updates) {
  QMap<quint64, QString> versions; // id → newer version
  for (const QVariant &entry : updates) {
    const QVariantMap update = entry.toMap();
    const quint64 id = KSGetItemIdentifierFromValue(update.value(QStringLiteral("id")));
    const QString version = update.value(QStringLiteral("version")).toString();
    if (id && !version.isEmpty()) versions.insert(id, version);
  }
  if (versions.isEmpty()) {
    answer({}, nullptr);
    return;
  }
  const auto catalogue = platform::ServiceRegistry::service<KSStoreCatalogue>();
  auto call =
      catalogue->lookup(versions.keys(), KSLookupKeyProfileProduct, true,
                        [self = shared_from_this(), versions](const QVariant &answer, const NSErrorPtr &error) {
                          if (error) {
                            self->answer({}, error);
                            return;
                          }
                          const auto registry = platform::ServiceRegistry::service<platform::ApplicationRegistry>();
                          const QVariantMap results = answer.toMap();
                          std::vector<KSItemPtr> items;
                          for (auto it = versions.begin(); it != versions.end(); ++it) {
                            const QString id = QString::number(it.key());
                            const QVariantMap record = results.value(id).toMap();
                            const QString bundle = record.value(QStringLiteral("bundleId")).toString();
                            if (bundle.isEmpty()) continue;
                            const QString installed = registry ? registry->versionOfApplication(bundle) : QString();
                            if (installed.isNull() || !isLaterVersion(it.value(), installed)) continue;
                            items.push_back(std::make_shared<KSItem>(updateRecord(record, id, it.value())));
                          }
                          self->answer(std::move(items), nullptr);
                        });
  m_run.setCall(std::move(call));
}

void KSSoftwareUpdatesRequest::answer(std::vector<KSItemPtr> items, const NSErrorPtr &error) {
  if (!m_run.answered()) return;
  ResponseBlock block;
  {
    std::lock_guard hold(m_mutex);
    block = std::move(m_block);
  }
  if (block) block(std::make_shared<KSSoftwareUpdatesResponse>(std::move(items), error));
}
