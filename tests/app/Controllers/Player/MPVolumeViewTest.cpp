#include "PlayerScreenFixture.h"

#include "AVFoundation/AVAudioSession.h"
#include "AVFoundation/MPVolumeView.h"

using namespace lumora::test;

namespace {

// The volume slider sets the system volume, which the engine's output follows, and follows it when
// it changes elsewhere; the route button keeps its place at the end.
TEST_F(PlayerScreenTest, TheVolumeSliderSetsTheSystemVolumeThatTheEngineFollows) {
  // The system volume is the process's: back to full whatever the test ends with.
  const std::shared_ptr<void> restore(nullptr, [](void *) { platform::setSystemOutputVolume(1); });
  auto screen = openVideo(10);
  ASSERT_TRUE(screen);
  engine->play();
  advance(0.5);
  const auto view = std::make_shared<MPVolumeView>(CGRectMake(0, 0, 200, 30));
  window->addSubview(view);
  view->layoutIfNeeded();
  const auto slider = view->volumeSlider();
  EXPECT_FALSE(slider->isHidden());
  EXPECT_LE(CGRectGetMaxX(slider->frame()), view->routeButton()->frame().origin.x - 8);
  EXPECT_EQ(slider->value(), 1.f);

  slider->setValue(0.25f);
  slider->sendActionsForControlEvents(UIControlEventValueChanged);
  EXPECT_FLOAT_EQ(AVAudioSession::sharedInstance()->outputVolume(), 0.25f);
  EXPECT_FLOAT_EQ(fake().volume(videoURL), 0.25f) << "the engine's output follows at once";

  platform::setSystemOutputVolume(0.6f);
  EXPECT_FLOAT_EQ(slider->value(), 0.6f) << "a change elsewhere moves the slider";
  EXPECT_FLOAT_EQ(fake().volume(videoURL), 0.6f);
  platform::setSystemOutputVolume(3);
  EXPECT_FLOAT_EQ(AVAudioSession::sharedInstance()->outputVolume(), 1.f) << "clamped";

  view->setShowsVolumeSlider(false);
  view->layoutIfNeeded();
  EXPECT_TRUE(slider->isHidden());
  view->removeFromSuperview();
}

} // namespace
