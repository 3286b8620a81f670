#include "LumoraTest.h"

#include "Cache/QVMemoryCache.h"
#include "Foundation/NSException.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <list>
#include <optional>
#include <thread>

using namespace lumora::test;
using testing::UnorderedElementsAre;

namespace {

struct Thing {
  explicit Thing(int v) : value(v) {}
  virtual ~Thing() = default;
  int value;
};

struct Discardable : Thing, NSDiscardableContent {
  Discardable(int v, bool canDiscard) : Thing(v), canDiscard(canDiscard) {}
  bool beginContentAccess() override { return !discarded; }
  void endContentAccess() override {}
  void discardContentIfPossible() override { discarded = canDiscard; }
  bool isContentDiscarded() const override { return discarded; }
  bool canDiscard;
  bool discarded = false;
};

struct Recorder : QVMemoryCacheDelegate<Thing> {
  void willEvictObject(QVMemoryCache<Thing> &, const std::shared_ptr<Thing> &object) override {
    evicted.push_back(object->value);
  }
  std::vector<int> evicted;
};

class MemoryCacheTest : public LumoraTest {
protected:
  void put(const char *key, uint32_t cost, std::shared_ptr<Thing> object = nullptr) {
    cache->setObject(object ? object : std::make_shared<Thing>(int(cost)), QString::fromLatin1(key), cost);
  }
  void SetUp() override {
    LumoraTest::SetUp();
    cache = std::make_unique<QVMemoryCache<Thing>>(); // made on the virtual clock
  }
  std::unique_ptr<QVMemoryCache<Thing>> cache;
};

TEST_F(MemoryCacheTest, CostLimitEvictsTheLeastRecentlyUsedFirst) {
  auto recorder = std::make_shared<Recorder>();
  cache->setDelegate(recorder);
  cache->setTotalCostLimit(100);
  put("A", 40);
  put("B", 41);
  ASSERT_TRUE(cache->objectForKey(QStringLiteral("A")));
  advance(0.2);
  put("C", 42);
  EXPECT_THAT(cache->allKeys(), UnorderedElementsAre(QStringLiteral("A"), QStringLiteral("C")));
  EXPECT_EQ(cache->totalCost(), 82u);
  EXPECT_EQ(cache->count(), 2u);
  EXPECT_EQ(cache->numberOfCachedItems(), 2u);
  EXPECT_EQ(recorder->evicted, std::vector<int>{41});

  // Removals, replacements and emptying are not evictions.
  cache->removeObjectForKey(QStringLiteral("A"));
  put("C", 10);
  cache->removeAllObjects();
  EXPECT_EQ(recorder->evicted, std::vector<int>{41});
  EXPECT_EQ(cache->count(), 0u);
  EXPECT_EQ(cache->totalCost(), 0u);
}

TEST_F(MemoryCacheTest, StoresWithinTheGateStayOverTheLimitUntilChecked) {
  cache->setTotalCostLimit(100);
  put("A", 60);
  put("B", 60); // within 0.1 s of creation
  EXPECT_EQ(cache->totalCost(), 120u);
  cache->checkLimitsAndEvictObjects();
  EXPECT_THAT(cache->allKeys(), UnorderedElementsAre(QStringLiteral("B")));
}

TEST_F(MemoryCacheTest, UndiscardableContentKeepsItsPlace) {
  cache->setTotalCostLimit(100);
  auto stubborn = std::make_shared<Discardable>(1, false);
  auto willing = std::make_shared<Discardable>(2, true);
  put("stubborn", 40, stubborn);
  put("willing", 40, willing);
  put("plain", 40);
  cache->checkLimitsAndEvictObjects();
  EXPECT_THAT(cache->allKeys(), UnorderedElementsAre(QStringLiteral("stubborn"), QStringLiteral("plain")));
  EXPECT_TRUE(willing->discarded);
  EXPECT_FALSE(stubborn->discarded);
}

TEST_F(MemoryCacheTest, CountLimitAndReplacement) {
  cache->setCountLimit(2);
  put("A", 1);
  put("B", 2);
  put("A", 5); // replaces: count stays, cost is the new one, A is now the most recent
  EXPECT_EQ(cache->count(), 2u);
  EXPECT_EQ(cache->totalCost(), 7u);
  EXPECT_EQ(cache->costForObjectWithKey(QStringLiteral("A")), 5u);
  advance(0.2);
  put("C", 3);
  EXPECT_THAT(cache->allKeys(), UnorderedElementsAre(QStringLiteral("A"), QStringLiteral("C")));
  EXPECT_EQ(cache->objectForKey(QStringLiteral("A"))->value, 5);
  EXPECT_FALSE(cache->objectForKey(QStringLiteral("B")));
}

TEST_F(MemoryCacheTest, PrefixRemovalAndMissingKeys) {
  put("cover-1", 1);
  put("cover-2", 2);
  put("other", 3);
  EXPECT_EQ(cache->costForObjectWithKey(QStringLiteral("missing")), 2147483647u);
  cache->removeObjectsForKeyWithPrefix(QString());
  EXPECT_EQ(cache->count(), 3u);
  cache->removeObjectsForKeyWithPrefix(QStringLiteral("cover"));
  EXPECT_THAT(cache->allKeys(), UnorderedElementsAre(QStringLiteral("other")));
  EXPECT_EQ(cache->totalCost(), 3u);
  EXPECT_TRUE(cache->description().contains(QStringLiteral("Internal Count: 1; Count Limit: 0; Current Cost: 3")));
  EXPECT_THROW(cache->objectForKey(QString()), NSException);
  EXPECT_THROW(cache->setObject(std::make_shared<Thing>(1), QString(), 1), NSException);
}

TEST_F(MemoryCacheTest, ManyThreadsShareOneCache) {
  cache->setTotalCostLimit(500);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 500; ++i) {
        const QString key = QStringLiteral("%1-%2").arg(t).arg(i % 50);
        cache->setObject(std::make_shared<Thing>(i), key, 3);
        (void)cache->objectForKey(QStringLiteral("%1-%2").arg(t).arg((i * 7) % 50));
        if (i % 97 == 0) cache->checkLimitsAndEvictObjects();
      }
    });
  }
  for (auto &thread : threads)
    thread.join();
  cache->checkLimitsAndEvictObjects();
  EXPECT_LE(cache->totalCost(), 500u);
  EXPECT_EQ(cache->count(), cache->numberOfCachedItems());
  EXPECT_EQ(cache->totalCost(), cache->count() * 3);
}

TEST_F(MemoryCacheTest, EvictionFollowsRecencyOverManyOperations) {
  // The cache against a plain reference list, least recently used first, under each kind of limit;
  // over many keys too, so that the index grows and its removals move many entries.
  struct Limits {
    uint32_t count, cost;
    int keys = 24;
  };
  for (const Limits limits : {Limits{8, 0}, Limits{0, 20}, Limits{6, 15}, Limits{300, 0, 1000}}) {
    SCOPED_TRACE(testing::Message() << limits.count << " " << limits.cost << " " << limits.keys);
    cache = std::make_unique<QVMemoryCache<Thing>>();
    auto recorder = std::make_shared<Recorder>();
    cache->setDelegate(recorder);
    cache->setCountLimit(limits.count);
    cache->setTotalCostLimit(limits.cost);
    struct Entry {
      int key, value;
      uint32_t cost;
    };
    std::list<Entry> order;
    uint32_t totalCost = 0;
    const auto take = [&](int key) {
      const auto found = std::find_if(order.begin(), order.end(), [&](const Entry &e) { return e.key == key; });
      std::optional<Entry> entry;
      if (found != order.end()) {
        entry = *found;
        totalCost -= found->cost;
        order.erase(found);
      }
      return entry;
    };
    uint32_t seed = 7;
    for (int i = 0; i < 3000; ++i) {
      seed = seed * 1664525u + 1013904223u;
      const int k = int((seed >> 8) % uint32_t(limits.keys));
      const QString key = QString::number(k);
      switch ((seed >> 4) % 5) {
      case 0:
      case 1: {
        const uint32_t cost = 1 + uint32_t(k % 4);
        cache->setObject(std::make_shared<Thing>(i), key, cost);
        (void)take(k);
        order.push_back({k, i, cost});
        totalCost += cost;
        break;
      }
      case 2:
        cache->removeObjectForKey(key);
        (void)take(k);
        break;
      default: {
        const auto object = cache->objectForKey(key);
        const auto entry = take(k);
        ASSERT_EQ(bool(object), entry.has_value()) << i;
        if (!entry) break;
        EXPECT_EQ(object->value, entry->value);
        order.push_back(*entry);
        totalCost += entry->cost;
      }
      }
      if (i % 40 == 0) {
        recorder->evicted.clear();
        cache->checkLimitsAndEvictObjects();
        std::vector<int> expected;
        const auto evictWhile = [&](const std::function<bool()> &over) {
          while (over()) {
            expected.push_back(order.front().value);
            totalCost -= order.front().cost;
            order.pop_front();
          }
        };
        if (limits.cost) evictWhile([&] { return totalCost > limits.cost; });
        if (limits.count) evictWhile([&] { return order.size() > limits.count; });
        ASSERT_EQ(recorder->evicted, expected) << i;
      }
      ASSERT_EQ(cache->count(), order.size());
      ASSERT_EQ(cache->totalCost(), totalCost);
    }
    EXPECT_EQ(cache->numberOfCachedItems(), order.size());
  }
}

} // namespace
