#pragma once
// The device's settings that the platform's services read: a property-list dictionary in
// Library/DeviceSettings.plist under the data folder, written by whoever sets up the device (a
// test, a demo). Flat keys: "restrictions.<name>" (integers, 1 = allowed) and
// "contacts.nameOrder" ("firstLast" or "lastFirst"). A missing file means the defaults.

#include "Foundation/NSError.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace platform {

// Settings files are read only up to this size.
inline constexpr qint64 kDeviceSettingsMaxBytes = 256 * 1024;

QString deviceSettingsPath();
// The settings of the current data folder; empty (and the fault logged once) when the file is
// unreadable.
QVariantMap readDeviceSettings();
// The same, but nullopt with the fault (not logged) when the file is there and unreadable, too
// large or no dictionary: for settings that must not read a broken file as the defaults.
[[nodiscard]] std::optional<QVariantMap> readDeviceSettingsIfReadable(NSErrorPtr *error = nullptr);

} // namespace platform
