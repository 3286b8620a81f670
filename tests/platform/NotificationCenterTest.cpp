#include "LumoraTest.h"

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSOperation.h"

#include <thread>

using namespace lumora::test;

namespace {

struct Sender {
  int id = 0;
};

struct Named {
  virtual ~Named() = default;
  int name = 0;
};
struct Counted {
  virtual ~Counted() = default;
  int count = 0;
};
struct Both : Named, Counted {};

// A queue that keeps its blocks until the test runs them.
struct FakeQueue {
  std::vector<std::function<void()>> pending;
  void addOperationWithBlock(std::function<void()> block) { pending.push_back(std::move(block)); }
};

} // namespace

class NotificationCenterTest : public LumoraTest {
protected:
  NSNotificationCenter center;
};

TEST_F(NotificationCenterTest, ObserversMatchByNameAndSenderIdentity) {
  auto a = std::make_shared<Sender>();
  auto b = std::make_shared<Sender>();
  std::vector<QString> seen;
  int anyName = 0, fromA = 0;
  const int o1 = 0, o2 = 0, o3 = 0;
  center.addObserver(
      &o1, [&](const NSNotification &n) { seen.push_back(n.name()); }, QStringLiteral("ping"));
  center.addObserver(
      &o2,
      [&](const NSNotification &n) {
        ++fromA;
        EXPECT_EQ(n.object().sharedAs<Sender>(), a);
        EXPECT_EQ(n.userInfo().value(QStringLiteral("k")).toInt(), 7);
      },
      QStringLiteral("ping"), a);
  center.addObserver(
      &o3, [&](const NSNotification &) { ++anyName; }, QString());

  center.postNotificationName(QStringLiteral("ping"), a, {{QStringLiteral("k"), 7}});
  center.postNotificationName(QStringLiteral("ping"), b, {{QStringLiteral("k"), 7}});
  center.postNotificationName(QStringLiteral("pong"));
  EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("ping"), QStringLiteral("ping")}));
  EXPECT_EQ(fromA, 1);
  EXPECT_EQ(anyName, 3);

  // A value object matches by equality; an unowned sender by address.
  int byValue = 0, byAddress = 0;
  const int o4 = 0, o5 = 0;
  Sender plain;
  center.addObserver(
      &o4, [&](const NSNotification &) { ++byValue; }, QStringLiteral("v"), QStringLiteral("x://1"));
  center.addObserver(
      &o5,
      [&](const NSNotification &n) {
        ++byAddress;
        EXPECT_EQ(n.object().as<Sender>(), &plain);
      },
      QStringLiteral("v"), &plain);
  center.postNotificationName(QStringLiteral("v"), QStringLiteral("x://1"));
  center.postNotificationName(QStringLiteral("v"), QStringLiteral("x://2"));
  center.postNotificationName(QStringLiteral("v"), &plain);
  EXPECT_EQ(byValue, 1);
  EXPECT_EQ(byAddress, 1);

  // One object seen through two of its bases is one sender.
  auto both = std::make_shared<Both>();
  int bySecondBase = 0;
  const int o6 = 0;
  center.addObserver(
      &o6, [&](const NSNotification &) { ++bySecondBase; }, QStringLiteral("b"),
      std::static_pointer_cast<Counted>(both));
  center.postNotificationName(QStringLiteral("b"), std::static_pointer_cast<Named>(both));
  EXPECT_EQ(bySecondBase, 1);
}

TEST_F(NotificationCenterTest, RemovalByNameOrAllAndMidPost) {
  const int self = 0, other = 0;
  std::vector<int> calls;
  // The first observer removes itself and the third one while the post runs.
  center.addObserver(
      &self,
      [&](const NSNotification &) {
        calls.push_back(1);
        center.removeObserver(&self);
        center.removeObserver(&other, QStringLiteral("n"));
      },
      QStringLiteral("n"));
  const int second = 0;
  center.addObserver(
      &second, [&](const NSNotification &) { calls.push_back(2); }, QStringLiteral("n"));
  center.addObserver(
      &other, [&](const NSNotification &) { calls.push_back(3); }, QStringLiteral("n"));
  center.addObserver(
      &other, [&](const NSNotification &) { calls.push_back(4); }, QStringLiteral("m"));
  center.postNotificationName(QStringLiteral("n"));
  center.postNotificationName(QStringLiteral("n"));
  center.postNotificationName(QStringLiteral("m"));
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 2, 4}));

  auto token = center.addObserverForName(QStringLiteral("m"), nullptr, nullptr,
                                         [&](const NSNotification &) { calls.push_back(5); });
  center.removeObserver(&other);
  center.postNotificationName(QStringLiteral("m"));
  center.removeObserver(token);
  center.postNotificationName(QStringLiteral("m"));
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 2, 4, 5}));
}

TEST_F(NotificationCenterTest, DeliversOnThePostingThreadOrTheGivenQueue) {
  std::thread::id deliveredOn;
  auto token = center.addObserverForName(QStringLiteral("bg"), nullptr, nullptr,
                                         [&](const NSNotification &) { deliveredOn = std::this_thread::get_id(); });
  std::thread::id poster;
  std::thread worker([&] {
    poster = std::this_thread::get_id();
    center.postNotificationName(QStringLiteral("bg"));
  });
  worker.join();
  EXPECT_EQ(deliveredOn, poster);
  EXPECT_NE(deliveredOn, std::this_thread::get_id());

  // A queue receives the block; it runs when the queue runs it.
  auto queue = std::make_shared<FakeQueue>();
  QString got;
  auto queued = center.addObserverForName(QStringLiteral("q"), nullptr, queue, [&](const NSNotification &n) {
    got = n.userInfo().value(QStringLiteral("t")).toString();
  });
  center.postNotificationName(QStringLiteral("q"), nullptr, {{QStringLiteral("t"), QStringLiteral("hi")}});
  EXPECT_TRUE(got.isEmpty());
  ASSERT_EQ(queue->pending.size(), 1u);
  queue->pending[0]();
  EXPECT_EQ(got, QStringLiteral("hi"));
}

// A queued block that has not run yet must not keep its registration, the queue or the
// notification (and its sender) alive once the registration is removed or its centre is gone.
TEST_F(NotificationCenterTest, AQueuedRegistrationKeepsNothingAliveOnceRemovedOrItsCentreIsGone) {
  for (const bool removeCentre : {false, true}) {
    SCOPED_TRACE(removeCentre ? "centre gone" : "removed");
    auto ownCentre = std::make_shared<NSNotificationCenter>();
    auto queue = std::make_shared<FakeQueue>();
    auto sender = std::make_shared<Sender>();
    const std::weak_ptr<FakeQueue> weakQueue = queue;
    const std::weak_ptr<Sender> weakSender = sender;
    int calls = 0;
    auto token =
        ownCentre->addObserverForName(QStringLiteral("q"), nullptr, queue, [&](const NSNotification &) { ++calls; });
    ownCentre->postNotificationName(QStringLiteral("q"), sender, {{QStringLiteral("t"), QStringLiteral("hi")}});
    ASSERT_EQ(queue->pending.size(), 1u);
    if (removeCentre) {
      ownCentre.reset();
    } else {
      ownCentre->removeObserver(token);
    }
    queue->pending[0]();
    EXPECT_EQ(calls, 0);
    queue.reset();
    sender.reset();
    EXPECT_TRUE(weakQueue.expired());
    EXPECT_TRUE(weakSender.expired());
  }
}

TEST_F(NotificationCenterTest, BlockOnTheMainOperationQueue) {
  std::thread::id ranOn;
  auto token = center.addObserverForName(QStringLiteral("m"), nullptr, NSOperationQueue::mainQueue(),
                                         [&](const NSNotification &) { ranOn = std::this_thread::get_id(); });
  std::thread worker([&] { center.postNotificationName(QStringLiteral("m")); });
  worker.join();
  EXPECT_TRUE(runUntil([&] { return ranOn != std::thread::id(); }));
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  center.removeObserver(token);
}
