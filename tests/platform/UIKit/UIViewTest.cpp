#include "LumoraTest.h"

#include "Foundation/NSException.h"
#include "QuartzCore/CACompositor.h"
#include "QuartzCore/CATransition.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"
#include "UIKit/_UIBackdropView.h"
#include "UIKit/_UIGraphicsLazyContext.h"

#include <QStringList>

#include <cmath>
#include <thread>

using namespace lumora::test;

namespace {

class UIViewTest : public LumoraTest {};

UIViewPtr view(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return std::make_shared<UIView>(CGRectMake(x, y, w, h)); }

void expectRect(const CGRect &a, const CGRect &b) {
  EXPECT_NEAR(a.origin.x, b.origin.x, 1e-9);
  EXPECT_NEAR(a.origin.y, b.origin.y, 1e-9);
  EXPECT_NEAR(a.size.width, b.size.width, 1e-9);
  EXPECT_NEAR(a.size.height, b.size.height, 1e-9);
}

// Records the tree callbacks it gets, in order.
class Recorder : public UIView {
public:
  Recorder(QString name, QStringList *log) : UIView(CGRectMake(0, 0, 10, 10)), m_name(std::move(name)), m_log(log) {}
  void willMoveToSuperview(const UIViewPtr &s) override { note(s ? "willMoveToSuperview" : "willMoveToSuperview nil"); }
  void didMoveToSuperview() override { note("didMoveToSuperview"); }
  void willMoveToWindow(const std::shared_ptr<UIWindow> &w) override {
    note(w ? "willMoveToWindow" : "willMoveToWindow nil");
  }
  void didMoveToWindow() override { note("didMoveToWindow"); }
  void didAddSubview(const UIViewPtr &) override { note("didAddSubview"); }
  void willRemoveSubview(const UIViewPtr &) override { note("willRemoveSubview"); }
  void tintColorDidChange() override { note("tintColorDidChange"); }

private:
  void note(const char *what) { m_log->append(m_name + u' ' + QString::fromLatin1(what)); }
  QString m_name;
  QStringList *m_log;
};

TEST_F(UIViewTest, TreeEditsSendTheirCallbacksAndKeepLayersInOrder) {
  QStringList log;
  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 100, 100));
  auto parent = std::make_shared<Recorder>(QStringLiteral("parent"), &log);
  auto child = std::make_shared<Recorder>(QStringLiteral("child"), &log);
  parent->addSubview(child);
  window->addSubview(parent);
  EXPECT_EQ(log, QStringList({"child willMoveToSuperview", "child didMoveToSuperview", "parent didAddSubview",
                              "child tintColorDidChange", "parent willMoveToSuperview", "parent willMoveToWindow",
                              "child willMoveToWindow", "parent didMoveToWindow", "child didMoveToWindow",
                              "parent didMoveToSuperview", "parent tintColorDidChange", "child tintColorDidChange"}));
  EXPECT_EQ(child->window(), window);
  log.clear();
  parent->removeFromSuperview();
  EXPECT_EQ(log,
            QStringList({"parent willMoveToSuperview nil", "parent willMoveToWindow nil", "child willMoveToWindow nil",
                         "parent didMoveToWindow", "child didMoveToWindow", "parent didMoveToSuperview"}));
  EXPECT_EQ(child->window(), nullptr);
  EXPECT_EQ(parent->layer()->superlayer(), nullptr);

  // Ordering edits move the layers with the views; foreign sublayers stay where they are.
  auto a = view(0, 0, 1, 1), b = view(0, 0, 1, 1), c = view(0, 0, 1, 1);
  auto extra = CALayer::layer();
  window->layer()->addSublayer(extra);
  window->addSubview(a);
  window->addSubview(b);
  window->insertSubviewBelowSubview(c, a);
  window->bringSubviewToFront(c);
  window->exchangeSubviewAtIndexWithSubviewAtIndex(0, 1);
  ASSERT_EQ(window->subviews(), (std::vector<UIViewPtr>{b, a, c}));
  const auto &layers = window->layer()->sublayers();
  ASSERT_EQ(layers.size(), 4u);
  EXPECT_EQ(layers[0], extra);
  EXPECT_EQ(std::vector<CALayerPtr>(layers.begin() + 1, layers.end()),
            (std::vector<CALayerPtr>{b->layer(), a->layer(), c->layer()}));
  window->sendSubviewToBack(c);
  EXPECT_EQ(window->subviews().front(), c);
  // A view cannot go under its own subview.
  c->addSubview(b);
  b->addSubview(window);
  EXPECT_EQ(window->superview(), nullptr);
  EXPECT_TRUE(b->isDescendantOfView(window.get()));
}

TEST_F(UIViewTest, SuperviewIsWeak) {
  std::weak_ptr<UIView> gone;
  auto child = view(0, 0, 1, 1);
  {
    auto parent = view(0, 0, 10, 10);
    parent->addSubview(child);
    gone = parent;
  }
  EXPECT_TRUE(gone.expired());
  EXPECT_EQ(child->superview(), nullptr);
}

struct AutoresizeCase {
  NSUInteger mask;
  CGRect frame;
  CGRect expected; // after the superview goes from 100×100 to 200×160
};

class AutoresizingTest : public UIViewTest, public ::testing::WithParamInterface<AutoresizeCase> {};

TEST_P(AutoresizingTest, DeltaGoesToFlexiblePartsInProportion) {
  const AutoresizeCase &c = GetParam();
  auto parent = view(0, 0, 100, 100);
  auto child = std::make_shared<UIView>(c.frame);
  child->setAutoresizingMask(c.mask);
  parent->addSubview(child);
  parent->setFrame(CGRectMake(0, 0, 200, 160));
  expectRect(child->frame(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Masks, AutoresizingTest,
                         ::testing::Values(AutoresizeCase{0, {{10, 10}, {20, 20}}, {{10, 10}, {20, 20}}},
                                           // "18": width and height take everything.
                                           AutoresizeCase{18, {{10, 10}, {80, 80}}, {{10, 10}, {180, 140}}},
                                           // Left margin only.
                                           AutoresizeCase{1 | 8, {{10, 20}, {30, 40}}, {{110, 80}, {30, 40}}},
                                           // Both margins: split 10 : 60 and 20 : 40.
                                           AutoresizeCase{1 | 4 | 8 | 32,
                                                          {{10, 20}, {30, 40}},
                                                          {{10 + 100.0 * 10 / 70, 20 + 60.0 * 20 / 60}, {30, 40}}},
                                           // Left, width and right in proportion 10 : 30 : 60.
                                           AutoresizeCase{1 | 2 | 4, {{10, 0}, {30, 100}}, {{20, 0}, {60, 100}}},
                                           // All flexible extents zero: equal shares.
                                           AutoresizeCase{1 | 2, {{0, 0}, {0, 0}}, {{50, 0}, {50, 0}}},
                                           // Width and right margin, the margin zero: the width takes it all.
                                           AutoresizeCase{2 | 4, {{50, 0}, {50, 10}}, {{50, 0}, {150, 10}}}));

TEST_F(UIViewTest, AutoresizesSubviewsOffLeavesThemAlone) {
  auto parent = view(0, 0, 100, 100);
  parent->setAutoresizesSubviews(false);
  auto child = view(0, 0, 100, 100);
  child->setAutoresizingMask(18);
  parent->addSubview(child);
  parent->setBounds(CGRectMake(0, 0, 300, 300));
  expectRect(child->frame(), CGRectMake(0, 0, 100, 100));
}

class CountingLayout : public UIView {
public:
  using UIView::UIView;
  int passes = 0;
  bool dirtyItself = false;
  UIViewPtr removeInLayout;
  void layoutSubviews() override {
    ++passes;
    if (removeInLayout) removeInLayout->removeFromSuperview();
    if (dirtyItself) setNeedsLayout();
  }
};

TEST_F(UIViewTest, LayoutRunsOncePerMarkAndStopsASelfDirtyingLoop) {
  auto v = std::make_shared<CountingLayout>(CGRectMake(0, 0, 10, 10));
  v->layoutIfNeeded();
  const int first = v->passes;
  v->layoutIfNeeded();
  EXPECT_EQ(v->passes, first);
  v->setNeedsLayout();
  v->setNeedsLayout();
  v->layoutIfNeeded();
  EXPECT_EQ(v->passes, first + 1);
  v->dirtyItself = true;
  v->setNeedsLayout();
  v->layoutIfNeeded();
  EXPECT_EQ(v->passes, first + 1 + 8);
  // A subview removed in its parent's layout is neither laid out nor kept.
  auto parent = std::make_shared<CountingLayout>(CGRectMake(0, 0, 10, 10));
  auto child = std::make_shared<CountingLayout>(CGRectMake(0, 0, 5, 5));
  parent->addSubview(child);
  parent->removeInLayout = child;
  child->setNeedsLayout();
  parent->setNeedsLayout();
  parent->layoutIfNeeded();
  EXPECT_EQ(child->passes, 0);
  EXPECT_TRUE(parent->subviews().empty());
}

class Drawing : public UIView {
public:
  using UIView::UIView;
  int draws = 0;
  void drawRect(const CGRect &) override {
    ++draws;
    CGContextRef c = UIGraphicsGetCurrentContext();
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGContextFillRect(c, CGRectMake(0, 0, 5, 5));
  }
};

TEST_F(UIViewTest, DrawRectRunsAtScreenScaleAndStaysUntilMarked) {
  useDevice(QStringLiteral("phone-large")); // scale 3
  const CGFloat scale = UIScreen::mainScreen()->scale();
  auto root = view(0, 0, 20, 20);
  root->setBackgroundColor(UIColor::whiteColor());
  auto d = std::make_shared<Drawing>(CGRectMake(10, 10, 10, 10));
  root->addSubview(d);
  auto plain = view(0, 0, 5, 5);
  root->addSubview(plain);
  QImage img = CACompositor::renderImage(*root->layer(), {20, 20}, scale);
  EXPECT_EQ(d->draws, 1);
  ASSERT_TRUE(d->layer()->contents());
  EXPECT_EQ(d->layer()->contents()->width(), size_t(10 * scale));
  EXPECT_EQ(plain->layer()->contents(), nullptr); // views that do not draw keep no bitmap
  EXPECT_EQ(img.pixelColor(int(12 * scale), int(12 * scale)), QColor(255, 0, 0));
  EXPECT_EQ(img.pixelColor(int(17 * scale), int(17 * scale)), QColor(255, 255, 255));
  (void)CACompositor::renderImage(*root->layer(), {20, 20}, scale);
  EXPECT_EQ(d->draws, 1);
  d->setNeedsDisplay();
  (void)CACompositor::renderImage(*root->layer(), {20, 20}, scale);
  EXPECT_EQ(d->draws, 2);
  d->setFrame(CGRectMake(10, 10, 8, 8)); // scaled to fill: the old bitmap stretches
  (void)CACompositor::renderImage(*root->layer(), {20, 20}, scale);
  EXPECT_EQ(d->draws, 2);
  d->setContentMode(UIViewContentModeRedraw);
  d->setFrame(CGRectMake(10, 10, 9, 9)); // redraw mode draws at the new size
  (void)CACompositor::renderImage(*root->layer(), {20, 20}, scale);
  EXPECT_EQ(d->draws, 3);
  EXPECT_EQ(d->layer()->contents()->width(), size_t(9 * scale));
}

// An image context makes its pixels only when something draws: a view whose class does not draw
// costs none, while one that draws does so where its bounds say, a moved origin included.
TEST_F(UIViewTest, ImageContextsMakeTheirPixelsWhenSomethingDraws) {
  UIGraphicsBeginImageContextWithOptions({4, 4}, false, 2);
  EXPECT_TRUE(_UIGraphicsCurrentImageContextIsUntouched());
  _UIGraphicsTranslateCurrentContext(1, 1);
  const CGContextRef c = UIGraphicsGetCurrentContext();
  EXPECT_FALSE(_UIGraphicsCurrentImageContextIsUntouched());
  CGContextSetRGBFillColor(c, 1, 0, 0, 1);
  CGContextFillRect(c, CGRectMake(0, 0, 1, 1));
  const QImage moved = UIGraphicsGetImageFromCurrentImageContext()->CGImage()->qImage();
  UIGraphicsEndImageContext();
  EXPECT_EQ(moved.pixelColor(2, 2), QColor(255, 0, 0));
  EXPECT_EQ(moved.pixelColor(1, 1).alpha(), 0);
  // Never drawn into, it still gives its blank picture: opaque black when opaque.
  UIGraphicsBeginImageContextWithOptions({3, 2}, true, 1);
  const UIImagePtr blank = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->CGImage()->qImage().size(), QSize(3, 2));
  EXPECT_EQ(blank->CGImage()->qImage().pixelColor(1, 1), QColor(0, 0, 0));

  auto root = view(0, 0, 10, 10);
  root->setBackgroundColor(UIColor::whiteColor());
  auto scrolled = std::make_shared<Drawing>(CGRectMake(0, 0, 10, 10));
  scrolled->setBounds(CGRectMake(2, 2, 10, 10));
  root->addSubview(scrolled);
  const QImage img = CACompositor::renderImage(*root->layer(), {10, 10}, 1);
  EXPECT_EQ(img.pixelColor(2, 2), QColor(255, 0, 0));
  EXPECT_EQ(img.pixelColor(4, 4), QColor(255, 255, 255));
}

// Draws a red square only while `draws` says so.
class SometimesDrawing : public UIView {
public:
  using UIView::UIView;
  bool draws = true;
  void drawRect(const CGRect &) override {
    if (!draws) return;
    CGContextRef c = UIGraphicsGetCurrentContext();
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGContextFillRect(c, CGRectMake(0, 0, 5, 5));
  }
};

// A drawing that draws nothing this time leaves no picture of its own, where that shows the same:
// a see-through view shows what is below; an opaque one shows its blank black picture; one drawn
// without clearing keeps its old picture.
TEST_F(UIViewTest, ADrawingThatDrawsNothingLeavesAPictureOnlyWhereItShows) {
  auto root = view(0, 0, 30, 10);
  root->setBackgroundColor(UIColor::whiteColor());
  std::shared_ptr<SometimesDrawing> views[3];
  for (int i = 0; i < 3; ++i) {
    views[i] = std::make_shared<SometimesDrawing>(CGRectMake(10 * i, 0, 10, 10));
    root->addSubview(views[i]);
  }
  views[1]->setOpaque(true);
  views[2]->setClearsContextBeforeDrawing(false);
  QImage img = CACompositor::renderImage(*root->layer(), {30, 10}, 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(img.pixelColor(10 * i + 2, 2), QColor(255, 0, 0)) << i;
    views[i]->draws = false;
    views[i]->setNeedsDisplay();
  }
  img = CACompositor::renderImage(*root->layer(), {30, 10}, 1);
  EXPECT_EQ(views[0]->layer()->contents(), nullptr);
  EXPECT_EQ(img.pixelColor(2, 2), QColor(255, 255, 255));
  ASSERT_TRUE(views[1]->layer()->contents());
  EXPECT_EQ(img.pixelColor(12, 2), QColor(0, 0, 0));
  ASSERT_TRUE(views[2]->layer()->contents());
  EXPECT_EQ(img.pixelColor(22, 2), QColor(255, 0, 0));
  // Drawing again, it has its picture again.
  views[0]->draws = true;
  views[0]->setNeedsDisplay();
  img = CACompositor::renderImage(*root->layer(), {30, 10}, 1);
  EXPECT_EQ(img.pixelColor(2, 2), QColor(255, 0, 0));
}

// A solid picture of `w` × `h` points at scale 1.
UIImagePtr solid(CGFloat w, CGFloat h, CGFloat r, CGFloat g, CGFloat b) {
  UIGraphicsBeginImageContextWithOptions({w, h}, false, 1);
  const CGContextRef c = UIGraphicsGetCurrentContext();
  CGContextSetRGBFillColor(c, r, g, b, 1);
  CGContextFillRect(c, CGRectMake(0, 0, w, h));
  UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

// Without clearing, drawing goes over the old picture; a class that draws nothing keeps its
// contents as they are: an image view's picture stays its own, placed by its content mode, not
// redrawn stretched to the bounds.
TEST_F(UIViewTest, WithoutClearingDrawingGoesOverTheOldPicture) {
  auto root = view(0, 0, 20, 10);
  auto d = std::make_shared<Drawing>(CGRectMake(0, 0, 10, 10));
  d->setClearsContextBeforeDrawing(false);
  // The old picture: blue above yellow, which must stay the right way up under the drawing.
  UIGraphicsBeginImageContextWithOptions({10, 10}, false, 1);
  CGContextSetRGBFillColor(UIGraphicsGetCurrentContext(), 0, 0, 1, 1);
  CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, 10, 5));
  CGContextSetRGBFillColor(UIGraphicsGetCurrentContext(), 1, 1, 0, 1);
  CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 5, 10, 5));
  const UIImagePtr old = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  d->layer()->setContents(old->CGImage());
  root->addSubview(d);
  const UIImagePtr green = solid(10, 10, 0, 1, 0);
  auto imageView = std::make_shared<UIImageView>(CGRectMake(10, 0, 10, 10));
  imageView->setContentMode(UIViewContentModeScaleAspectFit);
  imageView->setClearsContextBeforeDrawing(false);
  imageView->setImage(green);
  imageView->setFrame(CGRectMake(0, 0, 20, 10));
  auto holder = view(0, 0, 20, 10);
  holder->addSubview(imageView);

  const QImage img = CACompositor::renderImage(*root->layer(), {20, 10}, 1);
  EXPECT_EQ(d->draws, 1);
  EXPECT_EQ(img.pixelColor(2, 2), QColor(255, 0, 0));
  EXPECT_EQ(img.pixelColor(7, 2), QColor(0, 0, 255));
  EXPECT_EQ(img.pixelColor(7, 7), QColor(255, 255, 0));

  const QImage fitted = CACompositor::renderImage(*holder->layer(), {20, 10}, 1);
  EXPECT_EQ(imageView->layer()->contents(), green->CGImage());
  EXPECT_EQ(fitted.pixelColor(2, 5).alpha(), 0);
  EXPECT_EQ(fitted.pixelColor(10, 5), QColor(0, 255, 0));
}

// The 10×10 bitmap drawn at first (red top-left quarter), laid out in a 20×10 view by each mode.
struct ContentModeCase {
  UIViewContentMode mode;
  CGPoint red, white, clear; // points expected red, white (the rest of the bitmap), and uncovered
};

class ContentModeTest : public UIViewTest, public ::testing::WithParamInterface<ContentModeCase> {};

class Quarter : public Drawing {
public:
  using Drawing::Drawing;
  void drawRect(const CGRect &rect) override {
    CGContextRef c = UIGraphicsGetCurrentContext();
    CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    CGContextFillRect(c, CGRectMake(0, 0, 10, 10));
    Drawing::drawRect(rect);
  }
};

TEST_P(ContentModeTest, ResizeLaysOutTheOldBitmap) {
  const ContentModeCase &c = GetParam();
  auto root = view(0, 0, 20, 10);
  auto v = std::make_shared<Quarter>(CGRectMake(0, 0, 10, 10));
  root->addSubview(v);
  v->setContentMode(c.mode);
  (void)CACompositor::renderImage(*root->layer(), {20, 10}, 1);
  v->setFrame(CGRectMake(0, 0, 20, 10));
  const QImage img = CACompositor::renderImage(*root->layer(), {20, 10}, 1);
  EXPECT_EQ(v->draws, 1);
  EXPECT_EQ(img.pixelColor(int(c.red.x), int(c.red.y)), QColor(255, 0, 0));
  EXPECT_EQ(img.pixelColor(int(c.white.x), int(c.white.y)), QColor(255, 255, 255));
  if (c.clear.x >= 0) {
    EXPECT_EQ(img.pixelColor(int(c.clear.x), int(c.clear.y)).alpha(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ContentModeTest,
                         ::testing::Values(ContentModeCase{UIViewContentModeScaleToFill, {8, 2}, {12, 2}, {-1, 0}},
                                           ContentModeCase{UIViewContentModeScaleAspectFit, {6, 2}, {12, 2}, {2, 2}},
                                           ContentModeCase{UIViewContentModeCenter, {6, 2}, {12, 2}, {2, 2}},
                                           ContentModeCase{UIViewContentModeLeft, {2, 2}, {7, 2}, {12, 2}},
                                           ContentModeCase{UIViewContentModeRight, {12, 2}, {17, 2}, {7, 2}},
                                           ContentModeCase{UIViewContentModeTopRight, {12, 2}, {17, 7}, {2, 2}}));

TEST_F(UIViewTest, GeometryUnderTransformsAndConversion) {
  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  auto outer = view(20, 40, 200, 100);
  auto inner = view(10, 10, 50, 50);
  window->addSubview(outer);
  outer->addSubview(inner);
  EXPECT_EQ(inner->convertPointToView(CGPointMake(0, 0), nullptr), CGPointMake(30, 50));
  outer->setBounds(CGRectMake(0, 25, 200, 100)); // scrolled by 25
  EXPECT_EQ(inner->convertPointToView(CGPointMake(0, 0), nullptr), CGPointMake(30, 25));
  EXPECT_EQ(outer->center(), CGPointMake(120, 90));
  outer->setTransform(CGAffineTransformMakeRotation(M_PI / 2));
  expectRect(outer->frame(), CGRectMake(70, -10, 100, 200));
  const CGPoint p = inner->convertPointToView(CGPointMake(5, 5), window);
  const CGPoint back = inner->convertPointFromView(p, window);
  EXPECT_NEAR(back.x, 5, 1e-9);
  EXPECT_NEAR(back.y, 5, 1e-9);
  // (15, 15) in outer is (-85, -60) from its anchor (100, 75); turned by 90° that is (60, -85)
  // from the center.
  EXPECT_NEAR(p.x, 120 + 60, 1e-9);
  EXPECT_NEAR(p.y, 90 - 85, 1e-9);
  expectRect(inner->convertRectToView(CGRectMake(0, 0, 10, 20), outer), CGRectMake(10, 10, 10, 20));
  // A mirrored view maps its left edge to the right.
  outer->setTransform(CGAffineTransformMakeScale(-1, 1));
  EXPECT_NEAR(outer->convertPointToView(CGPointMake(0, 25), nullptr).x, 220, 1e-9);
}

// Below OS 8 the window stays portrait and its root view is turned about the window's centre;
// from 8 the window takes the oriented size itself. Either way whole points stay whole, exactly,
// both ways and for rects (a quarter turn's cos is no 6e-17 here).
TEST_F(UIViewTest, ConversionThroughTheRootRotationIsExact) {
  struct Case {
    const char *os;
    int quarters; // the root view's turn in 90° steps
    UIInterfaceOrientation orientation;
  };
  const Case cases[] = {
      {"7.1", 0, UIInterfaceOrientationPortrait},           {"7.1", 1, UIInterfaceOrientationLandscapeRight},
      {"7.1", 2, UIInterfaceOrientationPortraitUpsideDown}, {"7.1", 3, UIInterfaceOrientationLandscapeLeft},
      {"8.4", 0, UIInterfaceOrientationPortrait},           {"8.4", 1, UIInterfaceOrientationLandscapeRight},
      {"8.4", 2, UIInterfaceOrientationPortraitUpsideDown}, {"8.4", 3, UIInterfaceOrientationLandscapeLeft}};
  for (const Case &c : cases) {
    SCOPED_TRACE(QStringLiteral("OS %1, %2°").arg(QLatin1String(c.os)).arg(c.quarters * 90).toStdString());
    UIDeviceProfile profile = *UIDeviceProfile::builtInProfileNamed(QStringLiteral("tablet"));
    profile.systemVersion = QLatin1String(c.os);
    profile.statusBarOrientation = c.orientation;
    useProfile(profile);
    const bool turnsRoot = c.os[0] == '7';
    const CGSize oriented = c.quarters % 2 ? CGSizeMake(1024, 768) : CGSizeMake(768, 1024);
    const CGRect screen = UIScreen::mainScreen()->bounds();
    EXPECT_EQ(screen.size, turnsRoot ? CGSizeMake(768, 1024) : oriented);
    auto window = std::make_shared<UIWindow>(screen);
    auto root = view(0, 0, oriented.width, oriented.height);
    window->addSubview(root);
    if (turnsRoot) {
      root->setCenter(CGPointMake(384, 512));
      root->setTransform(CGAffineTransformMakeRotation(c.quarters * M_PI / 2));
    }
    EXPECT_EQ(root->frame(), screen);
    auto inner = view(100, 50, 200, 80);
    root->addSubview(inner);
    // Where a point of the root lands in the window.
    const auto inWindow = [&](CGPoint q) {
      if (!turnsRoot) return q;
      constexpr CGFloat kCos[4] = {1, 0, -1, 0}, kSin[4] = {0, 1, 0, -1};
      const CGFloat dx = q.x - oriented.width / 2, dy = q.y - oriented.height / 2;
      const CGFloat cs = kCos[c.quarters], sn = kSin[c.quarters];
      return CGPointMake(cs * dx - sn * dy + 384, sn * dx + cs * dy + 512);
    };
    for (const CGPoint p : {CGPointMake(0, 0), CGPointMake(10, 20), CGPointMake(200, 80)}) {
      const CGPoint expected = inWindow(CGPointMake(p.x + 100, p.y + 50));
      EXPECT_EQ(inner->convertPointToView(p, nullptr), expected);
      EXPECT_EQ(inner->convertPointToView(p, window), expected);
      EXPECT_EQ(inner->convertPointFromView(expected, nullptr), p);
      EXPECT_EQ(window->convertPointToView(expected, inner), p);
      EXPECT_EQ(root->convertPointFromView(p, inner), CGPointMake(p.x + 100, p.y + 50));
    }
    const CGPoint a = inWindow(CGPointMake(100, 50)), b = inWindow(CGPointMake(300, 130));
    const CGRect box = CGRectMake(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y));
    EXPECT_EQ(inner->convertRectToView(CGRectMake(0, 0, 200, 80), nullptr), box);
    EXPECT_EQ(inner->convertRectFromView(box, nullptr), CGRectMake(0, 0, 200, 80));
    EXPECT_EQ(window->convertRectToView(box, inner), CGRectMake(0, 0, 200, 80));
    // The window fills the screen, so its points are the screen's.
    EXPECT_EQ(window->convertRectToWindow(box, nullptr), box);
    EXPECT_EQ(window->convertPointFromWindow(a, nullptr), a);
  }
}

TEST_F(UIViewTest, WindowsConvertThroughTheScreen) {
  auto full = std::make_shared<UIWindow>(CGRectMake(0, 0, 768, 1024));
  auto panel = std::make_shared<UIWindow>(CGRectMake(100, 200, 300, 400));
  EXPECT_EQ(panel->convertPointToWindow(CGPointMake(10, 20), nullptr), CGPointMake(110, 220));
  EXPECT_EQ(panel->convertPointFromWindow(CGPointMake(110, 220), nullptr), CGPointMake(10, 20));
  EXPECT_EQ(panel->convertRectToWindow(CGRectMake(10, 20, 30, 40), full), CGRectMake(110, 220, 30, 40));
  EXPECT_EQ(full->convertRectToWindow(CGRectMake(110, 220, 30, 40), panel), CGRectMake(10, 20, 30, 40));
  EXPECT_EQ(panel->convertRectFromWindow(CGRectMake(110, 220, 30, 40), full), CGRectMake(10, 20, 30, 40));
}

TEST_F(UIViewTest, HitTestingSkipsWhatCannotBeTouched) {
  auto root = view(0, 0, 100, 100);
  auto below = view(0, 0, 50, 50);
  auto above = view(0, 0, 50, 50);
  auto outside = view(80, 80, 50, 50); // hangs over the root's edge
  auto deep = view(10, 10, 10, 10);
  root->addSubview(below);
  root->addSubview(above);
  root->addSubview(outside);
  above->addSubview(deep);
  const auto hit = [&](CGFloat x, CGFloat y) { return root->hitTestWithEvent(CGPointMake(x, y), nullptr); };
  EXPECT_EQ(hit(15, 15), deep);
  EXPECT_EQ(hit(30, 30), above); // the last subview first
  EXPECT_EQ(hit(90, 90), outside);
  EXPECT_EQ(hit(120, 120), nullptr); // outside the root: not descended into
  above->setHidden(true);
  EXPECT_EQ(hit(15, 15), below);
  above->setHidden(false);
  above->setAlpha(0.005);
  EXPECT_EQ(hit(15, 15), below);
  above->setAlpha(1);
  above->setUserInteractionEnabled(false);
  EXPECT_EQ(hit(15, 15), below);
  root->setBounds(CGRectMake(0, 40, 100, 100));
  EXPECT_EQ(hit(90, 100), outside);
  // The root's sublayer transform (twice the size about its centre) places the subviews too.
  root->setBounds(CGRectMake(0, 0, 100, 100));
  above->setUserInteractionEnabled(true);
  root->layer()->setSublayerTransform(CATransform3DMakeScale(2, 2, 1));
  EXPECT_EQ(hit(15, 15), above); // (32.5, 32.5) in the root's own space: above, not deep
}

// An override that edits its superview's subviews mid-test: the walk goes on over the list as it
// was, and the edit lands in the live list.
class Rearranger : public UIView {
public:
  using UIView::UIView;
  UIViewPtr hitTestWithEvent(CGPoint point, const std::shared_ptr<UIEvent> &event) override {
    if (const UIViewPtr parent = superview()) {
      for (const UIViewPtr &v : std::vector<UIViewPtr>(parent->subviews()))
        if (v.get() != this) v->removeFromSuperview();
      parent->addSubview(std::make_shared<UIView>(CGRectMake(0, 0, 100, 100)));
    }
    (void)point;
    (void)event;
    return nullptr;
  }
};

TEST_F(UIViewTest, HitTestingWalksTheSubviewsAsTheyWereWhenSubviewsChangeThem) {
  auto root = view(0, 0, 100, 100);
  std::weak_ptr<UIView> first, second;
  {
    auto a = view(0, 0, 50, 50);
    auto b = view(0, 0, 50, 50);
    first = a;
    second = b;
    root->addSubview(a);
    root->addSubview(b);
    root->addSubview(std::make_shared<Rearranger>(CGRectMake(0, 0, 100, 100)));
  }
  // The views it removed are still asked (the walk holds them until it ends); the later answers.
  UIViewPtr hit = root->hitTestWithEvent(CGPointMake(10, 10), nullptr);
  EXPECT_EQ(hit, second.lock());
  hit.reset();
  EXPECT_TRUE(first.expired());
  EXPECT_TRUE(second.expired());
  ASSERT_EQ(root->subviews().size(), 2u);
  EXPECT_NE(dynamic_cast<Rearranger *>(root->subviews()[0].get()), nullptr);
}

TEST_F(UIViewTest, ResponderChainTagsAndTint) {
  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 10, 10));
  auto a = view(0, 0, 1, 1), b = view(0, 0, 1, 1);
  window->addSubview(a);
  a->addSubview(b);
  EXPECT_EQ(b->nextResponder(), a);
  EXPECT_EQ(a->nextResponder(), window);
  auto controller = std::make_shared<UIResponder>();
  a->setViewDelegate(controller);
  EXPECT_EQ(a->nextResponder(), controller);
  b->setTag(10003);
  EXPECT_EQ(window->viewWithTag(10003), b);
  EXPECT_EQ(window->viewWithTag(7), nullptr);
  window->setTintColor(UIColor::redColor());
  EXPECT_TRUE(b->tintColor()->isEqual(UIColor::redColor()));
  b->setTintColor(UIColor::greenColor());
  EXPECT_TRUE(b->tintColor()->isEqual(UIColor::greenColor()));
}

TEST_F(UIViewTest, SizeToFitAndNaNFramesRefused) {
  auto v = view(5, 5, 30, 40);
  v->sizeToFit();
  expectRect(v->frame(), CGRectMake(5, 5, 30, 40));
  EXPECT_EQ(v->intrinsicContentSize().width, UIViewNoIntrinsicMetric);
  v->setFrame(CGRectMake(NAN, 0, 1, 1));
  expectRect(v->frame(), CGRectMake(5, 5, 30, 40));
}

// A responder that may become first, records what reaches it and can refuse to resign.
class Field : public UIView {
public:
  using UIView::UIView;
  bool refuses = false;
  int resigns = 0;
  QStringList *log = nullptr;
  bool canBecomeFirstResponder() const override { return true; }
  bool resignFirstResponder() override {
    ++resigns;
    return !refuses && UIView::resignFirstResponder();
  }
  void touchesBeganWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) override {
    log->append(QStringLiteral("touchesBegan"));
  }
  void remoteControlReceivedWithEvent(const std::shared_ptr<UIEvent> &) override {
    log->append(QStringLiteral("remoteControl"));
  }
  bool canPerformActionWithSender(const QString &action, const std::shared_ptr<void> &sender) const override {
    return action == u"copy:" || UIView::canPerformActionWithSender(action, sender);
  }
};

TEST_F(UIViewTest, WindowLeadsToTheApplicationAndEventsGoUpTheChain) {
  QStringList log;
  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 10, 10));
  auto field = std::make_shared<Field>(CGRectMake(0, 0, 5, 5));
  field->log = &log;
  auto inner = view(0, 0, 1, 1);
  window->addSubview(field);
  field->addSubview(inner);
  EXPECT_EQ(window->nextResponder(), UIApplication::sharedApplication());
  EXPECT_EQ(UIApplication::sharedApplication()->nextResponder(), nullptr);
  inner->touchesBeganWithEvent({}, nullptr);
  inner->remoteControlReceivedWithEvent(nullptr);
  EXPECT_EQ(log, QStringList({"touchesBegan", "remoteControl"}));
  EXPECT_TRUE(inner->canPerformActionWithSender(QStringLiteral("copy:"), nullptr));
  EXPECT_FALSE(inner->canPerformActionWithSender(QStringLiteral("paste:"), nullptr));
  EXPECT_FALSE(window->canPerformActionWithSender(QStringLiteral("copy:"), nullptr));
  EXPECT_TRUE(inner->keyCommands().empty());
  window->touchesEndedWithEvent({}, nullptr); // the end of the chain drops it
}

TEST_F(UIViewTest, FirstResponderNeedsAWindowAndResignsOnRemoval) {
  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 10, 10));
  auto a = std::make_shared<Field>(), b = std::make_shared<Field>();
  EXPECT_FALSE(a->becomeFirstResponder()); // in no window
  EXPECT_FALSE(view(0, 0, 1, 1)->becomeFirstResponder());
  auto holder = view(0, 0, 5, 5);
  window->addSubview(holder);
  holder->addSubview(a);
  window->addSubview(b);
  ASSERT_TRUE(a->becomeFirstResponder());
  EXPECT_TRUE(a->isFirstResponder());
  ASSERT_TRUE(b->becomeFirstResponder()); // a resigns for it
  EXPECT_FALSE(a->isFirstResponder());
  EXPECT_EQ(a->resigns, 1);
  b->refuses = true;
  EXPECT_FALSE(a->becomeFirstResponder());
  EXPECT_TRUE(b->isFirstResponder());
  b->refuses = false;
  ASSERT_TRUE(a->becomeFirstResponder());

  struct Case {
    const char *what;
    bool refuses;
  };
  for (const Case c : {Case{"resigns", false}, Case{"refuses", true}}) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(a->becomeFirstResponder());
    a->refuses = c.refuses;
    const int before = a->resigns;
    holder->removeFromSuperview(); // an ancestor leaves the window
    EXPECT_EQ(a->resigns, before + 1);
    EXPECT_FALSE(a->isFirstResponder()); // off screen it cannot stay first, refusing or not
    a->refuses = false;
    window->addSubview(holder);
  }
  ASSERT_TRUE(a->becomeFirstResponder());
  holder->removeFromSuperview();
  auto other = std::make_shared<UIWindow>(CGRectMake(0, 0, 10, 10));
  other->addSubview(holder);
  ASSERT_TRUE(a->becomeFirstResponder());
  b->removeFromSuperview(); // a sibling's removal leaves it alone
  EXPECT_TRUE(a->isFirstResponder());
  window->addSubview(holder); // moving to another window resigns it
  EXPECT_FALSE(a->isFirstResponder());
}

TEST_F(UIViewTest, SnapshotsAndHierarchyDrawingShowTheVisiblePart) {
  auto root = view(0, 0, 20, 10);
  root->setBackgroundColor(UIColor::whiteColor());
  auto red = view(10, 0, 10, 10);
  red->setBackgroundColor(UIColor::redColor());
  root->addSubview(red);
  root->setBounds(CGRectMake(5, 0, 20, 10)); // scrolled: what shows starts at x = 5

  const UIViewPtr snapshot = root->snapshotViewAfterScreenUpdates(true);
  expectRect(snapshot->frame(), CGRectMake(0, 0, 20, 10));
  red->setBackgroundColor(UIColor::blueColor()); // later changes do not reach the snapshot
  const CGFloat scale = UIScreen::mainScreen()->scale();
  ASSERT_TRUE(snapshot->layer()->contents());
  EXPECT_EQ(snapshot->layer()->contents()->width(), size_t(20 * scale));
  QImage img = CACompositor::renderImage(*snapshot->layer(), {20, 10}, 1);
  EXPECT_EQ(img.pixelColor(2, 5), QColor(255, 255, 255));
  EXPECT_EQ(img.pixelColor(7, 5), QColor(255, 0, 0));

  // Drawn into half the size of a larger context at an offset.
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(30, 10), false, 1);
  EXPECT_TRUE(root->drawViewHierarchyInRectAfterScreenUpdates(CGRectMake(20, 0, 10, 5), true));
  img = UIGraphicsGetImageFromCurrentImageContext()->CGImage()->qImage();
  UIGraphicsEndImageContext();
  EXPECT_EQ(img.pixelColor(10, 2).alpha(), 0);
  EXPECT_EQ(img.pixelColor(21, 2), QColor(255, 255, 255));
  EXPECT_EQ(img.pixelColor(24, 2), QColor(0, 0, 255));
  EXPECT_EQ(img.pixelColor(24, 7).alpha(), 0);
  EXPECT_FALSE(root->drawViewHierarchyInRectAfterScreenUpdates(CGRectMake(0, 0, 1, 1), true)); // no context
}

} // namespace

namespace {

// A 1 × 1 point tile at two pixels a point: its top half green, its bottom half red.
UIColorPtr halvesPattern() {
  QImage tile(2, 2, QImage::Format_ARGB32_Premultiplied);
  for (int x = 0; x < 2; ++x) {
    tile.setPixelColor(x, 0, QColor(0, 255, 0));
    tile.setPixelColor(x, 1, QColor(255, 0, 0));
  }
  return UIColor::colorWithPatternImage(UIImage::imageWithCGImage(std::make_shared<CGImage>(tile, false), 2));
}

} // namespace

// A pattern colour tiles a view's background and a fill in a drawing context alike, upright, and
// has no component form.
TEST_F(UIViewTest, PatternColoursTileBackgroundsAndFills) {
  const UIColorPtr pattern = halvesPattern();
  ASSERT_TRUE(pattern);
  CGFloat r = -1;
  EXPECT_FALSE(pattern->getRed(&r, nullptr, nullptr, nullptr));
  EXPECT_FALSE(pattern->getHue(&r, nullptr, nullptr, nullptr));
  EXPECT_FALSE(pattern->getWhite(&r, nullptr));
  EXPECT_EQ(r, -1);
  EXPECT_EQ(UIColor::colorWithPatternImage(nullptr), nullptr);

  auto v = view(0, 0, 3, 2);
  v->setBackgroundColor(pattern);
  const QImage shown = CACompositor::renderImage(*v->layer(), {3, 2}, 2);
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(3, 2), false, 2);
  pattern->setFill();
  UIRectFill(CGRectMake(0, 0, 3, 2));
  const QImage drawn = UIGraphicsGetImageFromCurrentImageContext()->CGImage()->qImage();
  UIGraphicsEndImageContext();
  for (const QImage &img : {shown, drawn})
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x)
        EXPECT_EQ(img.pixelColor(x, y), y % 2 == 0 ? QColor(0, 255, 0) : QColor(255, 0, 0)) << x << "," << y;
}

// A backdrop view blurs what is painted below it inside its bounds, under its style's tint; its
// content view follows its size.
TEST_F(UIViewTest, BackdropViewsBlurWhatLiesBelowTintedByStyle) {
  auto root = view(0, 0, 80, 40);
  root->setBackgroundColor(UIColor::whiteColor());
  auto black = view(0, 0, 40, 40);
  black->setBackgroundColor(UIColor::blackColor());
  root->addSubview(black);
  auto backdrop = std::make_shared<_UIBackdropView>(CGRectMake(20, 10, 40, 20), 2010);
  root->addSubview(backdrop);
  const auto grey = [](const QImage &img, int x, int y) { return img.pixelColor(x, y).red(); };
  QImage img = CACompositor::renderImage(*root->layer(), {80, 40}, 1);
  // Outside: sharp. Inside: the edge between black and white is smeared, then tinted light.
  EXPECT_EQ(grey(img, 38, 5), 0);
  EXPECT_EQ(grey(img, 42, 5), 255);
  const int left = grey(img, 37, 20), right = grey(img, 43, 20);
  EXPECT_GT(left, 0.8 * 247 + 20);   // more than the tint over black
  EXPECT_LT(right, 255);             // less than white
  EXPECT_LT(right - left, 60);       // the step is gone
  EXPECT_GT(grey(img, 30, 20), 150); // light style
  backdrop->transitionToPrivateStyle(2020);
  img = CACompositor::renderImage(*root->layer(), {80, 40}, 1);
  EXPECT_LT(grey(img, 50, 20), 100); // dark style
  const int dark = grey(img, 50, 20);
  backdrop->transitionToPrivateStyle(2060);
  img = CACompositor::renderImage(*root->layer(), {80, 40}, 1);
  EXPECT_LT(grey(img, 50, 20), dark);
  const UIViewPtr content = backdrop->contentView();
  EXPECT_EQ(content, backdrop->contentView());
  EXPECT_EQ(content->superview(), backdrop);
  backdrop->setFrame(CGRectMake(0, 0, 60, 30));
  expectRect(content->frame(), CGRectMake(0, 0, 60, 30));
  EXPECT_EQ(backdrop->style(), 2060);
}

// The tree dump shows each view's kind, frame and changed state, indented by depth; the live
// counters come back to where they were once a tree with animations and snapshots goes away.
TEST_F(UIViewTest, TreeDumpAndLiveCounters) {
  const std::size_t views = UIView::liveInstances(), layers = CALayer::liveInstances();
  {
    auto root = view(0, 0, 100, 50);
    auto child = view(10, 5, 20, 10);
    child->setTag(7);
    child->setAlpha(0.5);
    auto backdrop = std::make_shared<_UIBackdropView>(CGRectMake(0, 0, 5, 5), 2010);
    backdrop->setHidden(true);
    root->addSubview(child);
    child->addSubview(backdrop);
    EXPECT_EQ(root->recursiveDescription(),
              QStringLiteral("<UIView: frame = (0 0; 100 50)>\n"
                             "   <UIView: frame = (10 5; 20 10); alpha = 0.5; tag = 7>\n"
                             "      <_UIBackdropView: frame = (0 0; 5 5); hidden = YES>\n"));
    EXPECT_EQ(UIView::liveInstances(), views + 3);
    UIView::animateWithDuration(1, [&] { child->setCenter(CGPointMake(50, 25)); });
    (void)child->layer()->presentationLayer();
    (void)root->snapshotViewAfterScreenUpdates(false);
    EXPECT_GT(CALayer::liveInstances(), layers + 3);
  }
  EXPECT_EQ(UIView::liveInstances(), views);
  EXPECT_EQ(CALayer::liveInstances(), layers);
}

namespace {

// Views and layers belong to the main thread: a change elsewhere raises in tests (reads do not),
// and is logged once per kind of change when raising is off.
TEST_F(UIViewTest, ChangesOffTheMainThreadRaiseInTestsAndLogOncePerCallSite) {
  auto v = view(0, 0, 10, 10);
  (void)v->layer(); // made here: making it is a change too
  auto offMain = [](const std::function<void()> &work) {
    QString reason;
    std::thread t([&] {
      try {
        work();
      } catch (const NSException &e) {
        reason = e.reason();
      }
    });
    t.join();
    return reason;
  };
  EXPECT_EQ(offMain([&] { (void)v->frame(), (void)v->alpha(); }), QString()) << "reads are fine";
  const QString alpha = offMain([&] { v->setAlpha(0.5); });
  EXPECT_TRUE(alpha.contains(QStringLiteral("view's layer"))) << alpha.toStdString();
  EXPECT_TRUE(alpha.contains(QStringLiteral("opacity"))) << alpha.toStdString();
  auto child = view(0, 0, 1, 1);
  (void)child->layer();
  EXPECT_TRUE(offMain([&] { v->addSubview(child); }).contains(QStringLiteral("sublayers")));
  auto layer = CALayer::layer();
  EXPECT_TRUE(offMain([&] { layer->setCornerRadius(2); }).startsWith(QStringLiteral("A layer was changed")));

  static QStringList logged;
  logged.clear();
  CALayer::setRaisesOffMainThread(false);
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
    if (m.startsWith(QStringLiteral("QuartzCore:"))) logged << m;
  });
  auto moveThriceThenHide = [&] {
    // The call sites are told apart by return address: the loop must stay one loop.
#if defined(__clang__)
#pragma clang loop unroll(disable)
#else
#pragma GCC unroll 1
#endif
    for (int i = 0; i < 3; ++i)
      v->setCenter(CGPointMake(i, i));
    v->setHidden(true);
  };
  EXPECT_EQ(offMain(moveThriceThenHide), QString());
  EXPECT_EQ(offMain([&] { v->setCenter(CGPointMake(7, 7)); }), QString()) << "another call site";
  qInstallMessageHandler(previous);
  CALayer::setRaisesOffMainThread(true);
  EXPECT_EQ(logged.filter(QStringLiteral(": position")).size(), 2) << logged.join(u'\n').toStdString();
  EXPECT_EQ(logged.filter(QStringLiteral(": hidden")).size(), 1) << logged.join(u'\n').toStdString();
  EXPECT_TRUE(v->isHidden()) << "the change itself still happens";
}

// A view transition swaps one view for another in its place, or hides one and shows the other.
TEST_F(UIViewTest, TransitionFromViewToViewSwapsOrShowsAndHides) {
  struct Case {
    NSUInteger options;
    bool swaps;
    bool dissolves;
  };
  for (const Case c : {Case{0, true, false}, Case{UIViewAnimationOptionTransitionCrossDissolve, true, true},
                       Case{UIViewAnimationOptionShowHideTransitionViews, false, false}}) {
    auto super = view(0, 0, 100, 100);
    auto below = view(0, 0, 10, 10), from = view(0, 0, 10, 10), above = view(0, 0, 10, 10);
    auto to = view(0, 0, 10, 10);
    super->addSubview(below);
    super->addSubview(from);
    super->addSubview(above);
    if (!c.swaps) {
      super->insertSubviewAboveSubview(to, from);
      to->setHidden(true);
    }
    int completions = 0;
    UIView::transitionFromViewToViewDurationOptionsCompletion(from, to, 0.3, c.options, [&](bool f) {
      EXPECT_TRUE(f);
      ++completions;
    });
    if (c.swaps) {
      EXPECT_EQ(super->subviews(), (std::vector<UIViewPtr>{below, to, above})) << c.options;
      EXPECT_FALSE(from->superview());
    } else {
      EXPECT_EQ(super->subviews(), (std::vector<UIViewPtr>{below, from, to, above}));
      EXPECT_TRUE(from->isHidden());
      EXPECT_FALSE(to->isHidden());
    }
    EXPECT_EQ(bool(super->layer()->animationForKey(kCATransition)), c.dissolves) << c.options;
    EXPECT_EQ(completions, 0) << "never inside the call";
    advance(0.4);
    EXPECT_EQ(completions, 1) << c.options;
  }
}

} // namespace
