#include "Controllers/Store/EDStoreAVPlayer.h"

#include "Device/QVDevice.h"

NSUInteger EDStoreAVPlayer::supportedInterfaceOrientations() const { return QVDeviceIsPadIdiom() ? 30 : 26; }

void EDStoreAVPlayer::viewDidLoad() {
  moviePlayer()->setControlStyle(MPMovieControlStyleFullscreen);
  MPMoviePlayerViewController::viewDidLoad();
}
