#pragma once
// Whether a file lies inside a folder once links and ".." are resolved (the folder itself is not
// inside); NO for a file or folder that does not exist. The readers of outside content (web pages,
// previews) read only files that lie inside the application's folders.

#include <QString>

namespace platform {
bool isInsideFolder(const QString &path, const QString &folder);
} // namespace platform
