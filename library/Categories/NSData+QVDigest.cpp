#include "Categories/NSData+QVDigest.h"

#include "Foundation/NSDataDigest.h"
#include "Foundation/NSException.h"

namespace QV {

namespace {
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
} // namespace

QString hexString(const QByteArray &data) { return QString::fromLatin1(data.toHex()); }

QString sha1(const QByteArray &data) { return hexString(NSDataDigest::SHA1(data)); }

QString md5(const QByteArray &data) {
  if (data.isEmpty()) return {};
  // Fed in pieces of 64 KiB; the digest is that of the whole buffer.
  NSDataDigest digest(NSDigestAlgorithm::MD5);
  constexpr qsizetype kPiece = 65536;
  for (qsizetype offset = 0; offset < data.size(); offset += kPiece) {
    digest.update(data.constData() + offset, std::min(kPiece, data.size() - offset));
  }
  static const char kDigits[] = "0123456789ABCDEF";
  const QByteArray raw = digest.finish();
  QString text;
  text.reserve(raw.size() * 2);
  for (char byte : raw) {
    text += QLatin1Char(kDigits[(uchar(byte) >> 4) & 0xF]);
    text += QLatin1Char(kDigits[uchar(byte) & 0xF]);
  }
  return text;
}

QByteArray qvDataFromHexString(const QString &hexString) {
  if (hexString.isNull()) {
    NSException::raise(NSInternalInconsistencyException,
                       QStringLiteral("Invalid parameter not satisfying: %1").arg(QLatin1String("hexString != nil")));
  }
  const QByteArray utf8 = hexString.toUtf8();
  const qsizetype n = hexString.size() / 2;
  QByteArray bytes(n, Qt::Uninitialized);
  for (qsizetype i = 0; i < n; ++i) {
    // Positions of the UTF-8 text: a non-ASCII character never reads as a digit.
    const int high = 2 * i < utf8.size() ? hexDigit(utf8.at(2 * i)) : -1;
    const int low = 2 * i + 1 < utf8.size() ? hexDigit(utf8.at(2 * i + 1)) : -1;
    if (high < 0 || low < 0) return {};
    bytes[i] = char(high * 16 + low);
  }
  return n == 0 ? QByteArray("") : bytes;
}

} // namespace QV
