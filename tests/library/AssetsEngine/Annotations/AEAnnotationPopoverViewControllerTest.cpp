#include "AnnotationStub.h"
#include "LumoraTest.h"

#include "AssetsEngine/Annotations/AEAnnotationPopoverViewController.h"
#include "Foundation/NSException.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIWindow.h"

#include <QStringList>

using namespace lumora::test;

namespace {

// A 200 x 100 popover that may stand below its target when asked.
class Popover : public AEAnnotationPopoverViewController {
public:
  bool below = false;
  void loadView() override { setView(std::make_shared<UIView>(CGRectMake(0, 0, 200, 100))); }
  bool canPresentInPosition(NSInteger position) const override { return position == 0 || (below && position == 1); }
};

class Log : public AEAnnotationPopoverViewControllerDelegate {
public:
  void willShowAnnotationEditor(const AEAnnotationPopoverViewControllerPtr &) override { events << "will show"; }
  void didShowAnnotationEditor(const AEAnnotationPopoverViewControllerPtr &) override { events << "did show"; }
  void willHideAnnotationEditor(const AEAnnotationPopoverViewControllerPtr &) override { events << "will hide"; }
  void didHideAnnotationEditor(const AEAnnotationPopoverViewControllerPtr &) override { events << "did hide"; }
  QStringList events;
};

} // namespace

class AEAnnotationPopoverViewControllerTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    platform::resetTouches();
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 768, 1024));
    host = std::make_shared<UIView>(CGRectMake(0, 0, 768, 1024));
    window->addSubview(host);
    window->makeKeyAndVisible();
    popover = std::make_shared<Popover>();
    log = std::make_shared<Log>();
    popover->setDelegate(log);
  }
  void TearDown() override {
    platform::resetTouches();
    LumoraTest::TearDown();
  }
  void show(const CGRect &rect) {
    popover->presentFromRect(rect, host);
    advance(0.2);
    ASSERT_TRUE(popover->isShown());
  }
  UIWindowPtr window;
  UIViewPtr host;
  std::shared_ptr<Popover> popover;
  std::shared_ptr<Log> log;
};

struct PlaceCase {
  const char *what;
  CGRect target;
  bool below;
  NSInteger position;
  CGPoint anchor;
};

TEST_F(AEAnnotationPopoverViewControllerTest, PlacesThePopoverAboveOrBelowWithinTheContainer) {
  // The container of a 768 x 1024 host: (20, 50) to (748, 1004).
  const PlaceCase cases[] = {
      {"above, in the middle", CGRectMake(300, 500, 100, 20), false, 0, {350, 500}},
      {"near the top: below when allowed", CGRectMake(300, 120, 100, 20), true, 1, {350, 140}},
      {"near the top: above regardless, clamped", CGRectMake(300, 120, 100, 20), false, 0, {350, 152}},
      {"at the left edge", CGRectMake(0, 500, 10, 20), false, 0, {20 + 100 + 2, 500}},
      {"at the right edge", CGRectMake(760, 500, 10, 20), false, 0, {748 - 100 - 2, 500}},
      {"below, near the bottom", CGRectMake(300, 100, 100, 950), true, 1, {350, 1004 - 100 - 2}},
  };
  for (const PlaceCase &c : cases) {
    SCOPED_TRACE(c.what);
    auto p = std::make_shared<Popover>();
    p->below = c.below;
    EXPECT_EQ(p->willPresentInPosition(c.target, host), c.position);
    p->presentFromRect(c.target, host);
    EXPECT_EQ(p->position(), c.position);
    EXPECT_EQ(p->presentationRect(), CGRectMake(c.anchor.x - 1, c.anchor.y - 1, 2, 2));
    const CGRect f = p->view()->frame();
    EXPECT_EQ(CGRectGetMidX(f), c.anchor.x);
    EXPECT_EQ(c.position == 1 ? CGRectGetMinY(f) : CGRectGetMaxY(f), c.anchor.y);
    advance(0.2);
    p->hide();
    advance(0.3);
  }
}

TEST_F(AEAnnotationPopoverViewControllerTest, ShowsAfterTheFadeAndHidesOnATouchOutside) {
  popover->presentFromRect(CGRectMake(300, 500, 100, 20), host);
  EXPECT_EQ(log->events, QStringList{"will show"});
  EXPECT_TRUE(UIApplication::sharedApplication()->isIgnoringInteractionEvents()) << "during the fade";
  EXPECT_FALSE(popover->isShown());
  advance(0.2);
  EXPECT_FALSE(UIApplication::sharedApplication()->isIgnoringInteractionEvents());
  EXPECT_EQ(log->events, (QStringList{"will show", "did show"}));
  ASSERT_TRUE(popover->isShown());
  EXPECT_EQ(popover->hideGesture()->view(), host) << "on the popover view's superview";

  UIEventGenerator touch(window);
  touch.tap(CGPointMake(350, 460)); // inside the popover (400 - 100 to 500)
  EXPECT_TRUE(popover->isShown());
  touch.tap(CGPointMake(50, 900));
  EXPECT_FALSE(popover->isShown());
  EXPECT_EQ(log->events, (QStringList{"will show", "did show", "will hide", "did hide"}));
  EXPECT_TRUE(CGRectIsNull(popover->presentationRect()));
  EXPECT_FALSE(popover->presentationView());
  EXPECT_EQ(popover->view()->superview(), host) << "until the fade-out ends";
  advance(0.3);
  EXPECT_FALSE(popover->view()->superview());
  EXPECT_FALSE(UIApplication::sharedApplication()->isIgnoringInteractionEvents());
  EXPECT_TRUE(host->gestureRecognizers().empty());
}

TEST_F(AEAnnotationPopoverViewControllerTest, TheHideNotificationHidesOnlyAShownPopover) {
  NSNotificationCenter::defaultCenter()->postNotificationName(AEAnnotationPopoverShouldHideNotification);
  processEvents();
  EXPECT_TRUE(log->events.isEmpty());
  popover->hide(); // not shown: nothing
  EXPECT_TRUE(log->events.isEmpty());
  show(CGRectMake(300, 500, 100, 20));
  NSNotificationCenter::defaultCenter()->postNotificationName(AEAnnotationPopoverShouldHideNotification);
  processEvents();
  EXPECT_FALSE(popover->isShown());
  EXPECT_TRUE(log->events.contains("did hide"));
  advance(0.3);
}

TEST_F(AEAnnotationPopoverViewControllerTest, PresentingTwiceIsAProgrammingErrorAndIgnoringStaysBalanced) {
  show(CGRectMake(300, 500, 100, 20));
  EXPECT_THROW(popover->presentFromRect(CGRectMake(300, 500, 100, 20), host), NSException);
  popover->hide();
  advance(0.3);
  // Hidden by a second request before the first fade-out ends: ignoring stays balanced.
  show(CGRectMake(300, 500, 100, 20));
  popover->hide();
  popover->hide();
  EXPECT_TRUE(UIApplication::sharedApplication()->isIgnoringInteractionEvents());
  advance(0.3);
  // A popover is held while it fades in, even when its presenter lets go of it.
  std::weak_ptr<Popover> weak;
  {
    auto passing = std::make_shared<Popover>();
    weak = passing;
    passing->presentFromRect(CGRectMake(300, 500, 100, 20), host);
    EXPECT_TRUE(UIApplication::sharedApplication()->isIgnoringInteractionEvents());
  }
  ASSERT_FALSE(weak.expired());
  advance(0.2);
  EXPECT_FALSE(UIApplication::sharedApplication()->isIgnoringInteractionEvents());
  weak.lock()->hide();
  advance(0.3);
  EXPECT_TRUE(weak.expired()) << "released once hidden";
  EXPECT_FALSE(UIApplication::sharedApplication()->isIgnoringInteractionEvents());
}
