#include "DateTestSupport.h"

#include "Foundation/NSNumber.h"
#include "Foundation/NSNumberFormatter.h"

#include <atomic>
#include <functional>
#include <limits>
#include <thread>

namespace {

struct Digits {
  int minInteger = -1, maxInteger = -1, minFraction = -1, maxFraction = -1;
};

NSNumberFormatterPtr formatter(const char *locale, NSNumberFormatterStyle style, int grouping = -1,
                               Digits digits = {}) {
  auto f = std::make_shared<NSNumberFormatter>();
  f->setNumberStyle(style);
  f->setLocale(NSLocale::localeWithLocaleIdentifier(QString::fromLatin1(locale)));
  if (grouping >= 0) f->setUsesGroupingSeparator(grouping);
  if (digits.minInteger >= 0) f->setMinimumIntegerDigits(digits.minInteger);
  if (digits.maxInteger >= 0) f->setMaximumIntegerDigits(digits.maxInteger);
  if (digits.minFraction >= 0) f->setMinimumFractionDigits(digits.minFraction);
  if (digits.maxFraction >= 0) f->setMaximumFractionDigits(digits.maxFraction);
  return f;
}

} // namespace

class NumberFormatterTest : public UserSettingsTest {};

TEST_F(NumberFormatterTest, FormatsWithAndWithoutGrouping) {
  const auto decimal = NSNumberFormatterDecimalStyle;
  const auto none = NSNumberFormatterNoStyle;
  const struct {
    const char *locale;
    NSNumberFormatterStyle style;
    int grouping;
    Digits digits;
    QVariant number;
    const char *expected;
  } cases[] = {
      {"en_US", decimal, -1, {}, NSNumber::numberWithInteger(12345), "12,345"},
      {"en_US", decimal, 0, {}, NSNumber::numberWithInteger(12345), "12345"},
      {"de_DE", decimal, -1, {}, NSNumber::numberWithInteger(12345), "12.345"},
      {"de_DE", decimal, 0, {}, NSNumber::numberWithInteger(12345), "12345"},
      {"fr_FR", decimal, -1, {}, NSNumber::numberWithInteger(1234567), "1\u202F234\u202F567"},
      {"en_US", decimal, -1, {}, NSNumber::numberWithDouble(1234.5678), "1,234.568"},
      {"de_DE", decimal, -1, {}, NSNumber::numberWithDouble(-0.5), "-0,5"},
      {"en_US", decimal, -1, {}, NSNumber::numberWithInteger(999), "999"},
      {"en_US",
       decimal,
       -1,
       {},
       NSNumber::numberWithUnsignedLongLong(std::numeric_limits<unsigned long long>::max()),
       "18,446,744,073,709,551,615"},
      {"en_US", decimal, -1, {}, NSNumber::numberWithBool(true), "1"},
      {"en_US", decimal, -1, {-1, -1, 2, -1}, NSNumber::numberWithInt(1), "1.00"},
      {"en_US", decimal, -1, {-1, -1, -1, 1}, NSNumber::numberWithDouble(2.25), "2.2"}, // half to even
      // No style: whole numbers without grouping, digits as set.
      {"en_US", none, -1, {}, NSNumber::numberWithDouble(12345.6), "12346"},
      {"en_US", none, -1, {2, 2, -1, -1}, NSNumber::numberWithInt(5), "05"},
      {"en_US", none, -1, {2, 2, -1, -1}, NSNumber::numberWithInt(125), "25"},
      {"en_US", none, -1, {1, 42, -1, -1}, NSNumber::numberWithInt(125), "125"},
      {"en_US", none, -1, {-1, -1, -1, 1}, NSNumber::numberWithFloat(1.5f), "1.5"},
      {"de_DE", none, -1, {-1, -1, -1, 1}, NSNumber::numberWithDouble(1023.96), "1024"},
      {"de_DE", none, -1, {-1, -1, -1, 1}, NSNumber::numberWithDouble(0), "0"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(formatter(c.locale, c.style, c.grouping, c.digits)->stringFromNumber(c.number),
              QString::fromUtf8(c.expected))
        << c.locale << " " << c.expected;

  const auto f = formatter("en_US", decimal);
  EXPECT_TRUE(f->stringFromNumber(QVariant()).isNull());
  EXPECT_TRUE(f->stringFromNumber(QStringLiteral("12")).isNull());
  // Choosing the style again puts its defaults back.
  f->setUsesGroupingSeparator(false);
  f->setNumberStyle(decimal);
  EXPECT_TRUE(f->usesGroupingSeparator());
  EXPECT_EQ(f->maximumFractionDigits(), 3u);
}

TEST_F(NumberFormatterTest, ReadsWholeTextsOnly) {
  const struct {
    const char *locale;
    NSNumberFormatterStyle style;
    const char *text;
    QVariant expected;
  } cases[] = {
      {"en_US", NSNumberFormatterDecimalStyle, "12,345", QVariant::fromValue<long long>(12345)},
      {"en_US", NSNumberFormatterDecimalStyle, "-1.5", QVariant(-1.5)},
      {"de_DE", NSNumberFormatterDecimalStyle, "12.345,5", QVariant(12345.5)},
      {"en_US", NSNumberFormatterDecimalStyle, "12abc", QVariant()},
      {"en_US", NSNumberFormatterDecimalStyle, "abc", QVariant()},
      {"en_US", NSNumberFormatterDecimalStyle, "", QVariant()},
      {"en_US", NSNumberFormatterNoStyle, "1,234", QVariant()},
      {"en_US", NSNumberFormatterNoStyle, "1234", QVariant::fromValue<long long>(1234)},
  };
  for (const auto &c : cases) {
    const QVariant value = formatter(c.locale, c.style)->numberFromString(QString::fromLatin1(c.text));
    EXPECT_EQ(value, c.expected) << c.locale << " " << c.text;
    EXPECT_EQ(value.typeId(), c.expected.typeId()) << c.text;
  }
}

TEST_F(NumberFormatterTest, CurrentLocaleAtCreationAndSharedUse) {
  NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("de_DE")));
  NSNumberFormatter german;
  german.setNumberStyle(NSNumberFormatterDecimalStyle);
  NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("en_US")));
  // A formatter keeps the locale it was made with.
  EXPECT_EQ(german.stringFromNumber(NSNumber::numberWithInteger(12345)), QStringLiteral("12.345"));
  EXPECT_EQ(
      NSNumberFormatter::localizedStringFromNumber(NSNumber::numberWithInteger(12345), NSNumberFormatterDecimalStyle),
      QStringLiteral("12,345"));

  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        const long long n = 1000LL * (t * 200 + i) + 7;
        if (german.numberFromString(german.stringFromNumber(NSNumber::numberWithLongLong(n))) != QVariant(n)) ++wrong;
      }
    });
  for (auto &thread : threads)
    thread.join();
  EXPECT_EQ(wrong, 0);
}

// The formatter keeps its ICU format between calls: every setting, and a change of what an
// auto-updating locale stands for, must show in the very next format of the same number.
TEST_F(NumberFormatterTest, EachSettingChangeShowsInTheNextFormat) {
  NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("en_US")));
  const auto locale = [](const char *name) { return NSLocale::localeWithLocaleIdentifier(QString::fromLatin1(name)); };
  const struct {
    const char *change;
    std::function<void(NSNumberFormatter &)> apply;
    QVariant number;
    const char *before, *after;
  } cases[] = {
      {"style", [](NSNumberFormatter &f) { f.setNumberStyle(NSNumberFormatterNoStyle); },
       NSNumber::numberWithDouble(12345.5), "12,345.5", "12346"},
      {"locale", [&](NSNumberFormatter &f) { f.setLocale(locale("de_DE")); }, NSNumber::numberWithDouble(12345.5),
       "12,345.5", "12.345,5"},
      {"same-named locale object", [&](NSNumberFormatter &f) { f.setLocale(locale("en_US")); },
       NSNumber::numberWithDouble(12345.5), "12,345.5", "12,345.5"},
      {"grouping", [](NSNumberFormatter &f) { f.setUsesGroupingSeparator(false); },
       NSNumber::numberWithInteger(12345), "12,345", "12345"},
      {"minimum integer digits", [](NSNumberFormatter &f) { f.setMinimumIntegerDigits(4); },
       NSNumber::numberWithInteger(7), "7", "0,007"},
      {"maximum integer digits", [](NSNumberFormatter &f) { f.setMaximumIntegerDigits(2); },
       NSNumber::numberWithInteger(12345), "12,345", "45"},
      {"minimum fraction digits", [](NSNumberFormatter &f) { f.setMinimumFractionDigits(2); },
       NSNumber::numberWithInteger(3), "3", "3.00"},
      {"maximum fraction digits", [](NSNumberFormatter &f) { f.setMaximumFractionDigits(1); },
       NSNumber::numberWithDouble(2.25), "2.25", "2.2"},
      {"current locale behind an auto-updating one",
       [](NSNumberFormatter &) {
         NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("de_DE")));
       },
       NSNumber::numberWithDouble(12345.5), "12,345.5", "12.345,5"},
  };
  for (const auto &c : cases) {
    NSLocale::setCurrentLocale(locale("en_US"));
    NSNumberFormatter f;
    f.setNumberStyle(NSNumberFormatterDecimalStyle);
    f.setLocale(NSLocale::autoupdatingCurrentLocale());
    EXPECT_EQ(f.stringFromNumber(c.number), QString::fromUtf8(c.before)) << c.change;
    c.apply(f);
    EXPECT_EQ(f.stringFromNumber(c.number), QString::fromUtf8(c.after)) << c.change;
  }
}

// A formatter shared by threads while what its auto-updating locale stands for changes: each
// text is whole in one locale or the other.
TEST_F(NumberFormatterTest, SharedFormatterFollowsTheCurrentLocaleWhileThreadsFormat) {
  const NSLocalePtr english = NSLocale::localeWithLocaleIdentifier(QStringLiteral("en_US"));
  const NSLocalePtr german = NSLocale::localeWithLocaleIdentifier(QStringLiteral("de_DE"));
  NSLocale::setCurrentLocale(english);
  NSNumberFormatter shared;
  shared.setNumberStyle(NSNumberFormatterDecimalStyle);
  shared.setLocale(NSLocale::autoupdatingCurrentLocale());
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&] {
      while (!done) {
        const QString text = shared.stringFromNumber(NSNumber::numberWithDouble(12345.5));
        if (text != QStringLiteral("12,345.5") && text != QStringLiteral("12.345,5")) ++wrong;
      }
    });
  for (int i = 0; i < 200; ++i)
    NSLocale::setCurrentLocale(i % 2 ? english : german);
  done = true;
  for (auto &thread : threads)
    thread.join();
  EXPECT_EQ(wrong, 0);
  NSLocale::setCurrentLocale(german);
  EXPECT_EQ(shared.stringFromNumber(NSNumber::numberWithDouble(12345.5)), QStringLiteral("12.345,5"));
}
