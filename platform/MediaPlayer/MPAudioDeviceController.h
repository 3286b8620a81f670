#pragma once
// The audio routes of the device: whether wireless routes can be picked and whether one is in use.
// This machine has none of its own; the platform's route setting (and tests) set them, and each
// change is posted. Main thread.

#include <QString>

inline const QString MPVolumeViewWirelessRoutesAvailableDidChangeNotification =
    QStringLiteral("MPVolumeViewWirelessRoutesAvailableDidChangeNotification");
inline const QString MPAudioDeviceControllerWirelessRoutePickedDidChangeNotification =
    QStringLiteral("MPAudioDeviceControllerWirelessRoutePickedDidChangeNotification");

class MPAudioDeviceController {
public:
  bool wirelessRouteIsPicked() const { return wirelessRoutePicked(); }

  static bool wirelessRoutesAvailable();
  // Posts MPVolumeViewWirelessRoutesAvailableDidChangeNotification when the answer changes.
  static void setWirelessRoutesAvailable(bool available);
  static bool wirelessRoutePicked();
  // Posts MPAudioDeviceControllerWirelessRoutePickedDidChangeNotification when the answer changes.
  static void setWirelessRoutePicked(bool picked);
};
