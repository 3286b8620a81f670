#include "DateTestSupport.h"

#include "Foundation/NSDateFormatter.h"

#include <functional>
#include <thread>

using namespace lumora::test;

namespace {

NSDateFormatterPtr formatter(const char *locale, const char *zone, const char *format = nullptr) {
  auto f = std::make_shared<NSDateFormatter>();
  f->setLocale(NSLocale::localeWithLocaleIdentifier(QString::fromLatin1(locale)));
  f->setTimeZone(NSTimeZone::timeZoneWithName(QString::fromLatin1(zone)));
  if (format) f->setDateFormat(QString::fromUtf8(format));
  return f;
}

} // namespace

class DateFormatterTest : public UserSettingsTest {};

// Virtual now is 2 March 2014 12:00 UTC (04:00 in Los Angeles).
TEST_F(DateFormatterTest, RelativeDateWords) {
  const struct {
    const char *locale;
    const char *zone;
    NSDate date;
    NSDateFormatterStyle timeStyle;
    const char *expected;
  } cases[] = {
      {"en_US", "UTC", utc(2014, 3, 1, 23), NSDateFormatterNoStyle, "Yesterday"},
      {"en_US", "UTC", utc(2014, 3, 2, 0), NSDateFormatterNoStyle, "Today"},
      {"en_US", "UTC", utc(2014, 3, 3, 23, 59), NSDateFormatterNoStyle, "Tomorrow"},
      {"en_US", "UTC", utc(2014, 2, 28), NSDateFormatterNoStyle, "Feb 28, 2014"},
      {"en_US", "UTC", utc(2014, 3, 4), NSDateFormatterNoStyle, "Mar 4, 2014"},
      {"en_US", "UTC", utc(2014, 3, 2, 15, 5), NSDateFormatterShortStyle, "Today, 3:05 PM"},
      {"en_US", "UTC", utc(2014, 3, 5, 15, 5), NSDateFormatterShortStyle, "Mar 5, 2014, 3:05 PM"},
      // The day is the formatter's zone's day.
      {"en_US", "America/Los_Angeles", utc(2014, 3, 2, 9), NSDateFormatterNoStyle, "Today"},
      {"en_US", "America/Los_Angeles", utc(2014, 3, 2, 7), NSDateFormatterNoStyle, "Yesterday"},
      {"de_DE", "Europe/Berlin", utc(2014, 2, 28, 12), NSDateFormatterNoStyle, "Vorgestern"},
      {"de_DE", "Europe/Berlin", utc(2014, 3, 1, 12), NSDateFormatterNoStyle, "Gestern"},
      {"de_DE", "Europe/Berlin", utc(2014, 3, 2, 12), NSDateFormatterNoStyle, "Heute"},
      {"de_DE", "Europe/Berlin", utc(2014, 3, 3, 12), NSDateFormatterNoStyle, "Morgen"},
      {"de_DE", "Europe/Berlin", utc(2014, 3, 4, 12), NSDateFormatterNoStyle, "Übermorgen"},
      // The zones furthest from UTC, at the ends of their days two away (3 March 02:00 and
      // 2 March 00:00 there now).
      {"de_DE", "Pacific/Kiritimati", utc(2014, 3, 5, 9, 59), NSDateFormatterNoStyle, "Übermorgen"},
      {"de_DE", "Pacific/Kiritimati", utc(2014, 3, 5, 10), NSDateFormatterNoStyle, "06.03.2014"},
      {"de_DE", "Pacific/Kiritimati", utc(2014, 2, 28, 10), NSDateFormatterNoStyle, "Vorgestern"},
      {"de_DE", "Etc/GMT+12", utc(2014, 3, 5, 11, 59), NSDateFormatterNoStyle, "Übermorgen"},
      {"de_DE", "Etc/GMT+12", utc(2014, 2, 28, 12), NSDateFormatterNoStyle, "Vorgestern"},
      {"de_DE", "Etc/GMT+12", utc(2014, 2, 28, 11, 59), NSDateFormatterNoStyle, "27.02.2014"},
      // Far from now, the plain date.
      {"en_US", "UTC", utc(2014, 3, 7, 12), NSDateFormatterShortStyle, "Mar 7, 2014, 12:00 PM"},
      {"en_US", "UTC", utc(2013, 3, 2, 12), NSDateFormatterNoStyle, "Mar 2, 2013"},
  };
  for (const auto &c : cases) {
    const auto f = formatter(c.locale, c.zone);
    f->setDateStyle(NSDateFormatterMediumStyle);
    f->setTimeStyle(c.timeStyle);
    f->setDoesRelativeDateFormatting(true);
    EXPECT_EQ(f->stringFromDate(c.date), QString::fromUtf8(c.expected)) << c.locale << " " << c.expected;
  }
  const auto plain = formatter("en_US", "UTC");
  plain->setDateStyle(NSDateFormatterMediumStyle);
  EXPECT_EQ(plain->stringFromDate(utc(2014, 3, 2)), QStringLiteral("Mar 2, 2014"));
  // A relative formatter follows the clock.
  plain->setDoesRelativeDateFormatting(true);
  advance(86400);
  EXPECT_EQ(plain->stringFromDate(utc(2014, 3, 2)), QStringLiteral("Yesterday"));

  // A date formatted again reads as of the day it is now and the styles set now.
  const auto timed = formatter("en_US", "UTC");
  timed->setDateStyle(NSDateFormatterMediumStyle);
  timed->setTimeStyle(NSDateFormatterShortStyle);
  timed->setDoesRelativeDateFormatting(true);
  const NSDate date = utc(2014, 3, 3, 15, 5);
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(timed->stringFromDate(date), QStringLiteral("Today, 3:05 PM"));
  advance(86400);
  EXPECT_EQ(timed->stringFromDate(date), QStringLiteral("Yesterday, 3:05 PM"));
  timed->setTimeStyle(NSDateFormatterNoStyle);
  EXPECT_EQ(timed->stringFromDate(date), QStringLiteral("Yesterday"));
  timed->setTimeStyle(NSDateFormatterShortStyle);
  EXPECT_EQ(timed->stringFromDate(date), QStringLiteral("Yesterday, 3:05 PM"));
  timed->setTimeZone(NSTimeZone::timeZoneWithName(QStringLiteral("Pacific/Kiritimati")));
  EXPECT_EQ(timed->stringFromDate(date), QStringLiteral("Yesterday, 5:05 AM"));
  advance(3 * 86400);
  EXPECT_EQ(timed->stringFromDate(date), QStringLiteral("Mar 4, 2014, 5:05 AM"));
}

TEST_F(DateFormatterTest, DateAndTimeStyles) {
  const struct {
    const char *locale;
    NSDateFormatterStyle dateStyle, timeStyle;
    const char *expected;
  } cases[] = {
      {"en_US", NSDateFormatterShortStyle, NSDateFormatterNoStyle, "3/1/14"},
      {"en_US", NSDateFormatterMediumStyle, NSDateFormatterNoStyle, "Mar 1, 2014"},
      {"en_US", NSDateFormatterLongStyle, NSDateFormatterNoStyle, "March 1, 2014"},
      {"en_US", NSDateFormatterFullStyle, NSDateFormatterNoStyle, "Saturday, March 1, 2014"},
      {"en_US", NSDateFormatterNoStyle, NSDateFormatterShortStyle, "3:05 PM"},
      {"en_US", NSDateFormatterNoStyle, NSDateFormatterMediumStyle, "3:05:09 PM"},
      {"en_US", NSDateFormatterShortStyle, NSDateFormatterShortStyle, "3/1/14, 3:05 PM"},
      {"en_US", NSDateFormatterNoStyle, NSDateFormatterNoStyle, ""},
      {"de_DE", NSDateFormatterShortStyle, NSDateFormatterNoStyle, "01.03.14"},
      {"de_DE", NSDateFormatterMediumStyle, NSDateFormatterNoStyle, "01.03.2014"},
      {"de_DE", NSDateFormatterLongStyle, NSDateFormatterNoStyle, "1. März 2014"},
      {"de_DE", NSDateFormatterFullStyle, NSDateFormatterNoStyle, "Samstag, 1. März 2014"},
      {"de_DE", NSDateFormatterNoStyle, NSDateFormatterShortStyle, "15:05"},
      {"en_GB", NSDateFormatterShortStyle, NSDateFormatterNoStyle, "01/03/2014"},
  };
  for (const auto &c : cases) {
    const auto f = formatter(c.locale, "UTC");
    f->setDateStyle(c.dateStyle);
    f->setTimeStyle(c.timeStyle);
    EXPECT_EQ(f->stringFromDate(utc(2014, 3, 1, 15, 5, 9)), QString::fromUtf8(c.expected)) << c.locale;
  }
  // A style replaces a pattern; a pattern wins over the styles until then.
  const auto f = formatter("en_US", "UTC", "yyyy");
  EXPECT_EQ(f->stringFromDate(utc(2014, 3, 1)), QStringLiteral("2014"));
  f->setDateStyle(NSDateFormatterShortStyle);
  EXPECT_EQ(f->dateFormat(), QStringLiteral("M/d/yy"));
  f->setDateFormat(QStringLiteral("MMMM"));
  EXPECT_EQ(f->stringFromDate(utc(2014, 3, 1)), QStringLiteral("March"));
}

TEST_F(DateFormatterTest, PatternsFollowIcuSemantics) {
  const struct {
    const char *locale;
    const char *zone;
    const char *format;
    NSDate date;
    const char *expected;
  } cases[] = {
      // "YYYY" is the week-based year, "yyyy" the calendar year.
      {"en_US", "UTC", "YYYY-MM-dd", utc(2014, 12, 29), "2015-12-29"},
      {"en_US", "UTC", "yyyy-MM-dd", utc(2014, 12, 29), "2014-12-29"},
      {"de_DE", "UTC", "YYYY 'W'ww", utc(2016, 1, 1), "2015 W53"},
      {"en_US", "America/Los_Angeles", "yyyy-MM-dd'T'HH:mm:ss.SSS ZZZ", utc(2014, 3, 1, 12, 0, 0),
       "2014-03-01T04:00:00.000 -0800"},
      {"en_US_POSIX", "Europe/Berlin", "yyyy-MM-dd'T'HH:mm:ss.SSS Z", utc(2014, 7, 1, 12),
       "2014-07-01T14:00:00.000 +0200"},
      {"en_US", "America/Los_Angeles", "EEE, dd MMM yyyy HH:mm:ss zzz", utc(2014, 7, 1, 12),
       "Tue, 01 Jul 2014 05:00:00 PDT"},
      {"en_US", "UTC", "EEE',' dd MMM yyyy HH':'mm':'ss 'GMT'", utc(1994, 11, 6, 8, 49, 37),
       "Sun, 06 Nov 1994 08:49:37 GMT"},
      {"en_US", "UTC", "h:mm a", utc(2014, 3, 1, 0, 5), "12:05 AM"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(formatter(c.locale, c.zone, c.format)->stringFromDate(c.date), QString::fromUtf8(c.expected)) << c.format;
  const auto f = formatter("en_US", "UTC", "yyyy-MM-dd'T'HH:mm:ss.SSS ZZZ");
  EXPECT_EQ(f->stringFromDate(utc(2014, 3, 1).dateByAddingTimeInterval(0.125)),
            QStringLiteral("2014-03-01T00:00:00.125 +0000"));
}

TEST_F(DateFormatterTest, ParsesHttpDatesZonesAndServerDates) {
  const NSDate http = utc(1994, 11, 6, 8, 49, 37);
  const struct {
    const char *locale;
    const char *zone; // of the formatter: it must not matter where the text names one
    const char *format;
    const char *text;
    std::optional<NSDate> expected;
  } cases[] = {
      {"en_US", "Asia/Tokyo", "EEE',' dd MMM yyyy HH':'mm':'ss z", "Sun, 06 Nov 1994 08:49:37 GMT", http},
      {"en_US", "Asia/Tokyo", "EEEE',' dd'-'MMM'-'yy HH':'mm':'ss z", "Sunday, 06-Nov-94 08:49:37 GMT", http},
      {"en_US", "GMT", "EEE MMM d HH':'mm':'ss yyyy", "Sun Nov 6 08:49:37 1994", http},
      {"en_US", "GMT", "EEE MMM d HH':'mm':'ss yyyy", "Sun Nov  6 08:49:37 1994", http},
      {"en_US", "Asia/Tokyo", "EEE',' dd MMM yyyy HH':'mm':'ss z", "Sunday, 06-Nov-94 08:49:37 GMT", std::nullopt},
      {"en_US", "Asia/Tokyo", "EEE',' dd MMM yyyy HH':'mm':'ss z", "Sun, 06 Nov 1994 08:49:37 GMT junk", std::nullopt},
      {"en_US", "Asia/Tokyo", "EEE',' dd MMM yyyy HH':'mm':'ss z", "Sun, 06 Nov 1994", std::nullopt},
      {"en_US", "Asia/Tokyo", "EEE',' dd MMM yyyy HH':'mm':'ss z", "", std::nullopt},
      // Zone abbreviations.
      {"en", "Asia/Tokyo", "EEE, dd MMM yyyy HH:mm:ss zzz", "Sat, 01 Mar 2014 04:00:00 PST", utc(2014, 3, 1, 12)},
      {"en", "Asia/Tokyo", "EEE, dd MMM yyyy HH:mm:ss zzz", "Tue, 01 Jul 2014 05:00:00 PDT", utc(2014, 7, 1, 12)},
      {"en", "Asia/Tokyo", "EEE, dd MMM yyyy HH:mm:ss zzz", "Tue, 01 Jul 2014 08:00:00 EDT", utc(2014, 7, 1, 12)},
      {"en_US", "Asia/Tokyo", "EEE, dd MMM yyyy HH:mm:ss zzz", "Sat, 01 Mar 2014 12:00:00 GMT", utc(2014, 3, 1, 12)},
      {"en", "Asia/Tokyo", "EEE, dd MMM yyyy HH:mm:ss zzz", "Sat, 1 Mar 2014 04:00:00 +0000", utc(2014, 3, 1, 4)},
      {"en", "Asia/Tokyo", "EEE, dd MMM yyyy HH:mm:ss zzz", "Sun, 30 Feb 2014 04:00:00 PST", std::nullopt},
      // Server dates carry their offset.
      {"en_US", "Asia/Tokyo", "yyyy-MM-dd'T'HH:mm:ss.SSS ZZZ", "2014-02-01T08:30:00.000 -0800",
       utc(2014, 2, 1, 16, 30)},
      {"en_US_POSIX", "Asia/Tokyo", "yyyy-MM-dd'T'HH:mm:ss.SSS Z", "2014-02-01T08:30:00.000 +0100",
       utc(2014, 2, 1, 7, 30)},
      {"en_US", "Asia/Tokyo", "yyyy-MM-dd'T'HH:mm:ss.SSS ZZZ", "2014-02-30T08:30:00.000 -0800", std::nullopt},
      {"en_US", "Asia/Tokyo", "yyyy-MM-dd'T'HH:mm:ss.SSS ZZZ", "not a date", std::nullopt},
  };
  for (const auto &c : cases) {
    const auto f = formatter(c.locale, c.zone, c.format);
    EXPECT_EQ(f->dateFromString(QString::fromLatin1(c.text)), c.expected) << c.text;
  }
  const auto lenient = formatter("en_US", "UTC", "yyyy-MM-dd");
  lenient->setLenient(true);
  EXPECT_EQ(lenient->dateFromString(QStringLiteral("2014-02-30")), utc(2014, 3, 2));
  // Fields the pattern lacks come from 1 January 2000, in the formatter's zone.
  EXPECT_EQ(formatter("en_US", "Europe/Berlin", "HH:mm")->dateFromString(QStringLiteral("10:30")),
            utc(2000, 1, 1, 9, 30));
}

TEST_F(DateFormatterTest, TemplatesGoThroughThePatternGenerator) {
  const struct {
    const char *locale;
    const char *dateTemplate;
    const char *expected;
  } cases[] = {
      {"en_US", "MMMM YYYY", "MMMM YYYY"}, {"en_US", "EEEE", "cccc"},      {"en_US", "hh:mma", "h:mm a"},
      {"en_US", "MMMd", "MMM d"},          {"de_DE", "MMMd", "d. MMM"},    {"de_DE", "jmm", "HH:mm"},
      {"en_GB", "yMd", "dd/MM/y"},         {"en_US", "yMMMd", "MMM d, y"},
  };
  for (const auto &c : cases) {
    const auto locale = NSLocale::localeWithLocaleIdentifier(QString::fromLatin1(c.locale));
    EXPECT_EQ(NSDateFormatter::dateFormatFromTemplate(QString::fromLatin1(c.dateTemplate), 0, locale),
              QString::fromUtf8(c.expected))
        << c.locale << " " << c.dateTemplate;
  }
  EXPECT_TRUE(NSDateFormatter::dateFormatFromTemplate(QString(), 0, nullptr).isNull());

  const auto f = formatter("de_DE", "UTC");
  f->setLocalizedDateFormatFromTemplate(QStringLiteral("MMMMd"));
  EXPECT_EQ(f->stringFromDate(utc(2014, 3, 1)), QStringLiteral("1. März"));
}

TEST_F(DateFormatterTest, SymbolsLocaleAndZoneSettings) {
  const auto f = formatter("en_US", "UTC");
  EXPECT_EQ(f->weekdaySymbols().value(0), QStringLiteral("Sunday"));
  EXPECT_EQ(f->shortWeekdaySymbols().size(), 7);
  EXPECT_EQ(f->standaloneWeekdaySymbols().value(6), QStringLiteral("Saturday"));
  EXPECT_EQ(f->monthSymbols().size(), 12);
  EXPECT_EQ(f->shortMonthSymbols().value(11), QStringLiteral("Dec"));
  EXPECT_EQ(f->AMSymbol(), QStringLiteral("AM"));
  EXPECT_EQ(f->PMSymbol(), QStringLiteral("PM"));

  // An auto-updating locale follows the user's; a fixed one stays.
  NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("en_US")));
  NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName(QStringLiteral("America/Los_Angeles")));
  NSDateFormatter live;
  live.setLocale(NSLocale::autoupdatingCurrentLocale());
  live.setDateFormat(QStringLiteral("EEEE HH:mm"));
  NSDateFormatter fixed;
  fixed.setDateFormat(QStringLiteral("EEEE HH:mm"));
  EXPECT_EQ(live.stringFromDate(utc(2014, 3, 1, 12)), QStringLiteral("Saturday 04:00"));
  NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("de_DE")));
  EXPECT_EQ(live.stringFromDate(utc(2014, 3, 1, 12)), QStringLiteral("Samstag 04:00"));
  EXPECT_EQ(fixed.stringFromDate(utc(2014, 3, 1, 12)), QStringLiteral("Saturday 04:00"));
  fixed.setTimeZone(NSTimeZone::timeZoneWithName(QStringLiteral("Europe/Berlin")));
  EXPECT_EQ(fixed.stringFromDate(utc(2014, 3, 1, 12)), QStringLiteral("Saturday 13:00"));
  EXPECT_EQ(NSDateFormatter::localizedStringFromDate(utc(2014, 3, 1, 12), NSDateFormatterShortStyle,
                                                     NSDateFormatterShortStyle),
            QStringLiteral("01.03.14, 04:00"));
  // A styled one follows too, each locale with its own style.
  NSDateFormatter styled;
  styled.setLocale(NSLocale::autoupdatingCurrentLocale());
  styled.setDateStyle(NSDateFormatterMediumStyle);
  EXPECT_EQ(styled.stringFromDate(utc(2014, 3, 1, 12)), QStringLiteral("01.03.2014"));
  NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("en_US")));
  EXPECT_EQ(styled.stringFromDate(utc(2014, 3, 1, 12)), QStringLiteral("Mar 1, 2014"));
}

TEST_F(DateFormatterTest, OneFormatterServesSeveralThreads) {
  const auto f = formatter("en_US", "UTC", "EEE',' dd MMM yyyy HH':'mm':'ss 'GMT'");
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        const NSDate date = utc(2014, 1, 1).dateByAddingTimeInterval(86400.0 * (t * 200 + i));
        if (f->dateFromString(f->stringFromDate(date)) != date) ++wrong;
      }
    });
  for (auto &thread : threads)
    thread.join();
  EXPECT_EQ(wrong, 0);
}

// One formatter, one date: after each change of a setting the date reads as the new setting says,
// never as it was last formatted.
TEST_F(DateFormatterTest, ADateFormattedAgainAfterASettingChangedReadsTheNewWay) {
  const NSDate date = utc(2014, 3, 1, 12);
  const auto f = formatter("en_US", "UTC", "EEEE HH:mm");
  const struct {
    std::function<void(NSDateFormatter &)> change;
    const char *expected;
  } steps[] = {
      {[](NSDateFormatter &) {}, "Saturday 12:00"},
      {[](NSDateFormatter &) {}, "Saturday 12:00"},
      {[](NSDateFormatter &g) { g.setTimeZone(NSTimeZone::timeZoneWithName(QStringLiteral("Europe/Berlin"))); },
       "Saturday 13:00"},
      {[](NSDateFormatter &g) { g.setLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("de_DE"))); },
       "Samstag 13:00"},
      {[](NSDateFormatter &g) { g.setDateFormat(QStringLiteral("HH:mm")); }, "13:00"},
      {[](NSDateFormatter &g) { g.setDateStyle(NSDateFormatterMediumStyle); }, "01.03.2014"},
      {[](NSDateFormatter &g) { g.setTimeStyle(NSDateFormatterShortStyle); }, "01.03.2014, 13:00"},
      {[](NSDateFormatter &g) { g.setTimeStyle(NSDateFormatterNoStyle); }, "01.03.2014"},
      {[](NSDateFormatter &g) { g.setLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("en_US"))); },
       "Mar 1, 2014"},
      {[](NSDateFormatter &g) { g.setDateStyle(NSDateFormatterShortStyle); }, "3/1/14"},
  };
  for (const auto &step : steps) {
    step.change(*f);
    EXPECT_EQ(f->stringFromDate(date), QString::fromUtf8(step.expected));
  }
}
