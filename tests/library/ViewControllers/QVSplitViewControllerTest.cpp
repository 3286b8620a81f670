#include "../../platform/QuartzCore/GoldenImage.h"
#include "LumoraTest.h"

#include "Device/QVDevice.h"
#include "ViewControllers/QVSplitPopViewController.h"
#include "ViewControllers/QVSplitViewController.h"

#include "Foundation/NSException.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIToolbar.h"
#include "UIKit/UIWindow.h"

#include <string>

using namespace lumora::test;

namespace {

// A child with a coloured view; `turns` answers the rotation question.
class Pane : public UIViewController {
public:
  explicit Pane(UIColorPtr colour = UIColor::whiteColor(), QString text = {})
      : m_colour(std::move(colour)), m_text(std::move(text)) {}
  bool turns = true;
  bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation) const override { return turns; }
  void loadView() override {
    auto v = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    v->setBackgroundColor(m_colour);
    if (!m_text.isEmpty()) {
      auto label = std::make_shared<UILabel>(CGRectMake(12, 60, 200, 24));
      label->setText(m_text);
      v->addSubview(label);
    }
    setView(v);
  }

private:
  UIColorPtr m_colour;
  QString m_text;
};

// The right pane of the split-pop container: a toolbar along its top holds the delegate's item.
class Detail : public Pane {
public:
  Detail() : Pane(UIColor::colorWithWhite(0.96, 1), QStringLiteral("Notes")) {}
  std::shared_ptr<UIToolbar> toolbar;
  void viewDidLoad() override {
    toolbar = std::make_shared<UIToolbar>(CGRectMake(0, 0, view()->bounds().size.width, 44));
    toolbar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    view()->addSubview(toolbar);
  }
};

class Delegate : public QVSplitPopViewControllerDelegate {
public:
  std::shared_ptr<Detail> detail;
  std::string log;
  UIBarButtonItemPtr removed;
  void note(const std::string &line) { log += (log.empty() ? "" : ", ") + line; }
  UIInterfaceOrientation currentInterfaceOrientation() override {
    return UIDeviceProfile::current().statusBarOrientation;
  }
  UIBarButtonItemPtr addBarButtonItemForPopover(const QVSplitPopViewControllerPtr &) override {
    note("add");
    auto item =
        std::make_shared<UIBarButtonItem>(QStringLiteral("Library"), UIBarButtonItemStyleBordered, nullptr, QString());
    (void)detail->view();
    detail->toolbar->setItems({item});
    return item;
  }
  void removeBarButtonItemForPopoverBarButtonItem(const QVSplitPopViewControllerPtr &,
                                                  const UIBarButtonItemPtr &item) override {
    note("remove");
    removed = item;
    detail->toolbar->setItems({});
  }
  void didSwitchToPopover(const QVSplitPopViewControllerPtr &, bool popover) override {
    note(popover ? "popover YES" : "popover NO");
  }
  void showingPopover(const QVSplitPopViewControllerPtr &, bool showing) override {
    note(showing ? "showing YES" : "showing NO");
  }
};

UIDeviceProfile withOrientation(UIInterfaceOrientation orientation) {
  UIDeviceProfile p = UIDeviceProfile::current();
  p.statusBarOrientation = orientation;
  return p;
}

} // namespace

class QVSplitViewControllerTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice(QStringLiteral("tablet"));
    QV::testing::resetDeviceAnswers();
  }
  void TearDown() override {
    advance(2);
    window.reset();
    QV::testing::resetDeviceAnswers();
    LumoraTest::TearDown();
  }
  std::shared_ptr<UIWindow> window;
};

struct LayoutCase {
  const char *name;
  UIInterfaceOrientation orientation;
  CGSize root;
  CGFloat distance, dividerWidth;
  bool ignoresDistanceInPortrait, showLeftViewInPortrait;
  CGRect left, divider, right;
};

class SplitLayout : public QVSplitViewControllerTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(SplitLayout, PlacesPanesAndDivider) {
  const LayoutCase c = GetParam();
  useProfile(withOrientation(c.orientation));
  const auto split = QVViewController::make<QVSplitViewController>();
  const auto left = std::make_shared<Pane>(), right = std::make_shared<Pane>();
  split->setLeftViewController(left);
  split->setRightViewController(right);
  split->view()->setFrame(CGRectMake(0, 0, c.root.width, c.root.height));
  split->setDividerWidth(c.dividerWidth);
  split->setIgnoresDistanceInPortrait(c.ignoresDistanceInPortrait);
  split->setShowLeftViewInPortrait(c.showLeftViewInPortrait);
  split->setDistance(c.distance);
  split->_layout();

  EXPECT_EQ(split->leftView()->frame(), c.left);
  ASSERT_TRUE(split->dividerView());
  EXPECT_EQ(split->dividerView()->frame(), c.divider);
  EXPECT_EQ(split->rightView()->frame(), c.right);
  EXPECT_EQ(left->view()->frame(), split->leftView()->bounds());
  EXPECT_EQ(right->view()->frame(), split->rightView()->bounds());
  EXPECT_EQ(split->view()->subviews().back(), split->dividerView()) << "the divider lies on top";
}

constexpr auto L = UIInterfaceOrientationLandscapeRight;
constexpr auto P = UIInterfaceOrientationPortrait;
constexpr CGSize kLandscape{1024, 768}, kPortrait{768, 1024};

// name, orientation, root, distance, divider width, ignores distance, keeps left; left, divider, right.
// clang-format off
const LayoutCase kLayoutCases[] = {
    {"SideBySide", L, kLandscape, 216, 1, false, false, {{0, 0}, {216, 768}}, {{216, 0}, {1, 768}}, {{217, 0}, {807, 768}}},
    // Stacked: the left pane parks its never-laid-out width of 320 outside the left edge.
    {"StackedKeepsDistance", P, kPortrait, 216, 1, false, false, {{-320, 0}, {320, 1024}}, {{0, 216}, {768, 1}}, {{0, 217}, {768, 807}}},
    {"StackedDropsDistance", P, kPortrait, 216, 1, true, false, {{-320, 0}, {320, 1024}}, {{0, 0}, {768, 1}}, {{0, 1}, {768, 1023}}},
    {"PortraitKeepsLeft", P, kPortrait, 216, 1, false, true, {{0, 0}, {216, 1024}}, {{216, 0}, {1, 1024}}, {{217, 0}, {551, 1024}}},
    // Cut to the limiting side: the width side by side, the height when stacked. The right pane's
    // size of -1 is held standardised by the view.
    {"DistanceCutToWidth", L, kLandscape, 5000, 1, false, false, {{0, 0}, {1024, 768}}, {{1024, 0}, {1, 768}}, {{1024, 0}, {1, 768}}},
    {"DistanceCutToHeight", P, kPortrait, 5000, 1, false, false, {{-320, 0}, {320, 1024}}, {{0, 1024}, {768, 1}}, {{0, 1024}, {768, 1}}},
    {"NegativeDistance", L, kLandscape, -40, 1, false, false, {{0, 0}, {0, 768}}, {{0, 0}, {1, 768}}, {{1, 0}, {1023, 768}}},
    // The offset is the floor of size and thickness; a negative thickness counts as none.
    {"FractionalOffset", L, kLandscape, 100.6, 1, false, false, {{0, 0}, {100.6, 768}}, {{100.6, 0}, {1, 768}}, {{101, 0}, {923, 768}}},
    {"NegativeDivider", L, kLandscape, 216, -3, false, false, {{0, 0}, {216, 768}}, {{216, 0}, {0, 768}}, {{216, 0}, {808, 768}}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, SplitLayout, ::testing::ValuesIn(kLayoutCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(QVSplitViewControllerTest, ChildrenComeAndGoWithTheirPanes) {
  useProfile(withOrientation(L));
  const auto split = QVViewController::make<QVSplitViewController>();
  const auto first = std::make_shared<Pane>(), second = std::make_shared<Pane>(), right = std::make_shared<Pane>();
  split->setEditing(true);
  split->setLeftViewController(first);
  split->setRightViewController(right);
  EXPECT_TRUE(first->isEditing()) << "a new child takes the container's editing state";
  EXPECT_FALSE(first->isViewLoaded()) << "nothing loads before the container's view";
  (void)split->view();
  EXPECT_EQ(first->view()->superview(), split->leftView());
  EXPECT_EQ(right->view()->superview(), split->rightView());

  split->setLeftViewController(second);
  EXPECT_FALSE(first->parentViewController());
  EXPECT_FALSE(first->view()->superview());
  EXPECT_EQ(second->parentViewController(), split);
  EXPECT_EQ(second->view()->superview(), split->leftView());
  EXPECT_EQ(second->view()->frame(), split->leftView()->bounds());
  split->setLeftViewController(second);
  EXPECT_EQ(split->childViewControllers().size(), 2u) << "the same child again changes nothing";

  split->setEditingAnimated(false, false);
  EXPECT_FALSE(second->isEditing());
  EXPECT_FALSE(right->isEditing());

  EXPECT_TRUE(split->shouldAutorotateToInterfaceOrientation(P));
  right->turns = false;
  EXPECT_FALSE(split->shouldAutorotateToInterfaceOrientation(P));
  split->setRightViewController(nullptr);
  EXPECT_TRUE(split->shouldAutorotateToInterfaceOrientation(P)) << "a missing child counts as YES";
  EXPECT_TRUE(split->rightView()->subviews().empty());
}

TEST_F(QVSplitViewControllerTest, DeferredLayoutWaitsForTheSubviewPass) {
  useProfile(withOrientation(L));
  const auto split = QVViewController::make<QVSplitViewController>();
  split->setUsesDidLayoutSubviews(true);
  split->view()->setFrame(CGRectMake(0, 0, 1024, 768));
  split->viewWillAppear(false);
  EXPECT_FALSE(split->dividerView()) << "no layout before the subview pass";
  split->viewDidLayoutSubviews();
  ASSERT_TRUE(split->dividerView());
  EXPECT_EQ(split->rightView()->frame(), CGRectMake(217, 0, 807, 768));
}

TEST_F(QVSplitViewControllerTest, BackdropLiesBehindThePanesAndHidesWhileTurning) {
  const auto split = QVViewController::make<QVSplitViewController>();
  split->setUsesBackdropView(true);
  split->setLeftViewController(std::make_shared<Pane>());
  split->setRightViewController(std::make_shared<Pane>());
  window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
  window->setRootViewController(split);
  window->makeKeyAndVisible();
  window->layoutIfNeeded();
  const auto backdrop = split->backdropView();
  ASSERT_TRUE(backdrop);
  EXPECT_EQ(backdrop->style(), 0);
  EXPECT_EQ(split->view()->subviews().front(), backdrop);
  EXPECT_EQ(backdrop->frame(), split->view()->bounds());

  split->willRotateToInterfaceOrientationDuration(L, 0.4);
  EXPECT_TRUE(backdrop->isHidden());
  EXPECT_TRUE(split->dividerView()->isHidden());
  window->rotateToInterfaceOrientation(L, false);
  EXPECT_FALSE(backdrop->isHidden());
  EXPECT_FALSE(split->dividerView()->isHidden());
  EXPECT_EQ(backdrop->frame(), split->view()->bounds());
  EXPECT_EQ(split->rightView()->frame().origin.x, 217) << "side by side once turned";

  // Without the flag there is none.
  const auto plain = QVViewController::make<QVSplitViewController>();
  (void)plain->view();
  EXPECT_FALSE(plain->backdropView());
}

class QVSplitPopViewControllerTest : public QVSplitViewControllerTest {
protected:
  void show(const char *device) {
    useDevice(QString::fromLatin1(device));
    QV::testing::resetDeviceAnswers();
    split = QVViewController::make<QVSplitPopViewController>();
    library = std::make_shared<Pane>(UIColor::colorWithRed(0.85, 0.9, 1, 1), QStringLiteral("Library"));
    delegate = std::make_shared<Delegate>();
    delegate->detail = std::make_shared<Detail>();
    split->setDelegate(delegate);
    split->setDividerColor(UIColor::darkGrayColor());
    split->setPopoverContentSize(CGSizeMake(300, 400));
    // As the study screen: in portrait the right pane takes the whole height.
    split->setIgnoresDistanceInPortrait(true);
    split->setLeftViewController(library);
    split->setRightViewController(delegate->detail);
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(split);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
  }
  QImage picture() {
    window->layoutIfNeeded();
    return CACompositor::renderImage(*window->layer(), window->bounds().size, 1);
  }
  QVSplitPopViewControllerPtr split;
  std::shared_ptr<Pane> library;
  std::shared_ptr<Delegate> delegate;
};

TEST_F(QVSplitPopViewControllerTest, TurningMovesTheLeftChildIntoThePopoverAndBack) {
  show("tablet");
  // Portrait at the first appearance: the popover holds the left child.
  EXPECT_EQ(delegate->log, "add, popover YES");
  ASSERT_TRUE(split->popover());
  EXPECT_TRUE(split->popoverMode());
  EXPECT_EQ(split->popover()->contentViewController(), library);
  EXPECT_EQ(split->popover()->popoverBackgroundStyle(), UIPopoverBackgroundStyleClear);
  EXPECT_EQ(split->popover()->popoverContentSize(), CGSizeMake(300, 400));
  EXPECT_FALSE(split->leftViewController());
  EXPECT_FALSE(library->parentViewController());
  ASSERT_TRUE(split->barButtonPopSource());
  EXPECT_EQ(split->barButtonPopSource()->target(), split);

  UIEventGenerator(window).tapView(split->barButtonPopSource()->view());
  advance(0.5);
  EXPECT_TRUE(split->popover()->isPopoverVisible());
  EXPECT_TRUE(library->view()->isDescendantOfView(split->popover()->popoverView().get()));
  EXPECT_TRUE(split->popover()->passthroughViews().empty());
  EXPECT_EQ(delegate->log, "add, popover YES, showing YES");

  // A touch outside closes it and says so; the next tap opens it again.
  UIEventGenerator(window).tap(CGPointMake(700, 900));
  advance(0.5);
  EXPECT_FALSE(split->popover()->isPopoverVisible());
  EXPECT_EQ(delegate->log, "add, popover YES, showing YES, showing NO");
  UIEventGenerator(window).tapView(split->barButtonPopSource()->view());
  advance(0.5);
  EXPECT_TRUE(split->popover()->isPopoverVisible());

  // Landscape: back in the left pane, the item handed back, the popover gone.
  const auto item = split->barButtonPopSource();
  delegate->log.clear();
  window->rotateToInterfaceOrientation(L, false);
  EXPECT_EQ(delegate->log, "remove, popover NO");
  EXPECT_EQ(delegate->removed, item);
  EXPECT_FALSE(split->popoverMode());
  EXPECT_FALSE(split->popover());
  EXPECT_FALSE(split->barButtonPopSource());
  EXPECT_EQ(split->leftViewController(), library);
  EXPECT_EQ(library->parentViewController(), split);
  EXPECT_EQ(library->view()->superview(), split->leftView());
  EXPECT_EQ(split->leftView()->frame().size.width, 216);

  // Entering the mode it is in does nothing; orientation 0 is not landscape.
  delegate->log.clear();
  split->setupModeForOrientation(UIInterfaceOrientationLandscapeLeft);
  EXPECT_EQ(delegate->log, "");
  split->setupModeForOrientation(UIInterfaceOrientation(0));
  EXPECT_EQ(delegate->log, "add, popover YES");
  EXPECT_TRUE(split->popoverMode());
  EXPECT_EQ(split->popover()->contentViewController(), library);
}

TEST_F(QVSplitPopViewControllerTest, EditingReachesTheChildInThePopover) {
  show("tablet");
  ASSERT_TRUE(split->popoverMode());
  split->setEditingAnimated(true, false);
  EXPECT_TRUE(library->isEditing());
  EXPECT_TRUE(delegate->detail->isEditing());
}

TEST_F(QVSplitPopViewControllerTest, OnThePhoneOnlyTheItemIsAdded) {
  show("phone");
  EXPECT_EQ(delegate->log, "add, popover YES");
  EXPECT_TRUE(split->popoverMode());
  EXPECT_FALSE(split->popover());
  EXPECT_EQ(split->leftViewController(), library);
  EXPECT_EQ(library->parentViewController(), split);
  UIEventGenerator(window).tapView(split->barButtonPopSource()->view());
  EXPECT_EQ(delegate->log, "add, popover YES") << "no popover to show";
}

TEST_F(QVSplitPopViewControllerTest, AControlItemGetsTheClickAction) {
  useDevice(QStringLiteral("tablet"));
  class ControlDelegate : public Delegate {
  public:
    UIBarButtonItemPtr addBarButtonItemForPopover(const QVSplitPopViewControllerPtr &c) override {
      Delegate::addBarButtonItemForPopover(c);
      button = UIButton::buttonWithType(UIButtonTypeCustom);
      button->setFrame(CGRectMake(0, 0, 60, 30));
      auto item = std::make_shared<UIBarButtonItem>(button);
      detail->toolbar->setItems({item});
      return item;
    }
    std::shared_ptr<UIButton> button;
  };
  auto d = std::make_shared<ControlDelegate>();
  d->detail = std::make_shared<Detail>();
  split = QVViewController::make<QVSplitPopViewController>();
  split->setDelegate(d);
  split->setLeftViewController(std::make_shared<Pane>());
  split->setRightViewController(d->detail);
  window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
  window->setRootViewController(split);
  window->makeKeyAndVisible();
  window->layoutIfNeeded();
  EXPECT_FALSE(split->barButtonPopSource()->target()) << "the control, not the item, takes the click";
  UIEventGenerator(window).tapView(d->button);
  advance(0.5);
  EXPECT_TRUE(split->popover()->isPopoverVisible());
  EXPECT_EQ(d->log, "add, popover YES, showing YES");
}

TEST_F(QVSplitPopViewControllerTest, AppearingWithoutADelegateFails) {
  split = QVViewController::make<QVSplitPopViewController>();
  EXPECT_EQ(split->style(), 1);
  try {
    split->viewWillAppear(false);
    ADD_FAILURE() << "no assertion";
  } catch (const NSException &e) {
    EXPECT_EQ(e.reason(), QStringLiteral("QVSplitPopViewController needs delegate set"));
  }
}

// Side by side in landscape, stacked in portrait and the popover open, for each idiom.
class SplitGolden : public QVSplitPopViewControllerTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(SplitGolden, SideBySideStackedAndPopover) {
  const QString device = QString::fromLatin1(GetParam());
  show(GetParam());
  UIEventGenerator(window).tapView(split->barButtonPopSource()->view());
  advance(0.5);
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("split-pop-portrait-") + device, QStringLiteral("containers")));

  window->rotateToInterfaceOrientation(L, false);
  advance(0.5);
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("split-side-by-side-") + device, QStringLiteral("containers")));

  // A plain split stacked in portrait.
  window->rotateToInterfaceOrientation(P, false);
  advance(0.5);
  const auto stacked = QVViewController::make<QVSplitViewController>();
  stacked->setDividerColor(UIColor::darkGrayColor());
  stacked->setLeftViewController(std::make_shared<Pane>(UIColor::colorWithRed(0.85, 0.9, 1, 1)));
  stacked->setRightViewController(
      std::make_shared<Pane>(UIColor::colorWithWhite(0.96, 1), QStringLiteral("Stacked under the divider")));
  window->setRootViewController(stacked);
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("split-stacked-") + device, QStringLiteral("containers")));
}

INSTANTIATE_TEST_SUITE_P(Devices, SplitGolden, ::testing::Values("phone", "tablet"),
                         [](const auto &info) { return std::string(info.param); });
