#pragma once
// The store's endpoints on the fixture server (store.lumora.test, over http and https):
//   POST /signin            form accountName, password -> 200 {"dsid","token","name"} or 401
//   GET  /store/bag.plist   the URL bag (every key the application refreshes) with its "ttl"
//   *    /echo*             200 "ok", for tests that read the request record
//   GET  /redirect?to=URL   302 to URL
//   *    /student/*         202 {"type":"NOT_AUTHORIZED"} without a known X-Store-DSID and token,
//                           else 200 {"ok":true}
// /Servalon/* on directory.lumora.test and pod1.lumora.test as /student/*, and /echo* on the
// foreign host feeds.other.test.

#include "FixtureServer.h"

#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <vector>

namespace lumora::test {

struct StoreFixtureAccount {
  QString name;
  QString password;
  std::uint64_t dsid;
  QByteArray token;
};

// student@lumora.test / "open sesame" -> 4242, "token-4242".
StoreFixtureAccount defaultStoreFixtureAccount();
// The keys of the bag document, in the order the application refreshes them.
QStringList storeBagKeys();
// The bag document's dictionary (without "ttl").
QVariantMap storeBagValues();
QByteArray storeBagDocument(const QVariantMap &values, double ttlSeconds = 3600);

void addStoreRoutes(FixtureServer &server, std::vector<StoreFixtureAccount> accounts = {defaultStoreFixtureAccount()});

} // namespace lumora::test
