#pragma once
// Application string additions.

#include <QString>

namespace ED {

// The person ID of a store account ID: the lower-case hexadecimal SHA-256 of its UTF-8 bytes,
// kept per distinct account ID for the process.
QString personIDFromDSID(const QString &dsid);

} // namespace ED
