#include "Controllers/Player/MPMusicPlayerController+SPI.h"

int spi_playbackSpeed(const MPMusicPlayerController &controller) { return controller.playbackSpeed(); }

void setSpi_playbackSpeed(MPMusicPlayerController &controller, int speed) { controller.setPlaybackSpeed(speed); }
