#include "MediaPlayer/MPMusicPlayerController.h"

MPMusicPlayerControllerPtr MPMusicPlayerController::applicationMusicPlayer() {
  static const auto player = std::make_shared<MPMusicPlayerController>();
  return player;
}

MPMusicPlayerControllerPtr MPMusicPlayerController::systemMusicPlayer() {
  static const auto player = std::make_shared<MPMusicPlayerController>();
  return player;
}
