#pragma once
// The device's closed-captioning setting (Settings > Accessibility > Subtitles & Captioning).

#include <QString>

bool UIAccessibilityIsClosedCaptioningEnabled();
// Posted on the default centre when the setting changes.
inline const QString UIAccessibilityClosedCaptioningStatusDidChangeNotification =
    QStringLiteral("UIAccessibilityClosedCaptioningStatusDidChangeNotification");

namespace platform {
// Tests and the host: the user changes the setting (main thread); posts the notification when the
// value changes.
void setClosedCaptioningEnabled(bool enabled);
} // namespace platform
