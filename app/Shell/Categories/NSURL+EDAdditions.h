#pragma once
// The query of a URL as a dictionary.

#include "Foundation/NSURL.h"

#include <QVariantMap>

#include <optional>

namespace ED {

// The decoded query split on "&" and each part on "=": the first piece is the key, the second
// its value (the null value without one); a later key wins. None for an empty or missing query.
std::optional<QVariantMap> queryParametersDictionary(const NSURL &url);

} // namespace ED
