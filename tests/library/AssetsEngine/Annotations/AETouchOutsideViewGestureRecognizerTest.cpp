#include "LumoraTest.h"

#include "AssetsEngine/Annotations/AETouchOutsideViewGestureRecognizer.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIWindow.h"

#include <QStringList>

using namespace lumora::test;

namespace {

class Target : public UIActionTarget {
public:
  explicit Target(QString name, QStringList *log) : m_name(std::move(name)), m_log(log) {}
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const UIEventPtr &) override {
    EXPECT_TRUE(std::dynamic_pointer_cast<AETouchOutsideViewGestureRecognizer>(sender));
    m_log->append(m_name + u' ' + action);
    return true;
  }

private:
  QString m_name;
  QStringList *m_log;
};

} // namespace

class AETouchOutsideViewGestureRecognizerTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    platform::resetTouches();
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    host = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    watched = std::make_shared<UIView>(CGRectMake(100, 100, 100, 50));
    window->addSubview(host);
    host->addSubview(watched);
    window->makeKeyAndVisible();
    first = std::make_shared<Target>(QStringLiteral("first"), &log);
    second = std::make_shared<Target>(QStringLiteral("second"), &log);
    recognizer = AETouchOutsideViewGestureRecognizer::make(first, QStringLiteral("hide"), watched);
    host->addGestureRecognizer(recognizer);
  }
  void TearDown() override {
    platform::resetTouches();
    LumoraTest::TearDown();
  }

  QStringList log;
  UIWindowPtr window;
  UIViewPtr host, watched;
  std::shared_ptr<Target> first, second;
  AETouchOutsideViewGestureRecognizerPtr recognizer;
};

TEST_F(AETouchOutsideViewGestureRecognizerTest, FiresOnceForATouchOutsideAndNeverForOneInside) {
  recognizer->addTargetAction(second, QStringLiteral("close"));
  UIEventGenerator touch(window);
  touch.tap(CGPointMake(150, 125)); // inside
  EXPECT_TRUE(log.isEmpty());
  touch.tap(CGPointMake(20, 400)); // outside
  log.sort();
  EXPECT_EQ(log, (QStringList{"first hide", "second close"}));
  log.clear();
  // The edge of the watched view counts as inside.
  touch.tap(CGPointMake(100, 100));
  EXPECT_TRUE(log.isEmpty());
}

TEST_F(AETouchOutsideViewGestureRecognizerTest, ASecondFingerLandingOutsideFiresNothing) {
  UIEventGenerator touch(window);
  touch.touchDown(CGPointMake(150, 125), 1); // inside: fails, fires nothing
  touch.touchDown(CGPointMake(20, 400), 2);  // outside, but a finger is already down
  touch.touchUp(CGPointMake(20, 400), 2);
  touch.touchUp(CGPointMake(150, 125), 1);
  EXPECT_TRUE(log.isEmpty());
  // Once both have lifted a single touch outside fires again.
  touch.tap(CGPointMake(20, 400));
  EXPECT_EQ(log, QStringList{"first hide"});
}

TEST_F(AETouchOutsideViewGestureRecognizerTest, WithoutAWatchViewEveryTouchIsOutside) {
  recognizer->setWatchView(nullptr);
  UIEventGenerator(window).tap(CGPointMake(150, 125));
  EXPECT_EQ(log, QStringList{"first hide"});
}

TEST_F(AETouchOutsideViewGestureRecognizerTest, TargetRecordsAreKeptOnceAndRemovedByPattern) {
  recognizer->addTargetAction(first, QStringLiteral("hide"));
  EXPECT_EQ(recognizer->targetCount(), 1u) << "an equal record is not added twice";
  recognizer->addTargetAction(first, QStringLiteral("close"));
  recognizer->addTargetAction(second, QStringLiteral("hide"));
  EXPECT_EQ(recognizer->targetCount(), 3u);
  // A null target matches every target.
  recognizer->removeTargetAction(nullptr, QStringLiteral("hide"));
  EXPECT_EQ(recognizer->targetCount(), 1u);
  UIEventGenerator(window).tap(CGPointMake(20, 400));
  EXPECT_EQ(log, QStringList{"first close"});
  // An empty action matches every action.
  recognizer->removeTargetAction(first, QString());
  EXPECT_EQ(recognizer->targetCount(), 0u);
  EXPECT_FALSE(recognizer->shouldRecognizeSimultaneouslyWithGestureRecognizer(recognizer, recognizer));
}
