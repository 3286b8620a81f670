#include "LumoraTest.h"
#include "ServiceRegistryScope.h"

#include "Store/KSPurchase.h"
#include "Store/KSStoreThread.h"

#include <mutex>
#include <set>

using namespace lumora::test;

namespace {

class RecordingPurchaseDelegate : public KSPurchaseRequestDelegate {
public:
  void purchaseDidSucceed(const KSPurchaseRequestPtr &, const KSPurchasePtr &purchase) override {
    record(purchase, nullptr);
  }
  void purchaseDidFail(const KSPurchaseRequestPtr &, const KSPurchasePtr &purchase, const NSErrorPtr &error) override {
    record(purchase, error);
  }
  void record(const KSPurchasePtr &purchase, const NSErrorPtr &error) {
    std::lock_guard hold(mutex);
    outcomes.push_back({purchase, error});
    onStoreThread = onStoreThread && platform::isStoreThread();
  }
  size_t count() const {
    std::lock_guard hold(mutex);
    return outcomes.size();
  }

  mutable std::mutex mutex;
  std::vector<std::pair<KSPurchasePtr, NSErrorPtr>> outcomes;
  bool onStoreThread = true;
};

class FakeCatalogue : public KSPurchaseCatalogue {
public:
  using Service = KSPurchaseCatalogue;
  void buy(const KSPurchasePtr &purchase, Completion completion) override {
    completion(purchase->buyParameters() == QLatin1String("bad") ? NSError::errorWithDomain(QStringLiteral("t"), 7)
                                                                 : nullptr);
  }
};

} // namespace

class KSPurchaseTest : public LumoraTest {
protected:
  std::shared_ptr<RecordingPurchaseDelegate> run(const std::vector<KSPurchasePtr> &purchases) {
    auto delegate = std::make_shared<RecordingPurchaseDelegate>();
    auto request = std::make_shared<KSPurchaseRequest>(purchases);
    request->setDelegate(delegate);
    EXPECT_TRUE(request->start());
    EXPECT_FALSE(request->start()) << "one start per request";
    EXPECT_TRUE(runUntil([&] { return delegate->count() == purchases.size(); }, 0));
    return delegate;
  }
};

TEST_F(KSPurchaseTest, PurchasesNeedBuyParametersAndHaveTheirOwnPlaceholders) {
  EXPECT_FALSE(KSPurchase::purchaseWithBuyParameters(QString()));
  EXPECT_FALSE(KSPurchase::purchaseWithBuyParameters(QStringLiteral(" \t")));
  std::set<qint64> placeholders;
  for (int i = 0; i < 100; ++i) {
    const auto purchase = KSPurchase::purchaseWithBuyParameters(QStringLiteral("buy=1"));
    ASSERT_TRUE(purchase);
    EXPECT_GT(purchase->placeholderDownloadIdentifier(), 0);
    placeholders.insert(purchase->placeholderDownloadIdentifier());
  }
  EXPECT_EQ(placeholders.size(), 100u);
  EXPECT_FALSE(std::make_shared<KSPurchaseRequest>(std::vector<KSPurchasePtr>{})->start());
}

TEST_F(KSPurchaseTest, WithoutCatalogueEveryPurchaseFailsOnTheStoreThread) {
  const auto a = KSPurchase::purchaseWithBuyParameters(QStringLiteral("a"));
  const auto b = KSPurchase::purchaseWithBuyParameters(QStringLiteral("b"));
  const auto delegate = run({a, b});
  ASSERT_EQ(delegate->outcomes.size(), 2u);
  for (const auto &[purchase, error] : delegate->outcomes) {
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), KSPurchaseErrorDomain);
    EXPECT_EQ(error->code(), KSPurchaseErrorNoCatalogue);
  }
  EXPECT_TRUE(delegate->onStoreThread);
}

TEST_F(KSPurchaseTest, AnInstalledCatalogueDecidesEachPurchase) {
  ScopedFake<FakeCatalogue> catalogue;
  const auto good = KSPurchase::purchaseWithBuyParameters(QStringLiteral("good"));
  const auto bad = KSPurchase::purchaseWithBuyParameters(QStringLiteral("bad"));
  const auto delegate = run({good, bad});
  ASSERT_EQ(delegate->outcomes.size(), 2u);
  for (const auto &[purchase, error] : delegate->outcomes)
    EXPECT_EQ(bool(error), purchase == bad);
  EXPECT_TRUE(delegate->onStoreThread);
}
