#pragma once
// A set of Unicode code points. A value: the mutating calls (the platform's mutable set) change
// only this copy.

#include "NSRange.h"

#include <QChar>
#include <QString>

#include <functional>
#include <memory>

class NSCharacterSet {
public:
  NSCharacterSet(); // empty

  // Space separators (Zs) and tab; no line breaks.
  static NSCharacterSet whitespaceCharacterSet();
  // U+000A–U+000D, U+0085, U+2028, U+2029.
  static NSCharacterSet newlineCharacterSet();
  static NSCharacterSet whitespaceAndNewlineCharacterSet();
  // Control (Cc) and format (Cf) characters.
  static NSCharacterSet controlCharacterSet();
  // Letters, marks and numbers (L*, M*, N*).
  static NSCharacterSet alphanumericCharacterSet();
  // Decimal digits (Nd) of every script.
  static NSCharacterSet decimalDigitCharacterSet();

  // The characters each URL component may hold unescaped.
  static NSCharacterSet URLUserAllowedCharacterSet();
  static NSCharacterSet URLPasswordAllowedCharacterSet();
  static NSCharacterSet URLHostAllowedCharacterSet();
  static NSCharacterSet URLPathAllowedCharacterSet();
  static NSCharacterSet URLQueryAllowedCharacterSet();
  static NSCharacterSet URLFragmentAllowedCharacterSet();

  static NSCharacterSet characterSetWithCharactersInString(const QString &characters);
  static NSCharacterSet characterSetWithRange(NSRange codePoints);

  bool characterIsMember(QChar c) const { return longCharacterIsMember(c.unicode()); }
  bool longCharacterIsMember(char32_t c) const { return m_contains(c); }

  NSCharacterSet invertedSet() const;

  void addCharactersInString(const QString &characters);
  void removeCharactersInString(const QString &characters);
  void formUnionWithCharacterSet(const NSCharacterSet &other);
  void formIntersectionWithCharacterSet(const NSCharacterSet &other);
  void invert();

private:
  using Predicate = std::function<bool(char32_t)>;
  explicit NSCharacterSet(Predicate contains) : m_contains(std::move(contains)) {}

  Predicate m_contains;
};
