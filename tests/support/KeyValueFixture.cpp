#include "KeyValueFixture.h"

#include "Foundation/NSClock.h"
#include "Foundation/NSDataCompression.h"
#include "Foundation/NSPropertyListSerialization.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <cmath>

namespace lumora::test {

namespace {

constexpr int KeyValueFixture_noStatus = -1000;

HTTPScriptedResponse KeyValueFixture_plistAnswer(const QVariantMap &answer) {
  return HTTPScriptedResponse::text(200, NSPropertyListSerialization::dataWithPropertyList(
                                             answer, NSPropertyListXMLFormat_v1_0),
                                    "text/xml; charset=UTF-8");
}

HTTPScriptedResponse KeyValueFixture_controlError(int status, const QString &why) {
  return json(status, QVariantMap{{QStringLiteral("error"), why}});
}

} // namespace

StoreFixtureAccount secondStoreFixtureAccount() {
  return {QStringLiteral("student2@lumora.test"), QStringLiteral("open sesame"), 4343, "token-4343"};
}

KeyValueFixture::KeyValueFixture(std::vector<StoreFixtureAccount> accounts) : m_accounts(std::move(accounts)) {}

QByteArray KeyValueFixture::nodeValue(const QVariant &payload, int dataVersion, bool compress) {
  const QVariantMap wrapper{{QStringLiteral("DataVersion"), dataVersion}, {QString::number(dataVersion), payload}};
  const QByteArray xml = NSPropertyListSerialization::dataWithPropertyList(wrapper, NSPropertyListXMLFormat_v1_0);
  if (!compress) return xml;
  return NSDataCompression::deflateRaw(xml).value_or(QByteArray());
}

QVariant KeyValueFixture::payloadOf(const QByteArray &stored) {
  const auto xml = NSDataCompression::inflateRaw(stored, 64 << 20);
  if (!xml) return {};
  const QVariantMap wrapper = NSPropertyListSerialization::propertyListWithData(*xml).toMap();
  const QVariant revision = wrapper.value(QStringLiteral("DataVersion"));
  if (!revision.isValid()) return {};
  return wrapper.value(revision.toString());
}

std::optional<KeyValueEntry> KeyValueFixture::entry(std::uint64_t dsid, const QString &domain,
                                                    const QString &key) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_values.find({dsid, domain, key});
  if (it == m_values.end()) return std::nullopt;
  return it->second;
}

std::map<QString, KeyValueEntry> KeyValueFixture::values(std::uint64_t dsid, const QString &domain) const {
  std::lock_guard lock(m_mutex);
  std::map<QString, KeyValueEntry> out;
  for (const auto &[slot, e] : m_values)
    if (std::get<0>(slot) == dsid && std::get<1>(slot) == domain) out.emplace(std::get<2>(slot), e);
  return out;
}

QString KeyValueFixture::newVersionLocked(std::uint64_t dsid) {
  const int epoch = m_epochs.try_emplace(dsid, 1).first->second;
  return QStringLiteral("e%1-%2").arg(epoch).arg(++m_counter);
}

QString KeyValueFixture::put(std::uint64_t dsid, const QString &domain, const QString &key, const QByteArray &stored) {
  std::lock_guard lock(m_mutex);
  const QString version = newVersionLocked(dsid);
  m_values[{dsid, domain, key}] = {version, stored};
  return version;
}

void KeyValueFixture::wipe(std::uint64_t dsid) {
  std::lock_guard lock(m_mutex);
  std::erase_if(m_values, [&](const auto &v) { return std::get<0>(v.first) == dsid; });
  ++m_epochs.try_emplace(dsid, 1).first->second;
}

void KeyValueFixture::setSessionExpired(std::uint64_t dsid, bool expired) {
  std::lock_guard lock(m_mutex);
  m_expired[dsid] = expired;
}

void KeyValueFixture::setValueCap(qsizetype bytes) {
  std::lock_guard lock(m_mutex);
  m_valueCap = bytes;
}

void KeyValueFixture::setWriteLimit(int writes, double seconds) {
  std::lock_guard lock(m_mutex);
  m_writeLimit = writes;
  m_writeWindow = seconds;
  m_windows.clear();
}

void KeyValueFixture::answerNext(const KeyValueAnswer &answer) {
  std::lock_guard lock(m_mutex);
  m_answers.push_back(answer);
}

std::vector<KeyValueRequest> KeyValueFixture::requests() const {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

std::vector<KeyValueRequest> KeyValueFixture::requestsTo(const QString &path) const {
  std::lock_guard lock(m_mutex);
  std::vector<KeyValueRequest> out;
  for (const auto &r : m_requests)
    if (r.path == path) out.push_back(r);
  return out;
}

void KeyValueFixture::clearRequests() {
  std::lock_guard lock(m_mutex);
  m_requests.clear();
}

std::uint64_t KeyValueFixture::identify(const FixtureRequest &request) const {
  for (const auto &a : m_accounts)
    if (request.header("X-Store-DSID") == QByteArray::number(qulonglong(a.dsid)) &&
        request.header("X-Store-Token") == a.token) {
      const auto expired = m_expired.find(a.dsid);
      return expired != m_expired.end() && expired->second ? 0 : a.dsid;
    }
  return 0;
}

void KeyValueFixture::attach(FixtureScenario &scenario) {
  std::lock_guard lock(m_mutex);
  seedLocked(scenario, false);
}

void KeyValueFixture::seedLocked(FixtureScenario &scenario, bool startOver) {
  const std::uint64_t generation = scenario.generation();
  if (m_seenGeneration == generation) return;
  m_seenGeneration = generation;
  if (startOver) {
    m_values.clear();
    m_epochs.clear();
    m_windows.clear();
  }
  const QVariantMap kv = scenario.toVariantMap().value(QStringLiteral("kv")).toMap();
  const std::uint64_t dsid = defaultStoreFixtureAccount().dsid;
  for (auto it = kv.begin(); it != kv.end(); ++it)
    if (it.value().isValid() && !it.value().isNull())
      m_values[{dsid, QString::fromLatin1(kKeyValueDomain), it.key()}] = {newVersionLocked(dsid),
                                                                           nodeValue(it.value())};
}

HTTPScriptedResponse KeyValueFixture::handle(const FixtureRequest &request, FixtureScenario &scenario) {
  std::lock_guard lock(m_mutex);
  seedLocked(scenario, true);
  KeyValueRequest record;
  record.path = request.path;
  record.dsid = identify(request);
  const QVariantMap body = NSPropertyListSerialization::propertyListWithData(request.body).toMap();
  record.domain = body.value(QStringLiteral("domain")).toString();
  record.keys = body.value(QStringLiteral("keys")).toList();
  HTTPScriptedResponse answer;
  if (!m_answers.empty()) {
    KeyValueAnswer &next = m_answers.front();
    QVariantMap out;
    if (next.status) out.insert(QStringLiteral("status"), *next.status);
    if (next.retrySeconds) out.insert(QStringLiteral("retry-seconds"), *next.retrySeconds);
    record.status = next.status.value_or(KeyValueFixture_noStatus);
    if (next.times > 0 && --next.times == 0) m_answers.pop_front();
    answer = KeyValueFixture_plistAnswer(out);
  } else {
    answer = answerLocked(request.path, record.dsid, body, record);
  }
  m_requests.push_back(record);
  return answer;
}

HTTPScriptedResponse KeyValueFixture::answerLocked(const QString &path, std::uint64_t dsid, const QVariantMap &body,
                                                   KeyValueRequest &record) {
  auto finish = [&](int status, const QVariantMap &extra = {}) {
    record.status = status;
    QVariantMap out = extra;
    out.insert(QStringLiteral("status"), status);
    return KeyValueFixture_plistAnswer(out);
  };
  if (dsid == 0) return finish(-4);
  const QString domain = body.value(QStringLiteral("domain")).toString();
  const QVariant keys = body.value(QStringLiteral("keys"));
  if (domain.isEmpty() || keys.typeId() != QMetaType::QVariantList) return finish(-2);
  const bool set = path == QLatin1String("/putall");

  // Check everything before anything is stored.
  for (const QVariant &k : record.keys) {
    const QVariantMap e = k.toMap();
    if (e.value(QStringLiteral("key")).toString().isEmpty()) return finish(-2);
    if (set && (e.value(QStringLiteral("value")).typeId() != QMetaType::QByteArray ||
                e.value(QStringLiteral("value")).toByteArray().size() > m_valueCap))
      return finish(-2);
  }
  if (set && m_writeLimit > 0) {
    Window &w = m_windows[dsid];
    const double now = NSClock::now();
    if (w.writes == 0 || now - w.start >= m_writeWindow) w = {now, 0};
    if (w.writes >= m_writeLimit)
      return finish(1197, {{QStringLiteral("retry-seconds"),
                            qint64(std::max(1.0, std::ceil(w.start + m_writeWindow - now)))}});
    ++w.writes;
  }

  QVariantList values;
  bool conflict = false;
  for (const QVariant &k : record.keys) {
    const QVariantMap e = k.toMap();
    const QString key = e.value(QStringLiteral("key")).toString();
    const QString since = e.value(QStringLiteral("since-version")).toString();
    const auto it = m_values.find({dsid, domain, key});
    if (!set) {
      if (it != m_values.end() && it->second.version != since)
        values.append(QVariantMap{{QStringLiteral("key"), key},
                                  {QStringLiteral("version"), it->second.version},
                                  {QStringLiteral("value"), it->second.value}});
    } else if (it == m_values.end() || it->second.version == since) {
      const QString version = newVersionLocked(dsid);
      m_values[{dsid, domain, key}] = {version, e.value(QStringLiteral("value")).toByteArray()};
      values.append(QVariantMap{{QStringLiteral("key"), key}, {QStringLiteral("version"), version}});
    } else {
      conflict = true;
      values.append(QVariantMap{{QStringLiteral("key"), key},
                                {QStringLiteral("version"), it->second.version},
                                {QStringLiteral("value"), it->second.value}});
    }
  }
  return finish(conflict ? 1198 : 0, {{QStringLiteral("values"), values}});
}

HTTPScriptedResponse KeyValueFixture::control(const FixtureRequest &request, FixtureScenario &scenario) {
  {
    std::lock_guard lock(m_mutex);
    seedLocked(scenario, true);
  }
  const QString &path = request.path;
  const QJsonObject o = QJsonDocument::fromJson(request.body).object();
  auto dsidOf = [](const QVariant &v) { return std::uint64_t(v.toULongLong()); };
  if (path == QLatin1String("/kvs/values") && request.method == "GET") {
    const QUrlQuery query(request.query);
    const QString domain = query.hasQueryItem(QStringLiteral("domain")) ? query.queryItemValue(QStringLiteral("domain"))
                                                                        : QString::fromLatin1(kKeyValueDomain);
    QVariantMap out;
    for (const auto &[key, e] : values(query.queryItemValue(QStringLiteral("dsid")).toULongLong(), domain))
      out.insert(key, QVariantMap{{QStringLiteral("version"), e.version},
                                  {QStringLiteral("value"), QString::fromLatin1(e.value.toBase64())}});
    return json(200, out);
  }
  if (path == QLatin1String("/kvs/values") && request.method == "PUT") {
    const std::uint64_t dsid = dsidOf(o.value(QLatin1String("dsid")).toVariant());
    const QString key = o.value(QLatin1String("key")).toString();
    const QString domain = o.value(QLatin1String("domain")).toString(QString::fromLatin1(kKeyValueDomain));
    if (!dsid || key.isEmpty()) return KeyValueFixture_controlError(400, QStringLiteral("a value needs a dsid and a key"));
    QByteArray stored;
    if (o.contains(QLatin1String("base64")))
      stored = QByteArray::fromBase64(o.value(QLatin1String("base64")).toString().toLatin1());
    else if (o.contains(QLatin1String("payload")))
      stored = nodeValue(o.value(QLatin1String("payload")).toVariant(), o.value(QLatin1String("dataVersion")).toInt(2));
    else
      return KeyValueFixture_controlError(400, QStringLiteral("a value needs \"payload\" or \"base64\""));
    return json(200, QVariantMap{{QStringLiteral("version"), put(dsid, domain, key, stored)}});
  }
  if (path == QLatin1String("/kvs/requests") && request.method == "GET") {
    QVariantList out;
    for (const auto &r : requests())
      out.append(QVariantMap{{QStringLiteral("path"), r.path},
                             {QStringLiteral("dsid"), qulonglong(r.dsid)},
                             {QStringLiteral("domain"), r.domain},
                             {QStringLiteral("keys"), [&] {
                                QVariantList keys;
                                for (const QVariant &k : r.keys) {
                                  QVariantMap e = k.toMap();
                                  if (e.contains(QStringLiteral("value")))
                                    e.insert(QStringLiteral("value"),
                                             QString::fromLatin1(e.value(QStringLiteral("value")).toByteArray().toBase64()));
                                  keys.append(e);
                                }
                                return keys;
                              }()},
                             {QStringLiteral("status"), r.status}});
    return json(200, out);
  }
  if (path == QLatin1String("/kvs/requests") && request.method == "DELETE") {
    clearRequests();
    return noContent();
  }
  if (request.method != "POST") return KeyValueFixture_controlError(404, QStringLiteral("not found"));
  if (path == QLatin1String("/kvs/wipe")) {
    wipe(dsidOf(o.value(QLatin1String("dsid")).toVariant()));
    return noContent();
  }
  if (path == QLatin1String("/kvs/expire")) {
    setSessionExpired(dsidOf(o.value(QLatin1String("dsid")).toVariant()), o.value(QLatin1String("expired")).toBool(true));
    return noContent();
  }
  if (path == QLatin1String("/kvs/limits")) {
    if (o.contains(QLatin1String("valueCap"))) setValueCap(o.value(QLatin1String("valueCap")).toInteger());
    if (o.contains(QLatin1String("writes")))
      setWriteLimit(o.value(QLatin1String("writes")).toInt(), o.value(QLatin1String("windowSeconds")).toDouble(60));
    return noContent();
  }
  if (path == QLatin1String("/kvs/answers")) {
    KeyValueAnswer a;
    if (!o.value(QLatin1String("missingStatus")).toBool()) {
      if (!o.value(QLatin1String("status")).isDouble())
        return KeyValueFixture_controlError(400, QStringLiteral("an answer needs \"status\" or \"missingStatus\""));
      a.status = o.value(QLatin1String("status")).toInt();
    }
    if (o.contains(QLatin1String("retrySeconds"))) a.retrySeconds = o.value(QLatin1String("retrySeconds")).toInteger();
    a.times = o.value(QLatin1String("times")).toInt(1);
    if (a.times == 0 || a.times < -1) return KeyValueFixture_controlError(400, QStringLiteral("\"times\" is out of range"));
    answerNext(a);
    return noContent();
  }
  return KeyValueFixture_controlError(404, QStringLiteral("not found"));
}

void addKeyValueRoutes(FixtureServer &server, const std::shared_ptr<KeyValueFixture> &service) {
  service->attach(server.scenario());
  for (const char *path : {"/getall", "/putall"})
    server.route(FixtureHost::kKeyValue, "POST", QString::fromLatin1(path),
                 [service](const FixtureRequest &r, FixtureScenario &s) { return service->handle(r, s); });
  server.route(FixtureHost::kControl, "*", QStringLiteral("/kvs/*"),
               [service](const FixtureRequest &r, FixtureScenario &s) { return service->control(r, s); });
}

} // namespace lumora::test
