#include "AVAudioSession.h"

#include "AVFoundation/AVPlayer.h"
#include "Foundation/NSNotificationCenter.h"

#include <algorithm>
#include <cmath>
#include "Foundation/dispatch.h"

float AVAudioSession::outputVolume() const {
  std::lock_guard hold(m_mutex);
  return m_outputVolume;
}

void platform_setSystemOutputVolume(float volume) {
  const auto &session = AVAudioSession::sharedInstance();
  {
    std::lock_guard hold(session->m_mutex);
    session->m_outputVolume = std::isnan(volume) ? 0.f : std::clamp(volume, 0.f, 1.f);
  }
  // Each player applies its own volume again, now scaled by the new setting.
  for (const auto &weak : platform::livePlayers())
    if (const auto player = weak.lock()) player->setVolume(player->volume());
  NSNotificationCenter::defaultCenter()->postNotificationName(AVAudioSessionOutputVolumeDidChangeNotification,
                                                              session.get());
}

const std::shared_ptr<AVAudioSession> &AVAudioSession::sharedInstance() {
  static const auto session = std::make_shared<AVAudioSession>();
  return session;
}

bool AVAudioSession::setCategory(const QString &category, NSErrorPtr *error) {
  if (category != AVAudioSessionCategoryAmbient && category != AVAudioSessionCategorySoloAmbient &&
      category != AVAudioSessionCategoryPlayback) {
    if (error)
      *error = NSError::errorWithDomain(QStringLiteral("NSOSStatusErrorDomain"), -50,
                                        {{QStringLiteral("NSLocalizedDescription"),
                                          QStringLiteral("unknown audio session category %1").arg(category)}});
    return false;
  }
  std::lock_guard lock(m_mutex);
  m_category = category;
  return true;
}

QString AVAudioSession::category() const {
  std::lock_guard lock(m_mutex);
  return m_category;
}

bool AVAudioSession::setActive(bool active, NSErrorPtr *) {
  std::lock_guard lock(m_mutex);
  m_active = active;
  return true;
}

bool AVAudioSession::isActive() const {
  std::lock_guard lock(m_mutex);
  return m_active;
}

void AVAudioSession::setDelegate(const std::weak_ptr<AVAudioSessionDelegate> &delegate) {
  std::lock_guard lock(m_mutex);
  m_delegate = delegate;
}

std::shared_ptr<AVAudioSessionDelegate> AVAudioSession::delegate() const {
  std::lock_guard lock(m_mutex);
  return m_delegate.lock();
}

namespace platform {
void beginAudioInterruption() {
  const auto &session = AVAudioSession::sharedInstance();
  if (const auto delegate = session->delegate()) delegate->beginInterruption();
  pauseAllPlayers();
  session->setActive(false);
}

void endAudioInterruption(bool shouldResume) {
  if (const auto delegate = AVAudioSession::sharedInstance()->delegate())
    delegate->endInterruptionWithFlags(shouldResume ? AVAudioSessionInterruptionFlags_ShouldResume : 0u);
}

void changeAudioRoute(AVAudioSessionRouteChangeReason reason) {
  if (reason == AVAudioSessionRouteChangeReasonOldDeviceUnavailable) pauseAllPlayers();
  NSNotificationCenter::defaultCenter()->postNotificationName(AVAudioSessionRouteChangeNotification,
                                                              AVAudioSession::sharedInstance(),
                                                              {{AVAudioSessionRouteChangeReasonKey, reason}});
}

void resetMediaServices() {
  // Only the players of before the reset fail, and only once the observers of the reset had their
  // turn (the players they make afterwards work).
  const auto before = livePlayers();
  NSNotificationCenter::defaultCenter()->postNotificationName(AVAudioSessionMediaServicesWereResetNotification,
                                                              AVAudioSession::sharedInstance());
  dispatch_async(dispatch_get_main_queue(), [before] {
    for (const auto &weak : before)
      if (const auto player = weak.lock())
        if (const auto item = player->currentItem()) item->failWithMediaServicesReset();
  });
}
} // namespace platform
