#pragma once
// Checks for names from outside (identifiers, plist entries, URLs) that become file paths under a
// service's folder.

#include <QString>

namespace platform {

// A name that may become one path component: not empty, no '/', no "..", no NUL, and short
// enough for a file name (at most 200 bytes in UTF-8, leaving room for suffixes).
bool isSafePathComponent(const QString &name);

// True when `path` (which need not exist yet) lies inside `root` once the symbolic links of its
// existing part and of the root are resolved.
bool pathResolvesUnder(const QString &path, const QString &root);

} // namespace platform
