#include "AVAudioSession.h"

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
