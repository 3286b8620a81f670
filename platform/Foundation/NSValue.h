#pragma once
// What every value (a QVariant) answers to the messages all platform objects share.

#include "NSObjCRuntime.h"

#include <QString>
#include <QVariant>

// The value's description, as "%@" prints it: nil "(null)", NSNull "<null>", strings themselves,
// numbers as NSNumber::stringValue, dates as NSDate::description, data "<0102abcd 0e>", errors
// and index paths their description, arrays "(\n    a,\n    b\n)" and dictionaries
// "{\n    key = value;\n}" (texts quoted there when they hold more than letters, digits and
// "_$/:.-"). Any other kind prints through its registered QString converter, or as "<TypeName>".
QString NSDescription(const QVariant &value);

// The platform's compare: between two values of one kind: numbers by value, strings literally,
// dates by time; NSOrderedSame for values of kinds that do not compare.
NSComparisonResult NSCompareValues(const QVariant &a, const QVariant &b);
