#pragma once
// The platform's format engine: NSStringWithFormat("%@ has %d items", name, 3).
//
// Every argument travels as a QVariant, so the engine knows each value's kind:
//   %@          the value's description (NSDescription): nil prints "(null)"
//   %d %i       signed decimal; %u unsigned; %o octal; %x %X hexadecimal; %c a character;
//   %C          a UTF-16 unit; %s %S text; %p a pointer-sized number as 0x…; %%.
//   %f %F %e %E %g %G %a %A   reals (%f: six decimals)
// Flags "-+ #0'", a width and a precision (digits, "*" or "*n$"), length modifiers hh h l ll q L z
// t j, and positional arguments ("%2$@ %1$d") work as in C. Without a length modifier %d and %i take
// an int and %u %x %o an unsigned int, as in C, so a negative value prints as its 32-bit two's
// complement under %x; a value that does not fit 32 bits prints in full rather than cut short.
// A missing argument counts as nil. A number asked for text, or text asked for a number, is
// converted (text read as NSString::doubleValue and friends) rather than misread.
//
// C++ arguments are wrapped by NSFormatArgument: QString, C strings (UTF-8; nullptr is nil),
// numbers of every kind, bool, QVariant as it stands, nullptr, and shared objects with a
// description() method (a null pointer is nil).

#include "NSValue.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <string>
#include <type_traits>

QString NSStringWithFormatArguments(const QString &format, const QVariantList &arguments);

inline QVariant NSFormatArgument(const QVariant &value) { return value; }
inline QVariant NSFormatArgument(const QString &value) { return value; }
inline QVariant NSFormatArgument(QStringView value) { return value.toString(); }
inline QVariant NSFormatArgument(QLatin1StringView value) { return QString(value); }
inline QVariant NSFormatArgument(const char *value) { return value ? QVariant(QString::fromUtf8(value)) : QVariant(); }
inline QVariant NSFormatArgument(const std::string &value) { return QString::fromStdString(value); }
inline QVariant NSFormatArgument(const QByteArray &value) { return value; }
inline QVariant NSFormatArgument(std::nullptr_t) { return {}; }
inline QVariant NSFormatArgument(const QVariantList &value) { return value; }
inline QVariant NSFormatArgument(const QVariantMap &value) { return value; }
inline QVariant NSFormatArgument(const QStringList &value) { return value; }

template <typename T>
requires std::is_arithmetic_v<T> QVariant NSFormatArgument(T value) { return QVariant::fromValue(value); }

template <typename T>
requires std::is_enum_v<T> QVariant NSFormatArgument(T value) {
  return QVariant::fromValue(static_cast<std::underlying_type_t<T>>(value));
}

template <typename T>
concept NSDescribable = requires(const T &value) {
  { value.description() } -> std::convertible_to<QString>;
};

template <NSDescribable T> QVariant NSFormatArgument(const std::shared_ptr<T> &object) {
  return object ? QVariant(QString(object->description())) : QVariant();
}

// Other values: as a QVariant when their type is registered (NSDate, NSIndexPath, NSRange, ...),
// else by their description().
template <typename T>
requires(!std::is_arithmetic_v<T> && !std::is_enum_v<T> &&
         (bool(QMetaTypeId2<T>::Defined) || NSDescribable<T>)) QVariant NSFormatArgument(const T &value) {
  if constexpr (QMetaTypeId2<T>::Defined) {
    return QVariant::fromValue(value);
  } else {
    return QString(value.description());
  }
}

template <typename... Args> QString NSStringWithFormat(const QString &format, const Args &...arguments) {
  return NSStringWithFormatArguments(format, QVariantList{NSFormatArgument(arguments)...});
}
