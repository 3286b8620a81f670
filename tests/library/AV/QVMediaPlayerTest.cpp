#include "FakeMediaBackend.h"
#include "LumoraTest.h"
#include "ServiceRegistryScope.h"

#include "AV/QVConcreteMediaChapter.h"
#include "AV/QVFileMediaItem.h"
#include "AV/QVMediaPlayer.h"
#include "Foundation/NSNotificationCenter.h"
#include "MediaPlayer/MPNowPlayingInfoCenter.h"
#include "Services/MediaLibrary/MPMediaItem.h"

#include <cmath>

using namespace lumora::test;

namespace {

class QVMediaPlayerTest_Item : public QVMediaItem {
public:
  QVMediaPlayerTest_Item(NSURL url, double duration, std::vector<QVMediaChapterPtr> chapters = {}, double bookmark = 0)
      : m_url(std::move(url)), m_duration(duration), m_chapters(std::move(chapters)), m_bookmark(bookmark) {}
  NSURL assetURL() const override { return m_url; }
  double bookmarkTime() const override { return m_bookmark; }
  double duration() const override { return m_duration; }
  void setDuration(double seconds) override { m_duration = seconds; }
  std::vector<QVMediaChapterPtr> chapters() const override { return m_chapters; }
  QString title() const override { return QStringLiteral("Lecture"); }

  NSURL m_url;
  double m_duration;
  std::vector<QVMediaChapterPtr> m_chapters;
  double m_bookmark;
};

class QVMediaPlayerTest_Recorder : public QVMediaPlayerDelegate {
public:
  void mediaPlayerChapterStarted(QVMediaPlayer *, const QVMediaChapterPtr &chapter) override {
    calls << QStringLiteral("chapter ") + chapter->title();
  }
  void mediaPlayerCurrentItemChanged(QVMediaPlayer *, const QVMediaItemPtr &item) override {
    calls << (item ? QStringLiteral("item") : QStringLiteral("item none"));
  }
  void mediaPlayerErrorDidOccur(QVMediaPlayer *, const NSErrorPtr &error) override {
    calls << QStringLiteral("error %1").arg(error ? error->code() : 0);
  }
  std::optional<bool> mediaPlayerShouldPlayItem(QVMediaPlayer *, const QVMediaItemPtr &) override { return allow; }
  void playerCurrentItemEnded(QVAVPlayer *) override { calls << QStringLiteral("ended"); }

  QStringList take() { return std::exchange(calls, {}); }
  QStringList calls;
  std::optional<bool> allow;
};

class QVMediaPlayerTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    backend = std::make_unique<ScopedFake<FakeMediaBackend>>();
    fake().addMedia(part1, FakeMediaBackend::video(3, {640, 360}, Qt::red));
    fake().addMedia(part2, FakeMediaBackend::video(3, {640, 360}, Qt::blue));
    fake().addMedia(single, FakeMediaBackend::audio(2));
    player = QVMediaPlayer::make();
    recorder = std::make_shared<QVMediaPlayerTest_Recorder>();
    player->setMediaDelegate(recorder);
  }
  void TearDown() override {
    player.reset();
    processEvents();
    backend.reset();
    LumoraTest::TearDown();
  }
  FakeMediaBackend &fake() { return **backend; }
  void run(double seconds) {
    for (double t = 0; t < seconds - 1e-9; t += 0.05)
      advance(0.05);
  }
  static double ms(double seconds) { return std::round(seconds * 1000) / 1000; }

  // Three chapters over two files: Intro 0–3 in the first; Middle 3–4.5 and End 4.5–6 in the second.
  std::shared_ptr<QVMediaPlayerTest_Item> splitItem(double bookmark = 0) {
    return std::make_shared<QVMediaPlayerTest_Item>(
        part1, 6,
        std::vector<QVMediaChapterPtr>{QVConcreteMediaChapter::timeChapter(QStringLiteral("Intro"), 0, 0, 3, part1),
                                       QVConcreteMediaChapter::timeChapter(QStringLiteral("Middle"), 3, 0, 1.5, part2),
                                       QVConcreteMediaChapter::timeChapter(QStringLiteral("End"), 4.5, 1.5, 1.5, part2)},
        bookmark);
  }

  const NSURL part1 = NSURL::fileURLWithPath(QStringLiteral("/media/pattern-1.mp4"));
  const NSURL part2 = NSURL::fileURLWithPath(QStringLiteral("/media/pattern-2.mp4"));
  const NSURL single = NSURL::fileURLWithPath(QStringLiteral("/media/tone.m4a"));
  std::unique_ptr<ScopedFake<FakeMediaBackend>> backend;
  QVMediaPlayerPtr player;
  std::shared_ptr<QVMediaPlayerTest_Recorder> recorder;
};

TEST_F(QVMediaPlayerTest, ManifestsStepThroughTheirItemsAndCompareInOrder) {
  const auto a = std::make_shared<QVMediaPlayerTest_Item>(single, 2), b = std::make_shared<QVMediaPlayerTest_Item>(single, 2),
             c = std::make_shared<QVMediaPlayerTest_Item>(single, 2);
  auto manifest = QVPlayerManifest::manifestWithItems({a, b, c});
  manifest->setCurrentIndex(2);
  EXPECT_FALSE(manifest->nextItem());
  EXPECT_EQ(manifest->currentIndex(), 2u);
  EXPECT_EQ(manifest->previousItem(), b);
  EXPECT_EQ(manifest->remainingItems(), (std::vector<QVMediaItemPtr>{b, c}));
  manifest->setCurrentIndex(3);
  EXPECT_EQ(manifest->currentIndex(), 1u) << "out of range: refused";
  manifest->setCurrentItem(std::make_shared<QVMediaPlayerTest_Item>(single, 2));
  EXPECT_EQ(manifest->currentIndex(), 1u) << "an item not in the list";
  manifest->setCurrentItem(a);
  EXPECT_EQ(manifest->currentIndex(), 0u);
  EXPECT_FALSE(manifest->previousItem());
  EXPECT_TRUE(manifest->description().endsWith(QStringLiteral("count:3 currentIndex:0")));

  const struct {
    std::vector<QVMediaItemPtr> items;
    unsigned index;
    bool equal;
  } cases[] = {{{a, b, c}, 0, true}, {{a, b, c}, 1, false}, {{c, b, a}, 0, false}, {{a, b}, 0, false}};
  for (const auto &k : cases) {
    auto other = QVPlayerManifest::manifestWithItems(k.items);
    other->setCurrentIndex(k.index);
    EXPECT_EQ(manifest->isEqual(*other), k.equal) << k.items.size() << " at " << k.index;
    if (k.equal) {
      EXPECT_EQ(manifest->hash(), other->hash());
    }
  }
}

TEST_F(QVMediaPlayerTest, AJumpIntoTheSecondFileLoadsItAtTheChapterStartPlusTheOffsetAndKeepsPlaying) {
  const auto item = splitItem();
  player->setManifest(QVPlayerManifest::manifestWithItems({item}));
  player->play();
  advance(0);
  advance(0.1);
  ASSERT_TRUE(player->isPlaying());
  EXPECT_EQ(player->assetURL(), part1);
  EXPECT_EQ(player->currentChapterRange().location, 0u);
  EXPECT_EQ(player->currentChapterRange().length, 1u);
  recorder->take();

  player->setCurrentMediaTime(5.0); // End, 0.5 s in: 2.0 s into the second file
  EXPECT_EQ(player->assetURL(), part2);
  EXPECT_EQ(player->currentChapter(), 2);
  EXPECT_EQ(player->currentChapterRange().location, 1u);
  EXPECT_EQ(player->currentChapterRange().length, 2u);
  advance(0);
  advance(0.1);
  EXPECT_TRUE(player->isPlaying());
  EXPECT_NEAR(player->currentTime(), 2.0, 0.11);
  EXPECT_NEAR(player->currentMediaTime(), 5.0, 0.11);

  // Beyond the end: a millisecond before it.
  player->pause();
  player->setCurrentMediaTime(60);
  advance(0);
  EXPECT_EQ(ms(player->currentTime()), 2.999);
  EXPECT_EQ(ms(player->currentMediaTime()), 5.999);

  // Out of range: nothing changes.
  EXPECT_FALSE(player->loadChapterOffset(3, 0));
  EXPECT_FALSE(player->loadChapterOffset(-1, 0));
  EXPECT_EQ(player->currentChapter(), 2);
}

TEST_F(QVMediaPlayerTest, PlayingThroughReportsEachChapterStartAndGoesOnInTheNextFile) {
  const auto item = splitItem();
  player->setManifest(QVPlayerManifest::manifestWithItems({item}));
  player->play();
  run(2.9);
  recorder->take();
  run(2.5); // the first file ends, the second plays through Middle into End
  EXPECT_EQ(player->assetURL(), part2);
  EXPECT_TRUE(player->isPlaying()) << "the item goes on in its second file";
  EXPECT_EQ(recorder->take(), (QStringList{"ended", "chapter Middle", "chapter End"}));
  EXPECT_EQ(player->currentChapter(), 2);
  player->updateNowPlayingInfo();
  const QVariantMap info = MPNowPlayingInfoCenter::defaultCenter()->nowPlayingInfo().value_or(QVariantMap());
  EXPECT_EQ(info.value(MPNowPlayingInfoPropertyChapterNumber).toInt(), 2);
  EXPECT_EQ(info.value(MPNowPlayingInfoPropertyChapterCount).toInt(), 3);
  EXPECT_EQ(info.value(MPNowPlayingInfoPropertyPlaybackQueueIndex).toInt(), 0);
  EXPECT_EQ(info.value(MPNowPlayingInfoPropertyPlaybackQueueCount).toInt(), 1);
  EXPECT_EQ(info.value(MPMediaItemPropertyTitle).toString(), QStringLiteral("Lecture"));
  EXPECT_EQ(info.value(MPNowPlayingInfoPropertyDefaultPlaybackRate), info.value(MPNowPlayingInfoPropertyPlaybackRate));

  // The end of the last chapter of the last item leaves no item.
  run(1.0);
  EXPECT_FALSE(player->currentMediaItem());
  EXPECT_FALSE(player->isPlaying());
  EXPECT_EQ(recorder->take(), (QStringList{"ended", "item none"}));
}

TEST_F(QVMediaPlayerTest, AFileItemsOwnChaptersArePickedUpWhilePlaying) {
  const NSURL book = NSURL::fileURLWithPath(QStringLiteral("/media/book.m4b"));
  auto media = FakeMediaBackend::audio(6);
  media.chapters = {{QStringLiteral("Opening"), 0}, {QStringLiteral("Middle"), 2}, {QStringLiteral("Closing"), 4}};
  fake().addMedia(book, media);
  const auto item = QVFileMediaItem::itemWithURL(book, 1.0);
  int posted = 0;
  const auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      QVMediaItemDidLoadChaptersNotification, item, nullptr, [&](const NSNotification &) { ++posted; });
  player->setManifest(QVPlayerManifest::manifestWithItems({item}));
  player->play();
  run(0.5);
  EXPECT_TRUE(player->isPlaying());
  EXPECT_TRUE(item->timeChapters().empty()) << "not read yet";
  recorder->take();

  item->loadChapters();
  item->loadChapters();
  run(0.1);
  EXPECT_EQ(posted, 1);
  EXPECT_DOUBLE_EQ(item->duration(), 6.0);
  QStringList chapters;
  for (const auto &c : item->timeChapters())
    chapters << QStringLiteral("%1 %2-%3").arg(c->title()).arg(CMTimeGetSeconds(c->mediaTimeRange().start))
                    .arg(CMTimeGetSeconds(c->mediaTimeRange().start) + CMTimeGetSeconds(c->mediaTimeRange().duration));
  EXPECT_EQ(chapters, (QStringList{"Opening 0-2", "Middle 2-4", "Closing 4-6"}));
  // The chapter under the position starts at once (the observers' catch-up and the trigger each
  // say so), the others as playback reaches them.
  const QStringList atOnce = recorder->take();
  EXPECT_FALSE(atOnce.isEmpty());
  EXPECT_EQ(atOnce.filter(QStringLiteral("chapter Opening")), atOnce);
  EXPECT_EQ(player->currentChapter(), 0);
  run(3.0);
  EXPECT_EQ(recorder->take(), (QStringList{"chapter Middle", "chapter Closing"}));
  EXPECT_EQ(player->currentChapter(), 2);
  NSNotificationCenter::defaultCenter()->removeObserver(token);

  // A medium that cannot be read leaves the item without chapters and announces nothing.
  const auto missing = QVFileMediaItem::itemWithURL(NSURL::fileURLWithPath(QStringLiteral("/media/none.m4b")));
  int missingPosts = 0;
  const auto missingToken = NSNotificationCenter::defaultCenter()->addObserverForName(
      QVMediaItemDidLoadChaptersNotification, missing, nullptr, [&](const NSNotification &) { ++missingPosts; });
  missing->loadChapters();
  run(0.1);
  EXPECT_EQ(missingPosts, 0);
  EXPECT_FALSE(missing->chaptersLoaded());
  EXPECT_TRUE(missing->chapters().empty());
  NSNotificationCenter::defaultCenter()->removeObserver(missingToken);
}

TEST_F(QVMediaPlayerTest, ItemsFollowOneAnotherAndTheLastStops) {
  const auto first = std::make_shared<QVMediaPlayerTest_Item>(single, 0), second = std::make_shared<QVMediaPlayerTest_Item>(single, 0);
  second->m_url = NSURL::fileURLWithPath(QStringLiteral("/media/tone-2.m4a"));
  fake().addMedia(second->m_url, FakeMediaBackend::audio(1));
  QStringList changes;
  NSNotificationCenter::defaultCenter()->addObserver(
      this,
      [&](const NSNotification &n) {
        changes << QStringLiteral("%1 -> %2")
                       .arg(n.userInfo().contains(QVMediaPlayerKey_OldMediaItem))
                       .arg(n.userInfo().contains(QVMediaPlayerKey_NewMediaItem));
      },
      QVMediaPlayerNotification_MediaItemWillChange);
  const auto manifest = QVPlayerManifest::manifestWithItems({first, second});
  player->setManifest(manifest);
  EXPECT_TRUE(player->hasNextItem());
  player->play();
  run(2.2);
  EXPECT_EQ(player->currentMediaItem(), second);
  EXPECT_TRUE(player->isPlaying());
  EXPECT_FALSE(player->hasNextItem());
  EXPECT_EQ(first->duration(), 2) << "the engine's duration, for an item without chapters";
  run(1.2);
  EXPECT_FALSE(player->currentMediaItem());
  EXPECT_EQ(player->state(), QVAVPlayer::Stopped);
  EXPECT_EQ(changes, (QStringList{"0 -> 1", "1 -> 1", "1 -> 0"}));
  NSNotificationCenter::defaultCenter()->removeObserver(this);

  // The same manifest again with its item current: nothing happens; a delegate may refuse play.
  player->setManifest(manifest);
  manifest->setCurrentIndex(0);
  player->setManifest(manifest);
  EXPECT_EQ(player->currentMediaItem(), first);
  recorder->allow = false;
  player->play();
  advance(0.5);
  EXPECT_FALSE(player->isPlaying());
}

TEST_F(QVMediaPlayerTest, ResetErrorsStayWithTheEngineOthersReachTheDelegate) {
  player->setManifest(QVPlayerManifest::manifestWithItems({std::make_shared<QVMediaPlayerTest_Item>(single, 2)}));
  player->play();
  advance(0.2);
  fake().fail(single, AVErrorMediaServicesWereReset);
  advance(0);
  EXPECT_TRUE(recorder->take().filter("error").isEmpty());
  player->setManifest(QVPlayerManifest::manifestWithItems({std::make_shared<QVMediaPlayerTest_Item>(part1, 3)}));
  player->play();
  advance(0.2);
  fake().fail(part1, AVErrorDecodeFailed);
  advance(0);
  EXPECT_EQ(recorder->take().filter("error"), QStringList{QStringLiteral("error %1").arg(AVErrorDecodeFailed)});
}

} // namespace
