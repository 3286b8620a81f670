#include "Database/NSManagedObjectContext+QVAdditions.h"
#include "Foundation/NSNotificationCenter.h"
#include "LumoraTest.h"

namespace {

class QVAdditionsItem : public NSManagedObject {
public:
  static inline const QString entityName = QStringLiteral("QVAdditionsItem");
};

class QVAdditionsTest : public lumora::test::LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    static const NSManagedObjectModelPtr model = [] {
      NSManagedObjectModelBuilder builder;
      builder.entity(QVAdditionsItem::entityName)
          .objectClass<QVAdditionsItem>()
          .attribute(QStringLiteral("n"), NSInteger32AttributeType)
          .attribute(QStringLiteral("tag"), NSStringAttributeType)
          .attribute(QStringLiteral("required"), NSStringAttributeType,
                     {.optional = false, .defaultValue = QStringLiteral("x"), .indexed = false});
      return builder.build();
    }();
    auto coordinator = std::make_shared<NSPersistentStoreCoordinator>(model);
    NSErrorPtr error;
    ASSERT_TRUE(coordinator->addPersistentStoreWithType(NSInMemoryStoreType, QString(), QString(), {}, &error));
    moc = NSManagedObjectContext::make();
    moc->setPersistentStoreCoordinator(coordinator);
  }
  void fill(int count) {
    for (int i = 0; i < count; ++i) {
      auto item = QV::newByClass<QVAdditionsItem>(moc);
      item->setValue(i, QStringLiteral("n"));
      item->setValue(i % 2 ? QStringLiteral("odd") : QStringLiteral("even"), QStringLiteral("tag"));
    }
    NSErrorPtr error;
    ASSERT_TRUE(moc->save(&error));
  }
  NSManagedObjectContextPtr moc;
};

TEST_F(QVAdditionsTest, PropertyFetchesGiveIDsOrDictionaries) {
  fill(4);
  const auto odd = NSPredicate::predicateWithFormat(QStringLiteral("tag == %@"), QStringLiteral("odd"));
  const QVariantList ids =
      QV::copyEntityPropertiesArray(moc, {QStringLiteral("objectID")}, QVAdditionsItem::entityName, odd);
  ASSERT_EQ(ids.size(), 2);
  EXPECT_TRUE(ids[0].value<NSManagedObjectIDPtr>());
  const QVariantList both = QV::copyEntityPropertiesArray(moc, {QStringLiteral("objectID"), QStringLiteral("n")},
                                                          QVAdditionsItem::entityName, odd, QStringLiteral("n"), false);
  ASSERT_EQ(both.size(), 2);
  EXPECT_EQ(both[0].toMap().value(QStringLiteral("n")).toInt(), 3);
  EXPECT_TRUE(both[0].toMap().value(QStringLiteral("objectID")).value<NSManagedObjectIDPtr>());
  EXPECT_EQ(
      QV::copyEntityPropertiesArray(moc, {QStringLiteral("tag")}, QVAdditionsItem::entityName, nullptr, {}, true, true)
          .size(),
      2)
      << "distinct";
  EXPECT_EQ(QV::copyEntityProperty(moc, QStringLiteral("n"), QVAdditionsItem::entityName, odd)
                .toMap()
                .value(QStringLiteral("n"))
                .toInt(),
            3)
      << "the last row";
  EXPECT_FALSE(QV::copyEntityProperty(moc, QStringLiteral("n"), QVAdditionsItem::entityName,
                                      NSPredicate::predicateWithFormat(QStringLiteral("n > 100")))
                   .isValid());
  EXPECT_EQ(QV::countEntity(moc, QVAdditionsItem::entityName, odd), 2u);
  EXPECT_EQ(QV::countEntity(moc, QStringLiteral("NoSuchEntity"), nullptr), 0u) << "errors count nothing";
}

TEST_F(QVAdditionsTest, EntityFetchesHonourTheirLimits) {
  fill(20);
  const auto limited = QV::entity(moc, QVAdditionsItem::entityName, nullptr, QStringLiteral("n"), true, 5);
  ASSERT_EQ(limited.size(), 5u);
  for (auto &o : limited)
    EXPECT_FALSE(o->isFault());
  EXPECT_EQ(QV::entity(moc, QVAdditionsItem::entityName, nullptr, QStringLiteral("n"), true, 0).size(), 20u);
  EXPECT_EQ(QV::entity(moc, QVAdditionsItem::entityName, nullptr, QStringLiteral("n"), false, 12)
                .front()
                ->valueForKey(QStringLiteral("n"))
                .toInt(),
            19);
  EXPECT_EQ(QVManagedObjectAdditions<QVAdditionsItem>::fetchObjectFromMOC(moc, QStringLiteral("n < %d"), 3)
                ->valueForKey(QStringLiteral("n"))
                .toInt(),
            2);
  const auto a = NSPredicate::predicateWithValue(true);
  EXPECT_EQ(QV::mergePredicate(a, nullptr), a);
  EXPECT_EQ(QV::mergePredicate(nullptr, a), a);
}

TEST_F(QVAdditionsTest, BatchDeleteSavesEveryHundredAndReportsFailedSaves) {
  fill(250);
  int saves = 0;
  auto observer = NSNotificationCenter::defaultCenter()->addObserverForName(NSManagedObjectContextDidSaveNotification,
                                                                            {}, NSNotificationDelivery(),
                                                                            [&](const NSNotification &) { ++saves; });
  EXPECT_TRUE(QV::batchDeleteEntity(moc, QVAdditionsItem::entityName, nullptr));
  EXPECT_EQ(saves, 3);
  EXPECT_EQ(QV::countEntity(moc, QVAdditionsItem::entityName, nullptr), 0u);
  NSNotificationCenter::defaultCenter()->removeObserver(observer);

  fill(3);
  auto invalid = QV::newByClass<QVAdditionsItem>(moc);
  invalid->setValue(QVariant(), QStringLiteral("required"));
  EXPECT_FALSE(QV::batchDeleteEntity(moc, QVAdditionsItem::entityName,
                                     NSPredicate::predicateWithFormat(QStringLiteral("n >= 0"))))
      << "the save failed";
}

} // namespace
