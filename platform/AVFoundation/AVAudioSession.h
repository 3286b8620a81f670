#pragma once
// The application's audio session: the category that says how its sound mixes with others' and
// whether it is active. Playback on this desktop is not mixed by category, so the session only
// keeps what the application asked for; the media engine reads it.

#include "Foundation/NSError.h"

#include <QString>

#include <memory>
#include <mutex>

inline const QString AVAudioSessionCategoryAmbient = QStringLiteral("AVAudioSessionCategoryAmbient");
inline const QString AVAudioSessionCategorySoloAmbient = QStringLiteral("AVAudioSessionCategorySoloAmbient");
inline const QString AVAudioSessionCategoryPlayback = QStringLiteral("AVAudioSessionCategoryPlayback");

class AVAudioSession {
public:
  static const std::shared_ptr<AVAudioSession> &sharedInstance();

  // NO with an error for a category the platform does not know.
  bool setCategory(const QString &category, NSErrorPtr *error = nullptr);
  QString category() const;
  bool setActive(bool active, NSErrorPtr *error = nullptr);
  bool isActive() const;

private:
  mutable std::mutex m_mutex;
  QString m_category = AVAudioSessionCategorySoloAmbient;
  bool m_active = false;
};
