#pragma once
// Spoken texts of the library's table ("QVAccessibility"), numbers and durations for speech,
// frames in screen coordinates and the guarded block. Main thread.

#include "CoreGraphics/CGGeometry.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class UIView;

// The text for the key in the library's table; null when the table has no entry.
QString QVAccessibilityLocalizedString(const QString &key);
// The table's format for the key filled with the values in order (%@, %1$@, ...); null when the
// table has no entry.
QString QVAccessibilityLocalizedFormat(const QString &key, const QStringList &values);
// The text for the key in the named table of spoken texts; nil when it has no entry.
QString QVAccessibilityStringFromTable(const QString &table, const QString &key);
// What a table answered for the key as a spoken text: nil for the key itself (the table has no
// entry). The application's table goes through it too.
QString QVAccessibilityTableText(const QString &key, const QString &answer);
// The format filled with the values in order; nil for a nil format.
QString QVAccessibilityStringWithFormat(const QString &format, const QStringList &values);

// `value` (0.25 for 25 %) as a percentage, with at most `maximumFractionDigits`.
QString QVAccessibilityPercentString(float value, unsigned maximumFractionDigits);

// The non-empty values in order, separated by ", "; null when none is.
QString QVAccessibilityJoinStrings(const QStringList &values);

// A duration in seconds (floored) as hours, minutes and seconds for speech, through the
// library's table ("minutes.singular.seconds.plural", ...).
QString QVAccessibilityDurationString(double seconds);

// `rect` in `view`'s coordinates, in screen coordinates, as an accessibility frame is; the zero
// rectangle without a view.
CGRect QVAccessibilityConvertRectToScreen(const CGRect &rect, const std::shared_ptr<const UIView> &view);

// Runs the block; an exception it raises is logged ("Caught exception ...") and the caller goes
// on.
void QVAccessibilityPerformSafely(const std::function<void()> &block);
