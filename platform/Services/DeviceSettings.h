#pragma once
// The device's settings that the platform's services read: a property-list dictionary in
// Library/DeviceSettings.plist under the data folder, written by whoever sets up the device (a
// test, a demo). Flat keys: "restrictions.<name>" (integers, 1 = allowed) and
// "contacts.nameOrder" ("firstLast" or "lastFirst"). A missing file means the defaults.

#include <QString>
#include <QVariantMap>

namespace platform {

// Settings files are read only up to this size.
inline constexpr qint64 kDeviceSettingsMaxBytes = 256 * 1024;

QString deviceSettingsPath();
// The settings of the current data folder; empty (and the fault logged once) when the file is
// unreadable.
QVariantMap readDeviceSettings();

} // namespace platform
