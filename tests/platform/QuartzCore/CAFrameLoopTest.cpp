// The frame loop's order and skipping, what the compositor leaves out as unseen, frames painted
// again only where layers changed, and backdrops blurred from the frame's own picture
// whatever they are painted into.

#include "LayerGallery.h"
#include "LumoraTest.h"

#include "CoreGraphics/CGImage.h"
#include "QuartzCore/CABackdropLayer.h"
#include "QuartzCore/CACompositor.h"
#include "QuartzCore/CADisplayLink.h"
#include "QuartzCore/CAFrameLoop.h"
#include "QuartzCore/CAShapeLayer.h"
#include "QuartzCore/CATransaction.h"

#include <QPainter>
#include <QPixmap>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

using namespace lumora::test;

namespace {

class CAFrameLoopTest : public LumoraTest {};

constexpr double kFrame = 1.0 / 60;

// Notes its layout and drawing.
class Noting : public CALayerDelegate {
public:
  explicit Noting(QStringList &log) : m_log(log) {}
  void layoutSublayersOfLayer(CALayer &) override { m_log << QStringLiteral("layout"); }
  void drawLayerInContext(CALayer &, const CGContextRef &) override { m_log << QStringLiteral("draw"); }

private:
  QStringList &m_log;
};

class Screen : public platform::CAFrameScreen {
public:
  explicit Screen(QStringList &log) : m_log(log) {}
  std::vector<CALayerPtr> frameRoots() const override { return {root}; }
  QSize framePixelSize() const override { return {80, 60}; }
  CGFloat frameScale() const override { return 2; }
  bool isPresenting() const override { return presenting; }
  void presentFrame() override { m_log << QStringLiteral("present"); }
  CALayerPtr root = solid(CGRectMake(0, 0, 40, 30), rgb(1, 1, 1));
  bool presenting = true;

private:
  QStringList &m_log;
};

TEST_F(CAFrameLoopTest, AFrameRunsLinksThenLayoutThenRendersAndPresentsWhatChanged) {
  QStringList log;
  const auto screen = std::make_shared<Screen>(log);
  const auto noting = std::make_shared<Noting>(log);
  auto drawn = solid(CGRectMake(5, 5, 10, 10), nullptr);
  drawn->setDelegate(noting);
  screen->root->addSublayer(drawn);
  bool mark = true;
  auto link = CADisplayLink::displayLinkWithTargetSelector([&](const CADisplayLinkPtr &) {
    log << QStringLiteral("link");
    if (!mark) return;
    drawn->setNeedsLayout();
    drawn->setNeedsDisplay();
  });
  link->addToRunLoopForMode(NSRunLoop::mainRunLoop(), NSRunLoopCommonModes);
  platform::addFrameScreen(screen);
  advance(kFrame);
  EXPECT_EQ(log, QStringList({"link", "layout", "draw", "present"}));

  log.clear();
  mark = false;
  advance(kFrame);
  advance(kFrame);
  EXPECT_EQ(log, QStringList({"link", "link"})) << "nothing changed: no layout, no paint";

  // Not presenting (a window not shown): laid out all the same, painted once it is.
  log.clear();
  screen->presenting = false;
  drawn->setNeedsLayout();
  screen->root->setBackgroundColor(rgb(0, 0, 1));
  advance(kFrame);
  EXPECT_EQ(log, QStringList({"link", "layout"}));
  log.clear();
  screen->presenting = true;
  advance(kFrame);
  EXPECT_EQ(log, QStringList({"link", "present"}));
  link->invalidate();
  platform::removeFrameScreen(screen.get());
}

// Counts how often it is drawn (asked for its contents).
class Counted : public CALayer {
public:
  void display() override { ++draws; }
  int draws = 0;
};

TEST_F(CAFrameLoopTest, LayersOutsideTheirClippingSuperlayersAreNotDrawn) {
  // A list of 400 rows of 20 points, 13 of them in a clipping 240-point view scrolled by 110.
  auto root = solid(CGRectMake(0, 0, 200, 400), rgb(1, 1, 1));
  auto list = solid(CGRectMake(0, 50, 200, 240), nullptr);
  list->setMasksToBounds(true);
  list->setBounds(CGRectMake(0, 110, 200, 240));
  root->addSublayer(list);
  std::vector<std::shared_ptr<Counted>> rows;
  for (int i = 0; i < 400; ++i) {
    auto row = std::make_shared<Counted>();
    row->setFrame(CGRectMake(0, i * 20, 200, 20));
    row->setBackgroundColor(rgb(i % 2, 0, 0));
    row->setNeedsDisplay();
    list->addSublayer(row);
    rows.push_back(row);
  }
  // Outside a superlayer that does not clip, but on screen: drawn.
  auto child = std::make_shared<Counted>();
  child->setFrame(CGRectMake(250, 10, 20, 20));
  child->setNeedsDisplay();
  auto small = solid(CGRectMake(0, 300, 10, 10), nullptr);
  small->addSublayer(child);
  root->addSublayer(small);
  const QImage image = CACompositor::renderImage(*root, {200, 400}, 1);
  int drawn = 0;
  for (const auto &row : rows)
    drawn += row->draws;
  EXPECT_EQ(drawn, 13);
  EXPECT_EQ(rows[4]->draws, 0);
  EXPECT_EQ(rows[5]->draws, 1) << "the first row, partly in view";
  EXPECT_EQ(rows[17]->draws, 1) << "the last, partly in view";
  EXPECT_EQ(rows[18]->draws, 0);
  EXPECT_EQ(child->draws, 0) << "beyond the picture's edge";
  EXPECT_EQ(image.pixelColor(10, 55), QColor(255, 0, 0)) << "row 5 at the list's top";
  EXPECT_EQ(image.pixelColor(10, 285), QColor(255, 0, 0)) << "row 17, cut by the list's bottom";
  EXPECT_EQ(image.pixelColor(10, 295), QColor(255, 255, 255));

  // Scrolled, the rows that come into view are drawn then.
  CATransaction::begin();
  CATransaction::setDisableActions(true);
  list->setBounds(CGRectMake(0, 150, 200, 240));
  small->setPosition(CGPointMake(-240, 320));
  CATransaction::commit();
  (void)CACompositor::renderImage(*root, {200, 400}, 1);
  EXPECT_EQ(rows[18]->draws, 1);
  EXPECT_EQ(rows[19]->draws, 1);
  EXPECT_EQ(rows[20]->draws, 0);
  EXPECT_EQ(child->draws, 1) << "outside its superlayer, inside the picture";
}

// Largest difference of any channel between two pictures of one size.
int maxDifference(const QImage &a, const QImage &b) {
  const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
  int most = 0;
  for (int j = 0; j < x.height(); ++j)
    for (int i = 0; i < x.width(); ++i) {
      const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
      most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                       std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
  return most;
}

// Each channel half way between two pictures.
QImage halfWay(const QImage &a, const QImage &b) {
  QImage mixed = a.convertToFormat(QImage::Format_ARGB32);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32);
  for (int j = 0; j < mixed.height(); ++j)
    for (int i = 0; i < mixed.width(); ++i) {
      const QRgb p = mixed.pixel(i, j), q = y.pixel(i, j);
      mixed.setPixel(i, j,
                     qRgba((qRed(p) + qRed(q)) / 2, (qGreen(p) + qGreen(q)) / 2, (qBlue(p) + qBlue(q)) / 2,
                           (qAlpha(p) + qAlpha(q)) / 2));
    }
  return mixed;
}

// A backdrop blurs what the frame shows below it, painted straight into a picture, into a device
// that cannot be read (a pixmap, as a window), and inside a superlayer painted as a group.
TEST_F(CAFrameLoopTest, BackdropsBlurWhatTheFrameShowsBelowThemWhateverTheyArePaintedInto) {
  enum class Holder { Plain, HalfOpaque, Masked, Rasterized };
  // Without its contents the holder shows nothing: the picture as it is below them.
  const auto build = [](Holder kind, bool withContents) {
    auto root = solid(CGRectMake(0, 0, 80, 60), rgb(1, 1, 1));
    root->addSublayer(solid(CGRectMake(20, 10, 20, 40), rgb(0.9, 0.1, 0.1)));
    auto holder = solid(CGRectMake(0, 0, 80, 60), nullptr);
    root->addSublayer(holder);
    auto backdrop = CABackdropLayer::layer();
    backdrop->setFrame(CGRectMake(10, 10, 60, 40));
    backdrop->setBlurRadius(8);
    backdrop->setBackgroundColor(rgb(1, 1, 1, 0.2));
    if (withContents) {
      holder->addSublayer(backdrop);
      holder->addSublayer(solid(CGRectMake(60, 0, 4, 4), rgb(0, 0, 1))); // a group has parts
    }
    switch (kind) {
    case Holder::Plain: break;
    case Holder::HalfOpaque: holder->setOpacity(0.5); break;
    case Holder::Masked: {
      auto mask = CAShapeLayer::layer();
      mask->setFrame(CGRectMake(0, 0, 80, 60));
      mask->setPath(CGPathCreateWithRect(CGRectMake(0, 0, 80, 60), nullptr));
      holder->setMask(mask);
      break;
    }
    case Holder::Rasterized:
      holder->setShouldRasterize(true);
      holder->setRasterizationScale(2);
      break;
    }
    return root;
  };
  const QImage blurred = CACompositor::renderImage(*build(Holder::Plain, true), {80, 60}, 2);
  const QImage below = CACompositor::renderImage(*build(Holder::Plain, false), {80, 60}, 2);
  ASSERT_GT(maxDifference(blurred, below), 60) << "the stripe's edges blur";

  {
    SCOPED_TRACE("into a pixmap");
    QPixmap pixmap(160, 120);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    CACompositor::render(*build(Holder::Plain, true), painter, 2);
    painter.end();
    EXPECT_LE(maxDifference(pixmap.toImage(), blurred), 2);
  }
  struct Case {
    const char *what;
    Holder holder;
    QImage expected;
  };
  const Case cases[] = {
      {"under a half-opaque superlayer", Holder::HalfOpaque, halfWay(blurred, below)},
      {"under a mask", Holder::Masked, blurred},
      {"under a rasterised superlayer", Holder::Rasterized, blurred},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const CALayerPtr root = build(c.holder, true);
    EXPECT_LE(maxDifference(CACompositor::renderImage(*root, {80, 60}, 2), c.expected), 3);
    // Whatever is below changes, the next frame blurs it afresh.
    const CALayerPtr stripe = root->sublayers()[0];
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    stripe->setBackgroundColor(rgb(0.1, 0.1, 0.9));
    CATransaction::commit();
    const CALayerPtr blue = build(c.holder, true);
    blue->sublayers()[0]->setBackgroundColor(rgb(0.1, 0.1, 0.9));
    EXPECT_LE(
        maxDifference(CACompositor::renderImage(*root, {80, 60}, 2), CACompositor::renderImage(*blue, {80, 60}, 2)), 1);
  }
}

// A frame is painted again only where layers changed, moved, came or went, then and now (all that
// a backdrop over them blurs included), and comes out as the whole frame painted afresh.
TEST_F(CAFrameLoopTest, AFrameIsPaintedAgainOnlyWhereLayersChangedAndComesOutAsAFreshOne) {
  const auto picture = [](QColor color) {
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return std::make_shared<CGImage>(image);
  };
  struct Scene {
    CALayerPtr root, shown, other;
  };
  const auto underBackdrop = [](Scene &s) {
    auto backdrop = CABackdropLayer::layer();
    backdrop->setFrame(CGRectMake(0, 0, 12, 12));
    backdrop->setBlurRadius(4);
    s.root->addSublayer(backdrop);
  };
  const auto withShadow = [](Scene &s) {
    s.shown->setShadowOpacity(0.5);
    s.shown->setBackgroundColor(rgb(0, 0.5, 0));
  };
  // Pixels at 2×: each layer's own, one pixel wider for antialiased edges.
  const QRect shown(9, 9, 22, 22), other(49, 9, 22, 22), whole(0, 0, 80, 60);
  // What the backdrop over `shown` blurs: its pixels and two radii around them.
  const QRect blurred(0, 0, 42, 42);
  const struct {
    const char *name;
    std::function<void(Scene &)> setUp, change;
    std::optional<QRect> area; // nullopt: somewhere short of the marked corner, over `shown`
  } cases[] = {
      {"replaced", {}, [&](Scene &s) { s.shown->setContents(picture(Qt::blue)); }, shown},
      {"replaced twice, and another",
       {},
       [&](Scene &s) {
         s.shown->setContents(picture(Qt::green));
         s.shown->setContents(picture(Qt::blue));
         s.other->setContents(picture(Qt::blue));
       },
       shown | other},
      {"the root's colour", {}, [](Scene &s) { s.root->setBackgroundColor(rgb(1, 1, 0)); }, whole},
      {"moved", {}, [](Scene &s) { s.shown->setPosition(CGPointMake(12, 20)); }, shown | QRect(13, 29, 22, 22)},
      {"hidden", {}, [](Scene &s) { s.shown->setHidden(true); }, shown},
      {"removed", {}, [](Scene &s) { s.other->removeFromSuperlayer(); }, other},
      {"given a picture, then put in",
       {},
       [&](Scene &s) {
         auto added = solid(CGRectMake(5, 20, 4, 4), nullptr);
         added->setContents(picture(Qt::blue));
         s.root->addSublayer(added);
       },
       QRect(9, 39, 10, 10)},
      {"put below the other", {}, [](Scene &s) { s.root->insertSublayerAtIndex(s.other, 0); }, whole},
      {"filled past its bounds", [&](Scene &s) { s.shown->setContentsGravity(kCAGravityCenter); },
       [&](Scene &s) {
         // Filled: an image left as allocated holds whatever memory held, and draws differently by path.
         QImage wide(30, 8, QImage::Format_RGB32);
         wide.fill(Qt::darkGreen);
         s.shown->setContents(std::make_shared<CGImage>(wide));
       },
       QRect(0, 9, 51, 22)},
      {"a mask's picture",
       [](Scene &s) {
         s.shown->removeFromSuperlayer();
         s.other->setMask(s.shown);
       },
       [&](Scene &s) { s.shown->setContents(picture(Qt::transparent)); }, other},
      {"casting a shadow, replaced", withShadow, [&](Scene &s) { s.shown->setContents(picture(Qt::blue)); },
       std::nullopt},
      {"casting a shadow, moved", withShadow, [](Scene &s) { s.shown->setPosition(CGPointMake(12, 14)); },
       std::nullopt},
      {"under a backdrop, replaced", underBackdrop, [&](Scene &s) { s.shown->setContents(picture(Qt::blue)); },
       blurred},
      {"under a backdrop, moved", underBackdrop, [](Scene &s) { s.shown->setPosition(CGPointMake(9, 12)); },
       std::nullopt},
      {"under a backdrop, removed", underBackdrop, [](Scene &s) { s.shown->removeFromSuperlayer(); }, blurred},
      {"a backdrop moved", underBackdrop,
       [](Scene &s) { s.root->sublayers().back()->setPosition(CGPointMake(12, 12)); }, std::nullopt},
      {"a backdrop over what did not change", underBackdrop, [&](Scene &s) { s.other->setContents(picture(Qt::blue)); },
       other},
      {"over a backdrop, on what it blurs",
       [&](Scene &s) {
         underBackdrop(s);
         s.root->addSublayer(solid(CGRectMake(2, 2, 4, 4), rgb(0, 0, 0)));
       },
       [](Scene &s) { s.root->sublayers().back()->setBackgroundColor(rgb(1, 0, 1)); }, QRect(3, 3, 10, 10)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Scene s{solid(CGRectMake(0, 0, 40, 30), rgb(1, 1, 1)), solid(CGRectMake(5, 5, 10, 10), nullptr),
            solid(CGRectMake(25, 5, 10, 10), nullptr)};
    s.shown->setContents(picture(Qt::red));
    s.other->setContents(picture(Qt::red));
    s.shown->setContentsGravity(kCAGravityResizeAspect);
    s.root->addSublayer(s.shown);
    s.root->addSublayer(s.other);
    if (c.setUp) c.setUp(s);
    QImage frame(80, 60, QImage::Format_ARGB32_Premultiplied);
    CACompositor::FrameCache cache;
    ASSERT_TRUE(CACompositor::renderFrame(*s.root, frame, 2, cache));
    // A mark where nothing changes: only a whole repaint paints over it.
    const QPoint mark(78, 58);
    frame.setPixelColor(mark, QColor(Qt::magenta));
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    c.change(s);
    CATransaction::commit();
    const std::optional<QRect> area = CACompositor::changedArea({s.root.get()}, frame.size(), 2, cache);
    ASSERT_TRUE(area.has_value());
    if (c.area)
      EXPECT_EQ(*area & whole, *c.area & whole);
    else
      EXPECT_TRUE(area->intersects(shown) && !area->contains(mark)) << area->x() << "," << area->y() << " "
                                                                    << area->width() << "×" << area->height();
    ASSERT_TRUE(CACompositor::renderFrame(*s.root, frame, 2, cache));
    EXPECT_EQ(frame.pixelColor(mark) == QColor(Qt::magenta), !area->contains(mark));
    const QImage fresh = CACompositor::renderImage(*s.root, {40, 30}, 2);
    frame.setPixelColor(mark, fresh.pixelColor(mark));
    EXPECT_TRUE(frame == fresh) << "the same as the whole frame painted afresh";
    EXPECT_FALSE(CACompositor::renderFrame(*s.root, frame, 2, cache)) << "then nothing changed";
  }
}

// Lays out by noting its name, and marks another layer for layout the first time.
class Marking : public CALayerDelegate {
public:
  Marking(QStringList &log, QString name, CALayerPtr marks = nullptr)
      : m_log(log), m_name(std::move(name)), m_marks(std::move(marks)) {}
  void layoutSublayersOfLayer(CALayer &) override {
    m_log << m_name;
    if (const CALayerPtr marks = std::exchange(m_marks, nullptr)) marks->setNeedsLayout();
  }

private:
  QStringList &m_log;
  QString m_name;
  CALayerPtr m_marks;
};

// A layout pass goes past a tree unchanged since a pass that left nothing marked, but not past one
// whose layout marked a layer the pass had already gone by.
TEST_F(CAFrameLoopTest, LayoutPassesOverOnlyTreesNothingMarked) {
  QStringList log;
  const CALayerPtr root = CALayer::layer(), group = CALayer::layer(), deep = CALayer::layer(), later = CALayer::layer();
  root->addSublayer(group);
  group->addSublayer(deep);
  root->addSublayer(later);
  const auto deepLays = std::make_shared<Marking>(log, QStringLiteral("deep"));
  const auto laterLays = std::make_shared<Marking>(log, QStringLiteral("later"), deep);
  deep->setDelegate(deepLays);
  later->setDelegate(laterLays);
  root->layoutIfNeeded();
  log.clear();
  deep->setNeedsLayout();
  root->layoutIfNeeded();
  root->layoutIfNeeded();
  EXPECT_EQ(log, QStringList{QStringLiteral("deep")}) << "laid out once, then nothing is marked";
  log.clear();
  later->setNeedsLayout();
  root->layoutIfNeeded();
  EXPECT_EQ(log, QStringList{QStringLiteral("later")}) << "the pass had gone by the layer marked";
  root->layoutIfNeeded();
  root->layoutIfNeeded();
  EXPECT_EQ(log, (QStringList{QStringLiteral("later"), QStringLiteral("deep")}));
}

// Frame after frame over one cache, a group of many small layers that nothing touches is passed
// over whole, and a change anywhere inside it (a picture, a clip, a layer put in, taken out or
// moved away) is still found there, and only there; changes apart are painted again apart.
TEST_F(CAFrameLoopTest, ChangesDeepInAGroupAreFoundFrameAfterFrameAndOnlyThere) {
  const CALayerPtr root = solid(CGRectMake(0, 0, 40, 30), rgb(1, 1, 1));
  const CALayerPtr group = solid(CGRectMake(2, 2, 30, 10), nullptr);
  group->setMasksToBounds(true);
  std::vector<CALayerPtr> marks;
  for (int i = 0; i < 6; ++i) {
    marks.push_back(solid(CGRectMake(1 + 5 * i, 3, 3, 3), rgb(1, 0, 0)));
    group->addSublayer(marks.back());
  }
  const CALayerPtr thumb = solid(CGRectMake(2, 15, 6, 6), rgb(0, 0, 1));
  root->addSublayer(group);
  root->addSublayer(thumb);
  // Device pixels at 2× of a rectangle in the root, one wider for antialiased edges.
  const auto px = [](int x, int y, int w, int h) { return QRect(2 * x - 1, 2 * y - 1, 2 * w + 2, 2 * h + 2); };
  const CALayerPtr first = solid(CGRectMake(1, 6, 2, 2), rgb(0, 1, 0));
  const struct {
    const char *name;
    std::function<void()> change;
    QRect area;
  } steps[] = {
      {"a layer beside the group moved", [&] { thumb->setPosition(CGPointMake(9, 18)); },
       px(2, 15, 6, 6) | px(6, 15, 6, 6)},
      {"one in the group recoloured", [&] { marks[2]->setBackgroundColor(rgb(0, 1, 1)); }, px(13, 5, 3, 3)},
      {"the same one again", [&] { marks[2]->setBackgroundColor(rgb(1, 0, 1)); }, px(13, 5, 3, 3)},
      {"the group's clip narrowed", [&] { group->setFrame(CGRectMake(2, 2, 14, 10)); }, px(2, 2, 30, 10)},
      {"one cut off by it recoloured", [&] { marks[4]->setBackgroundColor(rgb(0, 1, 1)); }, QRect()},
      {"one put in first", [&] { group->insertSublayerAtIndex(first, 0); }, px(3, 8, 2, 2)},
      {"one taken out", [&] { marks[1]->removeFromSuperlayer(); }, px(8, 5, 3, 3)},
      {"one moved out of the group", [&] { root->addSublayer(marks[0]); }, px(3, 5, 3, 3) | px(1, 3, 3, 3)},
      {"the one put in recoloured", [&] { first->setBackgroundColor(rgb(0, 0, 0)); }, px(3, 8, 2, 2)},
  };
  QImage frame(80, 60, QImage::Format_ARGB32_Premultiplied);
  CACompositor::FrameCache cache;
  ASSERT_TRUE(CACompositor::renderFrame(*root, frame, 2, cache));
  for (const auto &step : steps) {
    SCOPED_TRACE(step.name);
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    step.change();
    CATransaction::commit();
    const std::optional<QRect> area = CACompositor::changedArea({root.get()}, frame.size(), 2, cache);
    ASSERT_TRUE(area.has_value());
    EXPECT_EQ(*area, step.area);
    CACompositor::renderFrame(*root, frame, 2, cache);
    EXPECT_TRUE(frame == CACompositor::renderImage(*root, {40, 30}, 2)) << "the same as the whole frame painted afresh";
    EXPECT_FALSE(CACompositor::renderFrame(*root, frame, 2, cache)) << "then nothing changed";
  }
  // Changes apart are painted again apart: a pixel between them is left as it was.
  const QPoint between(20, 20);
  frame.setPixelColor(between, QColor(Qt::magenta));
  CATransaction::begin();
  CATransaction::setDisableActions(true);
  thumb->setBackgroundColor(rgb(0, 1, 0));
  marks[2]->setBackgroundColor(rgb(0, 0, 1));
  CATransaction::commit();
  const std::optional<QRegion> region = CACompositor::changedRegion({root.get()}, frame.size(), 2, cache);
  ASSERT_TRUE(region.has_value());
  EXPECT_EQ(*region, QRegion(px(6, 15, 6, 6)) | px(13, 5, 3, 3));
  ASSERT_TRUE(CACompositor::renderFrame(*root, frame, 2, cache));
  EXPECT_EQ(frame.pixelColor(between), QColor(Qt::magenta));
  const QImage fresh = CACompositor::renderImage(*root, {40, 30}, 2);
  frame.setPixelColor(between, fresh.pixelColor(between));
  EXPECT_TRUE(frame == fresh);
}

// A frame painted again in part passes over what lies away from the change (a track of markers
// that clips nothing, under a label far along it) as the walk that found the change saw it; a
// change among those layers, a layer put in, shown or drawn there, a cover gone under the label,
// a see-through group, all come out as the whole frame painted afresh.
TEST_F(CAFrameLoopTest, LayersAwayFromWhatChangedArePassedOverAndNothingStaleIsLeft) {
  struct Drawing : CALayerDelegate {
    double blue = 0;
    void drawLayerInContext(CALayer &, const CGContextRef &c) override {
      CGContextSetRGBFillColor(c, 0, 0, blue, 1);
      CGContextFillRect(c, CGRectMake(0, 0, 2, 2));
    }
  };
  const CALayerPtr root = solid(CGRectMake(0, 0, 60, 40), rgb(1, 1, 1));
  const CALayerPtr track = solid(CGRectMake(0, 20, 60, 4), nullptr);
  std::vector<CALayerPtr> marks;
  for (int i = 0; i < 30; ++i) {
    marks.push_back(solid(CGRectMake(2 * i, 1, 1, 2), rgb(1, 0, 0)));
    track->addSublayer(marks.back());
  }
  const CALayerPtr label = solid(CGRectMake(40, 2, 10, 6), rgb(0, 0, 1));
  const CALayerPtr far = solid(CGRectMake(2, 2, 6, 6), rgb(0, 1, 0));
  const CALayerPtr group = solid(CGRectMake(20, 30, 20, 8), rgb(0, 0, 0));
  group->setOpacity(0.5);
  const CALayerPtr inGroup = solid(CGRectMake(2, 2, 4, 4), rgb(1, 1, 0));
  group->addSublayer(inGroup);
  const auto drawing = std::make_shared<Drawing>();
  const CALayerPtr drawn = solid(CGRectMake(50, 0, 2, 2), nullptr);
  drawn->setDelegate(drawing);
  track->addSublayer(drawn);
  for (const CALayerPtr &l : {track, label, far, group})
    root->addSublayer(l);
  const CALayerPtr added = solid(CGRectMake(31, 0, 1, 4), rgb(0, 0, 0));
  const struct {
    const char *name;
    std::function<void()> change;
  } steps[] = {
      {"the label and a layer far from it",
       [&] {
         label->setBackgroundColor(rgb(0, 1, 1));
         far->setBackgroundColor(rgb(1, 0, 1));
       }},
      {"a marker, with the label",
       [&] {
         marks[21]->setBackgroundColor(rgb(0, 0, 0));
         label->setBackgroundColor(rgb(0, 0, 1));
       }},
      {"a marker moved along the track", [&] { marks[3]->setPosition(CGPointMake(45.5, 2)); }},
      {"a marker hidden", [&] { marks[22]->setHidden(true); }},
      {"the same shown again, and the label",
       [&] {
         marks[22]->setHidden(false);
         label->setBackgroundColor(rgb(1, 1, 0));
       }},
      {"a layer put in the track", [&] { track->addSublayer(added); }},
      {"a layer of the track drawn again",
       [&] {
         drawing->blue = 1;
         drawn->setNeedsDisplay();
       }},
      {"the track given a colour", [&] { track->setBackgroundColor(rgb(0.5, 0.5, 0.5)); }},
      {"the label see-through over the track",
       [&] {
         label->setFrame(CGRectMake(40, 19, 10, 6));
         label->setBackgroundColor(rgb(0, 0, 1, 0.5));
       }},
      {"in a see-through group", [&] { inGroup->setBackgroundColor(rgb(0, 1, 0)); }},
  };
  QImage frame(120, 80, QImage::Format_ARGB32_Premultiplied);
  CACompositor::FrameCache cache;
  ASSERT_TRUE(CACompositor::renderFrame(*root, frame, 2, cache));
  for (const auto &step : steps) {
    SCOPED_TRACE(step.name);
    // A mark away from every change: only a whole repaint paints over it.
    const QPoint mark(110, 24);
    frame.setPixelColor(mark, QColor(Qt::magenta));
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    step.change();
    CATransaction::commit();
    ASSERT_TRUE(CACompositor::renderFrame(*root, frame, 2, cache));
    EXPECT_EQ(frame.pixelColor(mark), QColor(Qt::magenta)) << "painted again in part";
    QImage fresh = CACompositor::renderImage(*root, {60, 40}, 2);
    fresh.setPixelColor(mark, QColor(Qt::magenta));
    EXPECT_TRUE(frame == fresh) << "the same as the whole frame painted afresh";
    frame.setPixelColor(mark, CACompositor::renderImage(*root, {60, 40}, 2).pixelColor(mark));
  }
}

// A backdrop's kept blur is put down again only while it is of the frame's own pixels: once another
// picture painted the backdrop over other pixels, the frame is painted whole.
TEST_F(CAFrameLoopTest, ABackdropBlurredForAnotherPictureIsBlurredAgainForTheFrame) {
  auto root = solid(CGRectMake(0, 0, 40, 30), rgb(1, 1, 1));
  root->addSublayer(solid(CGRectMake(4, 4, 10, 10), rgb(1, 0, 0)));
  auto holder = solid(CGRectMake(0, 0, 20, 20), nullptr);
  auto backdrop = CABackdropLayer::layer();
  backdrop->setFrame(CGRectMake(0, 0, 20, 20));
  backdrop->setBlurRadius(10);
  holder->addSublayer(backdrop);
  root->addSublayer(holder);
  auto above = solid(CGRectMake(2, 2, 4, 4), rgb(0, 0, 0));
  root->addSublayer(above);
  QImage frame(80, 60, QImage::Format_ARGB32_Premultiplied);
  CACompositor::FrameCache cache;
  ASSERT_TRUE(CACompositor::renderFrame(*root, frame, 2, cache));
  CATransaction::begin();
  CATransaction::setDisableActions(true);
  above->setBackgroundColor(rgb(0, 1, 0));
  CATransaction::commit();
  // The backdrop alone, over nothing.
  (void)CACompositor::renderImage(*holder, {40, 30}, 2);
  ASSERT_TRUE(CACompositor::renderFrame(*root, frame, 2, cache));
  EXPECT_TRUE(frame == CACompositor::renderImage(*root, {40, 30}, 2));
}

// A layer's next picture (a video's next frame) is drawn straight onto the frame rather than kept
// resampled; it comes out as the same picture painted the first time would.
TEST_F(CAFrameLoopTest, APictureThatReplacedAnotherPaintsAsItWouldTheFirstTime) {
  const auto picture = [](QColor color) {
    QImage image(64, 36, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.fillRect(image.rect(), color);
    p.fillRect(QRect(10, 5, 30, 20), QColor(20, 200, 90));
    p.fillRect(QRect(0, 30, 64, 6), QColor(0, 0, 0, 128));
    return std::make_shared<CGImage>(image);
  };
  const struct {
    CGRect frame;
    const char *gravity;
    CGFloat scale;
  } cases[] = {
      {{{3.25, 4.5}, {37.5, 21.1}}, "resizeAspect", 2},
      {{{0, 0}, {40, 30}}, "resizeAspect", 2},
      {{{1.5, 2}, {30.3, 25}}, "resize", 3},
      {{{2, 2}, {36, 26}}, "resizeAspectFill", 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.gravity);
    const auto scene = [&](const CGImageRef &shown) {
      auto root = solid(CGRectMake(0, 0, 40, 30), rgb(0.9, 0.9, 1));
      auto layer = solid(c.frame, nullptr);
      layer->setContentsGravity(QString::fromLatin1(c.gravity));
      layer->setMasksToBounds(true);
      layer->setContents(shown);
      root->addSublayer(layer);
      return std::make_pair(root, layer);
    };
    const auto [root, layer] = scene(picture(Qt::red));
    const QSize size(int(40 * c.scale), int(30 * c.scale));
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    CACompositor::FrameCache cache;
    ASSERT_TRUE(CACompositor::renderFrame(*root, frame, c.scale, cache));
    const CGImageRef next = picture(Qt::blue);
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    layer->setContents(next);
    CATransaction::commit();
    ASSERT_TRUE(CACompositor::renderFrame(*root, frame, c.scale, cache));
    const QImage first = CACompositor::renderImage(*scene(next).first, {40, 30}, c.scale);
    EXPECT_TRUE(frame == first);
    EXPECT_TRUE(CACompositor::renderImage(*root, {40, 30}, c.scale) == first) << "and when painted again";
  }
}

} // namespace
