#include "NSJSONSerialization.h"

#include "NSData.h"
#include "NSNull.h"

#include <QLocale>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <limits>

namespace {

constexpr int kMaxDepth = 512;

NSErrorPtr jsonError(const QString &reason) {
  return NSError::errorWithDomain(
      NSCocoaErrorDomain, NSPropertyListReadCorruptError,
      {{NSLocalizedDescriptionKey, QStringLiteral("The data couldn't be read because it isn't in the correct format.")},
       {NSLocalizedFailureReasonErrorKey, reason},
       {NSDebugDescriptionErrorKey, reason}});
}

class Parser {
public:
  Parser(const QByteArray &data) : p(data.constData()), begin(data.constData()), end(data.constData() + data.size()) {
    if (end - p >= 3 && uchar(p[0]) == 0xEF && uchar(p[1]) == 0xBB && uchar(p[2]) == 0xBF) p += 3;
  }

  QVariant parseDocument(bool fragments) {
    skipSpace();
    if (p == end) return fail(QStringLiteral("Unexpected end of file during JSON parse."));
    if (!fragments && *p != '{' && *p != '[') {
      return fail(
          QStringLiteral("JSON text did not start with array or object and option to allow fragments not set."));
    }
    QVariant v = parseValue(0);
    if (!v.isValid()) return {};
    skipSpace();
    if (p != end) return fail(QStringLiteral("Garbage at end."));
    return v;
  }

  QString reason;

private:
  const char *p;
  const char *begin;
  const char *end;

  QVariant fail(const QString &why) {
    if (reason.isEmpty()) {
      int line = 1;
      const char *lineStart = begin;
      for (const char *q = begin; q < p && q < end; ++q) {
        if (*q == '\n') {
          ++line;
          lineStart = q + 1;
        }
      }
      reason = QStringLiteral("%1 around line %2, column %3.").arg(why).arg(line).arg(p - lineStart);
    }
    return {};
  }

  bool failed(const QString &why) {
    fail(why);
    return false;
  }

  void skipSpace() {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
      ++p;
  }

  bool literal(const char *word) {
    const char *q = p;
    for (const char *w = word; *w; ++w, ++q) {
      if (q == end || *q != *w) return false;
    }
    p = q;
    return true;
  }

  QVariant parseValue(int depth) {
    if (depth > kMaxDepth) return fail(QStringLiteral("Too many nested arrays or dictionaries"));
    skipSpace();
    if (p == end) return fail(QStringLiteral("Unexpected end of file during JSON parse."));
    switch (*p) {
    case '{': return parseObject(depth);
    case '[': return parseArray(depth);
    case '"': {
      QString s;
      if (!parseString(&s)) return {};
      return s;
    }
    case 't':
      if (literal("true")) return true;
      break;
    case 'f':
      if (literal("false")) return false;
      break;
    case 'n':
      if (literal("null")) return NSNull::null();
      break;
    default:
      if (*p == '-' || (*p >= '0' && *p <= '9')) return parseNumber();
      break;
    }
    return fail(QStringLiteral("Invalid value"));
  }

  QVariant parseObject(int depth) {
    ++p; // {
    QVariantMap map;
    skipSpace();
    if (p < end && *p == '}') {
      ++p;
      return map;
    }
    for (;;) {
      skipSpace();
      if (p == end || *p != '"') return fail(QStringLiteral("No string key for value in object"));
      QString key;
      if (!parseString(&key)) return {};
      skipSpace();
      if (p == end || *p != ':') return fail(QStringLiteral("No value for key in object"));
      ++p;
      QVariant value = parseValue(depth + 1);
      if (!value.isValid()) return {};
      map.insert(key, value);
      skipSpace();
      if (p < end && *p == ',') {
        ++p;
        continue;
      }
      if (p < end && *p == '}') {
        ++p;
        return map;
      }
      return fail(QStringLiteral("Badly formed object"));
    }
  }

  QVariant parseArray(int depth) {
    ++p; // [
    QVariantList list;
    skipSpace();
    if (p < end && *p == ']') {
      ++p;
      return list;
    }
    for (;;) {
      QVariant value = parseValue(depth + 1);
      if (!value.isValid()) return {};
      list.append(value);
      skipSpace();
      if (p < end && *p == ',') {
        ++p;
        continue;
      }
      if (p < end && *p == ']') {
        ++p;
        return list;
      }
      return fail(QStringLiteral("Badly formed array"));
    }
  }

  QVariant parseNumber() {
    const char *start = p;
    if (*p == '-') ++p;
    if (p == end || !(*p >= '0' && *p <= '9')) return fail(QStringLiteral("Invalid number"));
    if (*p == '0') {
      ++p;
    } else {
      while (p < end && *p >= '0' && *p <= '9')
        ++p;
    }
    bool integral = true;
    if (p < end && *p == '.') {
      integral = false;
      ++p;
      if (p == end || !(*p >= '0' && *p <= '9')) return fail(QStringLiteral("Invalid number"));
      while (p < end && *p >= '0' && *p <= '9')
        ++p;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
      integral = false;
      ++p;
      if (p < end && (*p == '+' || *p == '-')) ++p;
      if (p == end || !(*p >= '0' && *p <= '9')) return fail(QStringLiteral("Invalid number"));
      while (p < end && *p >= '0' && *p <= '9')
        ++p;
    }
    const QByteArray text(start, p - start);
    bool ok = false;
    if (integral) {
      const qlonglong n = text.toLongLong(&ok);
      if (ok) return n;
      if (text[0] != '-') {
        const qulonglong u = text.toULongLong(&ok);
        if (ok) return u;
      }
    }
    const double d = text.toDouble(&ok);
    if (!ok || !std::isfinite(d)) return fail(QStringLiteral("Number wound up as NaN or infinity"));
    return d;
  }

  static int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool readHex4(char16_t *out) {
    if (end - p < 4) return false;
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = hexValue(p[i]);
      if (h < 0) return false;
      v = v * 16 + unsigned(h);
    }
    p += 4;
    *out = char16_t(v);
    return true;
  }

  bool parseString(QString *out) {
    ++p; // opening quote
    QString result;
    // The unescaped bytes since the last escape, decoded as one run.
    const char *run = p;
    bool ascii = true;
    auto flush = [&](const char *to) -> bool {
      if (to == run) return true;
      const QByteArray bytes = QByteArray::fromRawData(run, to - run);
      QString piece = QString::fromUtf8(bytes);
      // Invalid UTF-8 decodes to U+FFFD; the round trip tells (plain ASCII is always valid).
      if (!ascii && piece.toUtf8() != bytes) return false;
      result += piece;
      ascii = true;
      return true;
    };
    while (p < end) {
      const char c = *p;
      if (c == '"') {
        const char *to = p++;
        if (!flush(to)) return failed(QStringLiteral("Unable to convert data to string"));
        *out = result;
        return true;
      }
      if (uchar(c) < 0x20) return failed(QStringLiteral("Unescaped control character"));
      if (c != '\\') {
        if (uchar(c) >= 0x80) ascii = false;
        ++p;
        continue;
      }
      if (!flush(p)) return failed(QStringLiteral("Unable to convert data to string"));
      ++p;
      if (p == end) break;
      const char e = *p++;
      switch (e) {
      case '"': result += u'"'; break;
      case '\\': result += u'\\'; break;
      case '/': result += u'/'; break;
      case 'b': result += u'\b'; break;
      case 'f': result += u'\f'; break;
      case 'n': result += u'\n'; break;
      case 'r': result += u'\r'; break;
      case 't': result += u'\t'; break;
      case 'u': {
        char16_t unit = 0;
        if (!readHex4(&unit)) return failed(QStringLiteral("Invalid unicode escape sequence"));
        if (QChar::isHighSurrogate(unit)) {
          char16_t low = 0;
          if (end - p < 2 || p[0] != '\\' || p[1] != 'u') {
            return failed(QStringLiteral("Missing low code point in surrogate pair"));
          }
          p += 2;
          if (!readHex4(&low) || !QChar::isLowSurrogate(low)) {
            return failed(QStringLiteral("Invalid low code point in surrogate pair"));
          }
          result += QChar(unit);
          result += QChar(low);
        } else if (QChar::isLowSurrogate(unit)) {
          return failed(QStringLiteral("Unpaired low code point in surrogate pair"));
        } else {
          result += QChar(unit);
        }
        break;
      }
      default: return failed(QStringLiteral("Invalid escape sequence"));
      }
      run = p;
    }
    return failed(QStringLiteral("Unterminated string"));
  }
};

class Writer {
public:
  Writer(NSUInteger options)
      : pretty(options & NSJSONWritingPrettyPrinted), escapeSlashes(!(options & NSJSONWritingWithoutEscapingSlashes)) {}

  bool write(const QVariant &v, int depth) {
    if (depth > kMaxDepth) return fail(QStringLiteral("Too many nested arrays or dictionaries"));
    if (NSNull::isNull(v)) {
      out += "null";
      return true;
    }
    switch (v.metaType().id()) {
    case QMetaType::QVariantMap: return writeObject(v.toMap(), depth);
    case QMetaType::QVariantHash: {
      QVariantMap sorted;
      const QVariantHash hash = v.toHash();
      for (auto it = hash.cbegin(); it != hash.cend(); ++it)
        sorted.insert(it.key(), it.value());
      return writeObject(sorted, depth);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: return writeArray(v.toList(), depth);
    case QMetaType::QString: writeString(v.toString()); return true;
    case QMetaType::Bool: out += v.toBool() ? "true" : "false"; return true;
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong: out += QByteArray::number(v.toLongLong()); return true;
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong: out += QByteArray::number(v.toULongLong()); return true;
    case QMetaType::Float:
    case QMetaType::Double: {
      const double d = v.toDouble();
      if (!std::isfinite(d)) return fail(QStringLiteral("Invalid number value (NaN or infinity) in JSON write"));
      out += QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
      return true;
    }
    default: break;
    }
    return fail(
        QStringLiteral("Invalid type in JSON write (%1)").arg(QString::fromLatin1(v.isValid() ? v.typeName() : "nil")));
  }

  QByteArray out;
  QString reason;

private:
  bool pretty;
  bool escapeSlashes;

  bool fail(const QString &why) {
    if (reason.isEmpty()) reason = why;
    return false;
  }

  void newline(int depth) {
    if (!pretty) return;
    out += '\n';
    out += QByteArray(depth * 2, ' ');
  }

  bool writeObject(const QVariantMap &map, int depth) {
    out += '{';
    bool first = true;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
      if (!first) out += ',';
      first = false;
      newline(depth + 1);
      writeString(it.key());
      out += pretty ? " : " : ":";
      if (!write(it.value(), depth + 1)) return false;
    }
    if (!first) newline(depth);
    out += '}';
    return true;
  }

  bool writeArray(const QVariantList &list, int depth) {
    out += '[';
    bool first = true;
    for (const QVariant &e : list) {
      if (!first) out += ',';
      first = false;
      newline(depth + 1);
      if (!write(e, depth + 1)) return false;
    }
    if (!first) newline(depth);
    out += ']';
    return true;
  }

  void writeString(const QString &s) {
    out += '"';
    const QByteArray utf8 = s.toUtf8();
    for (const char c : utf8) {
      switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '/': out += escapeSlashes ? "\\/" : "/"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (uchar(c) < 0x20) {
          out += "\\u00";
          out += "0123456789abcdef"[(uchar(c) >> 4) & 0xF];
          out += "0123456789abcdef"[uchar(c) & 0xF];
        } else {
          out += c;
        }
      }
    }
    out += '"';
  }
};

bool isContainer(const QVariant &v) {
  const int id = v.metaType().id();
  return id == QMetaType::QVariantMap || id == QMetaType::QVariantHash || id == QMetaType::QVariantList ||
         id == QMetaType::QStringList;
}

} // namespace

QVariant NSJSONSerialization::JSONObjectWithData(const QByteArray &data, NSUInteger options, NSErrorPtr *error) {
  Parser parser(data);
  QVariant v = parser.parseDocument(options & NSJSONReadingFragmentsAllowed);
  if (!v.isValid()) NSSetError(error, jsonError(parser.reason));
  return v;
}

QByteArray NSJSONSerialization::dataWithJSONObject(const QVariant &object, NSUInteger options, NSErrorPtr *error) {
  if (!(options & NSJSONWritingFragmentsAllowed) && !isContainer(object)) {
    NSSetError(error, jsonError(QStringLiteral("Invalid top-level type in JSON write")));
    return {};
  }
  Writer writer(options);
  if (!writer.write(object, 0)) {
    NSSetError(error, jsonError(writer.reason));
    return {};
  }
  return writer.out;
}

bool NSJSONSerialization::isValidJSONObject(const QVariant &object) {
  if (!isContainer(object)) return false;
  Writer writer(0);
  return writer.write(object, 0);
}
