#pragma once
// Plays one current item at a rate and volume; observable by key ("currentItem" with the old item,
// "rate", "relaycastVideoActive"); periodic and boundary time observers run on the queue given to
// them. A stalled item drops the rate to 0. Main thread.

#include "AVFoundation/AVPlayerItem.h"
#include "Foundation/dispatch.h"

#include <map>

enum AVPlayerActionAtItemEnd {
  AVPlayerActionAtItemEndAdvance = 0,
  AVPlayerActionAtItemEndPause = 1,
  AVPlayerActionAtItemEndNone = 2,
};

class AVPlayer : public NSObject, public AVKeyValueObservable, public std::enable_shared_from_this<AVPlayer> {
public:
  using TimeObserverToken = std::uint64_t;

  static std::shared_ptr<AVPlayer> playerWithPlayerItem(const AVPlayerItemPtr &item);
  ~AVPlayer() override;

  AVPlayerItemPtr currentItem() const { return m_item; }
  void replaceCurrentItemWithPlayerItem(const AVPlayerItemPtr &item);

  float rate() const { return m_rate; }
  void setRate(float rate);
  void play() { setRate(1.0f); }
  void pause() { setRate(0.0f); }
  float volume() const { return m_volume; }
  void setVolume(float volume);

  CMTime currentTime() const;
  // Without a current item the completion gets NO at once.
  void seekToTime(CMTime time, CMTime toleranceBefore, CMTime toleranceAfter,
                  std::function<void(bool finished)> completion = {});

  AVPlayerActionAtItemEnd actionAtItemEnd() const { return m_actionAtItemEnd; }
  void setActionAtItemEnd(AVPlayerActionAtItemEnd action) { m_actionAtItemEnd = action; }

  // Every `interval` of playback while the rate is not 0, with the current time.
  TimeObserverToken addPeriodicTimeObserverForInterval(CMTime interval, const dispatch_queue_t &queue,
                                                       std::function<void(CMTime time)> block);
  // When playback crosses one of `times` (not when a seek jumps over it).
  TimeObserverToken addBoundaryTimeObserverForTimes(const std::vector<CMTime> &times, const dispatch_queue_t &queue,
                                                    std::function<void()> block);
  void removeTimeObserver(TimeObserverToken token);

  bool allowsRelaycastVideo() const { return m_allowsRelaycastVideo; }
  void setAllowsRelaycastVideo(bool allows);
  bool usesRelaycastVideoWhileRelaycastScreenIsActive() const { return m_usesRelaycastWhileScreenActive; }
  void setUsesRelaycastVideoWhileRelaycastScreenIsActive(bool uses) { m_usesRelaycastWhileScreenActive = uses; }
  // A Relaycast receiver shows this player's video: the receiver is active (platform seam) and the
  // player allows it.
  bool isRelaycastVideoActive() const { return m_relaycastVideoActive; }

  bool isClosedCaptionDisplayEnabled() const { return m_closedCaptionDisplayEnabled; }
  void setClosedCaptionDisplayEnabled(bool enabled) { m_closedCaptionDisplayEnabled = enabled; }

  // Platform layer: told by the current item.
  void itemDidStall(const AVPlayerItem *item);
  void itemDidReachEnd(const AVPlayerItem *item);
  void itemDidSeek(const AVPlayerItem *item);
  void updateRelaycastVideoActive();

  AVPlayer() = default;

private:
  struct Periodic {
    double interval;
    dispatch_queue_t queue;
    std::shared_ptr<std::function<void(CMTime)>> block;
    std::uint64_t generation = 0;
  };
  struct Boundary {
    std::vector<double> times;
    dispatch_queue_t queue;
    std::shared_ptr<std::function<void()>> block;
  };
  double position() const;
  void restartTimers();
  void schedulePeriodic(TimeObserverToken token);
  void scheduleBoundaries();
  void checkBoundaries();

  AVPlayerItemPtr m_item;
  float m_rate = 0;
  float m_volume = 1.0f;
  AVPlayerActionAtItemEnd m_actionAtItemEnd = AVPlayerActionAtItemEndAdvance;
  bool m_allowsRelaycastVideo = true;
  bool m_usesRelaycastWhileScreenActive = false;
  bool m_relaycastVideoActive = false;
  bool m_closedCaptionDisplayEnabled = false;
  TimeObserverToken m_nextToken = 1;
  std::map<TimeObserverToken, Periodic> m_periodic;
  std::map<TimeObserverToken, Boundary> m_boundaries;
  double m_boundaryFrom = 0;
  std::uint64_t m_boundaryGeneration = 0;
};

using AVPlayerPtr = std::shared_ptr<AVPlayer>;

namespace platform {
// Tests and the host: a Relaycast receiver starts or stops showing video (main thread).
void setRelaycastScreenActive(bool active);
bool isRelaycastScreenActive();
// The system's side of interruptions and resets: every live player's rate goes to 0; the players
// alive now, for failing their current items with AVErrorMediaServicesWereReset later.
void pauseAllPlayers();
std::vector<std::weak_ptr<AVPlayer>> livePlayers();
} // namespace platform
