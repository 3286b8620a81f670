#include "NSString.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QVarLengthArray>

#include <cstring>

#include <optional>

namespace {

// Legal in a URL without escaping (the unreserved and reserved characters of RFC 2396).
bool isLegalURLCharacter(char32_t c) {
  if (c >= 0x80) return false;
  const char ch = static_cast<char>(c);
  if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) return true;
  return ch != '\0' && std::strchr("-_.!~*'();/?:@&=+$,", ch) != nullptr;
}

// The bytes of one code point in the encoding; nothing when it cannot be written there.
std::optional<QByteArray> encodeCodePoint(char32_t c, NSStringEncoding encoding) {
  if (c >= 0xD800 && c <= 0xDFFF) return std::nullopt; // an unpaired surrogate
  switch (encoding) {
  case NSASCIIStringEncoding:
    if (c >= 0x80) return std::nullopt;
    return QByteArray(1, static_cast<char>(c));
  case NSISOLatin1StringEncoding:
    if (c > 0xFF) return std::nullopt;
    return QByteArray(1, static_cast<char>(c));
  default: return QString::fromUcs4(&c, 1).toUtf8();
  }
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. Appended to `out`;
// false (with part of it appended) when the bytes are not UTF-8.
bool appendUTF8(QString &out, QByteArrayView bytes) {
  for (qsizetype i = 0; i < bytes.size();) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    int extra;
    char32_t c, minimum;
    if (b0 < 0x80)
      extra = 0, c = b0, minimum = 0;
    else if ((b0 & 0xE0) == 0xC0)
      extra = 1, c = b0 & 0x1F, minimum = 0x80;
    else if ((b0 & 0xF0) == 0xE0)
      extra = 2, c = b0 & 0x0F, minimum = 0x800;
    else if ((b0 & 0xF8) == 0xF0)
      extra = 3, c = b0 & 0x07, minimum = 0x10000;
    else
      return false;
    if (i + extra >= bytes.size()) return false; // cut short
    for (int k = 1; k <= extra; ++k) {
      const auto b = static_cast<unsigned char>(bytes[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      c = (c << 6) | (b & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    out += QChar::fromUcs4(c);
    i += extra + 1;
  }
  return true;
}

// The bytes decoded in the encoding, appended to `out`; false when they are not of it.
bool appendDecodedBytes(QString &out, QByteArrayView bytes, NSStringEncoding encoding) {
  switch (encoding) {
  case NSASCIIStringEncoding:
    for (const char b : bytes) {
      if (static_cast<unsigned char>(b) >= 0x80) return false;
    }
    out += QLatin1String(bytes.data(), bytes.size());
    return true;
  case NSISOLatin1StringEncoding: out += QLatin1String(bytes.data(), bytes.size()); return true;
  default: return appendUTF8(out, bytes);
  }
}

int hexValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

template <typename KeepFn> QString escape(const QString &text, NSStringEncoding encoding, KeepFn keep) {
  if (text.isNull()) return {};
  QString out = QStringLiteral("");
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size();) {
    char32_t c = text[i].unicode();
    qsizetype length = 1;
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text[i], text[i + 1]);
      length = 2;
    }
    if (keep(c)) {
      out += QStringView(text).mid(i, length);
    } else {
      const std::optional<QByteArray> bytes = encodeCodePoint(c, encoding);
      if (!bytes) return {};
      for (const char b : *bytes)
        out += QString::asprintf("%%%02X", static_cast<unsigned char>(b));
    }
    i += length;
  }
  return out;
}

} // namespace

namespace NSString {

QString stringByAddingPercentEscapes(const QString &text, const QString &leaveUnescaped, const QString &legalToEscape,
                                     NSStringEncoding encoding) {
  const QList<uint> leave = leaveUnescaped.toUcs4(), extra = legalToEscape.toUcs4();
  return escape(text, encoding, [&](char32_t c) {
    if (leave.contains(c)) return true;
    return isLegalURLCharacter(c) && !extra.contains(c);
  });
}

QString stringByAddingPercentEncodingWithAllowedCharacters(const QString &text, const NSCharacterSet &allowed) {
  return escape(text, NSUTF8StringEncoding, [&](char32_t c) { return allowed.longCharacterIsMember(c); });
}

QString stringByReplacingPercentEscapesUsingEncoding(const QString &text, NSStringEncoding encoding) {
  if (text.isNull()) return {};
  const qsizetype n = text.size();
  qsizetype i = text.indexOf(u'%');
  // Most texts have no escape at all; the rest are copied a run of plain characters at a time.
  if (i < 0) return text;
  QString out;
  out.reserve(n);
  out += QStringView(text).left(i);
  // The bytes of consecutive escapes make one sequence, ended by the first plain character.
  QVarLengthArray<char, 64> pending;
  auto flush = [&] {
    const bool ok = appendDecodedBytes(out, QByteArrayView(pending.data(), pending.size()), encoding);
    pending.clear();
    return ok;
  };
  while (i < n) {
    if (text[i] != u'%') {
      if (!flush()) return {};
      qsizetype next = text.indexOf(u'%', i);
      if (next < 0) next = n;
      out += QStringView(text).mid(i, next - i);
      i = next;
      continue;
    }
    if (i + 2 >= n) return {}; // "%" without two hex digits
    const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return {};
    pending.append(static_cast<char>(high * 16 + low));
    i += 3;
  }
  return flush() ? out : QString();
}

} // namespace NSString
