#pragma once
// Hexadecimal text of bytes and back, and the SHA-1 and MD5 digests of a buffer as hexadecimal text.

#include <QByteArray>
#include <QString>

namespace QV {

// Lower-case, two characters per byte; empty data gives the empty string.
QString hexString(const QByteArray &data);
// 40 lower-case hexadecimal characters.
QString sha1(const QByteArray &data);
// 32 upper-case hexadecimal characters; a null QString for empty data.
QString md5(const QByteArray &data);
// The bytes the text spells, two digits (either case) per byte, an odd last character ignored; a
// null QByteArray when a pair is not two hexadecimal digits. The text must not be null.
QByteArray qvDataFromHexString(const QString &hexString);

} // namespace QV
