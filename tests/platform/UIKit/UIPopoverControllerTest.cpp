#include "UIPopoverTestSupport.h"

#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIAccessibilityInspector.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIToolbar.h"
#include "UIKit/_UIPopover.h"

using namespace lumora::test;

namespace {

// The standard look: 13-point arrow, 26 wide, content flush with the frame.
const _UIPopover::Metrics kStandard{13, 26, UIEdgeInsetsZero, true, 8};
// A tablet in portrait below the status bar, 10 points in from every edge.
const CGRect kArea{{10, 30}, {748, 984}};

struct PlacementCase {
  const char *name;
  CGRect anchor;
  CGSize content;
  NSUInteger permitted;
  UIPopoverArrowDirection direction;
  CGRect frame;
  CGFloat arrowOffset;
};

class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, TakesTheFirstDirectionThatFitsElseTheRoomiestShrunk) {
  const PlacementCase c = GetParam();
  const auto p = _UIPopover::place(kArea, c.anchor, c.content, c.permitted, kStandard);
  EXPECT_EQ(p.direction, c.direction);
  EXPECT_EQ(p.frame, c.frame);
  EXPECT_EQ(p.arrowOffset, c.arrowOffset);
  // The content fills the frame but for the arrow's strip.
  const bool vertical = c.direction == UIPopoverArrowDirectionUp || c.direction == UIPopoverArrowDirectionDown;
  EXPECT_EQ(p.contentFrame.size,
            (CGSize{c.frame.size.width - (vertical ? 0 : 13), c.frame.size.height - (vertical ? 13 : 0)}));
  EXPECT_TRUE(CGRectContainsRect(kArea, p.frame)) << "10 points from the edges, below the status bar";
}

INSTANTIATE_TEST_SUITE_P(Cases, Placement,
                         ::testing::Values(
                             // Room below: arrow up; at the left edge the frame stops at the margin, the arrow still
                             // points at the anchor's centre (x 120).
                             PlacementCase{"BelowAtTheLeftEdge",
                                           {{100, 100}, {40, 40}},
                                           {320, 200},
                                           UIPopoverArrowDirectionAny,
                                           UIPopoverArrowDirectionUp,
                                           {{10, 140}, {320, 213}},
                                           -50},
                             // No room below: above, arrow down.
                             PlacementCase{"AboveWhenNoRoomBelow",
                                           {{600, 900}, {40, 40}},
                                           {320, 200},
                                           UIPopoverArrowDirectionAny,
                                           UIPopoverArrowDirectionDown,
                                           {{438, 687}, {320, 213}},
                                           22},
                             // Only sideways: the left arrow (popover to the right) has no room, the right arrow has.
                             PlacementCase{"SidewaysOnly",
                                           {{700, 500}, {40, 40}},
                                           {300, 200},
                                           UIPopoverArrowDirectionLeft | UIPopoverArrowDirectionRight,
                                           UIPopoverArrowDirectionRight,
                                           {{387, 420}, {313, 200}},
                                           0},
                             // Fits nowhere: the side that shows most of it (below, 474 points), content shrunk.
                             PlacementCase{"RoomiestShrunk",
                                           {{10, 500}, {748, 40}},
                                           {320, 600},
                                           UIPopoverArrowDirectionUp | UIPopoverArrowDirectionDown,
                                           UIPopoverArrowDirectionUp,
                                           {{224, 540}, {320, 474}},
                                           0},
                             // Too tall above: clipped at the status bar plus the margin.
                             PlacementCase{"ClippedBelowTheStatusBar",
                                           {{300, 990}, {40, 20}},
                                           {320, 1100},
                                           UIPopoverArrowDirectionDown,
                                           UIPopoverArrowDirectionDown,
                                           {{160, 30}, {320, 960}},
                                           0},
                             // At the right edge the arrow goes as far as the frame's corner allows.
                             PlacementCase{"ArrowStopsShortOfTheCorner",
                                           {{740, 100}, {20, 20}},
                                           {320, 200},
                                           UIPopoverArrowDirectionAny,
                                           UIPopoverArrowDirectionUp,
                                           {{438, 120}, {320, 213}},
                                           139},
                             // A tie between no side and an unknown mask: any direction.
                             PlacementCase{"NoPermittedDirectionMeansAny",
                                           {{100, 100}, {40, 40}},
                                           {320, 200},
                                           0,
                                           UIPopoverArrowDirectionUp,
                                           {{10, 140}, {320, 213}},
                                           -50}),
                         [](const auto &info) { return std::string(info.param.name); });

class UIPopoverControllerTest : public PopoverTest {};

TEST_F(UIPopoverControllerTest, ShowsTheContentAtTheAnchorAndHandsTheArrowToTheBackground) {
  auto popover = makePopover();
  auto anchor = addAnchor({{100, 100}, {40, 40}});
  popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(anchor->bounds(), anchor,
                                                                        UIPopoverArrowDirectionAny, true);
  EXPECT_TRUE(popover->isPopoverVisible());
  EXPECT_EQ(take(), trace({"content:load", "content:willAppear", "content:didAppear"}));
  advance(1);
  EXPECT_EQ(popover->popoverArrowDirection(), UIPopoverArrowDirectionUp);
  EXPECT_EQ(inWindow(popover->popoverView()), (CGRect{{10, 140}, {320, 213}}));
  EXPECT_EQ(inWindow(popover->contentViewController()->view()), (CGRect{{10, 153}, {320, 200}}));
  const auto background = popover->backgroundView();
  ASSERT_TRUE(background);
  EXPECT_EQ(background->frame(), popover->popoverView()->bounds());
  EXPECT_EQ(background->arrowDirection(), UIPopoverArrowDirectionUp);
  EXPECT_EQ(background->arrowOffset(), -50);
  EXPECT_EQ(popover->popoverView()->alpha(), 1);
  // The layer covers the whole window, above the root.
  EXPECT_EQ(inWindow(popover->dimmingView()), window->bounds());
  EXPECT_EQ(window->subviews().back(), popover->dimmingView());
}

TEST_F(UIPopoverControllerTest, ATapOutsideAsksThenClosesThenTellsButCodeTellsNobody) {
  auto popover = makePopover();
  auto anchor = addAnchor({{100, 100}, {40, 40}});
  auto show = [&] {
    popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(anchor->bounds(), anchor,
                                                                          UIPopoverArrowDirectionAny, false);
  };
  show();
  // Inside the popover nothing is asked.
  tap({150, 250});
  EXPECT_TRUE(delegate->calls.isEmpty());

  delegate->allowDismiss = false;
  tap({600, 600});
  EXPECT_EQ(delegate->calls, QStringList{"should"});
  EXPECT_TRUE(popover->isPopoverVisible());

  delegate->allowDismiss = true;
  delegate->calls.clear();
  UIEventGenerator(window).tap({600, 600});
  EXPECT_FALSE(popover->isPopoverVisible()) << "not visible from the tap on";
  EXPECT_EQ(delegate->calls, QStringList{"should"}) << "did-dismiss waits for the fade";
  advance(1);
  EXPECT_EQ(delegate->calls, (QStringList{"should", "did"}));
  EXPECT_EQ(popover->contentViewController()->view()->window(), nullptr);
  EXPECT_EQ(popover->dimmingView(), nullptr);

  delegate->calls.clear();
  for (const bool animated : {false, true}) {
    show();
    popover->dismissPopoverAnimated(animated);
    advance(1);
    EXPECT_FALSE(popover->isPopoverVisible());
  }
  EXPECT_TRUE(delegate->calls.isEmpty());
  EXPECT_EQ(window->subviews().back(), root->view());
}

TEST_F(UIPopoverControllerTest, PassthroughViewsTakeTheirTapsAndTheRestClosesThePopover) {
  auto bar = addAnchor({{0, 20}, {768, 44}});
  auto button = UIButton::buttonWithType(UIButtonTypeSystem);
  button->setFrame({{600, 0}, {80, 44}});
  bar->addSubview(button);
  struct Counter {
    int taps = 0;
    void tapped() { ++taps; }
  };
  auto counter = std::make_shared<Counter>();
  button->addTargetActionForControlEvents(counter, QStringLiteral("tapped"), &Counter::tapped,
                                          UIControlEventTouchUpInside);
  const int &taps = counter->taps;
  auto popover = makePopover();
  popover->setPassthroughViews({bar});
  popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated({{20, 0}, {40, 44}}, bar,
                                                                        UIPopoverArrowDirectionAny, false);
  tap({640, 42});
  EXPECT_EQ(taps, 1) << "the button inside the passthrough bar";
  tap({300, 30});
  EXPECT_TRUE(popover->isPopoverVisible()) << "the bar itself";
  EXPECT_TRUE(delegate->calls.isEmpty());
  tap({300, 700});
  EXPECT_FALSE(popover->isPopoverVisible());
  EXPECT_EQ(taps, 1);
}

TEST_F(UIPopoverControllerTest, FollowsTheContentsPreferredSizeAndEqualValuesChangeNothing) {
  auto popover = makePopover({320, 200});
  auto content = popover->contentViewController();
  auto anchor = addAnchor({{300, 100}, {40, 40}});
  popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(anchor->bounds(), anchor,
                                                                        UIPopoverArrowDirectionAny, false);
  // The nudge callers use to force a resize: a size one point off, then the real one.
  content->setPreferredContentSize({319, 289});
  content->setPreferredContentSize({320, 290});
  EXPECT_EQ(popover->popoverContentSize(), (CGSize{320, 290}));
  advance(0.1);
  const CGRect midway = popover->popoverView()->layer()->presentationLayer()->frame();
  EXPECT_GT(midway.size.height, 213);
  EXPECT_LT(midway.size.height, 303);
  // Changed again mid-animation: the last one wins.
  content->setPreferredContentSize({400, 350});
  advance(1);
  EXPECT_EQ(inWindow(popover->popoverView()), (CGRect{{120, 140}, {400, 363}}));
  EXPECT_EQ(content->view()->bounds().size, (CGSize{400, 350}));

  // Setting the size it has changes nothing, not even by an animation.
  popover->setPopoverContentSizeAnimated({400, 350}, true);
  EXPECT_EQ(popover->popoverView()->layer()->animationKeys(), QStringList{});
}

TEST_F(UIPopoverControllerTest, ANavigationControllerAddsItsBarToItsTopControllersSize) {
  auto list = make("list");
  list->setPreferredContentSize({320, 300});
  auto navigation = std::make_shared<UINavigationController>(list);
  UIPopoverController popover(navigation);
  EXPECT_EQ(popover.popoverContentSize(), (CGSize{320, 300 + UINavigationBar::kDefaultHeight}));
  navigation->setPreferredContentSize({320, 350});
  EXPECT_EQ(popover.popoverContentSize(), (CGSize{320, 350})) << "its own size is the whole";
  UIPopoverController plain(make("plain"));
  EXPECT_EQ(plain.popoverContentSize(), UIPopoverController::kDefaultContentSize);
}

// Before OS 8 the window stays portrait and the interface views carry the turn; from OS 8 the
// window itself turns.
class PopoverTurns : public PopoverTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(PopoverTurns, ATurnAsksWhereTheAnchorWentAndFollowsTheAnswer) {
  useSystem(QString::fromLatin1(GetParam()));
  window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
  root = showRoot();
  auto popover = makePopover();
  auto anchor = addAnchor({{100, 100}, {40, 40}});
  auto other = addAnchor({{500, 300}, {20, 20}});
  popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated({{5, 5}, {10, 10}}, anchor,
                                                                        UIPopoverArrowDirectionAny, false);
  delegate->newRect = CGRect{{0, 0}, {20, 20}};
  delegate->newView = other;
  window->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, true);
  advance(1);
  EXPECT_EQ(delegate->calls, QStringList{"reposition"});
  EXPECT_EQ(delegate->askedRect, (CGRect{{5, 5}, {10, 10}}));
  EXPECT_EQ(delegate->askedView, anchor);
  // Now below the new anchor, in the turned interface.
  const CGRect anchorFrame = other->convertRectToView(other->bounds(), popover->dimmingView());
  const CGRect frame = popover->popoverView()->frame();
  EXPECT_EQ(popover->popoverArrowDirection(), UIPopoverArrowDirectionUp);
  EXPECT_EQ(frame.origin.y, CGRectGetMaxY(anchorFrame));
  EXPECT_EQ(CGRectGetMidX(frame) + popover->backgroundView()->arrowOffset(), CGRectGetMidX(anchorFrame));
  EXPECT_EQ(popover->dimmingView()->bounds().size, (CGSize{1024, 768}));
  // The layer still covers the whole screen, and the popover lies where the anchor is on screen.
  EXPECT_EQ(inWindow(popover->dimmingView()), window->bounds());
  const CGRect onScreen = popover->popoverView()->convertRectToView(popover->popoverView()->bounds(), nullptr);
  const CGRect anchorOnScreen = other->convertRectToView(other->bounds(), nullptr);
  EXPECT_TRUE(CGRectIntersectsRect(CGRectInset(onScreen, -1, -1), anchorOnScreen));
}

// The keyboard's frame comes in screen coordinates, portrait-fixed before OS 8.
TEST_P(PopoverTurns, TheKeyboardIsAvoidedInATurnedInterface) {
  useSystem(QString::fromLatin1(GetParam()));
  window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
  root = showRoot();
  window->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeRight, false);
  auto popover = makePopover({320, 300});
  auto anchor = addAnchor({{400, 300}, {40, 40}});
  popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(anchor->bounds(), anchor,
                                                                        UIPopoverArrowDirectionUp, false);
  NSNotificationCenter::defaultCenter()->postNotificationName(
      UIKeyboardWillShowNotification, {},
      {{UIKeyboardFrameEndUserInfoKey, QVariant::fromValue(UIKeyboard::shownFrame())},
       {UIKeyboardAnimationDurationUserInfoKey, 0.25}});
  advance(1);
  // The landscape keyboard is 352 tall: 768 - 352 - 10 = 406 is as low as the popover goes.
  EXPECT_EQ(popover->popoverView()->frame(), (CGRect{{260, 340}, {320, 66}}));
}

INSTANTIATE_TEST_SUITE_P(Systems, PopoverTurns, ::testing::Values("7.1", "8.4"),
                         [](const auto &info) { return std::string(info.param[0] == '7' ? "OS7" : "OS8"); });

// What can go on while a popover is up: none of it may crash, leave a second layer behind or
// send delegate calls that were not earned.
TEST_F(UIPopoverControllerTest, EdgesWhileShown) {
  struct Edge {
    const char *name;
    std::function<void(const UIPopoverControllerPtr &, const UIViewPtr &anchor)> act;
    CGRect frame;
  };
  const Edge edges[] = {
      // The anchor leaves: the popover stays where it was, through a turn too.
      {"AnchorRemoved",
       [this](const UIPopoverControllerPtr &, const UIViewPtr &anchor) {
         anchor->removeFromSuperview();
         window->layoutIfNeeded();
       },
       {{10, 140}, {320, 213}}},
      // Presented again: it moves to the new anchor without closing.
      {"PresentedAgain",
       [](const UIPopoverControllerPtr &p, const UIViewPtr &anchor) {
         p->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated({{300, 0}, {40, 40}}, anchor,
                                                                         UIPopoverArrowDirectionAny, true);
       },
       {{260, 140}, {320, 213}}},
      // The content swapped for one of another size.
      {"ContentSwapped",
       [this](const UIPopoverControllerPtr &p, const UIViewPtr &) {
         auto next = make("next");
         next->setPreferredContentSize({200, 100});
         p->setContentViewControllerAnimated(next, true);
       },
       {{20, 140}, {200, 113}}},
  };
  for (const Edge &e : edges) {
    SCOPED_TRACE(e.name);
    auto popover = makePopover();
    auto anchor = addAnchor({{100, 100}, {40, 40}});
    popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(anchor->bounds(), anchor,
                                                                          UIPopoverArrowDirectionAny, false);
    e.act(popover, anchor);
    advance(1);
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(inWindow(popover->popoverView()), e.frame);
    EXPECT_EQ(std::count(window->subviews().begin(), window->subviews().end(), popover->dimmingView()), 1);
    EXPECT_TRUE(delegate->calls.isEmpty());
    popover->dismissPopoverAnimated(false);
    anchor->removeFromSuperview();
  }
}

TEST_F(UIPopoverControllerTest, APopoverOverAVisibleOneTakesTheTapsOutsideFirst) {
  auto first = makePopover({320, 200}, QStringLiteral("first"));
  auto second = makePopover({200, 100}, QStringLiteral("second"));
  auto anchor = addAnchor({{100, 100}, {40, 40}});
  first->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(anchor->bounds(), anchor,
                                                                      UIPopoverArrowDirectionAny, false);
  // From a view inside the first popover.
  second->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
      {{0, 0}, {40, 40}}, first->contentViewController()->view(), UIPopoverArrowDirectionAny, false);
  ASSERT_TRUE(second->isPopoverVisible());
  EXPECT_EQ(window->subviews().back(), second->dimmingView());
  tap({600, 900});
  EXPECT_FALSE(second->isPopoverVisible());
  EXPECT_TRUE(first->isPopoverVisible());
  tap({600, 900});
  EXPECT_FALSE(first->isPopoverVisible());
  EXPECT_EQ(delegate->calls, (QStringList{"should", "did", "should", "did"}));
}

TEST_F(UIPopoverControllerTest, TheKeyboardMovesItUpAndItsLeavingPutsItBack) {
  auto popover = makePopover({320, 400});
  auto anchor = addAnchor({{300, 400}, {40, 40}});
  popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
      anchor->bounds(), anchor, UIPopoverArrowDirectionUp | UIPopoverArrowDirectionDown, false);
  const CGRect below{{160, 440}, {320, 413}};
  EXPECT_EQ(inWindow(popover->popoverView()), below);
  const CGRect keyboard{{0, 1024 - 264}, {768, 264}};
  auto post = [](const QString &name, const CGRect &end) {
    NSNotificationCenter::defaultCenter()->postNotificationName(
        name, {},
        {{UIKeyboardFrameEndUserInfoKey, QVariant::fromValue(end)}, {UIKeyboardAnimationDurationUserInfoKey, 0.25}});
  };
  post(UIKeyboardWillShowNotification, keyboard);
  advance(1);
  // Above the keyboard: 760 - 10 - 440 = 310 below the anchor, 370 above it; neither fits, above
  // shows more.
  EXPECT_EQ(popover->popoverArrowDirection(), UIPopoverArrowDirectionDown);
  EXPECT_EQ(inWindow(popover->popoverView()), (CGRect{{160, 30}, {320, 370}}));
  post(UIKeyboardWillHideNotification, {{0, 1024}, {768, 264}});
  advance(1);
  EXPECT_EQ(inWindow(popover->popoverView()), below);
}

TEST_F(UIPopoverControllerTest, AnAnchorOffScreenOrMissingShowsNothing) {
  auto popover = makePopover();
  auto loose = std::make_shared<UIView>(CGRectMake(0, 0, 40, 40));
  popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(loose->bounds(), loose,
                                                                        UIPopoverArrowDirectionAny, false);
  EXPECT_FALSE(popover->isPopoverVisible());
  auto item = std::make_shared<UIBarButtonItem>(QStringLiteral("Add"), UIBarButtonItemStylePlain, nullptr, QString());
  popover->presentPopoverFromBarButtonItemPermittedArrowDirectionsAnimated(item, UIPopoverArrowDirectionAny, false);
  EXPECT_FALSE(popover->isPopoverVisible());
  EXPECT_EQ(window->subviews().back(), root->view());
}

} // namespace

namespace {

// An item put on a bar answers its rectangle at once (the bar lays out when asked), so a popover
// from an item set in viewDidAppear, before any frame, shows.
TEST_F(UIPopoverControllerTest, AnItemJustPutOnABarAnchorsAtOnce) {
  auto top = make("top");
  auto navigation = std::make_shared<UINavigationController>(top);
  auto popover = makePopover();
  auto add = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemAdd, nullptr, QString());
  CGRect seen = CGRectNull;
  top->onDidAppear = [&] {
    top->navigationItem()->setRightBarButtonItem(add);
    seen = add->frameInView(nullptr);
    popover->presentPopoverFromBarButtonItemPermittedArrowDirectionsAnimated(add, UIPopoverArrowDirectionAny, false);
  };
  window->setRootViewController(navigation);
  processEvents();
  ASSERT_FALSE(CGRectIsNull(seen));
  EXPECT_GT(CGRectGetMinX(seen), 768 - 80) << "at the bar's right end";
  EXPECT_LT(CGRectGetMaxY(seen), 20 + UINavigationBar::kDefaultHeight + 1);
  EXPECT_TRUE(popover->isPopoverVisible());

  auto toolbar = std::make_shared<UIToolbar>(CGRectMake(0, 980, 768, 44));
  top->view()->addSubview(toolbar);
  auto trash = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemTrash, nullptr, QString());
  toolbar->setItems({UIBarButtonItem::flexibleSpaceItem(), trash});
  ASSERT_TRUE(trash->view());
  EXPECT_GT(CGRectGetMinX(trash->frameInView(toolbar)), 768 - 80);
}

TEST_F(UIPopoverControllerTest, FromABarItemItFollowsTheItemThroughATurnWithoutAsking) {
  auto toolbar = std::make_shared<UIToolbar>(CGRectMake(0, 980, 768, 44));
  toolbar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  auto add = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemAdd, nullptr, QString());
  toolbar->setItems({UIBarButtonItem::flexibleSpaceItem(), add});
  root->view()->addSubview(toolbar);
  window->layoutIfNeeded();
  auto popover = makePopover();
  popover->presentPopoverFromBarButtonItemPermittedArrowDirectionsAnimated(add, UIPopoverArrowDirectionAny, true);
  advance(1);
  auto expectAtItem = [&] {
    const CGRect item = add->view()->convertRectToView(add->view()->bounds(), popover->dimmingView());
    const CGRect frame = popover->popoverView()->frame();
    EXPECT_EQ(popover->popoverArrowDirection(), UIPopoverArrowDirectionDown);
    EXPECT_EQ(CGRectGetMaxY(frame), CGRectGetMinY(item));
    // Near the right end: the arrow stops its half base and a corner's width short of the end.
    EXPECT_EQ(CGRectGetMidX(frame) + popover->backgroundView()->arrowOffset(),
              std::min(std::round(CGRectGetMidX(item)), CGRectGetMaxX(frame) - 13 - 8));
    EXPECT_EQ(CGRectGetMaxX(frame), popover->dimmingView()->bounds().size.width - 10);
  };
  expectAtItem();
  window->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, true);
  advance(1);
  EXPECT_EQ(popover->dimmingView()->bounds().size, (CGSize{1024, 768}));
  expectAtItem();
  EXPECT_TRUE(delegate->calls.isEmpty());
}

} // namespace

namespace {

// From OS 8 the content of a popover controller counts as presented in it.
TEST_P(PopoverTurns, DismissingTheContentClosesThePopoverFromOS8) {
  useSystem(QString::fromLatin1(GetParam()));
  const bool closes = GetParam()[0] != '7';
  auto popover = makePopover();
  auto anchor = addAnchor({{100, 100}, {40, 40}});
  popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(anchor->bounds(), anchor,
                                                                        UIPopoverArrowDirectionAny, false);
  int completions = 0;
  popover->contentViewController()->dismissViewControllerAnimatedCompletion(true, [&] { ++completions; });
  EXPECT_EQ(popover->isPopoverVisible(), !closes);
  EXPECT_EQ(completions, closes ? 0 : 1) << "after the fade";
  advance(1);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(popover->contentViewController()->view()->window() == nullptr, closes);
  EXPECT_TRUE(delegate->calls.isEmpty());
}

} // namespace

// The reader's escape from inside the popover is a tap outside: asked, closed, told.
TEST_F(UIPopoverControllerTest, EscapeInsideClosesAsATapOutside) {
  auto popover = makePopover();
  auto anchor = addAnchor({{100, 100}, {40, 40}});
  popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(anchor->bounds(), anchor,
                                                                        UIPopoverArrowDirectionAny, false);
  const auto content = popover->contentViewController()->view();
  delegate->allowDismiss = false;
  EXPECT_TRUE(UIAccessibilityInspector::escape(content));
  EXPECT_EQ(delegate->calls, QStringList{"should"});
  EXPECT_TRUE(popover->isPopoverVisible());
  delegate->allowDismiss = true;
  delegate->calls.clear();
  EXPECT_TRUE(UIAccessibilityInspector::escape(content));
  EXPECT_FALSE(popover->isPopoverVisible());
  advance(1);
  EXPECT_EQ(delegate->calls, (QStringList{"should", "did"}));
}
