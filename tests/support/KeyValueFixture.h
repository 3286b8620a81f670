#pragma once
// The cloud key/value service on kvs.lumora.test (https), as the application's sync client speaks
// to it: POST /getall and POST /putall with an XML property list {"domain", "keys": [{"key",
// "since-version", "value"}]}, answered 200 with {"status", "values": [...], "retry-seconds"}.
//
// Values are kept per (store account, domain, key) as (opaque version, bytes as sent, that is raw
// DEFLATE). The store identity of the request (X-Store-DSID and X-Store-Token) selects the account;
// none, an unknown one or an expired session answers status -4.
//   GET: each asked key whose version differs from its "since-version"; keys the server lacks are
//        left out. Status 0.
//   SET: a key the server lacks, or whose version equals the "since-version", is stored under a
//        new version and answered {key, version}; any other key is answered {key, version, value}
//        with the server's copy and status 1198, the accepted keys stored all the same.
//   A value over the per-value cap answers -2 (nothing stored); more SETs of one account than the
//   write limit allows in its window answer 1197 with the seconds left of the window.
// A wipe drops an account's values and moves it to a new epoch, so that no version from before
// it matches again. The scenario's "kv" member seeds the default account in the application's
// domain: each member is the payload of a revision 2 node value; every load or reset of the
// scenario starts the service over from it.
//
// The control host (control.fixture.test, plain http, JSON) drives a standalone server:
//   GET  /kvs/values?dsid=N&domain=D   {"key": {"version", "value" (base64 as stored)}}
//   PUT  /kvs/values    {"dsid", "domain", "key", and "payload" (any JSON, stored as a node value
//                       of "dataVersion", default 2) or "base64" (bytes stored as they are)}
//   GET  /kvs/requests  the request record; DELETE /kvs/requests clears it
//   POST /kvs/wipe      {"dsid"}
//   POST /kvs/expire    {"dsid", "expired"}
//   POST /kvs/limits    {"valueCap", "writes", "windowSeconds"}
//   POST /kvs/answers   {"status" or "missingStatus": true, "retrySeconds", "times"}: the next
//                       answers carry that status in place of the service's own
// HTTP faults (511, 500, garbage, truncation, delays) are the server's own: POST /faults.

#include "FixtureServer.h"
#include "StoreFixtureRoutes.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

namespace lumora::test {

// The domain of the application's values.
inline constexpr char kKeyValueDomain[] = "com.zelvar.paginet";

// The second student the service knows: student2@lumora.test / "open sesame" -> 4343, "token-4343".
StoreFixtureAccount secondStoreFixtureAccount();

struct KeyValueEntry {
  QString version;
  QByteArray value; // as sent: raw DEFLATE
};

// One request the service answered.
struct KeyValueRequest {
  QString path;           // "/getall" or "/putall"
  std::uint64_t dsid = 0; // 0: no known identity
  QString domain;
  QVariantList keys; // the key entries as sent
  int status = 0;    // what was answered (-1000: no status)
};

// An answer that replaces the service's own.
struct KeyValueAnswer {
  std::optional<int> status; // none: the answer has no "status"
  std::optional<qint64> retrySeconds;
  int times = 1; // -1: every answer

  static KeyValueAnswer withStatus(int status, std::optional<qint64> retrySeconds = std::nullopt) {
    KeyValueAnswer a;
    a.status = status;
    a.retrySeconds = retrySeconds;
    return a;
  }
  static KeyValueAnswer withoutStatus() { return {}; }
};

class KeyValueFixture {
public:
  explicit KeyValueFixture(std::vector<StoreFixtureAccount> accounts = {defaultStoreFixtureAccount(),
                                                                         secondStoreFixtureAccount()});

  // Bytes of a node value as the client writes it: {"DataVersion": n, "n": payload} as XML,
  // compressed. `compress` false leaves it uncompressed (a value that is not DEFLATE).
  static QByteArray nodeValue(const QVariant &payload, int dataVersion = 2, bool compress = true);
  // The payload of stored bytes read as a node value of any revision; invalid when they are none.
  static QVariant payloadOf(const QByteArray &stored);

  std::optional<KeyValueEntry> entry(std::uint64_t dsid, const QString &domain, const QString &key) const;
  std::map<QString, KeyValueEntry> values(std::uint64_t dsid, const QString &domain = kKeyValueDomain) const;
  // Stores bytes as they are under a new version, which it answers.
  QString put(std::uint64_t dsid, const QString &domain, const QString &key, const QByteArray &stored);
  QString putPayload(std::uint64_t dsid, const QString &key, const QVariant &payload, int dataVersion = 2,
                     const QString &domain = kKeyValueDomain) {
    return put(dsid, domain, key, nodeValue(payload, dataVersion));
  }
  void wipe(std::uint64_t dsid);
  // The account's requests answer -4 while expired.
  void setSessionExpired(std::uint64_t dsid, bool expired);
  // Stored values longer than this many bytes are refused with -2 (default 256 KiB).
  void setValueCap(qsizetype bytes);
  // At most `writes` SETs per account in each window of `seconds` (on the one clock); 0: no limit.
  void setWriteLimit(int writes, double seconds);
  void answerNext(const KeyValueAnswer &answer);

  std::vector<KeyValueRequest> requests() const;
  // Those of one path ("/getall", "/putall").
  std::vector<KeyValueRequest> requestsTo(const QString &path) const;
  void clearRequests();

  // Seeds the service from the scenario as it stands (values put before are kept); from then on
  // each load or reset of the scenario starts the service over.
  void attach(FixtureScenario &scenario);
  // The service's answer to one request.
  HTTPScriptedResponse handle(const FixtureRequest &request, FixtureScenario &scenario);
  // A control request under /kvs/.
  HTTPScriptedResponse control(const FixtureRequest &request, FixtureScenario &scenario);

private:
  using Slot = std::tuple<std::uint64_t, QString, QString>; // account, domain, key
  std::uint64_t identify(const FixtureRequest &request) const;
  void seedLocked(FixtureScenario &scenario, bool startOver);
  QString newVersionLocked(std::uint64_t dsid);
  HTTPScriptedResponse answerLocked(const QString &path, std::uint64_t dsid, const QVariantMap &body,
                                    KeyValueRequest &record);

  mutable std::mutex m_mutex;
  std::vector<StoreFixtureAccount> m_accounts;
  std::map<Slot, KeyValueEntry> m_values;
  std::map<std::uint64_t, int> m_epochs;
  std::map<std::uint64_t, bool> m_expired;
  struct Window {
    double start = 0;
    int writes = 0;
  };
  std::map<std::uint64_t, Window> m_windows;
  std::uint64_t m_counter = 0;
  qsizetype m_valueCap = 256 * 1024;
  int m_writeLimit = 0;
  double m_writeWindow = 60;
  std::deque<KeyValueAnswer> m_answers;
  std::vector<KeyValueRequest> m_requests;
  std::optional<std::uint64_t> m_seenGeneration;
};

// The service's routes on kvs.lumora.test and its control routes.
void addKeyValueRoutes(FixtureServer &server, const std::shared_ptr<KeyValueFixture> &service);

} // namespace lumora::test
