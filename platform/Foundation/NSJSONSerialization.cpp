#include "NSJSONSerialization.h"

#include "NSData.h"
#include "NSNull.h"

#include <QLocale>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <limits>
#include <map>
#include <vector>

namespace {

constexpr int kMaxDepth = 512;

NSErrorPtr jsonError(const QString &reason) {
  return NSError::errorWithDomain(
      NSCocoaErrorDomain, NSPropertyListReadCorruptError,
      {{NSLocalizedDescriptionKey, QStringLiteral("The data couldn't be read because it isn't in the correct format.")},
       {NSLocalizedFailureReasonErrorKey, reason},
       {NSDebugDescriptionErrorKey, reason}});
}

// Texts lately read, by their bytes: object keys repeat from one object to the next, and so do many
// short values (states, roles, names). A text found here shares the earlier one's storage instead
// of being decoded and stored again. Slots keep the latest texts of their hash, so the table stays
// as small as the document makes it, whatever the document holds.
class RecentTexts {
public:
  RecentTexts(qsizetype documentSize, qsizetype bytesPerSlot, size_t mostSlots, qsizetype longest)
      : m_longest(longest) {
    m_size = 16;
    while (m_size < mostSlots && qsizetype(m_size) * bytesPerSlot < documentSize)
      m_size *= 2;
  }

  // The text of plain ASCII bytes (no escapes); an empty one is null, as the general path leaves it.
  QString text(const char *bytes, qsizetype size) {
    if (size == 0) return QString();
    if (size > m_longest) return QString::fromLatin1(bytes, size);
    if (m_slots.empty()) m_slots.resize(m_size);
    const size_t hash = quickHash(bytes, size);
    // Two slots a hash: the latest text first, the one before it second.
    const size_t first = hash & (m_size - 1);
    if (m_slots[first].holds(bytes, size, hash)) return m_slots[first].text;
    if (m_slots[first ^ 1].holds(bytes, size, hash)) return m_slots[first ^ 1].text;
    m_slots[first ^ 1] = std::move(m_slots[first]);
    m_slots[first] = {bytes, size, hash, QString::fromLatin1(bytes, size)};
    return m_slots[first].text;
  }

private:
  // Every byte of a text up to 32 bytes takes part; a collision only costs a new text.
  static size_t quickHash(const char *bytes, qsizetype size) {
    uint64_t words[4] = {};
    if (size < 8) {
      std::memcpy(words, bytes, size_t(size));
    } else {
      std::memcpy(&words[0], bytes, 8);
      std::memcpy(&words[1], bytes + size - 8, 8);
      if (size > 16) {
        std::memcpy(&words[2], bytes + 8, 8);
        std::memcpy(&words[3], bytes + size - 16, 8);
      }
    }
    uint64_t h = uint64_t(size) * 0x9E3779B97F4A7C15ULL;
    for (const uint64_t word : words)
      h = (h ^ word) * 0xC2B2AE3D27D4EB4FULL;
    return size_t(h ^ (h >> 31));
  }

  struct Slot {
    const char *bytes = nullptr;
    qsizetype size = 0;
    size_t hash = 0;
    QString text;
    bool holds(const char *other, qsizetype otherSize, size_t otherHash) const {
      return size == otherSize && hash == otherHash && std::memcmp(bytes, other, size_t(size)) == 0;
    }
  };
  qsizetype m_longest;
  size_t m_size;
  std::vector<Slot> m_slots;
};

class Parser {
public:
  Parser(const QByteArray &data)
      : p(data.constData()), begin(data.constData()), end(data.constData() + data.size()),
        keys(data.size(), 512, 256, 64), values(data.size(), 64, 1024, 32) {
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
  RecentTexts keys;
  RecentTexts values;
  using Members = std::vector<std::pair<const QString, QVariant>>;
  // One list a depth, kept from object to object (a deque keeps each in place as it grows).
  std::deque<Members> memberLists;
  std::deque<std::vector<QVariant>> elementLists;
  // The plain keys of the last object at each depth, by place: objects side by side in an array
  // mostly have the same keys in the same order, and a key found there is taken without hashing.
  struct KnownKey {
    const char *bytes = nullptr; // in the document, which outlives the parse
    qsizetype size = 0;
    QString text;
  };
  std::deque<std::vector<KnownKey>> knownKeys;

  std::vector<QVariant> &elementsAt(int depth) {
    if (elementLists.size() <= size_t(depth)) elementLists.resize(size_t(depth) + 1);
    std::vector<QVariant> &elements = elementLists[size_t(depth)];
    elements.clear();
    return elements;
  }

  static QVariantList listOf(std::vector<QVariant> &elements) {
    QVariantList list;
    list.reserve(qsizetype(elements.size()));
    for (QVariant &element : elements)
      list.append(std::move(element));
    elements.clear();
    return list;
  }

  Members &membersAt(int depth) {
    if (memberLists.size() <= size_t(depth)) memberLists.resize(size_t(depth) + 1);
    Members &members = memberLists[size_t(depth)];
    members.clear();
    return members;
  }

  // A repeated key keeps its last value. The map takes the first of each key and leaves a later
  // one where it was, still holding its value.
  static std::map<QString, QVariant> mapOf(Members &members) {
    std::map<QString, QVariant> map(std::make_move_iterator(members.begin()), std::make_move_iterator(members.end()));
    if (map.size() != members.size())
      for (auto &member : members)
        if (member.second.isValid()) map.insert_or_assign(member.first, std::move(member.second));
    members.clear();
    return map;
  }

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
      return QVariant(s);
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
    skipSpace();
    if (p < end && *p == '}') {
      ++p;
      return QVariantMap();
    }
    // The members are gathered first: a map made from them in one go takes those in key order
    // (the usual case) with the fewest comparisons.
    Members &members = membersAt(depth);
    if (knownKeys.size() <= size_t(depth)) knownKeys.resize(size_t(depth) + 1);
    for (;;) {
      skipSpace();
      if (p == end || *p != '"') return fail(QStringLiteral("No string key for value in object"));
      QString key;
      if (!takeKnownKey(depth, members.size(), &key)) {
        const char *start = p + 1;
        if (!parseKey(&key)) return {};
        keepKnownKey(depth, members.size(), start, key);
      }
      skipSpace();
      if (p == end || *p != ':') return fail(QStringLiteral("No value for key in object"));
      ++p;
      QVariant value = parseValue(depth + 1);
      if (!value.isValid()) return {};
      members.emplace_back(std::move(key), std::move(value));
      skipSpace();
      if (p < end && *p == ',') {
        ++p;
        continue;
      }
      if (p < end && *p == '}') {
        ++p;
        return QVariantMap(mapOf(members));
      }
      return fail(QStringLiteral("Badly formed object"));
    }
  }

  QVariant parseArray(int depth) {
    ++p; // [
    skipSpace();
    if (p < end && *p == ']') {
      ++p;
      return QVariantList();
    }
    // Gathered first, so that the list is made at its size once rather than grown element by element.
    std::vector<QVariant> &elements = elementsAt(depth);
    for (;;) {
      QVariant value = parseValue(depth + 1);
      if (!value.isValid()) return {};
      elements.push_back(std::move(value));
      skipSpace();
      if (p < end && *p == ',') {
        ++p;
        continue;
      }
      if (p < end && *p == ']') {
        ++p;
        return listOf(elements);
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
    if (integral) {
      // Up to 18 digits always fit; longer ones take the checked conversion below.
      const bool negative = *start == '-';
      if (p - start - negative <= 18) {
        long long n = 0;
        for (const char *q = start + negative; q < p; ++q)
          n = n * 10 + (*q - '0');
        return negative ? -n : n;
      }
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

  // Plain printable ASCII up to the closing quote, without escapes: what almost every key and
  // most values are.
  static bool isPlain(char c) { return uchar(c) >= 0x20 && uchar(c) < 0x80 && c != '"' && c != '\\'; }
  // Past the plain bytes from `q`, eight at a time while a whole word is plain.
  const char *skipPlain(const char *q) const {
    constexpr uint64_t ones = 0x0101010101010101ULL;
    constexpr uint64_t highs = 0x8080808080808080ULL;
    const auto hasZeroByte = [](uint64_t v) { return (v - ones) & ~v; };
    while (end - q >= 8) {
      uint64_t word;
      std::memcpy(&word, q, 8);
      // A quote, a backslash, a control byte (below 0x20) or a byte of a longer UTF-8 sequence.
      if ((hasZeroByte(word ^ (ones * '"')) | hasZeroByte(word ^ (ones * '\\')) | (word - ones * 0x20) | word) & highs)
        break;
      q += 8;
    }
    while (q < end && isPlain(*q))
      ++q;
    return q;
  }

  bool parseKey(QString *out) { return parseString(out, keys); }

  // At the opening quote: the key the last object at this depth had at this place, if the same
  // bytes follow up to a closing quote (they hold no escape, or the key would not be kept).
  bool takeKnownKey(int depth, size_t place, QString *out) {
    const std::vector<KnownKey> &known = knownKeys[size_t(depth)];
    if (place >= known.size() || !known[place].bytes) return false;
    const KnownKey &key = known[place];
    if (end - p < key.size + 2 || p[key.size + 1] != '"' || std::memcmp(p + 1, key.bytes, size_t(key.size)) != 0)
      return false;
    *out = key.text;
    p += key.size + 2;
    return true;
  }

  // A key read from `start` up to its closing quote (just before p): kept only when it was plain
  // ASCII, the one case where it has as many characters as bytes.
  void keepKnownKey(int depth, size_t place, const char *start, const QString &key) {
    std::vector<KnownKey> &known = knownKeys[size_t(depth)];
    if (known.size() <= place) known.resize(place + 1);
    const qsizetype size = p - 1 - start;
    if (size == key.size())
      known[place] = {start, size, key};
    else
      known[place] = {};
  }
  bool parseString(QString *out) { return parseString(out, values); }

  bool parseString(QString *out, RecentTexts &recent) {
    ++p; // opening quote
    const char *plain = p;
    p = skipPlain(p);
    if (p < end && *p == '"') {
      *out = recent.text(plain, p - plain);
      ++p;
      return true;
    }
    QString result;
    // The unescaped bytes since the last escape, decoded as one run.
    const char *run = plain;
    bool ascii = true;
    auto flush = [&](const char *to) -> bool {
      if (to == run) return true;
      if (ascii) {
        result += QLatin1String(run, to - run);
        return true;
      }
      const QByteArray bytes = QByteArray::fromRawData(run, to - run);
      QString piece = QString::fromUtf8(bytes);
      // Invalid UTF-8 decodes to U+FFFD; the round trip tells.
      if (piece.toUtf8() != bytes) return false;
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
