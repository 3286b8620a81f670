#pragma once
// String additions of the web API.

#include <QString>
#include <QVariant>

namespace LMR {

// Yes for nil, the null object, an empty text and a text of only white space and line breaks.
bool isEmptyString(const QVariant &value);
inline bool isEmptyString(const QString &text) { return text.trimmed().isEmpty(); }

} // namespace LMR
