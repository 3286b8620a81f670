#include "MediaPlayer/MPAudioDeviceController.h"

#include "Foundation/NSNotificationCenter.h"

namespace {
bool MPAudioDeviceController_available = false;
bool MPAudioDeviceController_picked = false;

void MPAudioDeviceController_change(bool &state, bool value, const QString &notification) {
  if (state == value) return;
  state = value;
  NSNotificationCenter::defaultCenter()->postNotificationName(notification);
}
} // namespace

bool MPAudioDeviceController::wirelessRoutesAvailable() { return MPAudioDeviceController_available; }

void MPAudioDeviceController::setWirelessRoutesAvailable(bool available) {
  MPAudioDeviceController_change(MPAudioDeviceController_available, available,
                                 MPVolumeViewWirelessRoutesAvailableDidChangeNotification);
}

bool MPAudioDeviceController::wirelessRoutePicked() { return MPAudioDeviceController_picked; }

void MPAudioDeviceController::setWirelessRoutePicked(bool picked) {
  MPAudioDeviceController_change(MPAudioDeviceController_picked, picked,
                                 MPAudioDeviceControllerWirelessRoutePickedDidChangeNotification);
}
