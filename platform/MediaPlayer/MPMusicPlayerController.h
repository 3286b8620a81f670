#pragma once
// The system music player as far as the application reaches it: its own playback speed value
// (undocumented; 0 is normal). Main thread.

#include <memory>

class MPMusicPlayerController {
public:
  static std::shared_ptr<MPMusicPlayerController> applicationMusicPlayer();
  static std::shared_ptr<MPMusicPlayerController> systemMusicPlayer();

  int playbackSpeed() const { return m_playbackSpeed; }
  void setPlaybackSpeed(int speed) { m_playbackSpeed = speed; }

private:
  int m_playbackSpeed = 0;
};

using MPMusicPlayerControllerPtr = std::shared_ptr<MPMusicPlayerController>;
