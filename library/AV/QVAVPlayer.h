#pragma once
// The shared audio and video player, as the application shell reaches it. The media engine makes
// the player and installs it (setSharedPlayerFactory); until then sharedPlayer is null (said once
// in the log) and the shell's player commands do nothing.

#include <functional>
#include <memory>

class QVAVPlayer {
public:
  enum State { None = 0, Stopped = 1, Playing = 2, Paused = 3 };
  virtual ~QVAVPlayer() = default;

  static std::shared_ptr<QVAVPlayer> sharedPlayer();
  static void setSharedPlayerFactory(std::function<std::shared_ptr<QVAVPlayer>()> factory);

  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void stop() = 0;
  virtual void togglePlayPause() = 0;
  // A held fast seek (forward or backward) until endSeek.
  virtual void startSeek(bool forward) = 0;
  virtual void endSeek() = 0;
  virtual State state() const = 0;
};
