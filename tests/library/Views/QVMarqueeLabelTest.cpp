#include "LumoraTest.h"

#include "Logging/QVLogger.h"
#include "QuartzCore/CAKeyframeAnimation.h"
#include "Views/QVMarqueeLabel.h"

#include <QFile>

#include <cmath>

using namespace lumora::test;

namespace {

// A label whose text measures a chosen natural width, so cycle times come out in round seconds.
class MeasuredMarqueeLabel : public QVMarqueeLabel {
public:
  MeasuredMarqueeLabel(const CGRect &frame, CGFloat naturalWidth) : QVMarqueeLabel(frame), m_natural(naturalWidth) {}
  static std::shared_ptr<MeasuredMarqueeLabel> make(const CGRect &frame, CGFloat naturalWidth) {
    auto label = std::make_shared<MeasuredMarqueeLabel>(frame, naturalWidth);
    label->finishInit();
    label->setText(QStringLiteral("A title that is too long"));
    return label;
  }
  CGRect textRectForBounds(const CGRect &bounds, NSInteger lines) const override {
    const CGRect real = QVMarqueeLabel::textRectForBounds(bounds, lines);
    return {bounds.origin, {std::min(m_natural, bounds.size.width), real.size.height}};
  }

private:
  CGFloat m_natural;
};

CAKeyframeAnimationPtr stripAnimation(const QVMarqueeLabel &label) {
  if (!label.marquee()) return nullptr;
  return std::dynamic_pointer_cast<CAKeyframeAnimation>(
      label.marquee()->layer()->animationForKey(QVMarqueeLabelLayerContentOriginXAnimationKey));
}

double stripOffset(const QVMarqueeLabel &label) {
  return label.marquee()->layer()->presentationLayer()->contentsRect().origin.x;
}

} // namespace

class QVMarqueeLabelTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice("phone");
    superview = std::make_shared<UIView>(CGRectMake(0, 0, 320, 100));
  }

  std::shared_ptr<MeasuredMarqueeLabel> addLabel(CGFloat width, CGFloat natural, CGFloat y = 0) {
    auto label = MeasuredMarqueeLabel::make(CGRectMake(0, y, width, 20), natural);
    superview->addSubview(label);
    return label;
  }

  // A drawing, then the deferred start.
  static void draw(const QVMarqueeLabelPtr &label) {
    label->layer()->displayIfNeeded();
    processEvents();
  }

  UIViewPtr superview;
};

TEST_F(QVMarqueeLabelTest, TextThatFitsNeverScrollsUntilItGrows) {
  auto label = QVMarqueeLabel::labelWithFrame(CGRectMake(0, 0, 200, 20));
  superview->addSubview(label);
  label->setText(QStringLiteral("Short"));
  label->setRunning(true);
  draw(label);
  EXPECT_FALSE(label->required());
  EXPECT_FALSE(label->running());

  label->setText(QStringLiteral("A much longer title that cannot fit in two hundred points"));
  EXPECT_FALSE(label->running());
  draw(label);
  EXPECT_TRUE(label->required());
  EXPECT_TRUE(label->running());
  // The still text went behind the strip.
  EXPECT_FALSE(label->layer()->contents());

  // Not allowed to run: measured, but still.
  auto still = QVMarqueeLabel::labelWithFrame(CGRectMake(0, 30, 50, 20));
  superview->addSubview(still);
  still->setText(QStringLiteral("Too long for fifty points"));
  draw(still);
  EXPECT_TRUE(still->required());
  EXPECT_FALSE(still->running());
}

TEST_F(QVMarqueeLabelTest, InsetsNarrowTheRoomTheTextHas) {
  auto label = addLabel(150, 140);
  label->setRunning(true);
  draw(label);
  EXPECT_FALSE(label->required());
  label->setEdgeInsets(UIEdgeInsetsMake(0, 6, 0, 6));
  label->setNeedsDisplay();
  draw(label);
  EXPECT_TRUE(label->required());
  EXPECT_TRUE(label->running());
}

TEST_F(QVMarqueeLabelTest, StripAndCycleOfALoneLabel) {
  auto label = addLabel(150, 200);
  label->setRunning(true);
  draw(label);
  ASSERT_TRUE(label->running());
  const UIImagePtr strip = label->marquee()->image();
  ASSERT_TRUE(strip);
  EXPECT_EQ(strip->size(), CGSizeMake(390, 20));
  EXPECT_EQ(label->marquee()->frame(), label->bounds());
  EXPECT_NEAR(label->marquee()->layer()->contentsRect().size.width, 150.0 / 390, 1e-9);

  const CAKeyframeAnimationPtr animation = stripAnimation(*label);
  ASSERT_TRUE(animation);
  EXPECT_NEAR(animation->duration(), 9.5, 1e-9);
  EXPECT_TRUE(std::isinf(animation->repeatCount()));
  EXPECT_NEAR(animation->values().at(2).toDouble(), 240.0 / 390, 1e-9);
  ASSERT_EQ(animation->keyTimes().size(), 4u);
  EXPECT_NEAR(animation->keyTimes()[1], 1.5 / 9.5, 1e-9);
  EXPECT_NEAR(animation->keyTimes()[2], 1, 1e-9);

  // On the clock: still for 1.5 s, then 30 points a second for 8 s, and round again.
  advance(1.4);
  EXPECT_NEAR(stripOffset(*label), 0, 1e-6);
  advance(0.1 + 4);
  EXPECT_NEAR(stripOffset(*label), 120.0 / 390, 1e-3);
  advance(4 + 1);
  EXPECT_NEAR(stripOffset(*label), 0, 1e-6);
  advance(2);
  EXPECT_NEAR(stripOffset(*label), 45.0 / 390, 1e-3);
}

TEST_F(QVMarqueeLabelTest, SecondCopyStandsFortyPointsAfterTheText) {
  auto label = QVMarqueeLabel::labelWithFrame(CGRectMake(0, 0, 60, 20));
  superview->addSubview(label);
  label->setText(QStringLiteral("IIIIIIIIIIIIIIIIIIIII"));
  label->setTextColor(UIColor::blackColor());
  label->setRunning(true);
  draw(label);
  ASSERT_TRUE(label->running());
  const CGFloat t = label->textSizeForWidth(CGFLOAT_MAX).width;
  const QImage strip = label->marquee()->image()->CGImage()->qImage();
  const CGFloat scale = label->marquee()->image()->scale();
  // Ink in each copy, none in the gap between them.
  auto inkInColumns = [&](CGFloat from, CGFloat to) {
    for (int x = int(from * scale); x < int(to * scale); ++x)
      for (int y = 0; y < strip.height(); ++y)
        if (qAlpha(strip.pixel(x, y)) > 128) return true;
    return false;
  };
  EXPECT_TRUE(inkInColumns(0, t));
  EXPECT_FALSE(inkInColumns(t + 2, t + 38));
  EXPECT_TRUE(inkInColumns(t + 40, 2 * t + 40));
}

TEST_F(QVMarqueeLabelTest, WithoutDelayTheCycleIsTheScrollAlone) {
  auto label = addLabel(150, 200);
  label->runOnceWithoutDelay();
  draw(label);
  const CAKeyframeAnimationPtr animation = stripAnimation(*label);
  ASSERT_TRUE(animation);
  EXPECT_NEAR(animation->duration(), 8, 1e-9);
  EXPECT_EQ(animation->repeatCount(), 0);
  advance(4);
  EXPECT_NEAR(stripOffset(*label), 120.0 / 390, 1e-3);
}

TEST_F(QVMarqueeLabelTest, OnceRunEndsOnTheStillTextUntilAllowedAgain) {
  auto label = addLabel(150, 200);
  label->runOnce();
  draw(label);
  ASSERT_TRUE(label->running());
  advance(9.4);
  EXPECT_TRUE(label->running());
  advance(0.2);
  processEvents();
  EXPECT_FALSE(label->running());
  EXPECT_TRUE(label->layer()->needsDisplay());
  // The still text is drawn again and stays still.
  draw(label);
  EXPECT_TRUE(label->layer()->contents());
  EXPECT_FALSE(label->running());
  advance(20);
  EXPECT_FALSE(label->running());

  label->setRunning(true);
  EXPECT_TRUE(label->running());
}

TEST_F(QVMarqueeLabelTest, SiblingsStartTogetherAndWaitForTheLongestText) {
  auto title = addLabel(150, 200, 0);
  auto subtitle = addLabel(50, 100, 30);
  // Not a sibling: it fits.
  auto fitting = addLabel(150, 100, 60);
  title->setRunning(true);
  subtitle->setRunning(true);
  fitting->setRunning(true);
  draw(title);
  advance(3);
  EXPECT_GT(stripOffset(*title), 0);
  draw(subtitle);
  draw(fitting);
  EXPECT_FALSE(fitting->running());
  EXPECT_EQ(title->siblingMarqueeLabels().size(), 2u);
  EXPECT_EQ(title->maximumMarqueeTextWidth(), 200);

  // The title began its cycle again with the subtitle.
  const CAKeyframeAnimationPtr a = stripAnimation(*title), b = stripAnimation(*subtitle);
  ASSERT_TRUE(a && b);
  EXPECT_NEAR(a->beginTime(), b->beginTime(), 1e-9);
  EXPECT_NEAR(a->duration(), 9.5, 1e-9);
  EXPECT_NEAR(b->duration(), 9.5, 1e-9);
  EXPECT_NEAR(b->keyTimes()[2], 1 - (100.0 / 30) / 9.5, 1e-9);
  EXPECT_NEAR(stripOffset(*title), 0, 1e-6);

  // The subtitle scrolls 140 points in 140/30 s, then waits 100/30 s with the title still moving.
  advance(1.5 + 140.0 / 30 + 0.5);
  EXPECT_NEAR(stripOffset(*subtitle), 140.0 / 190, 1e-6);
  EXPECT_LT(stripOffset(*title), 240.0 / 390);
  advance(9.5 - (1.5 + 140.0 / 30 + 0.5) + 1);
  EXPECT_NEAR(stripOffset(*title), 0, 1e-6);
  EXPECT_NEAR(stripOffset(*subtitle), 0, 1e-6);
}

TEST_F(QVMarqueeLabelTest, ReplacedOnceRunOfASiblingKeepsRunning) {
  auto title = addLabel(150, 200, 0);
  auto subtitle = addLabel(50, 100, 30);
  title->runOnce();
  draw(title);
  advance(1);
  subtitle->setRunning(true);
  draw(subtitle);
  // The stop notice of the replaced run is passed over.
  advance(0.1);
  processEvents();
  EXPECT_TRUE(title->running());
  // The copy still ends the once run, at the end of its own cycle.
  advance(9.5);
  processEvents();
  EXPECT_FALSE(title->running());
  EXPECT_TRUE(subtitle->running());
}

TEST_F(QVMarqueeLabelTest, EveryRedrawRestartsWithFreshMeasurements) {
  auto label = addLabel(150, 200);
  label->setRunning(true);
  draw(label);
  const UIImageViewPtr first = label->marquee();
  label->setFrame(CGRectMake(0, 0, 100, 20));
  EXPECT_FALSE(label->required());
  draw(label);
  ASSERT_TRUE(label->running());
  EXPECT_NE(label->marquee(), first);
  EXPECT_EQ(first->superview(), nullptr);
  EXPECT_EQ(label->marquee()->image()->size().width, 340);

  label->setRunning(false);
  EXPECT_FALSE(label->running());
  EXPECT_TRUE(label->layer()->needsDisplay());
}

TEST_F(QVMarqueeLabelTest, StaysOnOneLine) {
  const QString path = dataDir() + "/marquee.log";
  QVLogger &logger = *QVLogger::sharedLogger();
  const QString oldPath = logger.auxPath();
  const bool oldFileOnly = logger.logTofileOnly();
  logger.setAuxPath(path);
  logger.setLogToFileOnly(true);
  auto label = QVMarqueeLabel::labelWithFrame(CGRectMake(0, 0, 100, 20));
  label->setNumberOfLines(2);
  label->setNumberOfLines(1);
  logger.setAuxPath(oldPath);
  logger.setLogToFileOnly(oldFileOnly);
  EXPECT_EQ(label->numberOfLines(), 1);
  EXPECT_EQ(label->lineBreakMode(), NSLineBreakByClipping);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(file.readAll()).count(QStringLiteral("Can only have 1 line for marquee")), 1);
}
