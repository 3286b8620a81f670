#pragma once
// DEFLATE through zlib: raw streams (no header, no checksum) and gzip files. Inflation stops with
// an error once the output would pass the caller's cap, so a small hostile input cannot fill the
// memory.

#include "NSError.h"

#include <QByteArray>

#include <optional>

class NSDataCompression {
public:
  // Level 9 and memory level 9 are what the cloud values use.
  [[nodiscard]] static std::optional<QByteArray> deflateRaw(const QByteArray &data, int level = 9, int memLevel = 9,
                                                            NSErrorPtr *error = nullptr);
  // A complete raw DEFLATE stream; a truncated, corrupt or wrapped (zlib, gzip) one is an error.
  [[nodiscard]] static std::optional<QByteArray> inflateRaw(const QByteArray &data, qsizetype maxOutput,
                                                            NSErrorPtr *error = nullptr);
  [[nodiscard]] static std::optional<QByteArray> gzip(const QByteArray &data, int level = 9,
                                                      NSErrorPtr *error = nullptr);
  [[nodiscard]] static std::optional<QByteArray> gunzip(const QByteArray &data, qsizetype maxOutput,
                                                        NSErrorPtr *error = nullptr);
};
