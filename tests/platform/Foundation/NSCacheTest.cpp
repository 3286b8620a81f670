#include "LumoraTest.h"

#include "Foundation/NSCache.h"
#include "Foundation/dispatch.h"

#include <QVariantMap>

#include <memory>

using namespace lumora::test;

namespace {

struct Page : NSDiscardableContent {
  bool discarded = false;
  bool beginContentAccess() override { return !discarded; }
  void endContentAccess() override {}
  void discardContentIfPossible() override { discarded = true; }
  bool isContentDiscarded() const override { return discarded; }
};

using PageCache = NSCache<QString, std::shared_ptr<Page>>;

QString k(int i) { return QStringLiteral("k%1").arg(i); }

} // namespace

class NSCacheTest : public LumoraTest {};

TEST_F(NSCacheTest, LimitsEvictTheLeastRecentlyUsedFirst) {
  PageCache cache;
  std::shared_ptr<Page> pages[4];
  for (int i = 0; i < 4; ++i) {
    pages[i] = std::make_shared<Page>();
    cache.setObject(pages[i], k(i), 10);
  }
  EXPECT_EQ(cache.objectForKey(k(3)), pages[3]); // no limits: everything stays

  cache.objectForKey(k(0)); // now k1 is the oldest
  cache.setCountLimit(3);
  EXPECT_FALSE(cache.objectForKey(k(1)));
  EXPECT_EQ(cache.objectForKey(k(0)), pages[0]);

  // Replacing a key counts its cost once: 10 + 10 + 25 = 45 stays within 45.
  cache.setTotalCostLimit(45);
  cache.setObject(pages[2], k(2), 25);
  EXPECT_EQ(cache.objectForKey(k(2)), pages[2]);
  EXPECT_EQ(cache.objectForKey(k(3)), pages[3]);
  EXPECT_EQ(cache.objectForKey(k(0)), pages[0]);
  cache.setObject(std::make_shared<Page>(), k(9), 1); // over by one: the oldest (k2) goes
  EXPECT_FALSE(cache.objectForKey(k(2)));
  EXPECT_TRUE(cache.objectForKey(k(9)));
  EXPECT_FALSE(pages[2]->discarded); // eviction lets go; it does not discard what others hold

  cache.removeObjectForKey(k(9));
  EXPECT_FALSE(cache.objectForKey(k(9)));
  cache.removeAllObjects();
  EXPECT_FALSE(cache.objectForKey(k(0)));
}

TEST_F(NSCacheTest, DiscardedContentLeavesTheCacheUnlessToldToKeepIt) {
  PageCache cache;
  auto kept = std::make_shared<Page>(), gone = std::make_shared<Page>();
  cache.setObject(gone, k(0));
  cache.setObject(kept, k(1));
  gone->discardContentIfPossible();
  EXPECT_FALSE(cache.objectForKey(k(0)));
  EXPECT_EQ(cache.objectForKey(k(1)), kept);

  // Over a limit, a discarded entry goes before an older live one (k1, then k2, then k3).
  auto stale = std::make_shared<Page>();
  cache.setObject(stale, k(2));
  stale->discardContentIfPossible();
  cache.setEvictsObjectsWithDiscardedContent(false);
  EXPECT_EQ(cache.objectForKey(k(2)), stale); // kept while told to
  cache.setEvictsObjectsWithDiscardedContent(true);
  cache.setObject(std::make_shared<Page>(), k(3));
  cache.setCountLimit(2);
  EXPECT_EQ(cache.objectForKey(k(1)), kept);
  EXPECT_TRUE(cache.objectForKey(k(3)));
}

TEST_F(NSCacheTest, PlainValuesAndManyThreads) {
  NSCache<QString, QVariantMap> cache;
  cache.setCountLimit(50);
  dispatch_apply(400, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&](std::size_t i) {
    const QString key = k(int(i % 80));
    cache.setObject({{QStringLiteral("i"), int(i)}}, key);
    const QVariantMap found = cache.objectForKey(key);
    if (!found.isEmpty()) {
      EXPECT_EQ(found.value(QStringLiteral("i")).toInt() % 80, int(i % 80));
    }
  });
  int present = 0;
  for (int i = 0; i < 80; ++i)
    present += cache.objectForKey(k(i)).isEmpty() ? 0 : 1;
  EXPECT_EQ(present, 50);
  EXPECT_TRUE(cache.objectForKey(QStringLiteral("absent")).isEmpty());
}
