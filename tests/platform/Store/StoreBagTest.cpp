#include "StoreFixtureTest.h"

#include "Foundation/NSPropertyListSerialization.h"
#include "Store/KSRemoteURLBag.h"
#include "Store/KSURLBag.h"

using namespace lumora::test;

namespace {

struct Loads {
  std::mutex mutex;
  QVariantMap values;
  QMap<QString, NSErrorPtr> errors;
  int answers = 0;
};

void loadAll(KSURLBag &bag, const QStringList &keys, const std::shared_ptr<Loads> &loads) {
  for (const QString &key : keys)
    bag.loadValueForKey(key, [loads, key](const QVariant &value, const NSErrorPtr &error) {
      std::lock_guard lock(loads->mutex);
      ++loads->answers;
      if (error)
        loads->errors.insert(key, error);
      else
        loads->values.insert(key, value);
    });
}

int bagFetches(const FixtureServer &server) {
  int n = 0;
  for (const auto &r : server.requests())
    if (r.path == QLatin1String("/store/bag.plist")) ++n;
  return n;
}

} // namespace

class StoreBagTest : public StoreTest {
protected:
  std::shared_ptr<Loads> refresh(const QStringList &keys) {
    auto loads = std::make_shared<Loads>();
    loadAll(*bag, keys, loads);
    EXPECT_TRUE(runUntil(
        [&] {
          std::lock_guard lock(loads->mutex);
          return loads->answers == keys.size();
        },
        0));
    return loads;
  }
  std::shared_ptr<KSURLBag> bag = KSURLBag::URLBagForContext(KSURLBagContext::contextWithBagType(0));
};

TEST_F(StoreBagTest, ARefreshOfEveryKeyCostsOneFetch) {
  const QStringList keys = storeBagKeys();
  ASSERT_EQ(keys.size(), 41);
  auto loads = refresh(keys);
  EXPECT_EQ(bagFetches(*server), 1);
  EXPECT_TRUE(loads->errors.isEmpty());
  EXPECT_EQ(loads->values.size(), 41);
  EXPECT_EQ(loads->values.value("ostrane-discussions-passive-update-time").toInt(), 900);
  EXPECT_EQ(loads->values.value("ostrane-local-caching-server-host-white-list").toStringList().size(), 6);
  EXPECT_EQ(loads->values.value("kvs-getall").toString(), "https://kvs.lumora.test/getall");

  // Within the document's ttl no further fetch; past it, one more.
  refresh(keys);
  EXPECT_EQ(bagFetches(*server), 1);
  advance(3601);
  refresh({QStringLiteral("kvs-getall"), QStringLiteral("kvs-putall")});
  EXPECT_EQ(bagFetches(*server), 2);
  EXPECT_EQ(KSURLBag::URLBagForContext(KSURLBagContext::contextWithBagType(1)), nullptr);
}

TEST_F(StoreBagTest, AMissingKeyIsAnErrorWithoutValue) {
  auto loads = refresh({QStringLiteral("no-such-key"), QStringLiteral("p2-lumora-search")});
  ASSERT_TRUE(loads->errors.contains("no-such-key"));
  EXPECT_EQ(loads->errors.value("no-such-key")->code(), KSURLBagErrorNoSuchKey);
  EXPECT_FALSE(loads->values.contains("no-such-key"));
  EXPECT_EQ(loads->values.value("p2-lumora-search").toString(), "https://search.lumora.test/search");
}

// Only a document that parsed as a dictionary replaces the cached bag.
TEST_F(StoreBagTest, AnAnswerThatIsNoDictionaryLeavesTheCachedBag) {
  QVariantMap first = storeBagValues();
  server->route(FixtureHost::kStore, "GET", "/store/bag.plist",
                HTTPScriptedResponse::text(200, storeBagDocument(first, 10), "application/x-plist"));
  refresh({QStringLiteral("kvs-getall")});
  const QByteArray notDictionaries[] = {
      NSPropertyListSerialization::dataWithPropertyList(QVariantList{1, 2}, NSPropertyListXMLFormat_v1_0),
      "<html>maintenance</html>",
      {},
  };
  for (const QByteArray &body : notDictionaries) {
    SCOPED_TRACE(body.toStdString());
    server->route(FixtureHost::kStore, "GET", "/store/bag.plist", HTTPScriptedResponse::text(200, body));
    advance(11);
    auto loads = refresh({QStringLiteral("kvs-getall")});
    EXPECT_EQ(loads->values.value("kvs-getall").toString(), "https://kvs.lumora.test/getall");
  }
  // Without any bag loaded, a failed fetch is an error for every waiting load.
  server->setFault(FixtureHost::kStore, "GET", "/store/bag.plist", FixtureFault::withStatus(503));
  bag = std::make_shared<KSRemoteURLBag>();
  auto loads = refresh({QStringLiteral("kvs-getall"), QStringLiteral("kvs-putall")});
  EXPECT_EQ(loads->errors.size(), 2);
}
