#include "../../../platform/QuartzCore/GoldenImage.h"
#include "PlayerNotesFixture.h"

#include "QuartzCore/CACompositor.h"

#include "Shell/Theme/EDThemeNotebook.h"

using namespace lumora::test;

namespace {

using EDAVViewControllerNotesTest = PlayerNotesTest;

TEST_F(EDAVViewControllerNotesTest, MarkersSitAtTheNotesWholeSecondsLatestFirstByDevice) {
  for (const char *device : {"tablet", "phone"}) {
    SCOPED_TRACE(device);
    onDevice(device);
    host.reset();
    note(12.7);
    note(40);
    note(55, QStringLiteral("other"));
    const auto deleted = note(70);
    provider->deleteAnnotation(deleted);
    save();

    auto screen = openWithNotes();
    ASSERT_TRUE(screen);
    EXPECT_EQ(tags(screen), (QList<NSInteger>{40, 12})) << "the other material's and the deleted note stay out";
    const auto thumb = screen->scrubberSliderThumb();
    const CGRect bounds = thumb->bounds();
    for (const auto &marker : screen->bookMarks()) {
      EXPECT_EQ(marker->superview(), screen->bookmarkView());
      const CGRect at = thumb->thumbRectForBoundsTrackRectValue(bounds, thumb->trackRectForBounds(bounds),
                                                                float(marker->tag()));
      const CGFloat up = QVDeviceIsPadIdiom() ? 7 : 0;
      EXPECT_EQ(marker->layer()->position(),
                CGPointMake(std::ceil(CGRectGetMidX(at)), std::ceil(CGRectGetMidY(at)) - up));
    }
    EXPECT_LT(screen->bookMarks()[1]->center().x, screen->bookMarks()[0]->center().x);
    engine->stop();
    advance(0);
    window->setRootViewController(nullptr);
    window.reset();
    screen.reset();
    removeAllNotes();
  }
}

TEST_F(EDAVViewControllerNotesTest, MarkersFollowNotesAddedMovedAndDeletedElsewhere) {
  const auto first = note(12.7);
  auto screen = openWithNotes();
  ASSERT_EQ(tags(screen), (QList<NSInteger>{12}));

  const auto later = note(40);
  EXPECT_EQ(tags(screen), (QList<NSInteger>{40, 12})) << "a note saved on another screen shows at once";
  EXPECT_EQ(screen->bookMarks()[0]->layer()->position(), screen->bookmarkPositionFor(40));

  first->setAVTimeStamp(30);
  save();
  EXPECT_EQ(screen->bookMarks()[1]->layer()->position(), screen->bookmarkPositionFor(30));

  provider->deleteAnnotation(later);
  save();
  EXPECT_EQ(screen->bookMarks().size(), 1u);
  EXPECT_EQ(screen->bookmarkView()->subviews().size(), 1u);

  // Gone from the screen, it is told no more; the next appearance rebuilds the markers.
  screen->viewWillDisappear(false);
  screen->viewDidDisappear(false);
  note(80);
  EXPECT_EQ(screen->bookMarks().size(), 1u);
  screen->viewWillAppear(false);
  EXPECT_EQ(screen->bookMarks().size(), 2u);
  EXPECT_EQ(screen->bookmarkView()->subviews().size(), 2u);
}

TEST_F(EDAVViewControllerNotesTest, ATapOnAMarkerSeeksToItsSecondButNotNearItsEdge) {
  note(40.6);
  const struct {
    const char *device;
    CGFloat dx;
    bool seeks;
  } cases[] = {{"tablet", 0, true}, {"tablet", 3, false}, {"phone", 0, true}, {"phone", -3, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(c.device)).arg(c.dx).toStdString());
    onDevice(c.device);
    host.reset();
    auto screen = openWithNotes();
    ASSERT_EQ(screen->bookMarks().size(), 1u);
    engine->pause();
    engine->setCurrentTime(5);
    advance(0.6);
    const auto marker = screen->bookMarks().front();
    const CGRect frame = marker->frame();
    // dx from the hit area's edge: the frame less 5 points on every side.
    const CGFloat x = c.dx == 0 ? CGRectGetMidX(frame) : (c.dx > 0 ? CGRectGetMaxX(frame) - 5 + c.dx
                                                                    : CGRectGetMinX(frame) + 5 + c.dx);
    const CGPoint point = screen->bookmarkView()->convertPointToView(CGPointMake(x, CGRectGetMidY(frame)), nullptr);
    UIEventGenerator(window).tap(point);
    advance(0.6);
    EXPECT_EQ(position(), c.seeks ? 40 : 5);
    if (c.seeks) {
      EXPECT_EQ(screen->labelTimeElapsed()->text(), QStringLiteral("0:40"));
      EXPECT_EQ(screen->scrubberSliderThumb()->value(), 40.f);
      EXPECT_EQ(screen->scrubberSlider()->value(), 40.f);
    }
    engine->stop();
    advance(0);
    window->setRootViewController(nullptr);
    window.reset();
  }
}

TEST_F(EDAVViewControllerNotesTest, TheNotesSwitchShowsTheKeyColourWhileOnAndWhilePressedWhenOff) {
  // The key-colour look is the glyph as a template, which the button tints.
  const auto keyed = [](const UIImagePtr &image) {
    return image && image->renderingMode() == UIImageRenderingModeAlwaysTemplate;
  };
  auto screen = openWithNotes();
  const auto button = screen->btnBookmark();
  const auto plain = UIImage::imageNamed(QStringLiteral("av_notes_switch_off"));
  ASSERT_TRUE(plain);
  EXPECT_EQ(button->imageForState(UIControlStateNormal)->CGImage()->qImage(), plain->CGImage()->qImage());
  EXPECT_FALSE(keyed(button->imageForState(UIControlStateNormal)));
  EXPECT_TRUE(keyed(button->imageForState(UIControlStateHighlighted)));
  EXPECT_FALSE(keyed(button->imageForState(UIControlStateSelected)));
  screen->setNotesButtonState(true);
  EXPECT_TRUE(keyed(button->imageForState(UIControlStateSelected)));
  EXPECT_FALSE(keyed(button->imageForState(UIControlStateHighlighted))) << "pressing it while on shows it plain";
}

TEST_F(EDAVViewControllerNotesTest, TheBarWithMarkersGoldens) {
  for (const auto &[device, golden] : {std::pair{"tablet", "player-tablet-markers"}, std::pair{"phone", "player-phone-markers"}}) {
    SCOPED_TRACE(golden);
    onDevice(device);
    host.reset();
    note(12.7);
    note(40);
    note(75);
    auto screen = openVideo(100, {{QStringLiteral("assetID"), QStringLiteral("m1")}});
    ASSERT_EQ(screen->bookMarks().size(), 3u);
    engine->pause();
    engine->setCurrentTime(30);
    advance(1.5);
    window->layoutIfNeeded();
    EXPECT_TRUE(matchesGolden(CACompositor::renderImage(*window->layer(), window->bounds().size, 1),
                              QString::fromLatin1(golden), QStringLiteral("player")));
    engine->stop();
    advance(0);
    window->setRootViewController(nullptr);
    window.reset();
    removeAllNotes();
  }
}

} // namespace
