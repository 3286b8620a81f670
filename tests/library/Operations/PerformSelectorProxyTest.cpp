#include "LumoraTest.h"

#include "Foundation/NSRunLoop.h"
#include "Operations/QVPerformSelectorProxy.h"

using namespace lumora::test;

namespace {

class Recorder : public QVSelectorTarget {
public:
  std::optional<QVMethodSignature> methodSignatureForSelector(const QString &selector) const override {
    if (selector == QLatin1String("ping:")) return QVMethodSignature{};
    if (selector == QLatin1String("name")) return QVMethodSignature{QStringLiteral("@")};
    return std::nullopt;
  }
  QVariant performSelectorWithObject(const QString &selector, const QVariant &argument) override {
    received.append(selector + QLatin1Char('=') + argument.toString());
    return {};
  }
  QStringList received;
};

} // namespace

class PerformSelectorProxyTest : public LumoraTest {};

TEST_F(PerformSelectorProxyTest, DeliversAfterTheDelayWhileTheTargetLives) {
  auto target = std::make_shared<Recorder>();
  auto proxy = QVPerformSelectorProxy::make(target);
  proxy->performSelector(QStringLiteral("ping:"), 7, 2.0);
  advance(1.5);
  EXPECT_TRUE(target->received.isEmpty());
  advance(1.0);
  EXPECT_EQ(target->received, QStringList{QStringLiteral("ping:=7")});
  EXPECT_EQ(proxy->forwardingTargetForSelector(QStringLiteral("ping:")), target);
}

TEST_F(PerformSelectorProxyTest, TargetGoneBeforeTheDelayDropsTheMessage) {
  auto target = std::make_shared<Recorder>();
  std::weak_ptr<Recorder> watch = target;
  auto proxy = QVPerformSelectorProxy::make(target);
  proxy->performSelector(QStringLiteral("ping:"), 1, 1.0);
  proxy->performSelector(QStringLiteral("name"), {}, 1.0);
  std::weak_ptr<QVPerformSelectorProxy> proxyWatch = proxy;
  proxy.reset(); // the run loop keeps the proxy
  ASSERT_FALSE(proxyWatch.expired());
  target.reset();
  EXPECT_TRUE(watch.expired()); // the proxy did not keep its target
  EXPECT_NO_THROW(advance(2.0));
  EXPECT_TRUE(proxyWatch.expired()); // let go once the performs have fired
}

TEST_F(PerformSelectorProxyTest, TeardownCancelsWhatIsScheduled) {
  auto target = std::make_shared<Recorder>();
  auto proxy = QVPerformSelectorProxy::make(target);
  proxy->performSelector(QStringLiteral("ping:"), 1, 1.0, {NSRunLoopCommonModes});
  proxy->teardown();
  EXPECT_FALSE(proxy->target());
  advance(2.0);
  EXPECT_TRUE(target->received.isEmpty());
}

TEST_F(PerformSelectorProxyTest, AnswersFromItsClassTheTargetOrTheCachedSignatures) {
  auto target = std::make_shared<Recorder>();
  auto proxy = QVPerformSelectorProxy::make(target);
  EXPECT_TRUE(proxy->respondsToSelector(QStringLiteral("teardown")));
  EXPECT_TRUE(proxy->respondsToSelector(QStringLiteral("name")));          // the target's answer
  EXPECT_FALSE(proxy->methodSignatureForSelector(QStringLiteral("name"))); // nothing cached yet
  proxy->performSelector(QStringLiteral("name"), {}, 5.0);
  proxy->performSelector(QStringLiteral("unknown"), {}, 5.0);
  target.reset();
  EXPECT_TRUE(proxy->respondsToSelector(QStringLiteral("name"))); // cached while scheduled
  EXPECT_FALSE(proxy->respondsToSelector(QStringLiteral("unknown")));
  EXPECT_FALSE(proxy->respondsToSelector(QStringLiteral("ping:")));

  QVInvocation invocation{
      QStringLiteral("name"), {}, *proxy->methodSignatureForSelector(QStringLiteral("name")), QStringLiteral("stale")};
  proxy->forwardInvocation(invocation);
  EXPECT_FALSE(invocation.returnValue.isValid()); // an object-returning message yields nil
  QVInvocation voidInvocation{QStringLiteral("ping:"), {}, QVMethodSignature{}, 3};
  proxy->forwardInvocation(voidInvocation);
  EXPECT_EQ(voidInvocation.returnValue, QVariant(3));
  proxy->teardown();
}
