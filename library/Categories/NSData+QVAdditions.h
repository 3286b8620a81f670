#pragma once
// Base64 text for binary data, raw DEFLATE compression, and the dump of an error with its
// detailed sub-errors.

#include "Foundation/NSError.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace QV {

// White space and "=" anywhere are skipped; any other character outside the alphabet, a lone
// trailing symbol or a non-ASCII text give nothing.
std::optional<QByteArray> dataWithBase64EncodedString(const QString &text);
QString base64Encoding(const QByteArray &data);

// Raw DEFLATE (no header or checksum). Inflation stops with nothing past this many bytes.
inline constexpr qsizetype QVGzipInflateLimit = 64 * 1024 * 1024;
[[nodiscard]] std::optional<QByteArray> gzipInflate(const QByteArray &data);
[[nodiscard]] std::optional<QByteArray> gzipDeflate(const QByteArray &data);

// The error, its texts and user info, then each detailed sub-error the same way, to the log.
void logRecursively(const NSErrorPtr &error);

} // namespace QV
