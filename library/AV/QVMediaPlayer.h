#pragma once
// A media engine of its own (not the shared one) that plays the items of a manifest one after
// another: chapter times of a whole item are mapped onto the assets (files or streams) that make
// it up; it jumps between chapters, reports chapter starts and fills the now-playing information
// with queue and chapter numbers. It is its own engine delegate and passes engine callbacks on to
// its media delegate. Main thread.

#include "AV/QVAVPlayer.h"
#include "AV/QVMediaItem.h"
#include "AV/QVPlayerManifest.h"

#include <memory>

class QVMediaPlayer;

// Every callback is optional; all run on the main thread. The engine's own callbacks (the base
// class) are passed on with the engine as argument.
class QVMediaPlayerDelegate : public QVAVPlayerDelegate {
public:
  // Empty: not answered (the item plays).
  virtual std::optional<bool> mediaPlayerShouldPlayItem(QVMediaPlayer *, const QVMediaItemPtr &) {
    return std::nullopt;
  }
  virtual void mediaPlayerChapterStarted(QVMediaPlayer *, const QVMediaChapterPtr &) {}
  virtual void mediaPlayerStateChanged(QVMediaPlayer *) {}
  virtual void mediaPlayerErrorDidOccur(QVMediaPlayer *, const NSErrorPtr &) {}
  virtual void mediaPlayerCurrentItemChanged(QVMediaPlayer *, const QVMediaItemPtr &) {}
  virtual void mediaPlayerCurrentItemInfoChanged(QVMediaPlayer *, const QVMediaItemPtr &) {}
  virtual void mediaPlayerPeriodicUpdate(QVMediaPlayer *, double /*elapsed*/, double /*duration*/,
                                         bool /*isFinished*/) {}
};

// Posted with the player as object before its current media item changes.
inline const QString QVMediaPlayerNotification_MediaItemWillChange =
    QStringLiteral("QVMediaPlayerNotification_MediaItemWillChange");
inline const QString QVMediaPlayerKey_OldMediaItem = QStringLiteral("QVMediaPlayerKey_OldMediaItem");
inline const QString QVMediaPlayerKey_NewMediaItem = QStringLiteral("QVMediaPlayerKey_NewMediaItem");

class QVMediaPlayer : public QVAVPlayer, public QVAVPlayerDelegate {
public:
  struct ChapterRange {
    unsigned location = 0;
    unsigned length = 0;
  };

  // A player that is its own engine delegate.
  static std::shared_ptr<QVMediaPlayer> make();
  QVMediaPlayer();
  ~QVMediaPlayer() override;

  QVPlayerManifestPtr manifest() const { return m_manifest; }
  void setManifest(const QVPlayerManifestPtr &manifest);
  QVMediaItemPtr currentMediaItem() const { return m_currentMediaItem; }
  void setCurrentMediaItem(const QVMediaItemPtr &item);
  std::shared_ptr<QVMediaPlayerDelegate> mediaDelegate() const { return m_mediaDelegate.lock(); }
  void setMediaDelegate(const std::weak_ptr<QVMediaPlayerDelegate> &delegate) { m_mediaDelegate = delegate; }

  void play() override;
  // Item time, across the assets of the item.
  void setCurrentMediaTime(double seconds);
  double currentMediaTime() const;
  double mediaDuration() const;

  int currentChapter() const { return m_currentChapterIndex; }
  ChapterRange currentChapterRange() const { return m_currentChapterRange; }
  void nextChapter() { goToChapter(m_currentChapterIndex + 1); }
  void previousChapter() { goToChapter(m_currentChapterIndex - 1); }
  void goToChapter(int index) { loadChapterOffset(index, 0); }
  // NO for an index outside the time chapters (nothing changes); else whether the loaded asset
  // holds any time chapter.
  bool loadChapterOffset(int index, double offset);
  void loadChaptersInAssetURL(const NSURL &url);
  // Asset time.
  void triggerChapterAt(double seconds);

  void nextMediaItem() { nextMediaItemUserDriven(true); }
  void nextMediaItemUserDriven(bool userDriven);
  void previousMediaItem();
  bool hasNextItem() const;

  void setScrubbing(bool scrubbing) override;
  void updateNowPlayingInfo() override;

  // The engine's callbacks.
  void playerStateChanged(QVAVPlayer *) override;
  void playerErrorDidOccur(QVAVPlayer *, const NSErrorPtr &error) override;
  void playerMediaTypeAvailable(QVAVPlayer *) override;
  void playerDurationAvailable(QVAVPlayer *) override;
  void callbackForTime(QVAVPlayer *, double seconds) override;
  void playerLoadStateChanged(QVAVPlayer *) override;
  void playerPeriodicUpdate(QVAVPlayer *, double elapsed, double duration, bool isFinished) override;
  void playerCurrentItemStopped(QVAVPlayer *) override;
  void playerCurrentItemEnded(QVAVPlayer *) override;
  // A next item, or a time chapter of this item in a later asset.
  std::optional<bool> playerShouldPlayMore(QVAVPlayer *) override;
  void playerLoadedDurationChanged(QVAVPlayer *) override;

private:
  // Runs `call` with the media delegate on the main thread (at once when already there).
  void callDelegate(const std::function<void(QVMediaPlayerDelegate &)> &call);
  void onChaptersLoaded(const NSNotification &notification);
  int timeChapterIndex(const QVMediaChapterPtr &chapter, const std::vector<QVMediaChapterPtr> &timeChapters) const;
  NSURL chapterAssetURL(const QVMediaChapterPtr &chapter) const;

  QVPlayerManifestPtr m_manifest;
  QVMediaItemPtr m_currentMediaItem;
  std::weak_ptr<QVMediaPlayerDelegate> m_mediaDelegate;
  int m_currentChapterIndex = 0;
  ChapterRange m_currentChapterRange;
  bool m_ignorePlayStatusUpdate = false;
  int m_seekingChapterIndex = -1;
  double m_seekingChapterTimeOffset = -1;
};

using QVMediaPlayerPtr = std::shared_ptr<QVMediaPlayer>;
