#include "CoverTransitionFixture.h"

using namespace cover_test;

namespace {

TEST_F(CoverTransitionTest, ABookOpensFromItsThumbnailToTheFullView) {
  container->view()->layer()->setRasterizationScale(1.5);
  const auto t = run<QVBookCoverTransition>(bookTransition());
  ASSERT_TRUE(t && t->bookCover());
  EXPECT_FALSE(t->isFallback());
  const QVBookCoverPtr c = t->bookCover();
  EXPECT_TRUE(thumbnail->isHidden());
  EXPECT_TRUE(container->view()->layer()->shouldRasterize()) << "the content behind is drawn once";
  EXPECT_EQ(container->view()->layer()->rasterizationScale(), 2);
  EXPECT_EQ(shadow->frame(), CGRectMake(105, 160, 140, 200)) << "the thumbnail narrowed by 5 points a side";
  EXPECT_FALSE(book->view()->superview()) << "the cover's pages show the new view";
  ASSERT_TRUE(t->toViewSnapshot());
  EXPECT_EQ(c->bookContent()->contents(), t->toViewSnapshot()->image()->CGImage());
  EXPECT_EQ(c->front()->contents(), cover->CGImage());
  EXPECT_EQ(c->inside()->contents(), inside->CGImage());
  EXPECT_TRUE(near(c->presentationLayer()->frame(), kThumb)) << "starts over the thumbnail";
  EXPECT_NEAR(shownAlpha(t->shade()), 0, 1e-6);
  EXPECT_TRUE(golden("book-cover-open-0"));

  advance(0.375);
  // The UIView block, the cover's transform, the shadow's two and the cover's six sublayer ones.
  EXPECT_EQ(t->runningAnimationCount(), 10u);
  EXPECT_NEAR(shownAlpha(t->shade()), 0.4, 0.01);
  EXPECT_NEAR(shownAlpha(shadow), 0.5, 0.01);
  EXPECT_TRUE(golden("book-cover-open-50"));
  EXPECT_EQ(completions, "");

  advance(0.375);
  EXPECT_TRUE(golden("book-cover-open-100"));
  EXPECT_TRUE(near(c->presentationLayer()->frame(), window->bounds())) << "ends filling the view";
  advance(0.05);
  EXPECT_EQ(completions, "YES");
  EXPECT_EQ(container->log, "willStart, didStart, complete YES");
  EXPECT_FALSE(thumbnail->isHidden());
  EXPECT_FALSE(c->superlayer());
  EXPECT_FALSE(container->view()->layer()->shouldRasterize());
  EXPECT_EQ(container->view()->layer()->rasterizationScale(), 1.5) << "the parent's own scale is back";
  EXPECT_EQ(book->view()->superview(), container->view());
  EXPECT_EQ(book->view()->frame(), window->bounds());
  EXPECT_FALSE(library->view()->superview());
  EXPECT_FALSE(t->bookCover());
  EXPECT_FALSE(t->shade());
  EXPECT_TRUE(shadow->layer()->animationKeys().isEmpty()) << "nothing of the run is left on the caller's view";
}

TEST_F(CoverTransitionTest, ABookClosesOntoItsThumbnail) {
  show(book);
  container->view()->addSubview(book->view());
  library->view()->removeFromSuperview();
  const auto t = run<QVBookCoverTransition>(bookTransition(), true);
  ASSERT_TRUE(t && t->bookCover());
  const QVBookCoverPtr c = t->bookCover();
  ASSERT_TRUE(t->fromViewSnapshot());
  EXPECT_EQ(c->bookContent()->contents(), t->fromViewSnapshot()->image()->CGImage()) << "the old view's picture";
  EXPECT_FALSE(book->view()->superview());
  EXPECT_EQ(library->view()->superview(), t->view()) << "the screen the book closes onto stays";
  EXPECT_TRUE(near(c->presentationLayer()->frame(), window->bounds())) << "starts open and full";
  EXPECT_NEAR(shownAlpha(t->shade()), 1, 1e-6);
  EXPECT_TRUE(golden("book-cover-close-0"));
  advance(0.375);
  EXPECT_NEAR(shownAlpha(t->shade()), 0.5, 0.01);
  EXPECT_TRUE(golden("book-cover-close-50"));
  advance(0.365);
  EXPECT_EQ(completions, "") << "every animation lasts 0.75 s";
  advance(0.01);
  EXPECT_TRUE(near(c->presentationLayer()->frame(), kThumb)) << "ends over the thumbnail";
  EXPECT_TRUE(golden("book-cover-close-100"));
  advance(0.05);
  EXPECT_EQ(completions, "YES");
  EXPECT_EQ(library->view()->superview(), container->view());
  EXPECT_FALSE(thumbnail->isHidden());
}

TEST_F(CoverTransitionTest, TheDurationMultiplierStretchesTheCover) {
  qputenv("TRANSITION_DURATION_MULTIPLIER", "2");
  run<QVBookCoverTransition>(bookTransition());
  advance(0.75);
  EXPECT_TRUE(golden("book-cover-open-50")) << "half way through 1.5 s";
  EXPECT_EQ(completions, "");
  advance(0.8);
  EXPECT_EQ(completions, "YES");
}

TEST_F(CoverTransitionTest, TheShadowGrowsTowardsTheCentreAndFades) {
  const auto t = run<QVBookCoverTransition>(bookTransition());
  advance(0.7);
  const auto moved = std::dynamic_pointer_cast<CABasicAnimation>(shadow->layer()->animationForKey("transform"));
  ASSERT_TRUE(moved);
  // Midpoints: the shadow's (175, 260), the view's (384, 512); the translation is applied to the
  // scale, so it moves 1.5 × half the distance.
  const CATransform3D end = moved->toValue().value<CATransform3D>();
  EXPECT_EQ(end.m11, 1.5);
  EXPECT_EQ(end.m22, 1.5);
  EXPECT_NEAR(end.m41, 1.5 * 0.5 * (384 - 175), 1e-9);
  EXPECT_NEAR(end.m42, 1.5 * 0.5 * (512 - 260), 1e-9);
  EXPECT_LT(shownAlpha(shadow), 0.1);
  EXPECT_GT(shadow->layer()->presentationLayer()->frame().size.width, 1.4 * 140);
  (void)t;
}

// How the transition ends, told to the container, for the paths it can take.
struct EndCase {
  const char *name;
  void (*arrange)(CoverTransitionTest &, QVBookCoverTransition &);
  const char *log;
  const char *completion;
  bool hiddenMidway;
  bool fallback;
};

class CoverEnds : public CoverTransitionTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(CoverEnds, NoticesCompletionAndTheHiddenThumbnail) {
  const EndCase k = GetParam();
  auto transition = bookTransition();
  k.arrange(*this, *transition);
  const auto t = run<QVBookCoverTransition>(transition);
  advance(0.3);
  EXPECT_EQ(thumbnail->isHidden(), k.hiddenMidway);
  if (t && t->isFallback()) {
    EXPECT_FALSE(t->bookCover()) << "no cover is scaled to nothing";
    const double alpha = shownAlpha(book->view());
    EXPECT_TRUE(alpha > 0.05 && alpha < 0.95) << "the new view fades in: " << alpha;
  }
  if (t && t->bookCover() && std::string(k.name) == "Interrupted") t->bookCover()->removeAnimationForKey("transform");
  advance(0.3);
  if (k.hiddenMidway) {
    EXPECT_EQ(completions, "") << "a running path takes its whole duration";
  }
  advance(0.2);
  EXPECT_EQ(container->log, k.log);
  EXPECT_EQ(completions, k.completion);
  EXPECT_FALSE(thumbnail->isHidden()) << "the thumbnail shows again, or was never hidden";
  EXPECT_EQ(library->view()->alpha(), 1);
  EXPECT_EQ(book->view()->alpha(), 1);
  if (*k.completion) {
    EXPECT_EQ(book->view()->superview(), container->view());
  }
  EXPECT_TRUE(container->pendingTransitions().empty());
  if (t) {
    EXPECT_EQ(t->isFallback(), k.fallback);
  }
}

const CGFloat kNaN = std::numeric_limits<CGFloat>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Paths, CoverEnds,
    ::testing::Values(
        EndCase{"Interrupted", [](CoverTransitionTest &, QVBookCoverTransition &) {},
                "willStart, didStart, complete NO", "NO", true, false},
        EndCase{"DecliningParent", [](CoverTransitionTest &f, QVBookCoverTransition &) { f.container->refuse = true; },
                "", "", false, false},
        EndCase{"ZeroDuration", [](CoverTransitionTest &, QVBookCoverTransition &t) { t.setDuration(0); },
                "complete NO", "NO", false, false},
        EndCase{"NoDelegate", [](CoverTransitionTest &, QVBookCoverTransition &t) { t.setDelegate({}); },
                "willStart, didStart, complete YES", "YES", true, true},
        EndCase{"EmptyRect",
                [](CoverTransitionTest &f, QVBookCoverTransition &) { f.thumb->rect = CGRectMake(100, 100, 0, 50); },
                "willStart, didStart, complete YES", "YES", true, true},
        EndCase{"NaNRect",
                [](CoverTransitionTest &f, QVBookCoverTransition &) { f.thumb->rect = CGRectMake(kNaN, 100, 50, 50); },
                "willStart, didStart, complete YES", "YES", true, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CoverTransitionTest, ACopyKeepsThePicturesAndViews) {
  auto t = bookTransition();
  t->setContentImage(inside);
  t->setShowSpirals(true);
  const auto c = std::dynamic_pointer_cast<QVBookCoverTransition>(t->copy());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->coverImage(), cover);
  EXPECT_EQ(c->insideCoverImage(), inside);
  EXPECT_EQ(c->contentImage(), inside);
  EXPECT_EQ(c->hiddingView(), thumbnail);
  EXPECT_EQ(c->bookShadow(), shadow);
  EXPECT_TRUE(c->showSpirals());
  EXPECT_NEAR(c->duration(), 0.75, 1e-9);

  // A given content picture is the pages, not the snapshot.
  t->setShowSpirals(false);
  const auto running = run<QVBookCoverTransition>(t);
  ASSERT_TRUE(running->bookCover());
  EXPECT_EQ(running->bookCover()->bookContent()->contents(), inside->CGImage());
}

} // namespace
