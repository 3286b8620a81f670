#include "CoverTransitionFixture.h"

#include "Transitions/QVZoomTransition.h"

using namespace cover_test;

namespace {

class ZoomTransitionTest : public CoverTransitionTest {
protected:
  QVZoomTransitionPtr zoom() {
    auto t = QVZoomTransition::transition();
    t->setCoverImage(cover);
    t->setDelegate(thumb);
    return t;
  }
};

// A square thumbnail: the layer covers it in both directions, so it overhangs above and below.
const CGRect kSquare = CGRectMake(100, 160, 200, 200);

TEST_F(ZoomTransitionTest, ACoverZoomsIntoTheNewView) {
  thumb->rect = kSquare;
  const auto t = run<QVZoomTransition>(zoom());
  ASSERT_TRUE(t && t->bookCover());
  EXPECT_FALSE(t->isFallback());
  const QVZoomLayerPtr layer = t->bookCover();
  const double s = 200.0 / 768;
  EXPECT_TRUE(near(layer->presentationLayer()->frame(), CGRectMake(100, 260 - 512 * s, 200, 1024 * s)));
  EXPECT_FALSE(book->view()->superview()) << "the layer's content shows the new view";
  ASSERT_TRUE(t->contentSnapshotView());
  EXPECT_EQ(layer->bookContent(), t->contentSnapshotView()->layer());
  EXPECT_FALSE(t->contentSnapshotView()->autoresizesSubviews());
  // The picture (90 × 120 pixels) has the view's shape: the content starts as large as the layer.
  EXPECT_NEAR(layer->bookContent()->transform().m11, 1, 1e-6);
  EXPECT_TRUE(golden("zoom-open-0"));
  EXPECT_EQ(t->runningAnimationCount(), 3u) << "the layer's zoom, its content's and the picture's fade";

  advance(0.375);
  EXPECT_GT(layer->front()->presentationLayer()->opacity(), 0.05);
  EXPECT_TRUE(golden("zoom-open-50"));
  advance(0.1875);
  EXPECT_EQ(layer->front()->presentationLayer()->opacity(), 0) << "the picture is gone from three quarters on";
  EXPECT_TRUE(golden("zoom-open-75"));
  EXPECT_EQ(completions, "");
  advance(0.1875);
  EXPECT_TRUE(golden("zoom-open-100"));
  advance(0.05);
  EXPECT_EQ(completions, "YES");
  EXPECT_EQ(container->log, "willStart, didStart, complete YES");
  EXPECT_FALSE(layer->superlayer());
  EXPECT_FALSE(t->bookCover());
  EXPECT_FALSE(t->contentSnapshotView());
  EXPECT_EQ(book->view()->superview(), container->view());
  EXPECT_EQ(book->view()->frame(), window->bounds());
}

TEST_F(ZoomTransitionTest, ReversedTheOldViewShrinksOntoTheThumbnail) {
  show(book);
  library->view()->removeFromSuperview();
  thumb->rect = kSquare;
  const auto t = run<QVZoomTransition>(zoom(), true);
  ASSERT_TRUE(t && t->bookCover());
  const QVZoomLayerPtr layer = t->bookCover();
  EXPECT_EQ(library->view()->superview(), t->view()) << "seen around the shrinking layer";
  EXPECT_EQ(book->view()->superview(), t->view());
  EXPECT_TRUE(near(layer->presentationLayer()->frame(), window->bounds()));
  EXPECT_EQ(layer->front()->presentationLayer()->opacity(), 0);
  advance(0.8);
  EXPECT_EQ(completions, "YES");
  const double s = 200.0 / 768;
  EXPECT_TRUE(near(layer->presentationLayer()->frame(), CGRectMake(100, 260 - 512 * s, 200, 1024 * s)));
  EXPECT_EQ(layer->front()->presentationLayer()->opacity(), 1) << "the picture fully back";
  EXPECT_EQ(library->view()->superview(), container->view());
  EXPECT_FALSE(book->view()->superview());
}

TEST_F(ZoomTransitionTest, TheContentStartsInsideTheAspectFitPicture) {
  const auto picture = coverPicture(Qt::red, Qt::white, 600, 400);
  const struct {
    float factor;
    UIImagePtr image;
    double scale;
  } cases[] = {{1, picture, 0.5}, {0.9f, picture, 0.45}, {1, nullptr, 1}};
  for (const auto &k : cases) {
    SCOPED_TRACE(k.factor);
    auto layer = QVZoomLayer::layer();
    layer->setFrame(CGRectMake(0, 0, 300, 400));
    layer->loadLayers();
    layer->setBookContent(CALayer::layer());
    layer->front()->setContents(k.image ? k.image->CGImage() : CGImageRef());
    layer->setupLayers();
    layer->setInsideViewBeginScaleFactor(k.factor);
    layer->layoutIfNeeded();
    EXPECT_EQ(layer->front()->contentsGravity(), kCAGravityResizeAspect) << "shown whole: 300 × 200";
    EXPECT_FALSE(layer->front()->isDoubleSided());
    EXPECT_FALSE(layer->allowsGroupOpacity());
    EXPECT_NEAR(layer->bookContent()->transform().m11, k.scale, 1e-6);
    EXPECT_NEAR(layer->bookContent()->transform().m22, k.scale, 1e-6);
    EXPECT_EQ(layer->bookContent()->position(), CGPointMake(150, 200));
    const std::vector<CALayerPtr> order{layer->bookContent(), layer->front()};
    EXPECT_EQ(layer->sublayers(), order);
  }
}

// Without a thumbnail to start from or a picture to size the content by, the views cross-fade.
TEST_F(ZoomTransitionTest, WithoutThumbnailOrPictureTheViewsCrossfade) {
  const struct {
    const char *name;
    bool delegate, picture;
  } cases[] = {{"no picture", true, false}, {"no delegate", false, true}};
  for (const auto &k : cases) {
    SCOPED_TRACE(k.name);
    completions.clear();
    container->log.clear();
    auto z = zoom();
    if (!k.picture) z->setCoverImage(nullptr);
    if (!k.delegate) z->setDelegate({});
    const bool back = book->view()->superview() != nullptr;
    const auto t = run<QVZoomTransition>(z, back);
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->isFallback());
    EXPECT_FALSE(t->bookCover());
    advance(0.375);
    const double alpha = shownAlpha((back ? library : book)->view());
    EXPECT_TRUE(alpha > 0.05 && alpha < 0.95) << alpha;
    advance(0.365);
    EXPECT_EQ(completions, "");
    advance(0.05);
    EXPECT_EQ(completions, "YES");
    EXPECT_EQ(container->log, "willStart, didStart, complete YES");
    EXPECT_EQ(library->view()->alpha(), 1);
    EXPECT_EQ(book->view()->alpha(), 1);
  }
}

TEST_F(ZoomTransitionTest, ACopyKeepsThePictureAndFactor) {
  auto t = zoom();
  t->setInsideViewBeginScaleFactor(0.9f);
  const auto c = std::dynamic_pointer_cast<QVZoomTransition>(t->copy());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->coverImage(), cover);
  EXPECT_EQ(c->insideViewBeginScaleFactor(), 0.9f);
  EXPECT_NEAR(c->duration(), 0.75, 1e-9);
}

} // namespace
