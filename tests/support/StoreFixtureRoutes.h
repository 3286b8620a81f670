#pragma once
// The store's endpoints on the fixture server (store.lumora.test, over http and https):
//   POST /signin            form accountName, password -> 200 {"dsid","token","name"} or 401
//   GET  /store/bag.plist   the URL bag (every key the application refreshes) with its "ttl"
//   *    /echo*             200 "ok", for tests that read the request record
//   GET  /redirect?to=URL   302 to URL
//   *    /student/*         202 {"type":"NOT_AUTHORIZED"} without a known X-Store-DSID and token,
//                           else 200 {"ok":true}
// The catalogue (the scenario's unless one is given); the identified ones answer 202
// NOT_AUTHORIZED as /student/* does:
//   GET  /lookup?id=1,2     200 {"results":{"1":{item}}} (the item's "record" members with its id,
//                           kind, name, version and fileSize); unknown ids are left out; 400 for an
//                           id that is not a decimal number
//   GET  /personalize?id=1  identified: 200 {"items":{"1":{"purchased":bool}}}
//   POST /buy               identified; form id -> 200 {"download":{descriptor}}, 404 unknown
//   GET  /software-updates  identified: 200 {"updates":[{"id","version"}]}
//   GET  /pages/<section>.json  the section's page document, 404 for another
// /Servalon/* on directory.lumora.test and pod1.lumora.test as /student/*, and /echo* on the
// foreign host feeds.other.test.

#include "FixtureServer.h"
#include "StoreFixtureCatalogue.h"

#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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

// The request carries the store identity (X-Store-DSID and X-Store-Token) of one of the accounts.
bool isStoreIdentified(const FixtureRequest &request, const std::vector<StoreFixtureAccount> &accounts);

void addStoreRoutes(FixtureServer &server, std::vector<StoreFixtureAccount> accounts = {defaultStoreFixtureAccount()},
                    std::shared_ptr<StoreFixtureCatalogue> catalogue = nullptr);

} // namespace lumora::test
