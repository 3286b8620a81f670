#include "AssetsEngine/AENoCopyDictionary.h"

#include <gtest/gtest.h>

namespace {

struct Layer {
  int id;
};

TEST(AENoCopyDictionaryTest, KeepsTheVeryKeyObjectsAndRefusesNil) {
  AENoCopyDictionary<std::shared_ptr<Layer>, QVariant> dictionary;
  auto a = std::make_shared<Layer>(Layer{1});
  auto twin = std::make_shared<Layer>(Layer{1});
  dictionary.setObject(QStringLiteral("a"), a);
  dictionary.setObject(QStringLiteral("twin"), twin);
  EXPECT_EQ(dictionary.count(), 2u) << "equal contents, different objects";
  EXPECT_EQ(dictionary.objectForKey(a), QStringLiteral("a"));
  bool sawA = false;
  for (auto &key : dictionary.allKeys())
    sawA = sawA || key.get() == a.get();
  EXPECT_TRUE(sawA) << "the same object comes back";
  EXPECT_THROW(dictionary.setObject(QVariant(), a), NSException);
  EXPECT_EQ(dictionary.objectForKey(a), QStringLiteral("a")) << "unchanged";
  auto copy = dictionary.mutableCopy();
  for (auto &key : dictionary.allKeys())
    dictionary.removeObjectForKey(key); // removing while walking a snapshot
  EXPECT_EQ(dictionary.count(), 0u);
  EXPECT_EQ(copy.count(), 2u);
}

} // namespace
