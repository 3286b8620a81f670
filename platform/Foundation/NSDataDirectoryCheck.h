#pragma once
// Whether a data folder can serve the application, asked once at start before anything is stored.

#include <QString>

namespace platform {

// Makes `path` and the folders under it and checks that files can be written there. False, with
// `reason` saying why in a few words, when the folder cannot serve (a file, a read-only place).
bool prepareDataDirectory(const QString &path, QString *reason);

} // namespace platform
