#include "Foundation/NSStringFormat.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSError.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRange.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(NSStringFormatTest, ObjectDirectiveDescribesEachValue) {
  const NSErrorPtr error = NSError::errorWithDomain(QStringLiteral("D"), 3);
  const struct {
    QVariant value;
    const char *expected;
  } cases[] = {
      {QVariant(), "(null)"},
      {NSNull::null(), "<null>"},
      {QStringLiteral("text"), "text"},
      {NSNumber::numberWithInt(42), "42"},
      {NSNumber::numberWithBool(true), "1"},
      {NSNumber::numberWithDouble(0.1), "0.1"},
      {NSNumber::numberWithFloat(0.1f), "0.1"},
      {NSNumber::numberWithDouble(1e20), "1e+20"},
      {NSNumber::numberWithDouble(100.0), "100"},
      {NSNumber::numberWithUnsignedLongLong(ULLONG_MAX), "18446744073709551615"},
      {QVariant::fromValue(NSDate(0)), "2001-01-01 00:00:00 +0000"},
      {QVariant::fromValue(error), "Error Domain=D Code=3 \"The operation couldn't be completed. (D error 3.)\""},
      {QByteArray("\x01\x02\x03\x04\x05", 5), "<01020304 05>"},
      {QVariantList{1, QStringLiteral("a b")}, "(\n    1,\n    \"a b\"\n)"},
      {QVariantMap{{QStringLiteral("k"), QVariantList{}}}, "{\n    k = (\n    );\n}"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(NSStringWithFormat(QStringLiteral("%@"), c.value), QString::fromUtf8(c.expected));
}

TEST(NSStringFormatTest, NilArgumentsPrintAsNull) {
  const NSErrorPtr noError;
  const char *noText = nullptr;
  EXPECT_EQ(NSStringWithFormat(QStringLiteral("%@ %@ %@ %s"), QVariant(), noError, nullptr, noText),
            QStringLiteral("(null) (null) (null) (null)"));
  EXPECT_EQ(NSStringWithFormat(QStringLiteral("[%@:%d] %@"), QStringLiteral("a.cpp"), 12),
            QStringLiteral("[a.cpp:12] (null)")); // a missing argument is nil
}

TEST(NSStringFormatTest, CDirectives) {
  const struct {
    const char *format;
    QVariantList arguments;
    const char *expected;
  } cases[] = {
      {"x=%d", {3}, "x=3"},
      {"%i|%5d|%-5d|%05d|%+d", {-7, 42, 42, 42, 42}, "-7|   42|42   |00042|+42"},
      {"%u %ld %lld %llu", {7u, NSNumber::numberWithLong(-8), -9ll, ULLONG_MAX}, "7 -8 -9 18446744073709551615"},
      {"%x %X %02x %08x", {255, 255, 10, 0xbeef}, "ff FF 0a 0000beef"},
      {"%x", {-1}, "ffffffff"},
      {"%llx", {-1ll}, "ffffffffffffffff"},
      {"%d", {5000000000ll}, "5000000000"}, // too wide for int: printed in full, not cut
      {"%lu-%lu-%lu", {4294967295u, 0u, 17u}, "4294967295-0-17"},
      {"%f", {1.5}, "1.500000"},
      {"%1.1f %.2f %e", {2.25, 3.14159, 1234.5}, "2.2 3.14 1.234500e+03"},
      {"%f %d", {3, 2.9}, "3.000000 2"}, // numbers converted to what the directive wants
      {"%s and %c%c", {QStringLiteral("text"), 'o', QStringLiteral("k")}, "text and ok"},
      {"%5s|%-5s|%.2s", {QStringLiteral("ab"), QStringLiteral("ab"), QStringLiteral("abcdef")}, "   ab|ab   |ab"},
      {"%% %d%%", {50}, "% 50%"},
      {"%2$@ %1$@ %2$@", {QStringLiteral("a"), QStringLiteral("b")}, "b a b"},
      {"%1$d/%1$x", {31}, "31/1f"},
      {"%*d|%-*d", {4, 1, 3, 2}, "   1|2  "},
      {"%d", {NSNull::null()}, "0"},
      {"%d %s", {QStringLiteral("12abc"), 12}, "12 12"},
      {"%@", {QStringLiteral("%d")}, "%d"},
      {"trailing %", {}, "trailing %"},
      {"%y", {}, "%y"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(NSStringWithFormatArguments(QString::fromUtf8(c.format), c.arguments), QString::fromUtf8(c.expected))
        << c.format;
  }
}

TEST(NSStringFormatTest, TypedArgumentsKeepTheirKind) {
  const NSIndexPath path = NSIndexPath::indexPathForRow(3, 1);
  EXPECT_EQ(NSStringWithFormat(QStringLiteral("%@ %d %@ %s"), path, true, 2.5f, "utf-8 \xC3\xA9"),
            QString::fromUtf8("{length = 2, path = 1 - 3} 1 2.5 utf-8 \xC3\xA9"));
  EXPECT_EQ(NSStringWithFormat(QStringLiteral("%@"), NSInteger(NSNotFound)), QStringLiteral("2147483647"));
  EXPECT_EQ(NSStringWithFormat(QStringLiteral("%@ %@ %@"), QVariantList{}, QStringList{QStringLiteral("x")},
                               NSMakeRange(1, 2)),
            QStringLiteral("(\n) (\n    x\n) {1, 2}"));
}

} // namespace
