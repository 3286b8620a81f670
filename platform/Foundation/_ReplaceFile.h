#pragma once
// Replacing a file's bytes whole: a temporary file beside it, renamed over it, so that a reader or
// a crash finds the old bytes or the new ones, never a part.

#include <QByteArray>

namespace platform {

// 0, or the errno of the step that failed (the file is then as it was). `flush` forces the new
// bytes to the disk before the rename, so that a power loss keeps them too; without it a power
// loss may bring back the old bytes (never a part of either).
int replaceFile(const QByteArray &nativePath, const QByteArray &bytes, bool flush);

} // namespace platform
