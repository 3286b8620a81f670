#include "Bookshelf/QVSortKeyAdjustment.h"

#include <gtest/gtest.h>

#include <cctype>
#include <limits>
#include <memory>
#include <vector>

namespace {

struct Case {
  const char *name;
  std::vector<qint64> keys;
  quint64 stride;
  std::vector<qint64> expected;
  bool changed;
};

class QVSortKeyAdjustmentRepair : public ::testing::TestWithParam<Case> {};

constexpr qint64 kBig = qint64(1) << 40;

// The moves of the shelf, from the keys 5000 ... 1000 of a to e, and the lists with no room left.
const Case kCases[] = {
    {"empty", {}, 1000, {}, false},
    {"one", {7}, 1000, {7}, false},
    {"in order", {5000, 4000, 3000, 2000, 1000}, 1000, {5000, 4000, 3000, 2000, 1000}, false},
    {"d to second", {5000, 2000, 4000, 3000, 1000}, 1000, {5000, 4500, 4000, 3000, 1000}, true},
    {"b to end", {5000, 3000, 2000, 1000, 4000}, 1000, {5000, 3000, 2000, 1000, 500}, true},
    {"a to third", {4000, 3000, 5000, 2000, 1000}, 1000, {4000, 3500, 3000, 2000, 1000}, true},
    {"e to top", {1000, 5000, 4000, 3000, 2000}, 1000, {5500, 5000, 4000, 3000, 2000}, true},
    {"equal at top", {3000, 3000, 1000}, 1000, {3500, 3000, 1000}, true},
    {"no room between neighbours", {1001, 500, 1000}, 1000, {3000, 2000, 1000}, true},
    {"last too high over a key of 1", {5000, 10, 1, 20}, 1000, {4000, 3000, 2000, 1000}, true},
    {"equal neighbours renumber", {2000, 1000, 2000}, 1000, {3000, 2000, 1000}, true},
    // Half of an odd stride is rounded down: with a stride of 1 nothing is added.
    {"stride of one adds nothing", {5, 5}, 1, {5, 5}, true},
    {"beyond 32 bits",
     {3 * kBig, kBig, 2 * kBig, kBig / 2},
     1000,
     {3 * kBig, 2 * kBig + kBig / 2, 2 * kBig, kBig / 2},
     true},
};

TEST_P(QVSortKeyAdjustmentRepair, KeysStrictlyDecreaseAfterTheRepair) {
  const Case &c = GetParam();
  QVSortKeyAdjustment adjustment(QStringLiteral("sortOrder"), c.stride);
  auto keys = c.keys;
  EXPECT_EQ(adjustment.resortKeys(keys), c.changed);
  EXPECT_EQ(keys, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Shelf, QVSortKeyAdjustmentRepair, ::testing::ValuesIn(kCases), [](const auto &info) {
  std::string name = info.param.name;
  for (char &ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

// An object that counts the writes of its key, as the store counts changed objects.
struct Keyed {
  explicit Keyed(qint64 k) : key(k) {}
  QVariant valueForKey(const QString &name) const { return name == QLatin1String("sortOrder") ? key : QVariant(); }
  void setValue(const QVariant &value, const QString &name) {
    if (name != QLatin1String("sortOrder")) return;
    key = value.toLongLong();
    ++writes;
  }
  qint64 key;
  int writes = 0;
};

// A move writes only the objects whose key it changes, so only they need saving.
TEST(QVSortKeyAdjustment, AMoveWritesOnlyTheMovedObjects) {
  QVSortKeyAdjustment adjustment(QStringLiteral("sortOrder"), 1000);
  std::vector<std::shared_ptr<Keyed>> shelf;
  for (const qint64 key : {4000, 3000, 5000, 2000, 1000})
    shelf.push_back(std::make_shared<Keyed>(key));
  EXPECT_TRUE(adjustment.resortKeyValueCodingObjects(shelf));
  std::vector<int> writes;
  for (const auto &object : shelf)
    writes.push_back(object->writes);
  EXPECT_EQ(writes, (std::vector<int>{0, 1, 1, 0, 0}));

  EXPECT_FALSE(adjustment.resortKeyValueCodingObjects(shelf));
  adjustment.resetKeyValueCodingObjects(shelf);
  std::vector<qint64> keys;
  for (const auto &object : shelf)
    keys.push_back(object->key);
  EXPECT_EQ(keys, (std::vector<qint64>{5000, 4000, 3000, 2000, 1000}));
}

} // namespace
