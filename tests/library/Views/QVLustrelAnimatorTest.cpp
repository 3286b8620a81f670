#include "../../platform/QuartzCore/GoldenImage.h"
#include "LayerArchiveWriter.h"
#include "LumoraTest.h"

#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGPath.h"
#include "Foundation/NSBundle.h"
#include "Logging/QVLogger.h"
#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CACompositor.h"
#include "QuartzCore/CAGradientLayer.h"
#include "QuartzCore/CAKeyframeAnimation.h"
#include "QuartzCore/CAShapeLayer.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIScreen.h"
#include "Views/CALayer+QVAdditions.h"
#include "Views/QVLustrelAnimator.h"

#include <QFile>

#include <cfloat>

using namespace lumora::test;

namespace {

CGColorRef rgb(double r, double g, double b, double a = 1) { return CGColorCreateGenericRGB(r, g, b, a); }

CGImageRef solidImage(QRgb colour) {
  QImage image(24, 24, QImage::Format_ARGB32);
  image.fill(colour);
  return std::make_shared<CGImage>(image);
}

// The test document: on a 200 × 120 card, a dot travelling a keyframe path over the first second
// (of the two its root runs), the placeholder "badge*", a gradient bar masked by a shape whose
// sublayer fades in, and layers whose names only look like placeholders.
CALayerPtr documentTree(const QString &rootName) {
  const auto root = CALayer::layer();
  root->setName(rootName);
  root->setBounds(CGRectMake(0, 0, 200, 120));
  root->setPosition(CGPointMake(100, 60));
  root->setBackgroundColor(rgb(0.95, 0.93, 0.88));
  root->setDuration(2);

  const auto dot = CAShapeLayer::layer();
  dot->setName("dot");
  dot->setBounds(CGRectMake(0, 0, 20, 20));
  dot->setPosition(CGPointMake(20, 30));
  dot->setPath(CGPathCreateWithEllipseInRect(CGRectMake(0, 0, 20, 20), nullptr));
  dot->setFillColor(rgb(0.8, 0.1, 0.1));
  auto path = CAKeyframeAnimation::animationWithKeyPath("position");
  path->setValues({QVariant::fromValue(CGPoint{20, 30}), QVariant::fromValue(CGPoint{100, 100}),
                   QVariant::fromValue(CGPoint{180, 30})});
  path->setKeyTimes({0, 0.5, 1});
  path->setDuration(1);
  path->setBeginTime(kDocumentTimeZero);
  path->setRemovedOnCompletion(false);
  path->setFillMode(kCAFillModeBoth);
  dot->addAnimationForKey(path, "travel");
  root->addSublayer(dot);

  const auto badge = CALayer::layer();
  badge->setName("badge*");
  badge->setFrame(CGRectMake(164, 8, 24, 24));
  badge->setContents(solidImage(0xFF808080));
  root->addSublayer(badge);
  const auto starred = CALayer::layer();
  starred->setName("badge*x");
  starred->setFrame(CGRectMake(8, 8, 24, 24));
  starred->setContents(solidImage(0xFF4060C0));
  root->addSublayer(starred);
  const auto missing = CALayer::layer();
  missing->setName("noSuchPicture*");
  missing->setFrame(CGRectMake(36, 8, 24, 24));
  missing->setContents(solidImage(0xFF40A040));
  root->addSublayer(missing);
  const auto twice = CALayer::layer();
  twice->setName("badge*two*");
  twice->setFrame(CGRectMake(136, 8, 24, 24));
  root->addSublayer(twice);

  const auto bar = CAGradientLayer::layer();
  bar->setName("bar");
  bar->setFrame(CGRectMake(20, 80, 160, 30));
  bar->setColors({rgb(0.1, 0.3, 0.8), rgb(0.1, 0.7, 0.5)});
  bar->setStartPoint(CGPointMake(0, 0.5));
  bar->setEndPoint(CGPointMake(1, 0.5));
  const auto mask = CAShapeLayer::layer();
  mask->setName("mask");
  mask->setFrame(CGRectMake(0, 0, 160, 30));
  mask->setPath(CGPathCreateWithRoundedRect(CGRectMake(0, 0, 80, 30), 15, 15, nullptr));
  const auto maskPart = CALayer::layer();
  maskPart->setName("maskPart");
  maskPart->setFrame(CGRectMake(90, 5, 60, 20));
  maskPart->setBackgroundColor(rgb(0, 0, 0));
  auto fade = CABasicAnimation::animationWithKeyPath("opacity");
  fade->setFromValue(0.0);
  fade->setToValue(1.0);
  fade->setDuration(1);
  fade->setBeginTime(kDocumentTimeZero);
  fade->setRemovedOnCompletion(false);
  fade->setFillMode(kCAFillModeBoth);
  maskPart->addAnimationForKey(fade, "fade");
  mask->addSublayer(maskPart);
  bar->setMask(mask);
  root->addSublayer(bar);
  return root;
}

class QVLustrelAnimatorTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    bundle = std::make_shared<NSBundle>(dataDir(), QVariantMap());
    QVLogger &logger = *QVLogger::sharedLogger();
    m_oldPath = logger.auxPath();
    m_oldFileOnly = logger.logTofileOnly();
    logger.setAuxPath(dataDir() + "/animator.log");
    logger.setLogToFileOnly(true);
  }
  void TearDown() override {
    QVLogger &logger = *QVLogger::sharedLogger();
    logger.setAuxPath(m_oldPath);
    logger.setLogToFileOnly(m_oldFileOnly);
    LumoraTest::TearDown();
  }

  void write(const QString &name, const QByteArray &bytes) {
    QFile file(dataDir() + u'/' + name + ".caar");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  QStringList logLines() const {
    QFile file(dataDir() + "/animator.log");
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }
  QImage frame(const CALayerPtr &host) { return CACompositor::renderImage(*host, CGSizeMake(200, 120), 2); }

  NSBundlePtr bundle;

private:
  QString m_oldPath;
  bool m_oldFileOnly = false;
};

TEST_F(QVLustrelAnimatorTest, TheIdiomsDocumentIsPreferredAndThePlainOneServesTheRest) {
  write("card", layerDocument(documentTree("plain")));
  write("card~ipad", layerDocument(documentTree("pad")));
  useDevice("tablet");
  auto animator = QVLustrelAnimator::animatorWithFileName("card", bundle);
  ASSERT_TRUE(animator);
  EXPECT_EQ(animator->name(), "card");
  EXPECT_EQ(animator->rootLayer()->name(), "pad");
  useDevice("phone");
  animator = QVLustrelAnimator::animatorWithFileName("card", bundle);
  ASSERT_TRUE(animator);
  EXPECT_EQ(animator->rootLayer()->name(), "plain");
  EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(QVLustrelAnimatorTest, PlaysFromLoadingRepeatingPausesAndResumesOnTheClock) {
  useDevice("tablet");
  write("card~ipad", layerDocument(documentTree("pad"), {}, std::nullopt, NSPropertyListXMLFormat_v1_0));
  const auto animator = QVLustrelAnimator::animatorWithFileName("card", bundle);
  ASSERT_TRUE(animator);
  const CALayerPtr root = animator->rootLayer();
  EXPECT_EQ(root->repeatCount(), FLT_MAX);
  EXPECT_EQ(root->beginTime(), CACurrentMediaTime());
  // Without "geometryFlipped" in the document, the root is flipped.
  EXPECT_TRUE(root->isGeometryFlipped());
  animator->fetchArtwork();
  animator->updateArtwork();

  const auto host = CALayer::layer();
  host->setFrame(CGRectMake(0, 0, 200, 120));
  const auto overlay = CALayer::layer();
  host->addSublayer(overlay);
  animator->addToLayer(host);
  ASSERT_EQ(host->sublayers().size(), 2u);
  EXPECT_EQ(host->sublayers()[0], root);
  animator->addToLayer(CALayer::layer()); // attached already: stays
  EXPECT_EQ(root->superlayer(), host);

  EXPECT_TRUE(matchesGolden(frame(host), "card-0.0s", "kit2-archive"));
  advance(0.5);
  EXPECT_TRUE(matchesGolden(frame(host), "card-0.5s", "kit2-archive"));
  advance(0.5);
  const QImage atOne = frame(host);
  EXPECT_TRUE(matchesGolden(atOne, "card-1.0s", "kit2-archive"));
  // The root's two seconds repeat: 2.5 s after loading is the 0.5 s frame again.
  advance(1.5);
  EXPECT_TRUE(matchesGolden(frame(host), "card-0.5s", "kit2-archive"));

  // Paused at 0.5 s into a cycle, a second later it still shows that moment; resumed, 0.5 s on
  // it shows the 1.0 s frame.
  QV::pauseLayer(root);
  QV::pauseLayer(root); // a second pause changes nothing
  EXPECT_TRUE(QV::layerIsPaused(root));
  advance(1);
  EXPECT_TRUE(matchesGolden(frame(host), "card-0.5s", "kit2-archive"));
  QV::resumeLayer(root);
  EXPECT_FALSE(QV::layerIsPaused(root));
  advance(0.5);
  EXPECT_TRUE(matchesGolden(frame(host), "card-1.0s", "kit2-archive"));
  const double speedBefore = root->speed(), beginBefore = root->beginTime();
  QV::resumeLayer(root); // running: nothing changes
  EXPECT_EQ(root->speed(), speedBefore);
  EXPECT_EQ(root->beginTime(), beginBefore);

  animator->removeFromSuperlayer();
  EXPECT_FALSE(root->superlayer());
  EXPECT_EQ(host->sublayers().size(), 1u);
}

TEST_F(QVLustrelAnimatorTest, PlaceholdersTakeOurPicturesAndTreesListInOrder) {
  write("card", layerDocument(documentTree("plain"), {{"answer", qlonglong(42)}}, true));
  useDevice("phone");
  const auto animator = QVLustrelAnimator::animatorWithFileName("card", bundle);
  ASSERT_TRUE(animator);
  const CALayerPtr root = animator->rootLayer();
  EXPECT_FALSE(root->isGeometryFlipped()); // "geometryFlipped" YES: not flipped
  EXPECT_EQ(animator->publishedObjectWithKey("answer", true).toLongLong(), 42);
  EXPECT_FALSE(animator->publishedObjectWithKey("question", false).isValid());

  QStringList names;
  for (const CALayerPtr &l : QV::allSublayers(root))
    names << l->name();
  EXPECT_EQ(names, (QStringList{"dot", "badge*", "badge*x", "noSuchPicture*", "badge*two*", "bar", "mask", "maskPart"}));

  const auto named = [&](const QString &name) {
    for (const CALayerPtr &l : QV::allSublayers(root))
      if (l->name() == name) return l;
    return CALayerPtr();
  };
  const CGImageRef before = named("badge*x")->contents(), missingBefore = named("noSuchPicture*")->contents();
  animator->updateArtwork(); // nothing fetched yet: nothing changes
  EXPECT_NE(named("badge*")->contents(), UIImage::imageNamed("badge")->CGImage());
  animator->fetchArtwork();
  animator->updateArtwork();
  const UIImagePtr badge = UIImage::imageNamed("badge");
  ASSERT_TRUE(badge);
  EXPECT_EQ(named("badge*")->contents(), badge->CGImage());
  EXPECT_EQ(named("badge*")->contentsScale(), UIScreen::mainScreen()->scale());
  EXPECT_EQ(named("badge*two*")->contents(), badge->CGImage());
  EXPECT_EQ(named("badge*x")->contents(), before);
  EXPECT_EQ(named("noSuchPicture*")->contents(), missingBefore);

  // The additions' lookups.
  EXPECT_TRUE(QV::animationForKeyPath(named("dot"), "position"));
  EXPECT_FALSE(QV::animationForKeyPath(named("dot"), "position.x"));
  EXPECT_FALSE(QV::animationForKeyPath(named("bar"), "position"));
  const auto one = CALayer::layer();
  const auto sub = CALayer::layer();
  const auto subMask = CALayer::layer();
  subMask->addSublayer(CALayer::layer());
  sub->setMask(subMask);
  one->addSublayer(sub);
  one->setMask(CALayer::layer());
  EXPECT_EQ(QV::allSublayers(one).size(), 3u);
}

TEST_F(QVLustrelAnimatorTest, RefusedDocumentsGiveOneLogLineAndNil) {
  useDevice("phone");
  KeyedArchiveWriter unknown;
  const NSPropertyListUID layer = unknown.addObject("CALayer", {});
  const NSPropertyListUID secret = unknown.addObject("NSFileHandle", {});
  const auto dictionary = [](KeyedArchiveWriter &w, NSPropertyListUID value) {
    return w.addObject("NSDictionary", {{"NS.keys", QVariantList{QVariant::fromValue(w.addRaw(QStringLiteral("rootLayer")))}},
                                        {"NS.objects", QVariantList{QVariant::fromValue(value)}}});
  };
  const NSPropertyListUID outer =
      unknown.addObject("CALayer", {{"sublayers", QVariantList{QVariant::fromValue(layer), QVariant::fromValue(secret)}}});
  const QByteArray unknownClass = unknown.archive(dictionary(unknown, outer));
  KeyedArchiveWriter cyclic;
  const NSPropertyListUID self = cyclic.reserve();
  cyclic.setObject(self, "CALayer", {{"sublayers", QVariantList{QVariant::fromValue(self)}}});
  const QByteArray selfContaining = cyclic.archive(dictionary(cyclic, self));
  const QByteArray good = layerDocument(documentTree("plain"));
  const struct {
    const char *name;
    std::optional<QByteArray> document;
    const char *error;
  } cases[] = {
      {"missing", std::nullopt, "Nil data"},
      {"unknownClass", unknownClass, "Nil rootDict"},
      {"selfContaining", selfContaining, "Nil rootDict"},
      {"truncated", good.left(good.size() / 2), "Nil unarchiver"},
      {"noLayer", archiveOf(QVariantMap{{"geometryFlipped", true}}), "Nil rootLayer"},
      {"notADictionary", archiveOf(QStringLiteral("root")), "Nil rootDict"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.document) write(c.name, *c.document);
    const int before = int(logLines().size());
    EXPECT_FALSE(QVLustrelAnimator::animatorWithFileName(c.name, bundle));
    const QStringList lines = logLines().mid(before);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("Unable to load Lustrel document with name: %1. Error = %2")
                                      .arg(QString::fromLatin1(c.name), QString::fromLatin1(c.error))))
        << lines[0].toStdString();
  }
}

} // namespace
