#include "../../platform/QuartzCore/GoldenImage.h"
#include "LumoraTest.h"

#include "Transitions/QVFlipTransitionController.h"

#include "QuartzCore/CACompositor.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

#include <string>

using namespace lumora::test;

namespace {

constexpr float kDuration = 0.4f;

struct Log : QVFlipTransitionDelegate {
  std::string text;
  void add(const char *line) { text += (text.empty() ? "" : ", ") + std::string(line); }
  void flipTransitionDidOpen(const QVFlipTransitionControllerPtr &) override { add("open"); }
  void flipTransitionDidReachHalfOpen(const QVFlipTransitionControllerPtr &) override { add("half open"); }
  void flipTransitionDidClose(const QVFlipTransitionControllerPtr &) override { add("closed"); }
  void flipTransitionDidReachHalfClosed(const QVFlipTransitionControllerPtr &) override { add("half closed"); }
  void willRotateToInterfaceOrientationDuration(const QVFlipTransitionControllerPtr &, UIInterfaceOrientation,
                                                double) override {
    add("will rotate");
  }
};

// A picture of one colour with a white block in its top-left quarter, so a mirrored face shows.
UIImagePtr cardImage(CGSize size, const UIColorPtr &color) {
  UIGraphicsBeginImageContextWithOptions(size, true, 1);
  color->setFill();
  UIRectFill({{0, 0}, size});
  UIColor::whiteColor()->setFill();
  UIRectFill(CGRectMake(size.width / 8, size.height / 8, size.width / 3, size.height / 4));
  UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

} // namespace

class QVFlipTransitionControllerTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    platform::resetTouches();
    useDevice(QStringLiteral("phone"));
  }
  void TearDown() override {
    advance(3);
    platform::resetTouches();
    window.reset();
    LumoraTest::TearDown();
  }
  void makeWindow() {
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setBackgroundColor(UIColor::colorWithWhite(0.3, 1));
    window->makeKeyAndVisible();
    container = std::make_shared<UIView>(window->bounds());
    window->addSubview(container);
  }
  // A flip from a small card near the top-left corner to an end frame that reaches past the
  // right margin.
  QVFlipTransitionControllerPtr makeFlip() {
    if (!window) makeWindow();
    const CGSize screen = window->bounds().size;
    end = std::make_shared<UIViewController>();
    auto backdrop = std::make_shared<UIImageView>(cardImage(CGSizeMake(240, 300), UIColor::orangeColor()));
    backdrop->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    end->view()->addSubview(backdrop);
    backdrop->setFrame(end->view()->bounds());
    auto flip = std::make_shared<QVFlipTransitionController>();
    flip->setStartImage(cardImage(CGSizeMake(60, 80), UIColor::colorWithRed(0.15, 0.35, 0.75, 1)));
    flip->setStartFrame(CGRectMake(30, 60, 60, 80));
    flip->setEndFrame(CGRectMake(screen.width - 200, 100, 240, 300));
    flip->setEndViewController(end);
    flip->setDuration(kDuration);
    flip->setDelegate(log);
    return flip;
  }
  // Where the open controller lands: pulled left to 36 points from the right edge.
  CGRect landing() const { return CGRectMake(window->bounds().size.width - 36 - 240, 100, 240, 300); }
  QImage picture() {
    window->layoutIfNeeded();
    return CACompositor::renderImage(*window->layer(), window->bounds().size, UIDeviceProfile::current().scale);
  }

  std::shared_ptr<UIWindow> window;
  UIViewPtr container;
  UIViewControllerPtr end;
  std::shared_ptr<Log> log = std::make_shared<Log>();
};

TEST_F(QVFlipTransitionControllerTest, TheTargetRectangleIsPulledInsideTheMargins) {
  auto host = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
  auto shifted = std::make_shared<UIView>(CGRectMake(0, 20, 320, 460));
  const struct {
    const char *name;
    UIViewPtr view;
    CGRect rect, result;
  } cases[] = {
      {"inside", host, CGRectMake(40, 40, 100, 100), CGRectMake(40, 40, 100, 100)},
      {"past the right margin", host, CGRectMake(200, 100, 150, 100), CGRectMake(134, 100, 150, 100)},
      {"past the left margin", host, CGRectMake(10, 100, 100, 100), CGRectMake(26, 100, 100, 100)},
      {"10 from the top", host, CGRectMake(40, 10, 100, 100), CGRectMake(40, 26, 100, 100)},
      {"20 from the top", host, CGRectMake(40, 20, 100, 100), CGRectMake(40, 20, 100, 100)},
      {"past the bottom margin", host, CGRectMake(40, 400, 100, 100), CGRectMake(40, 368, 100, 100)},
      {"wider than the room: the right margin wins", host, CGRectMake(0, 40, 300, 100), CGRectMake(-16, 40, 300, 100)},
      {"against the frame, not the bounds", shifted, CGRectMake(40, 25, 100, 100), CGRectMake(40, 46, 100, 100)},
  };
  const auto flip = std::make_shared<QVFlipTransitionController>();
  for (const auto &c : cases)
    EXPECT_EQ(flip->modifyRectInView(c.rect, c.view), c.result) << c.name;
}

// Opening: the start picture on the first half, the end controller's picture from the midpoint,
// then its live view in the pulled-in frame; the x-mirror keeps the second half reading the right
// way round.
TEST_F(QVFlipTransitionControllerTest, OpeningTurnsTheStartPictureIntoTheLiveController) {
  const auto flip = makeFlip();
  flip->openInView(container);
  const auto view = flip->flipView();
  EXPECT_EQ(view->frame(), container->bounds());
  EXPECT_EQ(view->superview(), container);
  EXPECT_EQ(view->rootView()->layer()->presentationLayer()->frame(), flip->startFrame());
  EXPECT_EQ(view->toFrame(), landing());
  EXPECT_EQ(end->parentViewController(), flip);
  EXPECT_EQ(end->view()->frame(), CGRectMake(0, 0, 240, 300)) << "sized before it was pictured";
  ASSERT_TRUE(view->endImage());
  EXPECT_EQ(view->endImage()->size(), CGSizeMake(240, 300));
  EXPECT_EQ(view->faceLayer()->contents(), view->startImage()->CGImage());
  EXPECT_FALSE(end->view()->superview()) << "only the picture flips";

  advance(kDuration / 4);
  CATransform3D turn = view->rootView()->layer()->presentationLayer()->sublayerTransform();
  // A turn about the vertical axis seen through the perspective: its depth term follows the cosine.
  EXPECT_GT(turn.m11, 0.2);
  EXPECT_LT(turn.m11, 0.99) << "turning";
  EXPECT_NEAR(turn.m34, turn.m11 * QVFlipViewTransition::kPerspective, 1e-6);
  EXPECT_EQ(log->text, "");

  advance(kDuration / 4 + 0.04);
  EXPECT_EQ(log->text, "half open");
  EXPECT_EQ(view->faceLayer()->contents(), view->endImage()->CGImage()) << "the end picture from the midpoint on";
  advance(kDuration / 5);
  turn = view->rootView()->layer()->presentationLayer()->sublayerTransform();
  EXPECT_GT(turn.m11, 0.2) << "mirrored: the face's right side stays on the right";
  EXPECT_LT(turn.m11, 0.99);
  EXPECT_NEAR(turn.m34, -turn.m11 * QVFlipViewTransition::kPerspective, 1e-6) << "past a quarter turn";

  advance(kDuration / 2);
  EXPECT_EQ(log->text, "half open, open");
  EXPECT_EQ(view->rootView()->frame(), landing());
  EXPECT_EQ(end->view()->superview(), view->rootView());
  EXPECT_EQ(end->view()->frame(), CGRectMake(0, 0, 240, 300));
  EXPECT_FALSE(flip->isOpen()) << "left to the owner";
}

class QVFlipPicture : public QVFlipTransitionControllerTest, public ::testing::WithParamInterface<const char *> {};

// Just past the midpoint: the end controller's picture, turned in perspective, right way round.
TEST_P(QVFlipPicture, FlipMidpointGolden) {
  useDevice(QString::fromLatin1(GetParam()));
  const auto flip = makeFlip();
  flip->setBackgroundColor(UIColor::colorWithWhite(0, 0.6));
  flip->openInView(container);
  advance(kDuration * 0.62);
  EXPECT_EQ(log->text, "half open");
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("flip-midpoint-") + GetParam(), QStringLiteral("transitions")));
  advance(kDuration);
}

INSTANTIATE_TEST_SUITE_P(Devices, QVFlipPicture, ::testing::Values("phone", "tablet"),
                         [](const auto &info) { return std::string(info.param); });

TEST_F(QVFlipTransitionControllerTest, ClosingPlaysBackwardsAndRemovesTheFlip) {
  const auto flip = makeFlip();
  flip->openInView(container);
  advance(kDuration + 0.1);
  const auto view = flip->flipView();
  log->text.clear();

  flip->close();
  EXPECT_FALSE(end->view()->superview()) << "the live view gives way to its picture";
  EXPECT_FALSE(end->parentViewController());
  ASSERT_TRUE(view->faceLayer()->contents());
  EXPECT_NE(view->faceLayer()->contents(), view->startImage()->CGImage());
  advance(kDuration / 2 + 0.04);
  EXPECT_EQ(log->text, "half closed");
  EXPECT_EQ(view->faceLayer()->contents(), view->startImage()->CGImage());
  EXPECT_EQ(view->superview(), container);
  advance(kDuration / 2);
  EXPECT_EQ(log->text, "half closed, closed");
  EXPECT_FALSE(view->superview());
  EXPECT_EQ(view->rootView()->frame(), flip->startFrame());
}

// Open, a touch-down on the live controller is its own; one beside it closes the flip.
TEST_F(QVFlipTransitionControllerTest, ATouchOutsideTheOpenControllerClosesIt) {
  const auto flip = makeFlip();
  flip->openInView(container);
  advance(kDuration + 0.1);
  UIEventGenerator touches(window);
  const CGRect landed = landing();
  touches.tap(CGPointMake(CGRectGetMidX(landed), CGRectGetMidY(landed)));
  advance(kDuration);
  EXPECT_EQ(log->text, "half open, open");
  touches.tap(CGPointMake(10, window->bounds().size.height - 10));
  advance(kDuration + 0.1);
  EXPECT_EQ(log->text, "half open, open, half closed, closed");
  EXPECT_FALSE(flip->flipView()->superview());
  EXPECT_FALSE(end->parentViewController()) << "the end controller leaves with its view";
}

TEST_F(QVFlipTransitionControllerTest, ShadowAndSurroundingsFollowTheirSettings) {
  const struct {
    const char *name;
    bool noShadow;
    UIColorPtr background;
  } cases[] = {
      {"shadow, clear surroundings", false, nullptr},
      {"no shadow, dimmed surroundings", true, UIColor::colorWithWhite(0, 0.5)},
  };
  const QStringList shadowKeys = {"shadowOpacity", "shadowPath", "shadowPathClose"};
  const auto shadowAnimations = [&](const QVFlipViewTransitionPtr &view) {
    QStringList keys;
    for (const QString &key : view->layer()->animationKeys())
      if (shadowKeys.contains(key)) keys << key;
    keys.sort();
    return keys.join(',');
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    log->text.clear();
    const auto flip = makeFlip();
    flip->setNoShadow(c.noShadow);
    flip->setBackgroundColor(c.background);
    flip->openInView(container);
    const auto view = flip->flipView();
    EXPECT_EQ(shadowAnimations(view), c.noShadow ? "" : "shadowOpacity,shadowPath");
    advance(kDuration / 2);
    const CGColorRef halfway = view->layer()->presentationLayer()->backgroundColor();
    EXPECT_NEAR(halfway ? halfway->toQColor().alpha() : 0, c.background ? 64 : 0, 12) << "fading";
    advance(kDuration);
    EXPECT_EQ(view->backgroundColor()->CGColor()->toQColor().alpha(), c.background ? 128 : 0);
    EXPECT_EQ(bool(view->layer()->shadowPath()), !c.noShadow);
    EXPECT_EQ(view->layer()->shadowOpacity(), c.noShadow ? 0 : 0.75f);
    EXPECT_EQ(view->layer()->shadowOffset(), c.noShadow ? CGSizeMake(0, -3) : CGSizeMake(0, 10));

    flip->close();
    EXPECT_EQ(shadowAnimations(view), c.noShadow ? "" : "shadowOpacity,shadowPathClose");
    advance(kDuration * 2 + 0.1);
    EXPECT_EQ(log->text, "half open, open, half closed, closed");
    EXPECT_EQ(view->backgroundColor()->CGColor()->toQColor().alpha(), 0);
    EXPECT_EQ(view->layer()->shadowOpacity(), 0);
  }
}

// A half whose animation is taken away still hands on to the next step.
TEST_F(QVFlipTransitionControllerTest, AStoppedHalfStillAdvancesTheFlip) {
  const auto flip = makeFlip();
  flip->openInView(container);
  advance(kDuration / 8);
  flip->flipView()->rootView()->layer()->removeAnimationForKey(QStringLiteral("bounds"));
  processEvents();
  EXPECT_EQ(log->text, "half open");
  advance(kDuration / 2 + 0.05);
  EXPECT_EQ(log->text, "half open, open");
  EXPECT_EQ(end->view()->superview(), flip->flipView()->rootView());
}

TEST_F(QVFlipTransitionControllerTest, RotationAndANewStartFrameRecentreTheFlip) {
  const auto flip = makeFlip();
  flip->openInView(container);
  advance(kDuration + 0.1);
  const auto view = flip->flipView();
  EXPECT_TRUE(flip->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationPortraitUpsideDown));

  // The open controller centred on the new start frame, then pulled inside the margins again.
  flip->updateStartFrame(CGRectMake(300, 180, 40, 40));
  EXPECT_EQ(view->fromFrame(), CGRectMake(300, 180, 40, 40));
  EXPECT_EQ(view->toFrame(), CGRectMake(view->bounds().size.width - 36 - 240, 50, 240, 300));

  flip->willRotateToInterfaceOrientationDuration(UIInterfaceOrientationLandscapeLeft, 0.3);
  const CGRect landed = view->rootView()->frame();
  flip->willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientationLandscapeLeft, 0.3);
  EXPECT_EQ(view->rootView()->frame(), landed) << "not kept centred unless asked";
  flip->setKeepCenteredOnRotation(true);
  flip->willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientationLandscapeLeft, 0.3);
  EXPECT_EQ(view->rootView()->center(), CGPointMake(CGRectGetMidX(view->bounds()), CGRectGetMidY(view->bounds())));
  EXPECT_EQ(CGPathGetBoundingBox(view->layer()->shadowPath()), view->rootView()->frame()) << "the shadow follows";
  EXPECT_EQ(log->text, "half open, open, will rotate");
}
