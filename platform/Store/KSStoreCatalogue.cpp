#include "Store/KSStoreCatalogue.h"

#include "Foundation/NSLog.h"
#include "Store/KSItem.h"
#include "Store/KSStoreSettings.h"
#include "Store/KSStoreThread.h"
#include "Store/KSURLConnectionRequest.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QUrlQuery>

namespace {

// The catalogue's own members of a document entry, never answered by a lookup.
const QStringList &catalogueOnlyMembers() {
  static const QStringList keys{QStringLiteral("purchased"), QStringLiteral("updateVersion"),
                                QStringLiteral("downloadURL")};
  return keys;
}

// An offline catalogue file larger than this is refused rather than read whole.
constexpr qint64 kMaximumCatalogueFileSize = 8LL << 20;

NSErrorPtr catalogueError(KSCatalogueError code, const QString &why) {
  return NSError::errorWithDomain(KSCatalogueErrorDomain, code, {{NSLocalizedDescriptionKey, why}});
}

// The single "id" of buy parameters (a form); 0 when there is none or several.
quint64 boughtIdentifier(const QString &buyParameters) {
  const QStringList ids = QUrlQuery(buyParameters).allQueryItemValues(QStringLiteral("id"), QUrl::FullyDecoded);
  return ids.size() == 1 ? KSGetItemIdentifierFromValue(ids.front()) : 0;
}

// Runs the completion on the store thread unless the call was cancelled by then.
void deliver(const KSCatalogueCallPtr &call, const KSStoreCatalogue::Completion &completion, const QVariant &answer,
             const NSErrorPtr &error) {
  platform::performOnStoreThread([call, completion, answer, error] {
    if (!call->isCancelled() && completion) completion(answer, error);
  });
}

} // namespace

bool KSCatalogueRun::begin() {
  std::lock_guard hold(m_mutex);
  if (m_started) return false;
  m_started = true;
  return true;
}

void KSCatalogueRun::setCall(KSCatalogueCallPtr call) {
  {
    std::lock_guard hold(m_mutex);
    if (!m_cancelled) {
      m_call = std::move(call);
      return;
    }
  }
  if (call) call->cancel();
}

void KSCatalogueRun::cancel() {
  KSCatalogueCallPtr call;
  {
    std::lock_guard hold(m_mutex);
    m_cancelled = true;
    call = std::move(m_call);
  }
  if (call) call->cancel();
}

bool KSCatalogueRun::answered() {
  std::lock_guard hold(m_mutex);
  m_call.reset();
  return !m_cancelled;
}

bool KSCatalogueRun::isCancelled() const {
  std::lock_guard hold(m_mutex);
  return m_cancelled;
}

std::shared_ptr<KSStoreCatalogue> KSStoreCatalogue::makeSubstitute() {
  const QString file = KSStoreSettings::current().catalogueFile;
  if (!file.isEmpty()) return std::make_shared<KSFileStoreCatalogue>(file);
  return std::make_shared<KSNetworkStoreCatalogue>();
}

// The document

std::optional<KSCatalogueDocument> KSCatalogueDocument::fromJSON(const QByteArray &json, NSErrorPtr *error) {
  auto wrong = [&](const QString &why) {
    NSSetError(error, catalogueError(KSCatalogueErrorUnusableFile, why));
    return std::nullopt;
  };
  QJsonParseError parse{};
  const QJsonDocument document = QJsonDocument::fromJson(json, &parse);
  if (parse.error != QJsonParseError::NoError || !document.isObject())
    return wrong(QStringLiteral("The catalogue is not a JSON object."));
  const QVariant items = document.toVariant().toMap().value(QStringLiteral("items"));
  if (items.isValid() && items.typeId() != QMetaType::QVariantList)
    return wrong(QStringLiteral("The catalogue's \"items\" is not an array."));
  KSCatalogueDocument out;
  for (const QVariant &entry : items.toList()) {
    if (entry.typeId() != QMetaType::QVariantMap) return wrong(QStringLiteral("A catalogue item is not an object."));
    if (!KSGetItemIdentifierFromValue(entry.toMap().value(QStringLiteral("id"))))
      return wrong(QStringLiteral("A catalogue item has no identifier."));
    out.addItem(entry.toMap());
  }
  return out;
}

std::optional<KSCatalogueDocument> KSCatalogueDocument::fromFile(const QString &path, NSErrorPtr *error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    NSSetError(error, catalogueError(KSCatalogueErrorUnusableFile, file.errorString()));
    return std::nullopt;
  }
  if (file.size() > kMaximumCatalogueFileSize) {
    NSSetError(error, catalogueError(KSCatalogueErrorUnusableFile, QStringLiteral("The catalogue file is too large.")));
    return std::nullopt;
  }
  return fromJSON(file.read(kMaximumCatalogueFileSize + 1), error);
}

void KSCatalogueDocument::addItem(const QVariantMap &entry) {
  const quint64 id = KSGetItemIdentifierFromValue(entry.value(QStringLiteral("id")));
  if (!id) return;
  QVariantMap kept = entry;
  kept.insert(QStringLiteral("id"), QString::number(id));
  m_entries.insert(id, kept);
}

QVariantList KSCatalogueDocument::entries() const {
  QVariantList out;
  for (const QVariantMap &entry : m_entries)
    out << entry;
  return out;
}

QVariantMap KSCatalogueDocument::lookup(const QList<quint64> &ids) const {
  QVariantMap results;
  for (const quint64 id : ids) {
    const auto it = m_entries.find(id);
    if (it == m_entries.end()) continue;
    QVariantMap record = *it;
    for (const QString &key : catalogueOnlyMembers())
      record.remove(key);
    results.insert(QString::number(id), record);
  }
  return results;
}

QVariantMap KSCatalogueDocument::personalize(const QList<quint64> &ids) const {
  QVariantMap items;
  for (const quint64 id : ids) {
    const auto it = m_entries.find(id);
    if (it != m_entries.end())
      items.insert(QString::number(id),
                   QVariantMap{{QStringLiteral("purchased"), it->value(QStringLiteral("purchased")).toBool()}});
  }
  return items;
}

QVariant KSCatalogueDocument::buy(const QString &buyParameters, NSErrorPtr *error) const {
  const quint64 id = boughtIdentifier(buyParameters);
  const auto it = m_entries.find(id);
  if (!id || it == m_entries.end()) {
    NSSetError(error, catalogueError(KSCatalogueErrorUnknownItem, QStringLiteral("The store knows no such item.")));
    return {};
  }
  QVariantMap descriptor = lookup({id}).value(QString::number(id)).toMap();
  const QVariant url = it->value(QStringLiteral("downloadURL"));
  if (url.isValid()) descriptor.insert(QStringLiteral("url"), url);
  return descriptor;
}

QVariantList KSCatalogueDocument::softwareUpdates() const {
  QVariantList updates;
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
    const QString version = it->value(QStringLiteral("updateVersion")).toString();
    if (!version.isEmpty())
      updates.append(
          QVariantMap{{QStringLiteral("id"), QString::number(it.key())}, {QStringLiteral("version"), version}});
  }
  return updates;
}

// The offline substitute

KSFileStoreCatalogue::KSFileStoreCatalogue(const QString &path) : m_path(path) {}

KSCatalogueCallPtr KSFileStoreCatalogue::answer(std::function<QVariant(const KSCatalogueDocument &, NSErrorPtr *)> work,
                                                Completion completion) {
  auto call = std::make_shared<KSCatalogueCall>();
  NSErrorPtr error;
  QVariant result;
  {
    std::lock_guard hold(m_mutex);
    if (!m_document && !m_readError) {
      m_document = KSCatalogueDocument::fromFile(m_path, &m_readError);
      if (!m_document)
        NSLog(QStringLiteral("KSFileStoreCatalogue: %@ cannot be used: %@"), m_path, m_readError->description());
    }
    if (m_document)
      result = work(*m_document, &error);
    else
      error = m_readError;
  }
  deliver(call, completion, result, error);
  return call;
}

KSCatalogueCallPtr KSFileStoreCatalogue::lookup(const QList<quint64> &ids, const QString &, bool,
                                                Completion completion) {
  return answer([ids](const KSCatalogueDocument &d, NSErrorPtr *) { return QVariant(d.lookup(ids)); },
                std::move(completion));
}

KSCatalogueCallPtr KSFileStoreCatalogue::personalize(const QList<quint64> &ids, Completion completion) {
  return answer([ids](const KSCatalogueDocument &d, NSErrorPtr *) { return QVariant(d.personalize(ids)); },
                std::move(completion));
}

KSCatalogueCallPtr KSFileStoreCatalogue::buy(const QString &buyParameters, Completion completion) {
  return answer([buyParameters](const KSCatalogueDocument &d, NSErrorPtr *e) { return d.buy(buyParameters, e); },
                std::move(completion));
}

KSCatalogueCallPtr KSFileStoreCatalogue::softwareUpdates(Completion completion) {
  return answer([](const KSCatalogueDocument &d, NSErrorPtr *) { return QVariant(d.softwareUpdates()); },
                std::move(completion));
}

// The network substitute

namespace {

class NetworkCall final : public KSCatalogueCall {
public:
  void cancel() override {
    KSCatalogueCall::cancel();
    std::shared_ptr<KSURLConnectionRequest> request;
    {
      std::lock_guard hold(m_mutex);
      request = m_request;
    }
    if (request) request->cancel();
  }
  void setRequest(std::shared_ptr<KSURLConnectionRequest> request) {
    std::lock_guard hold(m_mutex);
    m_request = std::move(request);
  }

private:
  std::mutex m_mutex;
  std::shared_ptr<KSURLConnectionRequest> m_request;
};

// Sends one catalogue request; `member` names the answer's member handed on, of `type`.
KSCatalogueCallPtr send(const QString &pathAndQuery, const QByteArray &form, bool identified, const QString &member,
                        QMetaType::Type type, KSStoreCatalogue::Completion completion) {
  auto call = std::make_shared<NetworkCall>();
  QString base = KSStoreSettings::current().catalogueURL.absoluteString();
  while (base.endsWith(u'/'))
    base.chop(1);
  KSMutableURLRequestProperties properties(NSURL::URLWithString(base + pathAndQuery));
  properties.setCorvaneStoreRequest(identified);
  if (!form.isNull()) {
    properties.setHTTPMethod(QStringLiteral("POST"));
    properties.setHTTPBody(form);
    properties.setValueForHTTPHeaderField(QStringLiteral("application/x-www-form-urlencoded"),
                                          QStringLiteral("Content-Type"));
  }
  auto request = std::make_shared<KSURLConnectionRequest>(properties);
  call->setRequest(request);
  // The call lives until its request's outcome, which lets go of the request again.
  const bool started = request->startWithConnectionResponseBlock(
      [call, member, type, completion](const KSURLConnectionResponsePtr &response, const NSErrorPtr &error) {
        call->setRequest(nullptr);
        if (call->isCancelled() || !completion) return;
        if (error || !response) {
          completion({}, error ? error : catalogueError(KSCatalogueErrorBadAnswer, QStringLiteral("No answer.")));
          return;
        }
        const QVariantMap body = QJsonDocument::fromJson(response->bodyData()).toVariant().toMap();
        if (response->statusCode() == 202 && body.value(QStringLiteral("type")) == QLatin1String("NOT_AUTHORIZED")) {
          completion({}, catalogueError(KSCatalogueErrorNotAuthorized, QStringLiteral("The store wants a sign-in.")));
          return;
        }
        const QVariant value = body.value(member);
        if (response->statusCode() != 200 || value.typeId() != type) {
          completion({}, catalogueError(KSCatalogueErrorBadAnswer,
                                        QStringLiteral("The catalogue's answer has no \"%1\".").arg(member)));
          return;
        }
        completion(value, nullptr);
      });
  if (!started) {
    call->setRequest(nullptr);
    deliver(call, completion, {},
            catalogueError(KSCatalogueErrorBadAnswer, QStringLiteral("The catalogue's address is not usable.")));
  }
  return call;
}

} // namespace

KSCatalogueCallPtr KSNetworkStoreCatalogue::lookup(const QList<quint64> &ids, const QString &profile, bool identified,
                                                   Completion completion) {
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("id"), platform::catalogueIdentifierList(ids));
  if (!profile.isEmpty()) query.addQueryItem(QStringLiteral("profile"), profile);
  return send(QStringLiteral("/lookup?") + query.toString(QUrl::FullyEncoded), {}, identified,
              QStringLiteral("results"), QMetaType::QVariantMap, std::move(completion));
}

KSCatalogueCallPtr KSNetworkStoreCatalogue::personalize(const QList<quint64> &ids, Completion completion) {
  return send(QStringLiteral("/personalize?id=") + platform::catalogueIdentifierList(ids), {}, true,
              QStringLiteral("items"), QMetaType::QVariantMap, std::move(completion));
}

KSCatalogueCallPtr KSNetworkStoreCatalogue::buy(const QString &buyParameters, Completion completion) {
  // Buy parameters are the store's own form text; sent as given, never as part of the address.
  return send(QStringLiteral("/buy"), buyParameters.toUtf8(), true, QStringLiteral("download"), QMetaType::QVariantMap,
              std::move(completion));
}

KSCatalogueCallPtr KSNetworkStoreCatalogue::softwareUpdates(Completion completion) {
  return send(QStringLiteral("/software-updates"), {}, true, QStringLiteral("updates"), QMetaType::QVariantList,
              std::move(completion));
}

namespace platform {

QString catalogueIdentifierList(const QList<quint64> &ids) {
  QStringList parts;
  for (const quint64 id : ids)
    parts << QString::number(id);
  return parts.join(u',');
}

} // namespace platform
