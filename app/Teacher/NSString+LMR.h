#pragma once
// Text helpers of the web-API layer.

#include <QString>
#include <QVariant>

namespace LMR {
// Absent, the null object, or only white space and line breaks.
bool isEmptyString(const QVariant &value);
inline bool isEmptyString(const QString &text) { return text.trimmed().isEmpty(); }
} // namespace LMR
