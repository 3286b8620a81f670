#include "LumoraTest.h"

#include "Foundation/NSException.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNumberFormatter.h"
#include "Text/NSString+CoreText.h"
#include "Text/NSString+QVAdditions.h"

#include <thread>

using namespace lumora::test;

class StringAdditionsTest : public LumoraTest {
protected:
  void TearDown() override {
    NSLocalizedStringSetMainTableForTesting({});
    LumoraTest::TearDown();
  }
};

TEST_F(StringAdditionsTest, BlanknessAndSmallQuestions) {
  const struct {
    QString text;
    bool blank;
  } cases[] = {
      {QStringLiteral(""), true},    {QStringLiteral(" \t "), true}, {QStringLiteral("\u00A0\u2003"), true},
      {QStringLiteral("\n"), false}, {QStringLiteral(" x "), false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(QV::isWhitespace(c.text), c.blank) << qPrintable(c.text);
    EXPECT_EQ(QV::isNotWhitespace(c.text), !c.blank) << qPrintable(c.text);
  }
  EXPECT_FALSE(QV::isWhitespace(QString()));
  EXPECT_FALSE(QV::isNotWhitespace(QString()));

  EXPECT_EQ(QV::unsignedLongLongValue(QStringLiteral("0x1F")), 31u);
  EXPECT_EQ(QV::unsignedLongLongValue(QStringLiteral("017")), 15u);
  EXPECT_EQ(QV::unsignedLongLongValue(QStringLiteral("  42abc")), 42u);
  EXPECT_EQ(QV::unsignedLongLongValue(QStringLiteral("99999999999999999999999")), UINT64_MAX);

  EXPECT_TRUE(QV::containsSubstring(QStringLiteral("Hello World"), QStringLiteral("WORLD")));
  EXPECT_FALSE(QV::containsSubstring(QStringLiteral("Hello"), QString()));
  EXPECT_EQ(QV::URLFragmentString(QStringLiteral("a#b#c")), QStringLiteral("b#c"));
  EXPECT_TRUE(QV::URLFragmentString(QStringLiteral("abc")).isNull());
  EXPECT_EQ(QV::stringByRemovingURLFragment(QStringLiteral("a#b")), QStringLiteral("a"));
  EXPECT_TRUE(QV::qvIsDefaultWritingMode(QStringLiteral("other")));
  EXPECT_FALSE(QV::qvIsDefaultWritingMode(QStringLiteral("vertical")));
  EXPECT_EQ(QV::stringByConvertingNewlineCharacterSetToSpace(QStringLiteral("a\r\nb\u2028c")),
            QStringLiteral("a  b c"));
  EXPECT_EQ(QV::stringByConvertingControlCharactersToSpace(QStringLiteral("a\u0001b\u200Bc")), QStringLiteral("a b c"));
  const QString uuid = QV::UUID();
  EXPECT_EQ(uuid.size(), 36);
  EXPECT_EQ(uuid, uuid.toUpper());
  EXPECT_NE(uuid, QV::UUID());
}

TEST_F(StringAdditionsTest, PercentEscapesAndQueries) {
  EXPECT_EQ(QV::stringWithPercentEscape(QStringLiteral("a b&c=d/e?f@g*h~é")),
            QStringLiteral("a%20b%26c%3Dd%2Fe%3Ff%40g*h~%C3%A9"));
  EXPECT_EQ(QV::stringWithPercentEscape(QStringLiteral("!$'()+,:;")), QStringLiteral("%21%24%27%28%29%2B%2C%3A%3B"));
  EXPECT_EQ(QV::stringByRemovingPercentEscapes(QStringLiteral("a%20b%C3%A9")), QStringLiteral("a bé"));
  EXPECT_TRUE(QV::stringByRemovingPercentEscapes(QStringLiteral("%C3")).isNull());
  EXPECT_TRUE(QV::stringByRemovingPercentEscapes(QStringLiteral("%FF%FE")).isNull());
  EXPECT_TRUE(QV::stringByRemovingPercentEscapes(QStringLiteral("50%")).isNull());
  const QString tricky = QStringLiteral("x&y=z/?%é");
  EXPECT_EQ(QV::stringByRemovingPercentEscapes(QV::stringWithPercentEscape(tricky)), tricky);

  const QVariantMap decoded =
      QV::dictionaryByDecomposingQueryStringWithURLDecode(QStringLiteral("a%20b=c%20d&x=&bad&y=1=2&x2=1&x2=2"), true);
  const QVariantMap expected{{QStringLiteral("a b"), QStringLiteral("c%20d")},
                             {QStringLiteral("x"), QStringLiteral("")},
                             {QStringLiteral("x2"), QStringLiteral("2")}};
  EXPECT_EQ(decoded, expected);
  EXPECT_TRUE(QV::dictionaryByDecomposingQueryStringWithURLDecode(QString(), true).isEmpty());
  EXPECT_TRUE(QV::dictionaryByDecomposingQueryStringWithURLDecode(QStringLiteral("a%20b=1"), false)
                  .contains(QStringLiteral("a%20b")));
}

TEST_F(StringAdditionsTest, DurationsAndSizesUseTheirFormats) {
  NSLocalizedStringSetMainTableForTesting({
      {QStringLiteral("DURATION_FORMAT_MINUTES"), QStringLiteral("M[%@][%@]")},
      {QStringLiteral("DURATION_FORMAT_HOURS"), QStringLiteral("H[%@][%@][%@]")},
      {QStringLiteral("SIZE_BYTES_FORMAT"), QStringLiteral("%@ B")},
      {QStringLiteral("SIZE_KILOBYTES_FORMAT"), QStringLiteral("%@ KB")},
      {QStringLiteral("SIZE_MEGABYTES_FORMAT"), QStringLiteral("%@ MB")},
      {QStringLiteral("SIZE_GIGABYTES_FORMAT"), QStringLiteral("%@ GB")},
  });
  const struct {
    double seconds;
    const char *text;
  } durations[] = {
      {59.9, "M[0][59]"}, {75, "M[1][15]"}, {3600, "H[1][00][00]"}, {360000, "H[100][00][00]"}, {3723, "H[1][02][03]"},
  };
  for (const auto &d : durations) {
    EXPECT_EQ(QV::stringWithDuration(d.seconds), QString::fromUtf8(d.text)) << d.seconds;
    EXPECT_EQ(QV::stringWithDuration(d.seconds), QString::fromUtf8(d.text)) << "second call " << d.seconds;
  }
  // Every field follows the thread's duration formatter into another locale and back.
  {
    const NSNumberFormatterPtr shared = QV::durationFormatter();
    const NSLocalePtr before = shared->locale();
    const NSLocalePtr persian = NSLocale::localeWithLocaleIdentifier(QStringLiteral("fa_IR"));
    NSNumberFormatter digits;
    digits.setLocale(persian);
    const QString one = digits.stringFromNumber(1);
    digits.setMinimumIntegerDigits(2);
    digits.setMaximumIntegerDigits(2);
    const QString fifteen = digits.stringFromNumber(15);
    ASSERT_NE(fifteen, QStringLiteral("15")) << "a locale with digits of its own";
    shared->setLocale(persian);
    EXPECT_EQ(QV::stringWithDuration(75), QStringLiteral("M[%1][%2]").arg(one, fifteen));
    shared->setLocale(before);
    EXPECT_EQ(QV::stringWithDuration(75), QStringLiteral("M[1][15]"));
  }
  const struct {
    NSUInteger bytes;
    const char *text;
  } sizes[] = {
      {1023, "1023 B"}, {1536, "1.5 KB"}, {1048576, "1 MB"}, {1073741824, "1 GB"}, {5497558138880ULL, "5120 GB"},
  };
  for (const auto &s : sizes)
    EXPECT_EQ(QV::stringWithBytesize(s.bytes), QString::fromUtf8(s.text)) << s.bytes;

  NSLocalizedStringSetMainTableForTesting({});
  EXPECT_EQ(QV::stringWithBytesize(10), QStringLiteral("10 bytes")); // the shipped table

  // One duration formatter per thread, kept for the thread's life.
  const NSNumberFormatterPtr mine = QV::durationFormatter();
  EXPECT_EQ(QV::durationFormatter(), mine);
  NSNumberFormatterPtr other;
  std::thread([&other] { other = QV::durationFormatter(); }).join();
  ASSERT_TRUE(other);
  EXPECT_NE(other, mine);

  const struct {
    const char *text;
    double seconds;
  } hms[] = {{"1:02:03", 3723}, {"1:30", 90}, {"2:00:00", 7200}, {"95", 95}, {"", 0}, {"5x:10", 310}};
  for (const auto &h : hms)
    EXPECT_EQ(QV::durationWithHMSString(QString::fromUtf8(h.text)), h.seconds) << h.text;
  EXPECT_EQ(QV::durationWithHMSString(QString()), 0);
  EXPECT_THROW(QV::durationWithHMSString(QStringLiteral("1:2:3:4")), NSException);
}

TEST_F(StringAdditionsTest, WordsTitlesAndTruncation) {
  const struct {
    const char *title;
    const char *significant;
  } titles[] = {
      {"The Wall", "Wall"},    {"Them", "Them"}, {"The A Team", "A Team"}, {"an apple a day", "apple a day"},
      {"  ...Hello", "Hello"}, {"...", "..."},
  };
  for (const auto &t : titles) {
    EXPECT_EQ(QV::stringByRemovingInsignificantPrefix(QString::fromUtf8(t.title)), QString::fromUtf8(t.significant))
        << t.title;
  }
  EXPECT_EQ(QV::corvaneSortString(QStringLiteral("The \"Best\" Song!")), QStringLiteral("Best Song"));

  const QString sentence = QStringLiteral("The quick brown fox jumps over the lazy dog");
  NSUInteger limit = 0;
  EXPECT_EQ(QV::tokenCountWithEnumerationOptions(sentence, NSStringEnumerationByWords, 100, &limit), 9u);
  EXPECT_EQ(limit, static_cast<NSUInteger>(sentence.size()));
  EXPECT_EQ(QV::tokenCountWithEnumerationOptions(sentence, NSStringEnumerationByWords, 3, &limit), 3u);
  EXPECT_EQ(limit, 16u); // "The quick brown " with its trailing space
  EXPECT_EQ(QV::tokenCountWithEnumerationOptions(sentence, NSStringEnumerationByWords, 0, nullptr), 1u);

  const QString cut = QV::stringByTruncatingToLength(sentence, 20, NSStringEnumerationByWords, QStringLiteral("…"));
  EXPECT_EQ(cut, QStringLiteral("The quick brown fox…"));
  EXPECT_LE(cut.size(), 20);
  EXPECT_EQ(QV::stringByTruncatingToLength(sentence, 100, NSStringEnumerationByWords, QStringLiteral("…")), sentence);
  EXPECT_EQ(QV::stringByTruncatingToLength(QStringLiteral("Supercalifragilistic words"), 5, NSStringEnumerationByWords,
                                           QStringLiteral("…")),
            QStringLiteral("Super…"));
  // A truncation text longer than the length leaves room for every word.
  EXPECT_EQ(
      QV::stringByTruncatingToLength(QStringLiteral("ab cd."), 2, NSStringEnumerationByWords, QStringLiteral("....")),
      QStringLiteral("ab cd...."));
}

TEST_F(StringAdditionsTest, QuotationsCaseAndDirection) {
  const struct {
    QString text;
    QString bare;
  } quotes[] = {
      {QStringLiteral("\"quoted\""), QStringLiteral("quoted")},
      {QStringLiteral("\u201Cmixed'"), QStringLiteral("mixed")},
      {QStringLiteral("'"), QStringLiteral("")},
      {QStringLiteral("\"a"), QStringLiteral("a")},
      {QStringLiteral("plain"), QStringLiteral("plain")},
  };
  for (const auto &q : quotes)
    EXPECT_EQ(QV::stringByRemovingEnclosingQuotations(q.text), q.bare) << qPrintable(q.text);
  EXPECT_EQ(QV::stringByEnclosingInQuotes(QStringLiteral("'hi'")), QStringLiteral("\u201Chi\u201D"));

  EXPECT_EQ(QV::qv_uppercaseStringWithLocale(QStringLiteral("istanbul"), QStringLiteral("tr")),
            QStringLiteral("\u0130STANBUL"));
  EXPECT_EQ(QV::qv_uppercaseStringWithLocale(QStringLiteral("straße"), QStringLiteral("en")),
            QStringLiteral("STRASSE"));
  EXPECT_EQ(QV::qv_uppercaseStringWithLocale(QStringLiteral("istanbul"),
                                             NSLocale::localeWithLocaleIdentifier(QStringLiteral("tr"))),
            QStringLiteral("\u0130STANBUL"));
  EXPECT_EQ(QV::qv_uppercaseStringWithLocale(QStringLiteral("istanbul"), NSLocalePtr()), QStringLiteral("ISTANBUL"));

  EXPECT_TRUE(QV::writingDirectionIsRTL(QStringLiteral("\u05E9\u05DC\u05D5\u05DD")));
  EXPECT_EQ(QV::CSSWritingDirection(QStringLiteral("\u0645\u0631\u062D\u0628\u0627 abc")), QStringLiteral("rtl"));
  EXPECT_FALSE(QV::writingDirectionIsRTL(QStringLiteral("hello \u05E9\u05DC\u05D5\u05DD")));
  EXPECT_EQ(QV::CSSWritingDirection(QString()), QStringLiteral("ltr"));
}
