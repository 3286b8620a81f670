#include "NSCharacterSet.h"

#include <QSet>

#include <unicode/uchar.h>

namespace {

std::shared_ptr<const QSet<char32_t>> codePointsOf(const QString &characters) {
  auto set = std::make_shared<QSet<char32_t>>();
  for (const char32_t c : characters.toUcs4())
    set->insert(c);
  return set;
}

bool inCategories(char32_t c, uint32_t mask) { return (U_MASK(u_charType(static_cast<UChar32>(c))) & mask) != 0; }

bool isNewline(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }
bool isWhitespace(char32_t c) { return c == 0x09 || inCategories(c, U_MASK(U_SPACE_SEPARATOR)); }

// ASCII letters and digits plus `extra`: the shape of every URL component set.
bool isASCIIAlnumOr(char32_t c, const char *extra) {
  if (c >= 0x80) return false;
  const char ch = static_cast<char>(c);
  if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) return true;
  for (const char *p = extra; *p; ++p) {
    if (*p == ch) return true;
  }
  return false;
}

} // namespace

NSCharacterSet::NSCharacterSet() : m_contains([](char32_t) { return false; }) {}

NSCharacterSet NSCharacterSet::whitespaceCharacterSet() { return NSCharacterSet(isWhitespace); }

NSCharacterSet NSCharacterSet::newlineCharacterSet() { return NSCharacterSet(isNewline); }

NSCharacterSet NSCharacterSet::whitespaceAndNewlineCharacterSet() {
  return NSCharacterSet([](char32_t c) { return isWhitespace(c) || isNewline(c); });
}

NSCharacterSet NSCharacterSet::controlCharacterSet() {
  return NSCharacterSet([](char32_t c) { return inCategories(c, U_GC_CC_MASK | U_GC_CF_MASK); });
}

NSCharacterSet NSCharacterSet::alphanumericCharacterSet() {
  return NSCharacterSet([](char32_t c) { return inCategories(c, U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK); });
}

NSCharacterSet NSCharacterSet::decimalDigitCharacterSet() {
  return NSCharacterSet([](char32_t c) { return inCategories(c, U_GC_ND_MASK); });
}

NSCharacterSet NSCharacterSet::URLUserAllowedCharacterSet() {
  return NSCharacterSet([](char32_t c) { return isASCIIAlnumOr(c, "-._~!$&'()*+,;="); });
}

NSCharacterSet NSCharacterSet::URLPasswordAllowedCharacterSet() { return URLUserAllowedCharacterSet(); }

NSCharacterSet NSCharacterSet::URLHostAllowedCharacterSet() {
  return NSCharacterSet([](char32_t c) { return isASCIIAlnumOr(c, "-._~!$&'()*+,;=:[]"); });
}

NSCharacterSet NSCharacterSet::URLPathAllowedCharacterSet() {
  return NSCharacterSet([](char32_t c) { return isASCIIAlnumOr(c, "-._~!$&'()*+,=:@/"); });
}

NSCharacterSet NSCharacterSet::URLQueryAllowedCharacterSet() {
  return NSCharacterSet([](char32_t c) { return isASCIIAlnumOr(c, "-._~!$&'()*+,;=:@/?"); });
}

NSCharacterSet NSCharacterSet::URLFragmentAllowedCharacterSet() { return URLQueryAllowedCharacterSet(); }

NSCharacterSet NSCharacterSet::characterSetWithCharactersInString(const QString &characters) {
  auto set = codePointsOf(characters);
  return NSCharacterSet([set](char32_t c) { return set->contains(c); });
}

NSCharacterSet NSCharacterSet::characterSetWithRange(NSRange codePoints) {
  return NSCharacterSet([codePoints](char32_t c) { return NSLocationInRange(c, codePoints); });
}

NSCharacterSet NSCharacterSet::invertedSet() const {
  NSCharacterSet copy = *this;
  copy.invert();
  return copy;
}

void NSCharacterSet::addCharactersInString(const QString &characters) {
  formUnionWithCharacterSet(characterSetWithCharactersInString(characters));
}

void NSCharacterSet::removeCharactersInString(const QString &characters) {
  formIntersectionWithCharacterSet(characterSetWithCharactersInString(characters).invertedSet());
}

void NSCharacterSet::formUnionWithCharacterSet(const NSCharacterSet &other) {
  m_contains = [a = m_contains, b = other.m_contains](char32_t c) { return a(c) || b(c); };
}

void NSCharacterSet::formIntersectionWithCharacterSet(const NSCharacterSet &other) {
  m_contains = [a = m_contains, b = other.m_contains](char32_t c) { return a(c) && b(c); };
}

void NSCharacterSet::invert() {
  m_contains = [a = m_contains](char32_t c) { return !a(c); };
}
