#include "Foundation/NSString.h"

#include <gtest/gtest.h>

namespace {

struct CompareCase {
  const char16_t *a;
  const char16_t *b;
  NSStringCompareOptions options;
  NSComparisonResult expected;
};

const CompareCase kCompareCases[] = {
    {u"8.0.2", u"8.1", NSNumericSearch, NSOrderedAscending},
    {u"10.0", u"9.0", NSNumericSearch, NSOrderedDescending},
    {u"10.0", u"9.0", {}, NSOrderedAscending}, // without the option digits compare as characters
    {u"7.1.2", u"7.1.10", NSNumericSearch, NSOrderedAscending},
    {u"8.0", u"8.0", NSNumericSearch, NSOrderedSame},
    {u"8.0", u"8.0.1", NSNumericSearch, NSOrderedAscending},
    {u"file007", u"file7", NSNumericSearch, NSOrderedSame},
    {u"Apple", u"apple", {}, NSOrderedAscending},
    {u"Apple", u"apple", NSCaseInsensitiveSearch, NSOrderedSame},
    {u"Stra\u00DFe", u"STRASSE", NSCaseInsensitiveSearch, NSOrderedSame},
    {u"caf\u00E9", u"cafe\u0301", {}, NSOrderedSame}, // canonical equivalence
    {u"caf\u00E9", u"cafe\u0301", NSLiteralSearch, NSOrderedDescending},
    {u"r\u00E9sum\u00E9", u"resume", NSDiacriticInsensitiveSearch, NSOrderedSame},
    {u"R\u00C9SUM\u00C9", u"resume", NSDiacriticInsensitiveSearch | NSCaseInsensitiveSearch, NSOrderedSame},
    {u"abc", u"abcd", {}, NSOrderedAscending},
    {u"", u"", {}, NSOrderedSame},
};

TEST(NSStringCompareTest, CompareOptions) {
  for (const auto &c : kCompareCases) {
    const QString a = QString::fromUtf16(c.a), b = QString::fromUtf16(c.b);
    EXPECT_EQ(NSString::compare(a, b, c.options), c.expected) << a.toStdString() << " vs " << b.toStdString();
    EXPECT_EQ(NSString::compare(b, a, c.options), -c.expected) << b.toStdString() << " vs " << a.toStdString();
  }
}

TEST(NSStringCompareTest, LocalizedCompareUsesCollation) {
  EXPECT_EQ(NSString::compare(QStringLiteral("apple"), QStringLiteral("Banana"), {}, NSMakeRange(0, 5),
                              QStringLiteral("en_US")),
            NSOrderedAscending);
  EXPECT_EQ(NSString::localizedCaseInsensitiveCompare(QStringLiteral("ZEBRA"), QStringLiteral("zebra")), NSOrderedSame);
  EXPECT_EQ(NSString::localizedStandardCompare(QStringLiteral("Note 9"), QStringLiteral("note 10")),
            NSOrderedAscending);
}

struct SearchCase {
  const char16_t *text;
  const char16_t *find;
  NSStringCompareOptions options;
  NSUInteger location; // NSNotFound when absent
  NSUInteger length;
};

const SearchCase kSearchCases[] = {
    {u"Hello World", u"world", {}, NSNotFound, 0},
    {u"Hello World", u"world", NSCaseInsensitiveSearch, 6, 5},
    {u"abcabc", u"bc", NSBackwardsSearch, 4, 2},
    {u"abcabc", u"bc", NSAnchoredSearch, NSNotFound, 0},
    {u"abcabc", u"ab", NSAnchoredSearch, 0, 2},
    {u"abcabc", u"bc", NSAnchoredSearch | NSBackwardsSearch, 4, 2},
    {u"Caf\u00E9 au lait", u"cafe", NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch, 0, 4},
    {u"Cafe\u0301 au lait", u"cafe", NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch, 0, 5},
    {u"Cafe\u0301", u"Cafe", {}, NSNotFound, 0}, // would split e + accent
    {u"Cafe\u0301", u"Caf\u00E9", {}, 0, 5},
    {u"gro\u00DF", u"GROSS", NSCaseInsensitiveSearch, 0, 4},
    {u"abc", u"", {}, NSNotFound, 0},
};

TEST(NSStringCompareTest, RangeOfStringOptions) {
  for (const auto &c : kSearchCases) {
    const NSRange r = NSString::rangeOfString(QString::fromUtf16(c.text), QString::fromUtf16(c.find), c.options);
    EXPECT_EQ(r, NSMakeRange(c.location, c.length))
        << QString::fromUtf16(c.text).toStdString() << " / " << QString::fromUtf16(c.find).toStdString() << " -> "
        << NSStringFromRange(r).toStdString();
  }
  // Within a range, indices stay those of the whole text.
  EXPECT_EQ(NSString::rangeOfString(QStringLiteral("abcabc"), QStringLiteral("A"), NSCaseInsensitiveSearch,
                                    NSMakeRange(1, 5)),
            NSMakeRange(3, 1));
}

} // namespace
