#pragma once
// The SHA-256 digest of data.

#include "Foundation/NSDataDigest.h"

#include <QByteArray>

namespace ED {
// 32 bytes.
inline QByteArray SHA256Hash(const QByteArray &data) { return NSDataDigest::SHA256(data); }
} // namespace ED
