#pragma once
// The music player controller's own playback speed, reached by name. Nothing calls these yet.

#include "MediaPlayer/MPMusicPlayerController.h"

int spi_playbackSpeed(const MPMusicPlayerController &controller);
void setSpi_playbackSpeed(MPMusicPlayerController &controller, int speed);
