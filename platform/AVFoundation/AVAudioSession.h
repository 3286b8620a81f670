#pragma once
// The application's audio session: the category that says how its sound mixes with others' and
// whether it is active. Playback on this desktop is not mixed by category, so the session only
// keeps what the application asked for; the media engine reads it. Interruptions, route changes
// and media-services resets come from the platform seams below (main thread).

#include "Foundation/NSError.h"

#include <QString>

#include <memory>
#include <mutex>

inline const QString AVAudioSessionCategoryAmbient = QStringLiteral("AVAudioSessionCategoryAmbient");
inline const QString AVAudioSessionCategorySoloAmbient = QStringLiteral("AVAudioSessionCategorySoloAmbient");
inline const QString AVAudioSessionCategoryPlayback = QStringLiteral("AVAudioSessionCategoryPlayback");

inline const QString AVAudioSessionRouteChangeNotification = QStringLiteral("AVAudioSessionRouteChangeNotification");
inline const QString AVAudioSessionRouteChangeReasonKey = QStringLiteral("AVAudioSessionRouteChangeReasonKey");
inline const QString AVAudioSessionMediaServicesWereResetNotification =
    QStringLiteral("AVAudioSessionMediaServicesWereResetNotification");

enum AVAudioSessionRouteChangeReason : unsigned {
  AVAudioSessionRouteChangeReasonUnknown = 0,
  AVAudioSessionRouteChangeReasonNewDeviceAvailable = 1,
  AVAudioSessionRouteChangeReasonOldDeviceUnavailable = 2,
  AVAudioSessionRouteChangeReasonCategoryChange = 3,
};

// Bit of endInterruptionWithFlags: playback may resume.
inline constexpr unsigned AVAudioSessionInterruptionFlags_ShouldResume = 1;

class AVAudioSessionDelegate {
public:
  virtual ~AVAudioSessionDelegate() = default;
  virtual void beginInterruption() {}
  virtual void endInterruptionWithFlags(unsigned) {}
};

class AVAudioSession {
public:
  static const std::shared_ptr<AVAudioSession> &sharedInstance();

  // NO with an error for a category the platform does not know.
  bool setCategory(const QString &category, NSErrorPtr *error = nullptr);
  QString category() const;
  bool setActive(bool active, NSErrorPtr *error = nullptr);
  bool isActive() const;
  // Held weakly.
  void setDelegate(const std::weak_ptr<AVAudioSessionDelegate> &delegate);
  std::shared_ptr<AVAudioSessionDelegate> delegate() const;
  // The system volume, 0 to 1: every player's output is its own volume times this.
  float outputVolume() const;

private:
  friend void platform_setSystemOutputVolume(float volume);
  std::weak_ptr<AVAudioSessionDelegate> m_delegate;
  mutable std::mutex m_mutex;
  QString m_category = AVAudioSessionCategorySoloAmbient;
  bool m_active = false;
  float m_outputVolume = 1;
};

// Posted (object: the session) when the system volume changed.
inline const QString AVAudioSessionOutputVolumeDidChangeNotification =
    QStringLiteral("AVAudioSessionOutputVolumeDidChangeNotification");
void platform_setSystemOutputVolume(float volume);

namespace platform {
// Another application's sound (a call, an alarm) interrupts: the delegate hears of it while the
// players still play, then every player pauses and the session is inactive.
void beginAudioInterruption();
// The interruption is over; `shouldResume` sets the resume bit of the delegate's flags.
void endAudioInterruption(bool shouldResume);
// The output route changed (reason 2: headphones unplugged); with reason 2 every player pauses
// first, then the change is posted with the session as object.
void changeAudioRoute(AVAudioSessionRouteChangeReason reason);
// The media services restarted: the reset is posted with the session as object, then (on the
// main queue) the current item of each player made before the reset and still alive fails with
// AVErrorMediaServicesWereReset.
void resetMediaServices();
// The system volume (the volume slider's setting, clamped to 0 to 1), applied to every live
// player's output at once, then posted.
inline void setSystemOutputVolume(float volume) { platform_setSystemOutputVolume(volume); }
} // namespace platform
