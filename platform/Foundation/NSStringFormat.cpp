#include "NSStringFormat.h"

#include "NSNumber.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

struct Directive {
  std::string flags;
  int width = -1;
  int precision = -1;
  std::string length;
  char16_t conversion = 0;
};

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// printf into a std::string, of any length.
template <typename T> std::string cFormat(const std::string &spec, T value) {
  char small[128];
  const int n = std::snprintf(small, sizeof small, spec.c_str(), value);
  if (n < 0) return {};
  if (n < static_cast<int>(sizeof small)) return std::string(small, n);
  std::vector<char> big(n + 1);
  std::snprintf(big.data(), big.size(), spec.c_str(), value);
  return std::string(big.data(), n);
}

std::string cSpec(const Directive &d, const char *length, char conversion) {
  std::string spec = "%" + d.flags;
  if (d.width >= 0) spec += std::to_string(d.width);
  // Appended piece by piece: gcc 12 at -O3 warns falsely on "." + std::string.
  if (d.precision >= 0) {
    spec += '.';
    spec += std::to_string(d.precision);
  }
  spec += length;
  spec += conversion;
  return spec;
}

// Text directives: width pads with spaces ("-" on the right), precision cuts.
QString padText(QString text, const Directive &d) {
  if (d.precision >= 0 && text.size() > d.precision) text.truncate(d.precision);
  if (d.width > text.size()) {
    const QString pad(d.width - text.size(), u' ');
    text = d.flags.find('-') != std::string::npos ? text + pad : pad + text;
  }
  return text;
}

struct FormatInteger {
  unsigned long long bits = 0; // two's complement when signed
  bool isUnsigned64 = false;
};

FormatInteger integerOf(const QVariant &value) {
  if (NSNumber::isFloatingPoint(value)) return {static_cast<unsigned long long>(NSNumber::longLongValue(value)), false};
  if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong)
    return {NSNumber::unsignedLongLongValue(value), true};
  return {static_cast<unsigned long long>(NSNumber::longLongValue(value)), false};
}

std::string formatSigned(const Directive &d, const QVariant &value) {
  const FormatInteger n = integerOf(value);
  const long long v = static_cast<long long>(n.bits);
  if (d.length == "hh") return cFormat(cSpec(d, "hh", 'd'), static_cast<signed char>(v));
  if (d.length == "h") return cFormat(cSpec(d, "h", 'd'), static_cast<short>(v));
  if (d.length.empty() && !n.isUnsigned64 && v >= INT_MIN && v <= INT_MAX)
    return cFormat(cSpec(d, "", 'd'), static_cast<int>(v));
  if (d.length.empty() && n.isUnsigned64) return cFormat(cSpec(d, "ll", 'u'), n.bits);
  return cFormat(cSpec(d, "ll", 'd'), v);
}

std::string formatUnsigned(const Directive &d, const QVariant &value, char conversion) {
  const FormatInteger n = integerOf(value);
  const long long v = static_cast<long long>(n.bits);
  if (d.length == "hh") return cFormat(cSpec(d, "hh", conversion), static_cast<unsigned char>(v));
  if (d.length == "h") return cFormat(cSpec(d, "h", conversion), static_cast<unsigned short>(v));
  // An int-sized value as C's unsigned int (so -1 under %x is ffffffff); anything wider in full.
  if (d.length.empty() &&
      (n.isUnsigned64 ? n.bits <= UINT_MAX : (v >= INT_MIN && v <= static_cast<long long>(UINT_MAX))))
    return cFormat(cSpec(d, "", conversion), static_cast<unsigned int>(v));
  return cFormat(cSpec(d, "ll", conversion), n.bits);
}

std::string formatReal(const Directive &d, const QVariant &value, char conversion) {
  return cFormat(cSpec(d, "", conversion), NSNumber::doubleValue(value));
}

QString characterOf(const QVariant &value, bool wide) {
  if (value.typeId() == QMetaType::QString) return value.toString().left(1);
  const long long code = NSNumber::longLongValue(value);
  if (code == 0) return {};
  return QString(QChar(wide ? static_cast<char16_t>(code) : static_cast<char16_t>(static_cast<unsigned char>(code))));
}

QString textOf(const QVariant &value) {
  if (value.typeId() == QMetaType::QByteArray) return QString::fromUtf8(value.toByteArray());
  return NSDescription(value);
}

} // namespace

QString NSStringWithFormatArguments(const QString &format, const QVariantList &arguments) {
  QString out;
  out.reserve(format.size() + 16);
  qsizetype next = 0;
  auto argumentAt = [&](qsizetype index) {
    return index >= 0 && index < arguments.size() ? arguments[index] : QVariant();
  };
  const qsizetype n = format.size();
  qsizetype i = 0;

  // "n$" at i: the zero-based argument index, or -1 (i untouched) when there is none.
  auto readPosition = [&]() -> qsizetype {
    qsizetype j = i, v = 0;
    while (j < n && isDigit(format[j]) && v < 100000)
      v = v * 10 + (format[j++].unicode() - u'0');
    if (j > i && j < n && format[j] == u'$' && v > 0) {
      i = j + 1;
      return v - 1;
    }
    return -1;
  };
  auto readNumber = [&]() {
    int v = 0;
    while (i < n && isDigit(format[i])) {
      if (v < 100000) v = v * 10 + (format[i].unicode() - u'0');
      ++i;
    }
    return v;
  };
  auto starArgument = [&]() {
    const qsizetype position = readPosition();
    return static_cast<int>(NSNumber::longLongValue(position >= 0 ? argumentAt(position) : argumentAt(next++)));
  };

  while (i < n) {
    if (format[i] != u'%') {
      qsizetype j = format.indexOf(u'%', i);
      if (j < 0) j = n;
      out += QStringView(format).mid(i, j - i);
      i = j;
      continue;
    }
    const qsizetype start = i++;
    if (i < n && format[i] == u'%') {
      out += u'%';
      ++i;
      continue;
    }
    Directive d;
    const qsizetype position = readPosition();
    while (i < n && format[i].unicode() < 128 && std::strchr("-+ #0'", format[i].toLatin1()) && format[i] != u'\0')
      d.flags += format[i++].toLatin1();
    if (i < n && format[i] == u'*') {
      ++i;
      d.width = starArgument();
      if (d.width < 0) {
        d.flags += '-';
        d.width = d.width == INT_MIN ? INT_MAX : -d.width;
      }
    } else if (i < n && isDigit(format[i])) {
      d.width = readNumber();
    }
    if (i < n && format[i] == u'.') {
      ++i;
      if (i < n && format[i] == u'*') {
        ++i;
        d.precision = starArgument();
        if (d.precision < 0) d.precision = -1;
      } else {
        d.precision = readNumber();
      }
    }
    while (i < n && format[i].unicode() < 128 && format[i] != u'\0' && std::strchr("hlqLztj", format[i].toLatin1()))
      d.length += format[i++].toLatin1();
    if (i >= n) {
      out += QStringView(format).mid(start); // an unfinished directive stays as written
      break;
    }
    d.conversion = format[i++].unicode();
    if (d.length == "q" || d.length == "j" || d.length == "z" || d.length == "t") d.length = "ll";
    if (d.length == "L") d.length.clear(); // long double: printed from a double

    auto take = [&]() { return position >= 0 ? argumentAt(position) : argumentAt(next++); };
    switch (d.conversion) {
    case u'@': out += padText(NSDescription(take()), d); break;
    case u's':
    case u'S': out += padText(textOf(take()), d); break;
    case u'c': out += padText(characterOf(take(), d.length == "l"), d); break;
    case u'C': out += padText(characterOf(take(), true), d); break;
    case u'D': d.length = "ll"; [[fallthrough]];
    case u'd':
    case u'i': out += QString::fromStdString(formatSigned(d, take())); break;
    case u'U':
      d.length = "ll";
      out += QString::fromStdString(formatUnsigned(d, take(), 'u'));
      break;
    case u'O':
      d.length = "ll";
      out += QString::fromStdString(formatUnsigned(d, take(), 'o'));
      break;
    case u'u':
    case u'o':
    case u'x':
    case u'X': out += QString::fromStdString(formatUnsigned(d, take(), static_cast<char>(d.conversion))); break;
    case u'f':
    case u'F':
    case u'e':
    case u'E':
    case u'g':
    case u'G':
    case u'a':
    case u'A': out += QString::fromStdString(formatReal(d, take(), static_cast<char>(d.conversion))); break;
    case u'p': {
      const FormatInteger v = integerOf(take());
      out += padText(QStringLiteral("0x") + QString::number(v.bits, 16), d);
      break;
    }
    default: out += QStringView(format).mid(start, i - start); break; // not a directive
    }
  }
  return out;
}
