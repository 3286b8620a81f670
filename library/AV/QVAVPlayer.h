#pragma once
// The application's one audio and video player over the platform player: one current asset with a
// start and an end time, playback and load states reported to a delegate and by notifications, five
// speeds, a held fast seek, coalesced seeking, loops, boundary time observers, a one-second periodic
// event, the now-playing information, the audio session's interruptions and route changes, the
// media-services reset, fade-out and sleep, and still frames. Main thread only.

#include "AV/QVExternalVideoView.h"
#include "AV/QVVideoView.h"
#include "AVFoundation/AVAudioSession.h"
#include "AVFoundation/AVPlayer.h"
#include "AVFoundation/AVURLAsset.h"
#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSTimer.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QVAVPlayer;
using QVAVPlayerPtr = std::shared_ptr<QVAVPlayer>;

// Posted on the default centre with the engine as object.
inline const QString QVAVPlayerNotification_StateChanged = QStringLiteral("QVAVPlayerNotification_StateChanged");
inline const QString QVAVPlayerNotification_PlaybackStopped = QStringLiteral("QVAVPlayerNotification_PlaybackStopped");

// Keys of metaData.
inline const QString QVAVPlayerMetaData_Title = QStringLiteral("QVAVPlayerMetaData_Title");
inline const QString QVAVPlayerMetaData_Artist = QStringLiteral("QVAVPlayerMetaData_Artist");
inline const QString QVAVPlayerMetaData_Album = QStringLiteral("QVAVPlayerMetaData_Album");
inline const QString QVAVPlayerMetaData_Artwork = QStringLiteral("QVAVPlayerMetaData_Artwork");

class QVAVPlayerDelegate {
public:
  virtual ~QVAVPlayerDelegate() = default;
  virtual void playerStateChanged(QVAVPlayer *) {}
  virtual void playerErrorDidOccur(QVAVPlayer *, const NSErrorPtr &) {}
  virtual void playerMediaTypeAvailable(QVAVPlayer *) {}
  virtual void playerDurationAvailable(QVAVPlayer *) {}
  virtual void callbackForTime(QVAVPlayer *, double) {}
  virtual void playerLoadStateChanged(QVAVPlayer *) {}
  virtual void playerPeriodicUpdate(QVAVPlayer *, double /*elapsed*/, double /*duration*/, bool /*isFinished*/) {}
  virtual void playerCurrentItemChanged(QVAVPlayer *) {}
  virtual void playerCurrentItemStopped(QVAVPlayer *) {}
  virtual void playerCurrentItemEnded(QVAVPlayer *) {}
  // Empty: the delegate does not answer, and the engine stops at the end.
  virtual std::optional<bool> playerShouldPlayMore(QVAVPlayer *) { return std::nullopt; }
  virtual void playerLoadedDurationChanged(QVAVPlayer *) {}
};

class QVAVPlayer : public std::enable_shared_from_this<QVAVPlayer> {
public:
  enum State { None = 0, Stopped = 1, Playing = 2, Paused = 3 };
  enum LoadState { LoadUnknown = 0, LoadPlayable = 1, LoadStalled = 2, LoadPaused = 3 };

  QVAVPlayer();
  virtual ~QVAVPlayer();
  QVAVPlayer(const QVAVPlayer &) = delete;
  QVAVPlayer &operator=(const QVAVPlayer &) = delete;

  // Made on the first call (main thread) and kept for the life of the process.
  static QVAVPlayerPtr sharedPlayer();
  // Tests: the player sharedPlayer answers from now on (null: the engine again).
  static void setSharedPlayerFactory(std::function<QVAVPlayerPtr()> factory);

  // Speeds: 0 normal, 1 half, 2 one and a half, 3 double, 4 one and a quarter.
  static float rateForPlaybackSpeed(int speed);
  static int playbackSpeedForRate(float rate);

  // Asset.
  void setAssetURL(const NSURL &url);
  void setAssetURLWithStartTime(const NSURL &url, double start);
  void setAsset(const AVAssetPtr &asset);
  AVAssetPtr asset() const { return m_asset; }
  NSURL assetURL() const;
  NSURL lastPlayingURL() const { return m_lastPlayingURL; }
  AVPlayerItemPtr currentItem() const;
  AVPlayerPtr player() const { return m_player; }

  // Transport.
  virtual void play();
  void playFrom(double seconds);
  virtual void pause();
  virtual void stop();
  virtual void togglePlayPause();
  bool isPlaying() const { return m_state == Playing; }
  bool playbackPending() const { return m_playbackPending; }
  virtual State state() const { return m_state; }
  LoadState loadState() const { return m_loadState; }

  // Seeking.
  void setCurrentTime(double seconds);
  double currentTime() const;
  virtual void startSeek(bool forward);
  virtual void endSeek();
  void cancelSeek();
  virtual void setScrubbing(bool scrubbing);
  bool scrubbing() const { return m_scrubbing; }

  void setPlaybackSpeed(int speed);
  int playbackSpeed() const { return m_playbackSpeed; }

  // Times.
  double duration();
  double loadedDuration() const;
  void setEndTime(double seconds);
  double endTime() const { return m_endTime; }
  void setLoops(int loops) { m_loops = loops; }
  int loops() const { return m_loops; }

  // Boundary times reported through callbackForTime.
  void addTimeObserver(double seconds);
  void removeTimeObserver(double seconds);
  void addCMTimeObserver(CMTime time);
  void removeCMTimeObserver(CMTime time);
  void removeAllTimeObservers();

  // Stops the network load of a streamed item (keeping its position) until resumeLoading or play.
  void pauseLoading(bool onlyWhenNotLocal);
  void resumeLoading();

  void setDelegate(const std::weak_ptr<QVAVPlayerDelegate> &delegate);
  std::shared_ptr<QVAVPlayerDelegate> delegate() const { return m_delegate.lock(); }

  // Now playing, fade-out and sleep.
  QVariantMap metaData() const { return m_metaData; }
  void setMetaData(const QVariantMap &metaData) { m_metaData = metaData; }
  virtual void updateNowPlayingInfo();
  void fadeOut();
  void fadeOutWithDuration(double seconds, std::function<void()> completion = {});
  void cancelFadeOut();
  void sleep();

  bool isVideo() const;
  bool relaycastVideoActive() const { return m_player && m_player->isRelaycastVideoActive(); }
  bool wasPlaying() const { return m_wasPlaying; }

  // Video placement: the engine's own view, a window on a second screen, the gravity (0 fit,
  // 1 fill, 2 stretch; others leave the layers as they are).
  QVVideoViewPtr videoView() const { return m_videoView; }
  QVExternalVideoViewPtr externalVideoView() const { return m_externalVideoView; }
  UIWindowPtr externalVideoWindow() const { return m_externalVideoWindow; }
  bool externalDisplay() const { return m_externalDisplay; }
  bool useFullExternalScreen() const { return m_useFullExternalScreen; }
  void setUseFullExternalScreen(bool use);
  int scale() const { return m_scale; }
  void setScale(int scale);
  void updateScale();
  void updateVideoLayer();
  void clearExternalDisplay();
  void createExternalDisplayOnScreen(const UIScreenPtr &screen);
  // A still image of the asset near `seconds`, at most `maxSize` points times `scale` (below 1:
  // the main screen's); nil and one log line when none can be made.
  virtual UIImagePtr stillFrameAt(double seconds, CGSize maxSize, CGFloat scale);

  // Audio session.
  void beginInterruption();
  void endInterruptionWithFlags(unsigned flags);
  void onRouteChange(const NSNotification &notification);
  void onClosedCaptioningChanged(const NSNotification &notification);
  void resetPlayer(const NSNotification &notification);

  void beginBackgroundTask();
  void endBackgroundTask();

protected:
  // Rates of the engine's class; a subclass may give its own table.
  virtual float rateForSpeed(int speed) const { return rateForPlaybackSpeed(speed); }

  void setState(State state);
  void setLoadState(LoadState state);
  // The now-playing rate: the platform rate while playing, negative during a held backward seek.
  float nowPlayingRate() const;
  void setCachedDuration(double seconds) { m_cachedDuration = seconds; }
  void updatePlayer();
  void setPlayer(const AVPlayerPtr &player);
  void updateSeekTime(double seconds);
  void seekFinished(double seconds);
  void onSeekTimer();
  void updateTimeObservers();
  void setupTimeObserver(CMTime time);
  void setupEndTimeObserver();
  void clearTimeObservers();
  void clearEndTimeObserver();
  void triggerTimeObserverAt(CMTime time);
  void forceTriggerTimeObserverAt(double seconds);
  void addPeriodicTimeObserver();
  void removePeriodicTimeObserver();
  void sendPeriodicTimeEvent(double elapsed, double duration, bool finished);
  void sendItemStoppedNotification();
  void sendItemEndedNotification();
  void playerItemDidReachEnd(const NSNotification &notification);
  void observeValueForKeyPath(const QString &keyPath, const void *object, const NSKeyValueChange &change);

  void resetHelper(bool resume);

private:
  void observeItem(const AVPlayerItemPtr &item);
  void stopObservingItem();
  void onCurrentItemChanged();
  bool itemIsReady() const;
  void setNetworkActivityIndicatorVisible(bool visible);

  AVPlayerPtr m_player;
  AVAssetPtr m_asset;
  // Still frames read the asset from other threads.
  mutable std::mutex m_assetMutex;
  NSURL m_lastPlayingURL;
  State m_state = None;
  LoadState m_loadState = LoadUnknown;
  int m_playbackSpeed = 0;
  double m_endTime = 0;
  int m_loops = 0;
  QVariantMap m_metaData;
  bool m_scrubbing = false;
  AVPlayerItemPtr m_pausedItem;
  double m_cachedDuration = 0;
  AVPlayer::TimeObserverToken m_periodicTimeObserver = 0;
  std::weak_ptr<QVAVPlayerDelegate> m_delegate;
  AVPlayer::TimeObserverToken m_endTimeObserver = 0;
  // Installed boundary observers with the time each reports.
  std::vector<std::pair<CMTime, AVPlayer::TimeObserverToken>> m_timeObservers;
  std::optional<std::vector<CMTime>> m_observingTimes;
  bool m_timeObserverNeedsUpdate = false;
  double m_lastSeekingTime = -1;
  double m_lastSeekedTime = -1;
  double m_preloadingTime = 0;
  double m_lastTime = 0;
  bool m_seeking = false;
  bool m_seekForward = false;
  bool m_playbackPending = false;
  bool m_wasPlaying = false;
  NSTimerPtr m_seekTimer;
  UIBackgroundTaskIdentifier m_backgroundTask = 0;
  dispatch_source_t m_fadeOutTimer;

  // Key-value observation of the platform player and its current item.
  std::vector<AVKeyValueObservable::Token> m_playerObservations;
  AVPlayerItemPtr m_observedItem;
  std::vector<AVKeyValueObservable::Token> m_itemObservations;
  std::shared_ptr<AVAudioSessionDelegate> m_sessionDelegate;

  QVVideoViewPtr m_videoView;
  QVExternalVideoViewPtr m_externalVideoView;
  UIWindowPtr m_externalVideoWindow;
  std::weak_ptr<UIWindow> m_keyWindowBeforeExternal;
  bool m_externalDisplay = false;
  bool m_useFullExternalScreen = false;
  int m_scale = 0;
};
