#include "Foundation/NSIndexPath.h"
#include "Foundation/NSKeyValueCoding.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRange.h"
#include "Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace {

TEST(NSValuesTest, NumbersKeepTheirKind) {
  const struct {
    QVariant value;
    const char *type;
  } cases[] = {
      {NSNumber::numberWithChar('a'), "c"},
      {NSNumber::numberWithBool(true), "c"},
      {NSNumber::numberWithShort(1), "s"},
      {NSNumber::numberWithInt(1), "i"},
      {NSNumber::numberWithLong(1), "l"},
      {NSNumber::numberWithLongLong(1), "q"},
      {NSNumber::numberWithInteger(1), "q"},
      {QVariant(NSInteger(1)), "q"},
      {NSNumber::numberWithUnsignedLongLong(1), "Q"},
      {NSNumber::numberWithFloat(1), "f"},
      {NSNumber::numberWithDouble(1), "d"},
  };
  for (const auto &c : cases) {
    ASSERT_NE(NSNumber::objCType(c.value), nullptr) << c.type;
    EXPECT_STREQ(NSNumber::objCType(c.value), c.type);
  }
  EXPECT_EQ(NSNumber::objCType(QStringLiteral("1")), nullptr);
  EXPECT_EQ(NSNumber::objCType(NSNull::null()), nullptr);
  EXPECT_TRUE(NSNumber::isBoolean(NSNumber::numberWithBool(false)));
  EXPECT_FALSE(NSNumber::isBoolean(NSNumber::numberWithChar(0)));
}

TEST(NSValuesTest, NullAndNilReadAsZero) {
  for (const QVariant &v : {NSNull::null(), QVariant()}) {
    EXPECT_EQ(NSNumber::integerValue(v), 0);
    EXPECT_EQ(NSNumber::floatValue(v), 0.0f);
    EXPECT_EQ(NSNumber::doubleValue(v), 0.0);
    EXPECT_FALSE(NSNumber::boolValue(v));
  }
  EXPECT_EQ(NSNull::integerValue(), 0);
  EXPECT_EQ(NSNull::doubleValue(), 0.0);
  EXPECT_TRUE(NSNull::isNull(NSNull::null()));
  EXPECT_FALSE(NSNull::isNull(QVariant()));
  EXPECT_EQ(NSNull::null(), NSNull::null());
}

TEST(NSValuesTest, TypedReads) {
  EXPECT_EQ(NSNumber::longLongValue(NSNumber::numberWithDouble(-2.9)), -2);
  EXPECT_EQ(NSNumber::unsignedLongLongValue(NSNumber::numberWithUnsignedLongLong(ULLONG_MAX)), ULLONG_MAX);
  EXPECT_EQ(NSNumber::integerValue(QStringLiteral("  -42abc")), -42);
  EXPECT_EQ(NSNumber::integerValue(QStringLiteral("99999999999999999999")), LLONG_MAX);
  EXPECT_EQ(NSNumber::doubleValue(QStringLiteral(" 2.5e3x")), 2500.0);
  EXPECT_EQ(NSNumber::doubleValue(QStringLiteral("abc")), 0.0);
  EXPECT_TRUE(NSNumber::boolValue(QStringLiteral("YES")));
  EXPECT_TRUE(NSNumber::boolValue(QStringLiteral(" 007")));
  EXPECT_FALSE(NSNumber::boolValue(QStringLiteral("no")));
  EXPECT_EQ(NSNumber::stringValue(NSNumber::numberWithChar('a')), QStringLiteral("97"));
  EXPECT_EQ(NSNumber::stringValue(NSNumber::numberWithDouble(0.1 + 0.2)), QStringLiteral("0.30000000000000004"));
  EXPECT_EQ(NSNumber::stringValue(NSNumber::numberWithDouble(0.0001)), QStringLiteral("0.0001"));
  EXPECT_EQ(NSNumber::stringValue(NSNumber::numberWithDouble(1e-5)), QStringLiteral("1e-05"));
  EXPECT_EQ(NSNumber::compare(NSNumber::numberWithUnsignedLongLong(ULLONG_MAX), NSNumber::numberWithInt(-1)),
            NSOrderedDescending);
  EXPECT_EQ(NSNumber::compare(NSNumber::numberWithInt(2), NSNumber::numberWithDouble(2.5)), NSOrderedAscending);
  EXPECT_TRUE(NSNumber::isEqualToNumber(NSNumber::numberWithBool(true), NSNumber::numberWithLongLong(1)));
  EXPECT_EQ(NSCompareValues(QStringLiteral("b"), QStringLiteral("a")), NSOrderedDescending);
}

TEST(NSValuesTest, Ranges) {
  const NSRange r = NSMakeRange(2, 3); // 2, 3, 4
  EXPECT_EQ(NSMaxRange(r), 5u);
  EXPECT_FALSE(NSLocationInRange(1, r));
  EXPECT_TRUE(NSLocationInRange(4, r));
  EXPECT_FALSE(NSLocationInRange(5, r));
  EXPECT_FALSE(NSLocationInRange(0, NSMakeRange(0, 0)));
  EXPECT_EQ(NSIntersectionRange(r, NSMakeRange(4, 10)), NSMakeRange(4, 1));
  EXPECT_EQ(NSIntersectionRange(r, NSMakeRange(5, 1)), NSMakeRange(0, 0));
  EXPECT_EQ(NSUnionRange(r, NSMakeRange(8, 2)), NSMakeRange(2, 8));
  EXPECT_EQ(NSStringFromRange(r), QStringLiteral("{2, 3}"));
}

TEST(NSValuesTest, IndexPathsOrderBySectionThenRow) {
  const auto a = NSIndexPath::indexPathForRow(5, 0);
  const auto b = NSIndexPath::indexPathForRow(0, 1);
  EXPECT_LT(a, b);
  EXPECT_EQ(a.compare(b), NSOrderedAscending);
  EXPECT_EQ(b.compare(a), NSOrderedDescending);
  EXPECT_EQ(a, NSIndexPath::indexPathForRow(5, 0));
  EXPECT_EQ(b.section(), 1);
  EXPECT_EQ(b.row(), 0);
  EXPECT_EQ(NSCompareValues(QVariant::fromValue(b), QVariant::fromValue(a)), NSOrderedDescending);
}

TEST(NSValuesTest, KeyPaths) {
  const QVariantMap bag{
      {QStringLiteral("urls"), QVariantMap{{QStringLiteral("search"), QStringLiteral("https://s")}}},
      {QStringLiteral("items"),
       QVariantList{QVariantMap{{QStringLiteral("id"), 1}}, QVariantMap{}, QVariantMap{{QStringLiteral("id"), 3}}}},
      {QStringLiteral("count"), 2},
  };
  EXPECT_EQ(valueForKey(bag, QStringLiteral("count")), QVariant(2));
  EXPECT_EQ(valueForKeyPath(bag, QStringLiteral("urls.search")), QVariant(QStringLiteral("https://s")));
  EXPECT_FALSE(valueForKeyPath(bag, QStringLiteral("urls.none.deeper")).isValid());
  EXPECT_FALSE(valueForKeyPath(bag, QStringLiteral("count.value")).isValid());
  EXPECT_FALSE(valueForKey(bag, QStringLiteral("missing")).isValid());
  EXPECT_EQ(valueForKeyPath(bag, QStringLiteral("items.id")), QVariant(QVariantList{1, NSNull::null(), 3}));
}

} // namespace
