#include "LumoraTest.h"
#include "TouchWindowTest.h"

#include "Controllers/Player/EDNowPlayingButton.h"
#include "Controllers/Player/EDSkipButtons.h"
#include "Controllers/Player/EDVolumeView.h"
#include "Device/QVDevice.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIFont.h"
#include "Views/QVCustomSlider.h"
#include "Views/QVImageControl.h"

#include <QBuffer>
#include <QStringList>

#include <cmath>

using namespace lumora::test;

namespace {

class SliderRecorder : public QVCustomSliderDelegate {
public:
  void beginTracking(QVCustomSlider *) override { calls << QStringLiteral("begin"); }
  void endTracking(QVCustomSlider *) override { calls << QStringLiteral("end"); }
  void fineScrubSpeedChanged(QVCustomSlider *s) override { calls << QStringLiteral("speed %1").arg(s->speed()); }
  void tappedAtLocation(QVCustomSlider *, CGPoint p) override {
    calls << QStringLiteral("tap %1").arg(std::round(p.x));
  }
  QStringList calls;
};

class PlayerControlsTest : public TouchWindowTest {
protected:
  void TearDown() override {
    TouchWindowTest::TearDown();
    QV::testing::resetDeviceAnswers();
  }
  void onDevice(const char *name) {
    useDevice(QString::fromLatin1(name));
    QV::testing::resetDeviceAnswers();
  }
};

TEST_F(PlayerControlsTest, TheDragSlowsInFourStepsWithTheFingersDistanceFromTheTrack) {
  const struct {
    const char *device;
    CGFloat distance;
    float factor;
    int speed;
  } cases[] = {
      {"phone", 0, 1.f, 0},       {"phone", 55, 0.75f, 1},  {"phone", 150, 1 - 150 / 220.f, 2},
      {"phone", 199, 1 - 199 / 220.f, 3},    {"phone", 300, 0.09f, 3}, {"tablet", 20, 1.f, 0},
      {"tablet", 70, 0.75f, 1},   {"tablet", 150, 0.35f, 2}, {"tablet", 300, 0.09f, 3},
  };
  for (const auto &c : cases) {
    onDevice(c.device);
    auto slider = std::make_shared<QVCustomSlider>(CGRectMake(0, 0, 300, 23));
    auto recorder = std::make_shared<SliderRecorder>();
    slider->setDelegate(recorder);
    const float f = slider->scaleForVerticalPosition(c.distance);
    EXPECT_NEAR(f, c.factor, 1e-5) << c.device << " " << c.distance;
    slider->updateFactor(f);
    EXPECT_EQ(slider->speed(), c.speed) << c.device << " " << c.distance;
    slider->updateFactor(f);
    EXPECT_LE(recorder->calls.size(), 1) << "told once per change of step";
    EXPECT_EQ(slider->scaleForVerticalPosition(-c.distance), f) << "up and down alike";
  }
}

TEST_F(PlayerControlsTest, TheDownwardPullFadesOutFromTwentyToFiftyPoints) {
  auto slider = std::make_shared<QVCustomSlider>(CGRectMake(0, 0, 300, 23));
  const struct {
    CGFloat d;
    double pull;
  } cases[] = {{0, 1}, {20, 1}, {35, 1 - std::cbrt(0.075 / 0.15)}, {50, 0}, {51, 1 - std::pow(0.155, 0.025)},
               {220, 0}, {400, 0}};
  for (const auto &c : cases)
    EXPECT_NEAR(slider->scaleForIdealValueForVerticalPosition(c.d), c.pull, 1e-9) << c.d;
}

TEST_F(PlayerControlsTest, TheThumbOverhangsBothEndsByTheOffset) {
  auto slider = std::make_shared<QVCustomSlider>(CGRectMake(0, 0, 300, 23));
  slider->setMaximumValue(100);
  const CGRect b = slider->bounds(), t = slider->trackRectForBounds(b);
  const auto plain = [&](float v) { return slider->UISlider::thumbRectForBoundsTrackRectValue(b, t, v); };
  slider->setOffset(CGPointMake(17, 1));
  EXPECT_EQ(slider->thumbRectForBoundsTrackRectValue(b, t, 0).origin.x, plain(0).origin.x - 17);
  EXPECT_EQ(slider->thumbRectForBoundsTrackRectValue(b, t, 100).origin.x, plain(100).origin.x + 17);
  EXPECT_EQ(slider->thumbRectForBoundsTrackRectValue(b, t, 50).origin.x, plain(50).origin.x);
  EXPECT_EQ(slider->thumbRectForBoundsTrackRectValue(b, t, 50).origin.y, plain(50).origin.y + 1);
  slider->setMaximumValue(0);
  EXPECT_EQ(slider->thumbRectForBoundsTrackRectValue(b, t, 0).origin.x, 17) << "no range: the offset itself";
}

TEST_F(PlayerControlsTest, TouchesOffTheThumbAreTapsAndOnItFineScrubs) {
  onDevice("phone");
  auto slider = std::make_shared<QVCustomSlider>(CGRectMake(10, 200, 300, 23));
  slider->setMaximumValue(300);
  slider->setFineScrubbing(true);
  auto recorder = std::make_shared<SliderRecorder>();
  slider->setDelegate(recorder);
  window->addSubview(slider);
  window->makeKeyAndVisible();
  UIEventGenerator gen(window);
  gen.tap(CGPointMake(250, 211));
  EXPECT_EQ(recorder->calls, QStringList{"tap 240"});
  EXPECT_FALSE(slider->isTracking());
  recorder->calls.clear();

  const CGRect b = slider->bounds();
  const CGRect thumb = slider->thumbRectForBoundsTrackRectValue(b, slider->trackRectForBounds(b), 0);
  const CGPoint start = CGPointMake(10 + CGRectGetMidX(thumb), 211);
  const CGFloat width = slider->trackRectForBounds(b).size.width;
  gen.touchDown(start);
  gen.touchMove(CGPointMake(start.x + 30, start.y));
  EXPECT_NEAR(slider->value(), 300 * 30 / width, 0.01) << "full speed along the track";
  // Upward never pulls toward the finger: 300 pt up moves at the floor factor only.
  const float before = slider->value();
  gen.touchMove(CGPointMake(start.x + 130, start.y - 300));
  EXPECT_NEAR(slider->value(), before + 0.09 * 100 * 300 / width, 0.01);
  EXPECT_EQ(slider->speed(), QVCustomSlider::FineSpeed);
  gen.touchUp(CGPointMake(start.x + 130, start.y - 300));
  EXPECT_EQ(recorder->calls, (QStringList{"begin", "speed 3", "end"}));
}

TEST_F(PlayerControlsTest, SkipButtonsShowFifteenAndDimTheirLabelWhileDisabled) {
  for (const std::shared_ptr<EDSkipButton> &button : std::initializer_list<std::shared_ptr<EDSkipButton>>{
           EDSkipBackButton::make(CGRectMake(0, 0, 40, 40)), EDSkipForwardButton::make(CGRectMake(0, 0, 40, 40))}) {
    ASSERT_TRUE(button->innerLabel());
    EXPECT_EQ(button->innerLabel()->text(), QStringLiteral("15"));
    EXPECT_FALSE(button->isEnabled());
    EXPECT_NEAR(button->innerLabel()->alpha(), 0.45, 1e-6);
    button->setEnabled(true);
    EXPECT_EQ(button->innerLabel()->alpha(), 1);
    button->setTimeInterval(30);
    EXPECT_EQ(button->innerLabel()->text(), QStringLiteral("15")) << "the first text stays";
    EXPECT_EQ(button->timeInterval(), 30);
    button->setTimeInterval(-30);
    EXPECT_EQ(button->timeInterval(), 30) << "the same magnitude changes nothing";
    EXPECT_EQ(button->buttonContentFrame(), CGRectMake(5, 3, 29, 35));
    EXPECT_FALSE(button->spinningOuter());
  }
}

TEST_F(PlayerControlsTest, TheNowPlayingButtonIsWideEnoughAndDimsWhilePressed) {
  const auto button = EDNowPlayingButton::create(CGRectMake(0, 0, 10, 30));
  ASSERT_TRUE(button);
  window->addSubview(button);
  button->layoutIfNeeded();
  EXPECT_GE(button->frame().size.width, 75);
  EXPECT_GE(button->sizeThatFits(CGSizeZero).width, 75);
  const auto label = button->contentView();
  EXPECT_EQ(label->text(), QStringLiteral("Now Playing"));
  EXPECT_EQ(button->contentViewTopEdgeInset(), 0) << "the application's button has no insets";
  EXPECT_EQ(label->frame().size.height, button->bounds().size.height);
  EXPECT_LT(CGRectGetMaxX(label->frame()), button->chevron()->frame().origin.x);
  button->setHighlighted(true);
  EXPECT_NEAR(button->chevron()->alpha(), 0.2, 1e-6);
  EXPECT_TRUE(label->isHighlighted());
  button->setHighlighted(false);
  EXPECT_EQ(button->chevron()->alpha(), 1);
}

TEST_F(PlayerControlsTest, NowPlayingTextTooLongForItsLabelIsBoldAndAPointSmaller) {
  const auto label = QVNowPlayingContentLabel::make();
  label->setFrame(CGRectMake(0, 0, 300, 20));
  label->layoutIfNeeded();
  EXPECT_EQ(label->font()->pointSize(), 12) << "no localized size: 12 pt";
  EXPECT_FALSE(label->font()->qFont().bold());
  label->setFrame(CGRectMake(0, 0, 20, 20));
  label->layoutIfNeeded();
  EXPECT_EQ(label->font()->pointSize(), 11);
  EXPECT_TRUE(label->font()->qFont().bold());
}

} // namespace

namespace {
// An opaque picture of one colour, with its bottom row another colour.
UIImagePtr PlayerControlsTest_artwork(int width, int height, QColor body, QColor bottom) {
  QImage pixels(width, height, QImage::Format_ARGB32);
  pixels.fill(body);
  for (int x = 0; x < width; ++x) pixels.setPixelColor(x, height - 1, bottom);
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(pixels), 1);
}
} // namespace

TEST_F(PlayerControlsTest, TheArtworkIsFramedAroundItsVisiblePartWithItsReflectionBelow) {
  const struct {
    int width, height;
    CGRect left, right, top, bottom;
    CGFloat reflectionY;
  } cases[] = {
      {200, 200, CGRectMake(0, 0, 1, 229), CGRectMake(229, 0, 1, 229), CGRectMake(0, 0, 230, 1),
       CGRectMake(0, 229, 230, 1), 230},
      {200, 100, CGRectMake(0, 57.5, 1, 114), CGRectMake(229, 57.5, 1, 114), CGRectMake(0, 57.5, 230, 1),
       CGRectMake(0, 171.5, 230, 1), 172.5},
      {100, 200, CGRectMake(57.5, 0, 1, 229), CGRectMake(171.5, 0, 1, 229), CGRectMake(57.5, 0, 115, 1),
       CGRectMake(57.5, 229, 115, 1), 230},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.width).arg(c.height).toStdString());
    QVImageControl control;
    control.setShowStroke(true);
    control.view()->setFrame(CGRectMake(0, 0, 230, 230));
    control.setValue(QVariant::fromValue(PlayerControlsTest_artwork(c.width, c.height, Qt::red, Qt::blue)));
    ASSERT_TRUE(control.image());
    EXPECT_EQ(control.leftStroke()->frame(), c.left);
    EXPECT_EQ(control.rightStroke()->frame(), c.right);
    EXPECT_EQ(control.topStroke()->frame(), c.top);
    EXPECT_EQ(control.bottomStroke()->frame(), c.bottom);
    EXPECT_EQ(control.bottomStroke()->superview(), control.view());
    EXPECT_EQ(control.reflection()->frame(), CGRectMake(0, c.reflectionY, 230, 100));
    EXPECT_EQ(control.reflection()->superview(), control.view());
    EXPECT_NEAR(control.reflection()->alpha(), 0.14, 1e-6);

    // The reflection mirrors the visible artwork's bottom: its top row is the artwork's last row
    // (the stroke over it), and it fades out to nothing.
    const UIImagePtr reflected = control.reflection()->image();
    ASSERT_TRUE(reflected);
    const QImage pixels = reflected->CGImage()->qImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(pixels.size(), QSize(230, 100));
    const int mid = 115;
    EXPECT_GT(qAlpha(pixels.pixel(mid, 0)), 240);
    EXPECT_LE(qAlpha(pixels.pixel(mid, 99)), 3);
    EXPECT_GT(qAlpha(pixels.pixel(mid, 1)), qAlpha(pixels.pixel(mid, 50)));
    EXPECT_GT(qBlue(pixels.pixel(mid, 0)), qRed(pixels.pixel(mid, 0))) << "the artwork's blue bottom row leads";
    EXPECT_GT(qRed(pixels.pixel(mid, 20)), qBlue(pixels.pixel(mid, 20))) << "then its red body";
  }
}

TEST_F(PlayerControlsTest, TheArtworkTakesImagesAndImageDataOnceAndIgnoresOtherValues) {
  QVImageControl control;
  control.setShowStroke(true);
  const UIImagePtr artwork = PlayerControlsTest_artwork(40, 40, Qt::red, Qt::red);
  control.setValue(QVariant::fromValue(artwork));
  EXPECT_FALSE(control.image()) << "no view yet: nothing shows";

  control.view()->setFrame(CGRectMake(0, 0, 165, 165));
  const UIImagePtr other = PlayerControlsTest_artwork(40, 20, Qt::green, Qt::green);
  control.setValue(QVariant::fromValue(other));
  EXPECT_EQ(control.image(), other);
  const UIImagePtr reflection = control.reflection()->image();
  control.setValue(QVariant::fromValue(other));
  EXPECT_EQ(control.reflection()->image(), reflection) << "the same image again does no work";

  for (const QVariant &ignored : {QVariant(QStringLiteral("cover.png")), QVariant(7)}) {
    control.setValue(ignored);
    EXPECT_EQ(control.image(), other);
    EXPECT_EQ(control.value(), ignored);
  }

  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  QImage(30, 60, QImage::Format_ARGB32).save(&buffer, "PNG");
  control.setValue(png);
  ASSERT_TRUE(control.image());
  EXPECT_EQ(control.image()->size(), CGSizeMake(30, 60));
  EXPECT_EQ(control.leftStroke()->frame().origin.x, 41.25);

  control.setShowsReflection(false);
  EXPECT_TRUE(control.reflection()->isHidden());
  control.setShowsReflection(true);
  EXPECT_FALSE(control.reflection()->isHidden());
  control.setShowStroke(false);
  control.updateStroke();
  EXPECT_FALSE(control.leftStroke()->superview());
}

TEST_F(PlayerControlsTest, RouteViewsShowTheKeyColourWhileAWirelessRouteIsPickedAndNeverGlow) {
  const auto isTemplate = [](const UIImagePtr &image) {
    return image && image->renderingMode() == UIImageRenderingModeAlwaysTemplate;
  };
  const auto same = [](const UIImagePtr &a, const UIImagePtr &b) {
    return a && b && a->CGImage()->qImage() == b->CGImage()->qImage();
  };
  const UIImagePtr plain = UIImage::imageNamed(QStringLiteral("av_relaycast"));
  const UIImagePtr pressed = UIImage::imageNamed(QStringLiteral("av_relaycast_selected"));
  ASSERT_TRUE(plain && pressed);
  for (const bool small : {false, true}) {
    SCOPED_TRACE(small ? "small" : "full");
    const EDVolumeViewPtr view = small ? EDSmallVolumeView::create(CGRectMake(0, 0, 34, 30))
                                       : EDVolumeView::create(CGRectMake(0, 0, 34, 30));
    view->layoutIfNeeded();
    const UIButtonPtr button = view->routeButton();
    EXPECT_EQ(button->frame(), view->bounds()) << "the button fills the view";
    EXPECT_FALSE(view->routeButtonShowsTouchWhenHighlighted()) << "setting an image asks for the glow in vain";
    view->setRouteButtonShowsTouchWhenHighlighted(true);
    EXPECT_FALSE(button->showsTouchWhenHighlighted());
    EXPECT_EQ(view->routeButtonImageForState(UIControlStateHighlighted) != nullptr, !small);
    if (!small) {
      EXPECT_TRUE(same(view->routeButtonImageForState(UIControlStateHighlighted), pressed));
    }
    EXPECT_TRUE(isTemplate(view->routeButtonImageForState(UIControlStateSelected)));

    EXPECT_FALSE(view->relaycastActive());
    EXPECT_TRUE(same(button->imageForState(UIControlStateNormal), plain));
    EXPECT_FALSE(isTemplate(button->imageForState(UIControlStateNormal)));
    MPAudioDeviceController::setWirelessRoutePicked(true);
    EXPECT_TRUE(view->relaycastActive());
    EXPECT_TRUE(isTemplate(button->imageForState(UIControlStateNormal))) << "the key colour while picked";
    EXPECT_TRUE(button->isSelected());
    MPAudioDeviceController::setWirelessRoutePicked(false);
    EXPECT_FALSE(isTemplate(button->imageForState(UIControlStateNormal)));
    EXPECT_FALSE(button->isSelected());
  }
}
