#pragma once

#include <QString>

namespace coredata {
// Whether two texts are one value as the store compares them: a null text is nil, and texts that
// differ in UTF-16 may still be one text in UTF-8. What valuesEqual answers for two texts, without
// wrapping them.
bool textsEqual(const QString &a, const QString &b);
} // namespace coredata
