#include "NSPropertyListSerialization.h"

#include "NSData.h"
#include "NSDate.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <QXmlStreamReader>
#include <QtDebug>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

// Both formats are read and written here rather than through a general property-list library:
// strings and keys are counted (a NUL inside is a character), dates keep their whole range and
// empty scalar elements are refused.

namespace {

constexpr int kMaxDepth = 512;
// Without a caller's bound, a list may stand for this many objects per byte of it, and this many
// whatever its size: enough for any list written without shared containers.
constexpr quint64 kObjectsPerByte = 16;
constexpr quint64 kMinimumObjectBound = 65536;

struct ReadLimits {
  int maxDepth;
  quint64 maxObjects;
};

ReadLimits readLimits(const platform::PropertyListLimits &limits, qsizetype size) {
  const quint64 tied = std::max(kMinimumObjectBound, quint64(size) * kObjectsPerByte);
  return {limits.maxDepth, limits.maxObjects ? std::min(limits.maxObjects, tied) : tied};
}

QString tooManyObjects(quint64 bound) {
  return QStringLiteral("Property list stands for more than %1 objects").arg(bound);
}

NSErrorPtr plistError(NSInteger code, const QString &reason) {
  return NSError::errorWithDomain(NSCocoaErrorDomain, code,
                                  {{NSLocalizedDescriptionKey, code == NSPropertyListWriteInvalidError
                                                                   ? QStringLiteral("The data couldn't be written.")
                                                                   : QStringLiteral("The data couldn't be read because "
                                                                                    "it isn't in the correct format.")},
                                   {NSLocalizedFailureReasonErrorKey, reason}});
}

const QString &tooDeep() {
  static const QString reason = QStringLiteral("Property list nested too deeply");
  return reason;
}

// ---- Dates: seconds since 2001-01-01 against the proleptic Gregorian calendar, in 64 bits.

constexpr qint64 kSecondsPerDay = 86400;
// Days from 1970-01-01 to 2001-01-01.
constexpr qint64 kReferenceDay = 11323;
// Dates beyond some 30 million years have no calendar text.
constexpr double kMaxXMLDateSeconds = 1e15;

qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

// Days since 1970-01-01 of a civil date.
qint64 daysFromCivil(qint64 y, qint64 m, qint64 d) {
  y -= m <= 2 ? 1 : 0;
  const qint64 era = floorDiv(y, 400);
  const qint64 yoe = y - era * 400;
  const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(qint64 z, qint64 *y, qint64 *m, qint64 *d) {
  z += 719468;
  const qint64 era = floorDiv(z, 146097);
  const qint64 doe = z - era * 146097;
  const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const qint64 mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp + (mp < 10 ? 3 : -9);
  *y = yoe + era * 400 + (*m <= 2 ? 1 : 0);
}

bool isLeapYear(qint64 y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(qint64 y, qint64 m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeapYear(y) ? 29 : days[m - 1];
}

// "YYYY-MM-DDTHH:MM:SSZ" (whole seconds, as the format keeps them).
std::optional<QByteArray> xmlDateText(double sinceReference) {
  if (!std::isfinite(sinceReference) || std::fabs(sinceReference) > kMaxXMLDateSeconds) return std::nullopt;
  const qint64 seconds = qint64(std::floor(sinceReference));
  const qint64 days = floorDiv(seconds, kSecondsPerDay);
  const qint64 inDay = seconds - days * kSecondsPerDay;
  qint64 y = 0, m = 0, d = 0;
  civilFromDays(days + kReferenceDay, &y, &m, &d);
  return QByteArray(y < 0 ? "-" : "") + QString::asprintf("%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ", y < 0 ? -y : y,
                                                          m, d, inDay / 3600, inDay / 60 % 60, inDay % 60)
                                            .toLatin1();
}

// `s` is the element's text, trimmed.
std::optional<double> parseXMLDate(QByteArrayView s) {
  qsizetype p = 0;
  auto number = [&s, &p](int minDigits, int maxDigits) -> std::optional<qint64> {
    qint64 value = 0;
    int digits = 0;
    while (p < s.size() && digits < maxDigits && s[p] >= '0' && s[p] <= '9') {
      value = value * 10 + (s[p++] - '0');
      ++digits;
    }
    if (digits < minDigits) return std::nullopt;
    return value;
  };
  auto expect = [&s, &p](char c) { return p < s.size() && s[p++] == c; };
  bool negative = false;
  if (p < s.size() && (s[p] == '-' || s[p] == '+')) negative = s[p++] == '-';
  const auto year = number(4, 9);
  if (!year || !expect('-')) return std::nullopt;
  const auto month = number(2, 2);
  if (!month || !expect('-')) return std::nullopt;
  const auto day = number(2, 2);
  if (!day || !expect('T')) return std::nullopt;
  const auto hour = number(2, 2);
  if (!hour || !expect(':')) return std::nullopt;
  const auto minute = number(2, 2);
  if (!minute || !expect(':')) return std::nullopt;
  const auto second = number(2, 2);
  if (!second) return std::nullopt;
  double fraction = 0;
  if (p < s.size() && s[p] == '.') {
    const qsizetype start = p++;
    if (!number(1, 9)) return std::nullopt;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9')
      ++p;
    fraction = QByteArray(s.data() + start, p - start).prepend('0').toDouble();
  }
  if (!expect('Z') || p != s.size()) return std::nullopt;
  const qint64 y = negative ? -*year : *year;
  if (*month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(y, *month) || *hour > 23 || *minute > 59 ||
      *second > 60) {
    return std::nullopt;
  }
  const qint64 days = daysFromCivil(y, *month, *day) - kReferenceDay;
  return double(days * kSecondsPerDay + *hour * 3600 + *minute * 60 + *second) + fraction;
}

double dateSeconds(const QVariant &v) {
  if (v.metaType() == QMetaType::fromType<NSDate>()) return v.value<NSDate>().timeIntervalSinceReferenceDate();
  return NSDate::fromQDateTime(v.toDateTime()).timeIntervalSinceReferenceDate();
}

// ---- Values: the property-list kinds of a QVariant.

enum class Kind { Dictionary, Array, String, Data, Boolean, Signed, Unsigned, Real, Date, UID, Invalid };

Kind kindOf(const QVariant &v) {
  switch (v.metaType().id()) {
  case QMetaType::QVariantMap:
  case QMetaType::QVariantHash: return Kind::Dictionary;
  case QMetaType::QVariantList:
  case QMetaType::QStringList: return Kind::Array;
  case QMetaType::QString: return Kind::String;
  case QMetaType::QByteArray: return Kind::Data;
  case QMetaType::Bool: return Kind::Boolean;
  case QMetaType::Char:
  case QMetaType::SChar:
  case QMetaType::Short:
  case QMetaType::Int:
  case QMetaType::Long:
  case QMetaType::LongLong: return Kind::Signed;
  case QMetaType::UChar:
  case QMetaType::UShort:
  case QMetaType::UInt:
  case QMetaType::ULong:
  case QMetaType::ULongLong: return Kind::Unsigned;
  case QMetaType::Float:
  case QMetaType::Double: return Kind::Real;
  case QMetaType::QDateTime: return Kind::Date;
  default: break;
  }
  if (v.metaType() == QMetaType::fromType<NSPropertyListUID>()) return Kind::UID;
  return v.metaType() == QMetaType::fromType<NSDate>() ? Kind::Date : Kind::Invalid;
}

QString invalidTypeReason(const QVariant &v) {
  return QStringLiteral("Property list invalid for format (property lists cannot contain objects of type '%1')")
      .arg(QString::fromLatin1(v.isValid() ? v.typeName() : "nil"));
}

// Sorted, as every dictionary is written.
QVariantMap dictionaryOf(const QVariant &v) {
  if (v.metaType().id() == QMetaType::QVariantMap) return v.toMap();
  QVariantMap map;
  const QVariantHash hash = v.toHash();
  for (auto it = hash.cbegin(); it != hash.cend(); ++it)
    map.insert(it.key(), it.value());
  return map;
}

// The integer of a value as written: unsigned only above the signed range.
struct Integer {
  quint64 bits = 0;
  bool isUnsigned = false;
};

Integer integerOf(const QVariant &v, Kind kind) {
  if (kind == Kind::Signed) return {quint64(v.toLongLong()), false};
  const quint64 value = v.toULongLong();
  return {value, value > quint64(std::numeric_limits<qint64>::max())};
}

QVariant integerValue(quint64 bits, bool isUnsigned) {
  if (isUnsigned && bits > quint64(std::numeric_limits<qint64>::max())) return qulonglong(bits);
  return qlonglong(bits);
}

// ---- XML.

// Characters XML 1.0 cannot carry, even as references.
bool xmlForbids(QChar c) {
  const char16_t u = c.unicode();
  return (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || u == 0xFFFE || u == 0xFFFF;
}

class XMLWriter {
public:
  bool write(const QVariant &v, int depth, QString *reason) {
    if (depth > kMaxDepth) {
      *reason = tooDeep();
      return false;
    }
    const Kind kind = kindOf(v);
    switch (kind) {
    case Kind::Dictionary: {
      const QVariantMap map = dictionaryOf(v);
      if (map.isEmpty()) {
        line(depth, "<dict/>");
        return true;
      }
      line(depth, "<dict>");
      for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!textElement(depth + 1, "key", it.key(), reason) || !write(it.value(), depth + 1, reason)) return false;
      }
      line(depth, "</dict>");
      return true;
    }
    case Kind::Array: {
      const QVariantList list = v.toList();
      if (list.isEmpty()) {
        line(depth, "<array/>");
        return true;
      }
      line(depth, "<array>");
      for (const QVariant &e : list) {
        if (!write(e, depth + 1, reason)) return false;
      }
      line(depth, "</array>");
      return true;
    }
    case Kind::String: return textElement(depth, "string", v.toString(), reason);
    case Kind::Data: {
      line(depth, "<data>");
      const QByteArray base64 = v.toByteArray().toBase64();
      for (qsizetype i = 0; i < base64.size(); i += 68)
        line(depth, base64.mid(i, 68));
      line(depth, "</data>");
      return true;
    }
    case Kind::Boolean: line(depth, v.toBool() ? "<true/>" : "<false/>"); return true;
    case Kind::Signed:
    case Kind::Unsigned: {
      const Integer i = integerOf(v, kind);
      const QByteArray text = i.isUnsigned ? QByteArray::number(i.bits) : QByteArray::number(qint64(i.bits));
      line(depth, "<integer>" + text + "</integer>");
      return true;
    }
    case Kind::Real: {
      const double d = v.toDouble();
      const QByteArray text = std::isnan(d)   ? QByteArray("nan")
                              : std::isinf(d) ? QByteArray(d > 0 ? "+infinity" : "-infinity")
                                              : QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
      line(depth, "<real>" + text + "</real>");
      return true;
    }
    case Kind::Date: {
      const auto text = xmlDateText(dateSeconds(v));
      if (!text) {
        *reason = QStringLiteral("Property list invalid for format (date out of range)");
        return false;
      }
      line(depth, "<date>" + *text + "</date>");
      return true;
    }
    case Kind::UID:
      line(depth, "<dict>");
      line(depth + 1, "<key>CF$UID</key>");
      line(depth + 1, "<integer>" + QByteArray::number(v.value<NSPropertyListUID>().value) + "</integer>");
      line(depth, "</dict>");
      return true;
    case Kind::Invalid: break;
    }
    *reason = invalidTypeReason(v);
    return false;
  }

  QByteArray out;

private:
  // The root sits at the plist element's level, its contents one tab in per level.
  void line(int depth, const QByteArray &text) {
    out.append(QByteArray(qMax(0, depth - 1), '\t'));
    out.append(text);
    out.append('\n');
  }

  bool textElement(int depth, const char *name, const QString &text, QString *reason) {
    QString escaped;
    escaped.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
      const QChar c = text.at(i);
      // A surrogate stands for a character only next to its other half; UTF-8 has no form for one alone.
      const bool paired = c.isHighSurrogate()  ? i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                          : c.isLowSurrogate() ? i > 0 && text.at(i - 1).isHighSurrogate()
                                               : true;
      if (xmlForbids(c) || !paired) {
        *reason = QStringLiteral("Property list invalid for format (the XML format cannot hold the character U+%1)")
                      .arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
        return false;
      }
      switch (c.unicode()) {
      case u'&': escaped += QLatin1String("&amp;"); break;
      case u'<': escaped += QLatin1String("&lt;"); break;
      case u'>': escaped += QLatin1String("&gt;"); break;
      case u'\r': escaped += QLatin1String("&#13;"); break; // a parser would read a raw one as a newline
      default: escaped += c;
      }
    }
    const QByteArray open = QByteArray("<") + name + '>', close = QByteArray("</") + name + '>';
    line(depth, open + escaped.toUtf8() + close);
    return true;
  }
};

// The text of an <integer>, trimmed: signed unless above the signed range; invalid with `why`.
QVariant xmlInteger(const QString &text, QString *why) {
  QString digits = text;
  const bool negative = digits.startsWith(QLatin1Char('-'));
  if (negative || digits.startsWith(QLatin1Char('+'))) digits.remove(0, 1);
  int base = 10;
  if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    base = 16;
    digits.remove(0, 2);
  }
  bool ok = !digits.isEmpty() && digits.at(0).isLetterOrNumber();
  const quint64 magnitude = ok ? digits.toULongLong(&ok, base) : 0;
  if (!ok) {
    *why = QStringLiteral("Invalid integer \"%1\"").arg(text);
    return {};
  }
  if (!negative) return integerValue(magnitude, true);
  if (magnitude > quint64(std::numeric_limits<qint64>::max()) + 1) {
    *why = QStringLiteral("Integer out of range \"%1\"").arg(text);
    return {};
  }
  return qlonglong(0 - magnitude);
}

// The text of a <real>, trimmed.
std::optional<double> xmlReal(const QString &text) {
  const QString lower = text.toLower();
  if (lower == QLatin1String("nan")) return std::numeric_limits<double>::quiet_NaN();
  if (lower == QLatin1String("+infinity") || lower == QLatin1String("infinity") || lower == QLatin1String("inf") ||
      lower == QLatin1String("+inf")) {
    return std::numeric_limits<double>::infinity();
  }
  if (lower == QLatin1String("-infinity") || lower == QLatin1String("-inf")) {
    return -std::numeric_limits<double>::infinity();
  }
  bool ok = !text.isEmpty();
  const double d = ok ? text.toLatin1().toDouble(&ok) : 0;
  if (!ok) return std::nullopt;
  return d;
}

// The bytes of a <data>'s base64 text, which may be broken by space anywhere.
std::optional<QByteArray> xmlData(QByteArrayView text) {
  QByteArray base64(text.size(), Qt::Uninitialized);
  char *to = base64.data();
  for (const char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') *to++ = c;
  }
  base64.truncate(to - base64.constData());
  auto decoded = QByteArray::fromBase64Encoding(std::move(base64), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return std::move(decoded.decoded);
}

// A dictionary of the one key "CF$UID" and a whole number is a keyed archive's reference.
QVariant uidOf(const QVariantMap &map) {
  if (map.size() != 1) return map;
  const QVariant v = map.constBegin().value();
  if (map.constBegin().key() != QLatin1String("CF$UID") ||
      (v.metaType().id() != QMetaType::LongLong && v.metaType().id() != QMetaType::ULongLong) ||
      (v.metaType().id() == QMetaType::LongLong && v.toLongLong() < 0))
    return map;
  return QVariant::fromValue(NSPropertyListUID{v.toULongLong()});
}

class XMLReader {
public:
  XMLReader(const QByteArray &data, ReadLimits limits) : m_xml(data), m_limits(limits) {}

  QVariant read(QString *reason) {
    if (!nextElement()) return fail(reason, QStringLiteral("No property list element"));
    QVariant value;
    if (m_xml.name() == QLatin1String("plist")) {
      if (!nextElement()) return fail(reason, QStringLiteral("Empty plist element"));
      value = readValue(0, reason);
      if (!value.isValid()) return {};
      if (nextElement()) return fail(reason, QStringLiteral("More than one value in the plist element"));
    } else {
      value = readValue(0, reason);
      if (!value.isValid()) return {};
    }
    while (!m_xml.atEnd())
      m_xml.readNext();
    if (m_xml.hasError()) return fail(reason, m_xml.errorString());
    return value;
  }

private:
  QVariant fail(QString *reason, const QString &why) {
    if (reason->isEmpty()) {
      *reason = m_xml.hasError() ? QStringLiteral("Malformed XML property list (%1)").arg(m_xml.errorString())
                                 : QStringLiteral("Malformed XML property list (%1)").arg(why);
    }
    return {};
  }

  // Moves to the next start element inside the current one; false at the current one's end.
  bool nextElement() {
    while (!m_xml.atEnd()) {
      switch (m_xml.readNext()) {
      case QXmlStreamReader::StartElement: return true;
      case QXmlStreamReader::EndElement: return false;
      case QXmlStreamReader::Characters:
        if (!m_xml.isWhitespace()) {
          m_xml.raiseError(QStringLiteral("Text outside a value"));
          return false;
        }
        break;
      default: break;
      }
    }
    return false;
  }

  // The text of a scalar element; no element may be inside.
  std::optional<QString> text() {
    const QString t = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (m_xml.hasError()) return std::nullopt;
    return t;
  }

  // Reads the element the reader stands on, inside `depth` containers.
  QVariant readValue(int depth, QString *reason) {
    if (++m_objects > m_limits.maxObjects) {
      *reason = tooManyObjects(m_limits.maxObjects);
      return {};
    }
    const QString name = m_xml.name().toString();
    if ((name == QLatin1String("dict") || name == QLatin1String("array")) && depth >= m_limits.maxDepth) {
      *reason = tooDeep();
      return {};
    }
    if (name == QLatin1String("dict")) {
      QVariantMap map;
      while (nextElement()) {
        if (m_xml.name() != QLatin1String("key")) return fail(reason, QStringLiteral("Dictionary value without a key"));
        const auto key = text();
        if (!key) return fail(reason, {});
        if (!nextElement()) return fail(reason, QStringLiteral("Dictionary key without a value"));
        QVariant value = readValue(depth + 1, reason);
        if (!value.isValid()) return {};
        map.insert(*key, value);
      }
      if (m_xml.hasError()) return fail(reason, {});
      return uidOf(map);
    }
    if (name == QLatin1String("array")) {
      QVariantList list;
      while (nextElement()) {
        QVariant value = readValue(depth + 1, reason);
        if (!value.isValid()) return {};
        list.append(value);
      }
      if (m_xml.hasError()) return fail(reason, {});
      return list;
    }
    if (name == QLatin1String("true") || name == QLatin1String("false")) {
      const auto t = text();
      if (!t || !t->trimmed().isEmpty()) return fail(reason, QStringLiteral("Text inside a boolean"));
      return name == QLatin1String("true");
    }
    const auto t = text();
    if (!t) return fail(reason, {});
    // An empty element is an empty string, never a missing one.
    if (name == QLatin1String("string")) return t->isNull() ? QStringLiteral("") : *t;
    if (name == QLatin1String("data")) {
      const auto decoded = xmlData(t->toLatin1());
      if (!decoded) return fail(reason, QStringLiteral("Invalid data"));
      return *decoded;
    }
    const QString trimmed = t->trimmed();
    if (name == QLatin1String("integer")) return integer(trimmed, reason);
    if (name == QLatin1String("real")) return real(trimmed, reason);
    if (name == QLatin1String("date")) {
      const auto seconds = parseXMLDate(trimmed.toLatin1());
      if (!seconds) return fail(reason, QStringLiteral("Invalid date \"%1\"").arg(trimmed));
      return QVariant::fromValue(NSDate(*seconds));
    }
    return fail(reason, QStringLiteral("Unknown element <%1>").arg(name));
  }

  QVariant integer(const QString &text, QString *reason) {
    QString why;
    const QVariant value = xmlInteger(text, &why);
    if (!value.isValid()) return fail(reason, why);
    return value;
  }

  QVariant real(const QString &text, QString *reason) {
    const auto value = xmlReal(text);
    if (!value) return fail(reason, QStringLiteral("Invalid real \"%1\"").arg(text));
    return *value;
  }

  QXmlStreamReader m_xml;
  ReadLimits m_limits;
  quint64 m_objects = 0;
};

// The common form of an XML list read in one pass over its UTF-8 bytes: the list, or nullopt for
// anything outside that form (another encoding, a DTD's declarations, namespaces, any fault, any
// limit passed), which the stream reader above then reads, reporting faults and limits as always.
class FastXMLReader {
public:
  FastXMLReader(const QByteArray &data, ReadLimits limits)
      : m_p(data.constData()), m_end(data.constData() + data.size()), m_limits(limits) {}

  std::optional<QVariant> read() {
    if (!plainText()) return std::nullopt;
    if (m_end - m_p >= 3 && std::memcmp(m_p, "\xEF\xBB\xBF", 3) == 0) m_p += 3;
    if (startsWith("<?xml") && m_end - m_p > 5 && isSpace(m_p[5]) && !declaration()) return std::nullopt;
    if (!misc()) return std::nullopt;
    if (startsWith("<!DOCTYPE")) {
      if (!doctype() || !misc()) return std::nullopt;
    }
    Tag root;
    if (!startTag(&root)) return std::nullopt;
    std::optional<QVariant> value;
    if (root.name == "plist") {
      if (root.empty || !nextChild()) return std::nullopt;
      value = readValue(0);
      if (!value || nextChild() || !endTag("plist")) return std::nullopt;
    } else {
      value = readValue(root, 0);
      if (!value) return std::nullopt;
    }
    if (!misc() || m_p != m_end) return std::nullopt;
    return value;
  }

private:
  struct Tag {
    QByteArrayView name;
    bool empty = false; // <name/>
  };

  static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  static bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
  static bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

  bool startsWith(QByteArrayView s) const {
    return m_end - m_p >= s.size() && std::memcmp(m_p, s.data(), size_t(s.size())) == 0;
  }

  // Valid UTF-8 of characters XML carries as they are, without carriage returns (whose line-end
  // handling is left to the stream reader) or byte order marks past the first bytes.
  bool plainText() const {
    const auto *p = reinterpret_cast<const quint8 *>(m_p);
    const auto *end = reinterpret_cast<const quint8 *>(m_end);
    if (end - p >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) p += 3;
    while (p < end) {
      const quint8 c = *p;
      if (c >= 0x20 && c < 0x80) {
        ++p;
        continue;
      }
      if (c < 0x20) {
        if (c != '\t' && c != '\n') return false;
        ++p;
        continue;
      }
      char32_t u = 0;
      int more = 0;
      if (c >= 0xC2 && c <= 0xDF) {
        u = c & 0x1F;
        more = 1;
      } else if (c >= 0xE0 && c <= 0xEF) {
        u = c & 0x0F;
        more = 2;
      } else if (c >= 0xF0 && c <= 0xF4) {
        u = c & 0x07;
        more = 3;
      } else {
        return false;
      }
      if (end - p <= more) return false;
      for (int i = 1; i <= more; ++i) {
        if ((p[i] & 0xC0) != 0x80) return false;
        u = (u << 6) | (p[i] & 0x3F);
      }
      if ((more == 2 && (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF))) || (more == 3 && (u < 0x10000 || u > 0x10FFFF)) ||
          u == 0xFFFE || u == 0xFFFF || u == 0xFEFF) {
        return false;
      }
      p += more + 1;
    }
    return true;
  }

  bool skipSpace() {
    const char *start = m_p;
    while (m_p < m_end && isSpace(*m_p))
      ++m_p;
    return m_p != start;
  }

  bool name(QByteArrayView *out) {
    const char *start = m_p;
    if (m_p >= m_end || !isNameStart(*m_p)) return false;
    while (m_p < m_end && isNameChar(*m_p))
      ++m_p;
    *out = QByteArrayView(start, m_p - start);
    return true;
  }

  // A quoted value holding no reference; moves past it.
  bool quoted(QByteArrayView *out) {
    if (m_p >= m_end || (*m_p != '"' && *m_p != '\'')) return false;
    const char quote = *m_p++;
    const char *start = m_p;
    while (m_p < m_end && *m_p != quote) {
      if (*m_p == '<' || *m_p == '&') return false;
      ++m_p;
    }
    if (m_p == m_end) return false;
    *out = QByteArrayView(start, m_p++ - start);
    return true;
  }

  // name="value" after the space before it.
  bool attribute(QByteArrayView *attrName, QByteArrayView *value) {
    if (!name(attrName)) return false;
    skipSpace();
    if (m_p >= m_end || *m_p++ != '=') return false;
    skipSpace();
    return quoted(value);
  }

  bool declaration() {
    m_p += 5;
    QByteArrayView attrName, value;
    skipSpace();
    if (!attribute(&attrName, &value) || attrName != "version" || value != "1.0") return false;
    bool spaced = skipSpace();
    if (spaced && startsWith("encoding")) {
      if (!attribute(&attrName, &value) || attrName != "encoding" || value.compare("UTF-8", Qt::CaseInsensitive) != 0)
        return false;
      spaced = skipSpace();
    }
    if (spaced && startsWith("standalone")) {
      if (!attribute(&attrName, &value) || attrName != "standalone" || (value != "yes" && value != "no")) return false;
      skipSpace();
    }
    if (!startsWith("?>")) return false;
    m_p += 2;
    return true;
  }

  // Moves past the text up to and including `close`.
  bool skipPast(QByteArrayView close) {
    const QByteArrayView rest(m_p, m_end - m_p);
    const qsizetype at = rest.indexOf(close);
    if (at < 0) return false;
    m_p += at + close.size();
    return true;
  }

  // At "<!--".
  bool comment() {
    m_p += 4;
    const QByteArrayView rest(m_p, m_end - m_p);
    const qsizetype at = rest.indexOf("--");
    if (at < 0 || at + 2 >= rest.size() || rest[at + 2] != '>') return false;
    m_p += at + 3;
    return true;
  }

  // At "<?": a processing instruction with a plain target other than xml.
  bool processingInstruction() {
    m_p += 2;
    QByteArrayView target;
    if (!name(&target) || target.compare("xml", Qt::CaseInsensitive) == 0) return false;
    if (startsWith("?>")) {
      m_p += 2;
      return true;
    }
    return skipSpace() && skipPast("?>");
  }

  // Comments, processing instructions and space between markup. A fault leaves the reader at the
  // end, where nothing more reads.
  bool misc() {
    for (;;) {
      skipSpace();
      bool ok = false;
      if (startsWith("<!--")) ok = comment();
      else if (startsWith("<?")) ok = processingInstruction();
      else return true;
      if (!ok) {
        m_p = m_end;
        return false;
      }
    }
  }

  static bool isPublicIdChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '\n' ||
           std::strchr("-'()+,./:=?;!*#@$_%", c) != nullptr;
  }

  // A document type naming an external subset at most, never declaring anything itself.
  bool doctype() {
    m_p += 9;
    QByteArrayView rootName, id;
    if (!skipSpace() || !name(&rootName)) return false;
    if (skipSpace()) {
      if (startsWith("SYSTEM")) {
        m_p += 6;
        if (!skipSpace() || !quoted(&id)) return false;
      } else if (startsWith("PUBLIC")) {
        m_p += 6;
        if (!skipSpace() || !quoted(&id) ||
            !std::all_of(id.begin(), id.end(), [](char c) { return isPublicIdChar(c) && c != '\''; }) ||
            !skipSpace() || !quoted(&id)) {
          return false;
        }
      }
      skipSpace();
    }
    if (m_p >= m_end || *m_p != '>') return false;
    ++m_p;
    return true;
  }

  // At '<' of a start tag: its name, attributes skipped.
  bool startTag(Tag *tag) {
    if (m_p >= m_end || *m_p != '<') return false;
    ++m_p;
    if (!name(&tag->name)) return false;
    QByteArrayView seen[4];
    int attributes = 0;
    for (;;) {
      const bool spaced = skipSpace();
      if (startsWith("/>")) {
        m_p += 2;
        tag->empty = true;
        return true;
      }
      if (m_p < m_end && *m_p == '>') {
        ++m_p;
        return true;
      }
      QByteArrayView attrName, value;
      if (!spaced || attributes == 4 || !attribute(&attrName, &value) || attrName.startsWith("xmlns")) return false;
      if (std::find(seen, seen + attributes, attrName) != seen + attributes) return false;
      seen[attributes++] = attrName;
    }
  }

  bool endTag(QByteArrayView tagName) {
    if (!startsWith("</")) return false;
    m_p += 2;
    QByteArrayView closing;
    if (!name(&closing) || closing != tagName) return false;
    skipSpace();
    if (m_p >= m_end || *m_p != '>') return false;
    ++m_p;
    return true;
  }

  // Moves past space, comments and processing instructions to the next child's '<': true there,
  // false at the container's end tag or anything else.
  bool nextChild() {
    if (!misc() || m_p >= m_end || *m_p != '<' || m_end - m_p < 2) return false;
    return isNameStart(m_p[1]);
  }

  // The text of a scalar element after its start tag, through its end tag, as UTF-8 (in the
  // input itself when it is one run of characters); `ascii` tells whether every byte of it is.
  bool text(const Tag &tag, QByteArrayView *out, bool *ascii) {
    *out = {};
    *ascii = true;
    if (tag.empty) return true;
    m_text.clear();
    bool copied = false;
    for (;;) {
      const char *start = m_p;
      quint8 bits = 0;
      bool bracket = false;
      while (m_p < m_end && *m_p != '<' && *m_p != '&') {
        bits |= quint8(*m_p);
        bracket |= *m_p == ']';
        ++m_p;
      }
      const QByteArrayView run(start, m_p - start);
      if (bits >= 0x80) *ascii = false;
      if (bracket && run.contains("]]>")) return false;
      if (m_p >= m_end) return false;
      if (!copied && startsWith("</")) {
        *out = run;
        return endTag(tag.name);
      }
      copied = true;
      m_text.append(run);
      if (*m_p == '&') {
        if (!reference(&m_text)) return false;
      } else if (startsWith("</")) {
        *out = m_text;
        return endTag(tag.name);
      } else if (startsWith("<!--")) {
        if (!comment()) return false;
      } else if (startsWith("<![CDATA[")) {
        m_p += 9;
        const char *data = m_p;
        if (!skipPast("]]>")) return false;
        const QByteArrayView section(data, m_p - 3 - data);
        if (std::any_of(section.begin(), section.end(), [](char c) { return quint8(c) >= 0x80; })) *ascii = false;
        m_text.append(section);
      } else if (startsWith("<?")) {
        if (!processingInstruction()) return false;
      } else {
        return false;
      }
    }
  }

  // At '&': a predefined entity or a character reference, appended as UTF-8.
  bool reference(QByteArray *out) {
    static constexpr struct {
      const char *name;
      char c;
    } entities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    for (const auto &e : entities) {
      if (startsWith(e.name)) {
        m_p += std::strlen(e.name);
        out->append(e.c);
        return true;
      }
    }
    if (!startsWith("&#")) return false;
    m_p += 2;
    const bool hex = m_p < m_end && *m_p == 'x';
    if (hex) ++m_p;
    char32_t u = 0;
    int digits = 0;
    for (; m_p < m_end && *m_p != ';'; ++m_p, ++digits) {
      const char c = *m_p;
      int d = -1;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
      if (d < 0 || digits >= 8) return false;
      u = u * (hex ? 16 : 10) + char32_t(d);
    }
    if (m_p >= m_end || digits == 0) return false;
    ++m_p;
    const bool valid = u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) ||
                       (u >= 0xE000 && u <= 0xFFFD) || (u >= 0x10000 && u <= 0x10FFFF);
    if (!valid || u == 0xFEFF) return false;
    if (u < 0x80) {
      out->append(char(u));
    } else if (u < 0x800) {
      out->append(char(0xC0 | (u >> 6))).append(char(0x80 | (u & 0x3F)));
    } else if (u < 0x10000) {
      out->append(char(0xE0 | (u >> 12))).append(char(0x80 | ((u >> 6) & 0x3F))).append(char(0x80 | (u & 0x3F)));
    } else {
      out->append(char(0xF0 | (u >> 18)))
          .append(char(0x80 | ((u >> 12) & 0x3F)))
          .append(char(0x80 | ((u >> 6) & 0x3F)))
          .append(char(0x80 | (u & 0x3F)));
    }
    return true;
  }

  static QByteArrayView trimmed(QByteArrayView s) {
    while (!s.isEmpty() && isSpace(s.front()))
      s = s.sliced(1);
    while (!s.isEmpty() && isSpace(s.back()))
      s.chop(1);
    return s;
  }

  // The value whose start tag the reader stands before, inside `depth` containers.
  std::optional<QVariant> readValue(int depth) {
    Tag tag;
    if (!startTag(&tag)) return std::nullopt;
    return readValue(tag, depth);
  }

  std::optional<QVariant> readValue(const Tag &tag, int depth) {
    if (++m_objects > m_limits.maxObjects) return std::nullopt;
    const QByteArrayView n = tag.name;
    const bool dictionary = n == "dict";
    if ((dictionary || n == "array") && depth >= m_limits.maxDepth) return std::nullopt;
    if (dictionary) {
      QVariantMap map;
      if (!tag.empty) {
        while (nextChild()) {
          Tag key;
          QByteArrayView keyText;
          bool ascii = false;
          if (!startTag(&key) || key.name != "key" || !text(key, &keyText, &ascii)) return std::nullopt;
          const QString k = keyText.isEmpty() ? QString() : QString::fromUtf8(keyText);
          if (!nextChild()) return std::nullopt;
          auto value = readValue(depth + 1);
          if (!value) return std::nullopt;
          // Keys mostly come sorted, as they are written.
          if (!map.isEmpty() && map.lastKey() < k) map.insert(map.cend(), k, *value);
          else map.insert(k, *value);
        }
        if (!endTag(n)) return std::nullopt;
      }
      return uidOf(map);
    }
    if (n == "array") {
      QVariantList list;
      if (!tag.empty) {
        while (nextChild()) {
          auto value = readValue(depth + 1);
          if (!value) return std::nullopt;
          list.append(*value);
        }
        if (!endTag(n)) return std::nullopt;
      }
      return list;
    }
    QByteArrayView content;
    bool ascii = false;
    if (!text(tag, &content, &ascii)) return std::nullopt;
    if (n == "string") return content.isEmpty() ? QStringLiteral("") : QString::fromUtf8(content);
    if (n == "true" || n == "false") {
      if (!trimmed(content).isEmpty()) return std::nullopt;
      return n == "true";
    }
    // Other elements hold ASCII; anything else takes the stream reader's conversions.
    if (!ascii) return std::nullopt;
    if (n == "data") {
      const auto decoded = xmlData(content);
      if (!decoded) return std::nullopt;
      return *decoded;
    }
    const QByteArrayView t = trimmed(content);
    if (n == "integer") {
      const bool negative = t.startsWith('-');
      const QByteArrayView digits = negative ? t.sliced(1) : t;
      if (!digits.isEmpty() && digits.size() <= 18 &&
          std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        qint64 v = 0;
        for (const char c : digits)
          v = v * 10 + (c - '0');
        return qlonglong(negative ? -v : v);
      }
      QString why;
      const QVariant v = xmlInteger(QString::fromLatin1(t), &why);
      if (!v.isValid()) return std::nullopt;
      return v;
    }
    if (n == "real") {
      const auto d = xmlReal(QString::fromLatin1(t));
      if (!d) return std::nullopt;
      return *d;
    }
    if (n == "date") {
      const auto seconds = parseXMLDate(t);
      if (!seconds) return std::nullopt;
      return QVariant::fromValue(NSDate(*seconds));
    }
    return std::nullopt;
  }

  const char *m_p;
  const char *m_end;
  ReadLimits m_limits;
  quint64 m_objects = 0;
  QByteArray m_text;
};

// ---- Binary.

void appendBigEndian(QByteArray &out, quint64 value, int size) {
  for (int i = size - 1; i >= 0; --i)
    out.append(char((value >> (8 * i)) & 0xFF));
}

int bytesFor(quint64 value) { return value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : value <= 0xFFFFFFFFULL ? 4 : 8; }

void appendDouble(QByteArray &out, quint8 marker, double d) {
  quint64 bits = 0;
  std::memcpy(&bits, &d, sizeof bits);
  out.append(char(marker));
  appendBigEndian(out, bits, 8);
}

void appendInteger(QByteArray &out, Integer i) {
  if (i.isUnsigned) { // 128 bits, the upper half zero
    out.append(char(0x14));
    appendBigEndian(out, 0, 8);
    appendBigEndian(out, i.bits, 8);
    return;
  }
  const int size = qint64(i.bits) < 0 ? 8 : bytesFor(i.bits);
  out.append(char(0x10 | std::countr_zero(unsigned(size))));
  appendBigEndian(out, i.bits, size);
}

void appendMarker(QByteArray &out, quint8 high, quint64 count) {
  if (count < 15) {
    out.append(char(high | count));
    return;
  }
  out.append(char(high | 0x0F));
  appendInteger(out, {count, false});
}

class BinaryWriter {
public:
  // The object's index, or nothing with a reason.
  std::optional<quint64> add(const QVariant &v, int depth, QString *reason) {
    if (depth > kMaxDepth) {
      *reason = tooDeep();
      return std::nullopt;
    }
    const Kind kind = kindOf(v);
    switch (kind) {
    case Kind::Dictionary: {
      const QVariantMap map = dictionaryOf(v);
      const quint64 index = reserve();
      std::vector<quint64> refs;
      refs.reserve(size_t(map.size()) * 2);
      for (auto it = map.cbegin(); it != map.cend(); ++it)
        refs.push_back(addString(it.key()));
      for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const auto ref = add(it.value(), depth + 1, reason);
        if (!ref) return std::nullopt;
        refs.push_back(*ref);
      }
      m_objects[index] = {0xD0, quint64(map.size()), std::move(refs), {}};
      return index;
    }
    case Kind::Array: {
      const QVariantList list = v.toList();
      const quint64 index = reserve();
      std::vector<quint64> refs;
      refs.reserve(size_t(list.size()));
      for (const QVariant &e : list) {
        const auto ref = add(e, depth + 1, reason);
        if (!ref) return std::nullopt;
        refs.push_back(*ref);
      }
      m_objects[index] = {0xA0, quint64(list.size()), std::move(refs), {}};
      return index;
    }
    case Kind::String: return addString(v.toString());
    case Kind::Data: {
      const QByteArray bytes = v.toByteArray();
      QByteArray out;
      appendMarker(out, 0x40, quint64(bytes.size()));
      return leaf(out + bytes);
    }
    case Kind::Boolean: return leaf(QByteArray(1, v.toBool() ? '\x09' : '\x08'));
    case Kind::Signed:
    case Kind::Unsigned: {
      QByteArray out;
      appendInteger(out, integerOf(v, kind));
      return leaf(out);
    }
    case Kind::Real: {
      QByteArray out;
      appendDouble(out, 0x23, v.toDouble());
      return leaf(out);
    }
    case Kind::Date: {
      QByteArray out;
      appendDouble(out, 0x33, dateSeconds(v));
      return leaf(out);
    }
    case Kind::UID: {
      const quint64 uid = v.value<NSPropertyListUID>().value;
      int size = 1;
      while (size < 8 && (uid >> (8 * size)) != 0)
        ++size;
      QByteArray out(1, char(0x80 | (size - 1)));
      appendBigEndian(out, uid, size);
      return leaf(out);
    }
    case Kind::Invalid: break;
    }
    *reason = invalidTypeReason(v);
    return std::nullopt;
  }

  QByteArray finish() const {
    const int refSize = bytesFor(quint64(m_objects.size()));
    QByteArray out("bplist00");
    std::vector<quint64> offsets;
    offsets.reserve(m_objects.size());
    for (const Object &o : m_objects) {
      offsets.push_back(quint64(out.size()));
      if (o.refs.empty() && o.marker == 0) {
        out.append(o.bytes);
        continue;
      }
      appendMarker(out, o.marker, o.count);
      for (quint64 ref : o.refs)
        appendBigEndian(out, ref, refSize);
    }
    const quint64 tableOffset = quint64(out.size());
    const int offsetSize = bytesFor(tableOffset);
    for (quint64 offset : offsets)
      appendBigEndian(out, offset, offsetSize);
    out.append(QByteArray(6, '\0'));
    out.append(char(offsetSize));
    out.append(char(refSize));
    appendBigEndian(out, quint64(m_objects.size()), 8);
    appendBigEndian(out, 0, 8);
    appendBigEndian(out, tableOffset, 8);
    return out;
  }

private:
  // A container (marker and count, then references) or a leaf's whole bytes (marker 0).
  struct Object {
    quint8 marker = 0;
    quint64 count = 0;
    std::vector<quint64> refs;
    QByteArray bytes;
  };

  quint64 reserve() {
    m_objects.emplace_back();
    return quint64(m_objects.size() - 1);
  }

  quint64 leaf(QByteArray bytes) {
    m_objects.push_back({0, 0, {}, std::move(bytes)});
    return quint64(m_objects.size() - 1);
  }

  // One object per distinct string: keys repeat across dictionaries.
  quint64 addString(const QString &s) {
    if (const auto it = m_strings.constFind(s); it != m_strings.cend()) return *it;
    QByteArray out;
    const bool ascii = std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() < 0x80; });
    appendMarker(out, ascii ? 0x50 : 0x60, quint64(s.size()));
    for (const QChar c : s) {
      if (!ascii) out.append(char(c.unicode() >> 8));
      out.append(char(c.unicode() & 0xFF));
    }
    const quint64 index = leaf(out);
    m_strings.insert(s, index);
    return index;
  }

  std::vector<Object> m_objects;
  QHash<QString, quint64> m_strings;
};

class BinaryReader {
  // What one object stands for: itself and everything its references reach, and its nesting of
  // containers (a scalar 0).
  struct Shape {
    quint64 objects = 1;
    int height = 0;
  };

public:
  BinaryReader(const QByteArray &data, ReadLimits limits) : m_data(data), m_limits(limits) {}

  QVariant read(QString *reason) {
    const auto *d = reinterpret_cast<const quint8 *>(m_data.constData());
    const quint64 size = quint64(m_data.size());
    if (size < 8 + 32) return fail(reason, QStringLiteral("too short"));
    const quint8 *trailer = d + size - 32;
    m_offsetSize = trailer[6];
    m_refSize = trailer[7];
    const quint64 count = bigEndian(trailer + 8, 8);
    const quint64 top = bigEndian(trailer + 16, 8);
    m_tableOffset = bigEndian(trailer + 24, 8);
    const quint64 objectsEnd = size - 32;
    if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8 || count == 0 || top >= count ||
        m_tableOffset < 8 || m_tableOffset > objectsEnd || count > (objectsEnd - m_tableOffset) / m_offsetSize ||
        count > m_tableOffset - 8) { // every object takes a byte at least
      return fail(reason, QStringLiteral("bad trailer"));
    }
    m_count = count;
    m_cache.assign(count, QVariant());
    m_visiting.assign(count, false);
    m_shape.assign(count, Shape());
    return object(top, 0, reason);
  }

private:
  QVariant fail(QString *reason, const QString &why) {
    if (reason->isEmpty()) *reason = QStringLiteral("Corrupt binary property list (%1)").arg(why);
    return {};
  }

  static quint64 bigEndian(const quint8 *p, int size) {
    quint64 v = 0;
    for (int i = 0; i < size; ++i)
      v = (v << 8) | p[i];
    return v;
  }

  const quint8 *at(quint64 offset) const { return reinterpret_cast<const quint8 *>(m_data.constData()) + offset; }

  // Whether `length` units of `unit` bytes fit from `offset` before the offset table.
  bool fits(quint64 offset, quint64 length, quint64 unit) const {
    return offset <= m_tableOffset && length <= (m_tableOffset - offset) / unit;
  }

  // The count of a marker's low nibble, or of the integer after it; moves `offset` past it.
  std::optional<quint64> countAt(quint8 marker, quint64 *offset) const {
    if ((marker & 0x0F) != 0x0F) return marker & 0x0F;
    if (!fits(*offset, 1, 1)) return std::nullopt;
    const quint8 intMarker = *at(*offset);
    if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3) return std::nullopt;
    const int size = 1 << (intMarker & 0x0F);
    if (!fits(*offset + 1, quint64(size), 1)) return std::nullopt;
    const quint64 value = bigEndian(at(*offset + 1), size);
    if (size == 8 && qint64(value) < 0) return std::nullopt;
    *offset += 1 + quint64(size);
    return value;
  }

  // The object `ref` names, inside `depth` containers. An object is parsed once and shared by every
  // reference to it, but each reference counts its whole size and height against the limits.
  QVariant object(quint64 ref, int depth, QString *reason) {
    if (ref >= m_count) return fail(reason, QStringLiteral("object reference out of range"));
    if (m_cache[ref].isValid()) {
      if (depth + m_shape[ref].height > m_limits.maxDepth) {
        *reason = tooDeep();
        return {};
      }
      return m_cache[ref];
    }
    if (m_visiting[ref]) return fail(reason, QStringLiteral("object contains itself"));
    m_visiting[ref] = true;
    QVariant value = parse(ref, depth, reason);
    m_visiting[ref] = false;
    m_cache[ref] = value;
    return value;
  }

  // Adds a child's size to its container's, and its height; false past a limit.
  bool counted(Shape *container, quint64 child, int depth, QString *reason) {
    const Shape &shape = m_shape[child];
    container->objects = std::min(container->objects + shape.objects, m_limits.maxObjects + 1);
    container->height = std::max(container->height, shape.height + 1);
    if (container->objects > m_limits.maxObjects) {
      *reason = tooManyObjects(m_limits.maxObjects);
      return false;
    }
    if (depth + container->height > m_limits.maxDepth) {
      *reason = tooDeep();
      return false;
    }
    return true;
  }

  QVariant parse(quint64 ref, int depth, QString *reason) {
    quint64 offset = bigEndian(at(m_tableOffset + ref * m_offsetSize), m_offsetSize);
    if (offset < 8 || offset >= m_tableOffset) return fail(reason, QStringLiteral("object offset out of range"));
    const quint8 marker = *at(offset++);
    const quint8 low = marker & 0x0F;
    switch (marker >> 4) {
    case 0x0:
      if (marker == 0x08 || marker == 0x09) return marker == 0x09;
      break;
    case 0x1: {
      if (low > 4) break;
      const quint64 size = quint64(1) << low;
      if (!fits(offset, size, 1)) break;
      if (low == 4) { // 128 bits: in range when the upper half only extends the sign of an unsigned
        const quint64 high = bigEndian(at(offset), 8), bits = bigEndian(at(offset + 8), 8);
        if (high == 0) return integerValue(bits, true);
        if (high == ~quint64(0) && qint64(bits) < 0) return qlonglong(bits);
        return fail(reason, QStringLiteral("integer out of range"));
      }
      return integerValue(bigEndian(at(offset), int(size)), false);
    }
    case 0x2: {
      if (low != 2 && low != 3) break;
      const quint64 size = quint64(1) << low;
      if (!fits(offset, size, 1)) break;
      const quint64 bits = bigEndian(at(offset), int(size));
      if (size == 4) {
        float f = 0;
        const auto b32 = quint32(bits);
        std::memcpy(&f, &b32, sizeof f);
        return double(f);
      }
      double d = 0;
      std::memcpy(&d, &bits, sizeof d);
      return d;
    }
    case 0x3: {
      if (marker != 0x33 || !fits(offset, 8, 1)) break;
      const quint64 bits = bigEndian(at(offset), 8);
      double d = 0;
      std::memcpy(&d, &bits, sizeof d);
      return QVariant::fromValue(NSDate(d));
    }
    case 0x4:
    case 0x5:
    case 0x6: {
      const auto length = countAt(marker, &offset);
      const quint64 unit = (marker >> 4) == 0x6 ? 2 : 1;
      if (!length || !fits(offset, *length, unit)) break;
      const char *bytes = reinterpret_cast<const char *>(at(offset));
      if ((marker >> 4) == 0x4) return QByteArray(bytes, qsizetype(*length));
      if ((marker >> 4) == 0x5) return QString::fromLatin1(bytes, qsizetype(*length));
      QString s(qsizetype(*length), Qt::Uninitialized);
      for (quint64 i = 0; i < *length; ++i)
        s[qsizetype(i)] = QChar(char16_t(bigEndian(at(offset + 2 * i), 2)));
      return s;
    }
    case 0x8: {
      const quint64 size = quint64(low) + 1;
      if (size > 8 || !fits(offset, size, 1)) break;
      return QVariant::fromValue(NSPropertyListUID{bigEndian(at(offset), int(size))});
    }
    case 0xA:
    case 0xD: {
      const bool dictionary = (marker >> 4) == 0xD;
      const auto count = countAt(marker, &offset);
      if (!count || !fits(offset, *count, dictionary ? 2 * quint64(m_refSize) : m_refSize)) break;
      auto refAt = [this, offset](quint64 i) { return bigEndian(at(offset + i * m_refSize), m_refSize); };
      Shape shape{1, 1};
      if (depth + 1 > m_limits.maxDepth) {
        *reason = tooDeep();
        return {};
      }
      // Each child is counted as soon as it is known, so a list too large stops early.
      const auto child = [&](quint64 i) -> QVariant {
        const quint64 childRef = refAt(i);
        QVariant value = object(childRef, depth + 1, reason);
        if (value.isValid() && !counted(&shape, childRef, depth, reason)) return {};
        return value;
      };
      QVariant result;
      if (!dictionary) {
        QVariantList list;
        list.reserve(qsizetype(std::min<quint64>(*count, m_limits.maxObjects)));
        for (quint64 i = 0; i < *count; ++i) {
          QVariant e = child(i);
          if (!e.isValid()) return {};
          list.append(e);
        }
        result = list;
      } else {
        QVariantMap map;
        for (quint64 i = 0; i < *count; ++i) {
          const QVariant key = child(i);
          if (!key.isValid()) return {};
          if (key.metaType().id() != QMetaType::QString) return fail(reason, QStringLiteral("key is no string"));
          QVariant value = child(*count + i);
          if (!value.isValid()) return {};
          map.insert(key.toString(), value);
        }
        result = map;
      }
      m_shape[ref] = shape;
      return result;
    }
    default: break;
    }
    return fail(reason, QStringLiteral("bad object at offset %1").arg(offset - 1));
  }

  const QByteArray &m_data;
  quint64 m_tableOffset = 0;
  quint64 m_count = 0;
  int m_offsetSize = 0;
  int m_refSize = 0;
  ReadLimits m_limits;
  std::vector<QVariant> m_cache;
  std::vector<bool> m_visiting;
  std::vector<Shape> m_shape;
};

bool isBinary(const QByteArray &data) { return data.startsWith("bplist00"); }

// The bytes of a list, or empty with a reason.
QByteArray encode(const QVariant &plist, NSPropertyListFormat format, QString *reason) {
  if (format == NSPropertyListBinaryFormat_v1_0) {
    BinaryWriter writer;
    if (!writer.add(plist, 0, reason)) return {};
    return writer.finish();
  }
  XMLWriter writer;
  writer.out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
  if (!writer.write(plist, 1, reason)) return {};
  writer.out.append("</plist>\n");
  return writer.out;
}

} // namespace

QVariant NSPropertyListSerialization::propertyListWithData(const QByteArray &data, NSUInteger,
                                                           NSPropertyListFormat *format, NSErrorPtr *error) {
  return platform::propertyListWithData(data, platform::PropertyListLimits(), format, error);
}

QVariant platform::propertyListWithData(const QByteArray &data, const PropertyListLimits &limits,
                                        NSPropertyListFormat *format, NSErrorPtr *error) {
  if (data.isEmpty()) {
    NSSetError(error,
               plistError(NSPropertyListReadCorruptError, QStringLiteral("Cannot parse a NULL or zero-length data")));
    return {};
  }
  const bool binary = isBinary(data);
  if (!binary && !data.trimmed().startsWith('<') && !data.startsWith("\xEF\xBB\xBF<")) {
    NSSetError(error, plistError(NSPropertyListReadCorruptError,
                                 QStringLiteral("Unexpected character at start of property list")));
    return {};
  }
  QString reason;
  QVariant value;
  const ReadLimits bounds = readLimits(limits, data.size());
  if (binary) {
    value = BinaryReader(data, bounds).read(&reason);
  } else {
    auto fast = FastXMLReader(data, bounds).read();
    value = fast ? *std::move(fast) : XMLReader(data, bounds).read(&reason);
  }
  if (!value.isValid()) {
    NSSetError(error, plistError(NSPropertyListReadCorruptError, reason));
    return {};
  }
  if (format) *format = binary ? NSPropertyListBinaryFormat_v1_0 : NSPropertyListXMLFormat_v1_0;
  return value;
}

QByteArray NSPropertyListSerialization::dataWithPropertyList(const QVariant &plist, NSPropertyListFormat format,
                                                             NSUInteger, NSErrorPtr *error) {
  if (format != NSPropertyListXMLFormat_v1_0 && format != NSPropertyListBinaryFormat_v1_0) {
    NSSetError(error, plistError(NSPropertyListWriteInvalidError,
                                 QStringLiteral("Property list format %1 cannot be written").arg(format)));
    return {};
  }
  QString reason;
  const QByteArray bytes = encode(plist, format, &reason);
  if (bytes.isEmpty()) NSSetError(error, plistError(NSPropertyListWriteInvalidError, reason));
  return bytes;
}

bool NSPropertyListSerialization::propertyListIsValidForFormat(const QVariant &plist, NSPropertyListFormat format) {
  if (format != NSPropertyListXMLFormat_v1_0 && format != NSPropertyListBinaryFormat_v1_0) return false;
  QString reason;
  return !encode(plist, format, &reason).isEmpty();
}

QVariant NSPropertyListSerialization::propertyListWithContentsOfFile(const QString &path, NSErrorPtr *error) {
  const auto data = NSData::dataWithContentsOfFile(path, error);
  if (!data) return {};
  return propertyListWithData(*data, 0, nullptr, error);
}

bool NSPropertyListSerialization::writePropertyListToFile(const QVariant &plist, const QString &path,
                                                          NSPropertyListFormat format, bool atomically,
                                                          NSErrorPtr *error) {
  NSErrorPtr failure;
  const QByteArray data = dataWithPropertyList(plist, format, 0, &failure);
  if (data.isEmpty()) {
    qWarning().noquote() << "NSPropertyListSerialization: cannot write" << path << ":"
                         << failure->localizedFailureReason();
    NSSetError(error, failure);
    return false;
  }
  return NSData::writeToFile(data, path, atomically ? NSUInteger(NSDataWritingAtomic) : 0, error);
}

namespace platform {

std::optional<QVariantMap> readPropertyListDictionary(const QString &path, qint64 maxBytes, NSErrorPtr *error,
                                                      const PropertyListLimits &limits) {
  const auto fail = [&](NSInteger code, const QString &reason) -> std::optional<QVariantMap> {
    NSSetError(error, NSError::errorWithDomain(NSCocoaErrorDomain, code,
                                               {{NSFilePathErrorKey, path},
                                                {NSLocalizedFailureReasonErrorKey, reason},
                                                {NSLocalizedDescriptionKey, path + QStringLiteral(": ") + reason}}));
    return std::nullopt;
  };
  if (!QFileInfo(path).exists()) return QVariantMap();
  NSErrorPtr failure;
  const auto data = dataWithContentsOfForeignFile(path, maxBytes, &failure);
  if (!data)
    return fail(failure && failure->code() == NSFileReadTooLargeError ? NSFileReadTooLargeError
                                                                      : NSFileReadUnknownError,
                failure ? failure->localizedFailureReason() : QString());
  const QVariant plist = propertyListWithData(*data, limits, nullptr, &failure);
  if (!plist.isValid())
    return fail(
        NSPropertyListReadCorruptError,
        QStringLiteral("not a property list (%1)").arg(failure ? failure->localizedFailureReason() : QString()));
  if (plist.metaType().id() != QMetaType::QVariantMap)
    return fail(NSPropertyListReadCorruptError, QStringLiteral("not a dictionary"));
  return plist.toMap();
}

} // namespace platform
