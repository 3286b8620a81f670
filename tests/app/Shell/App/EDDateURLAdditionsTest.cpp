// Week identifiers, "Updated" texts, query dictionaries and the reader's list lookup by URL.

#include "LumoraTest.h"

#include "Database/QVLibraryPlist.h"
#include "Dates/NSDate+QVAdditions.h"
#include "Shell/Categories/NSDate+EDAdditions.h"
#include "Shell/Categories/NSURL+EDAdditions.h"

#include "Foundation/NSCalendar.h"
#include "Foundation/NSClock.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSTimeZone.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

using namespace lumora::test;

class EDDateAdditionsTest : public LumoraTest {};

TEST_F(EDDateAdditionsTest, WeekIdentifiersAreWeekBasedAndZeroBefore2000) {
  auto at = [](int y, int m, int d) {
    return NSDate::fromQDateTime(QDateTime(QDate(y, m, d), QTime(12, 0), QTimeZone::utc()));
  };
  EXPECT_EQ(ED::weekIdentifier(at(2014, 12, 31)), QStringLiteral("2015001"));
  EXPECT_EQ(ED::weekIdentifier(at(1999, 3, 1)), QStringLiteral("0"));
  EXPECT_EQ(ED::weekIdentifier(at(2015, 2, 12)), QStringLiteral("2015007"));
}

TEST_F(EDDateAdditionsTest, UpdatedTextsByAge) {
  NSLocalizedStringSetMainTableForTesting(
      {{"Updated Just Now", "now"}, {"Updated %@ minutes ago", "%@ min"}, {"Updated at %@", "at %@"}});
  const NSDate now = NSDate::date();
  EXPECT_EQ(ED::updateTimeString(now.dateByAddingTimeInterval(30)), QStringLiteral("now"));
  EXPECT_EQ(ED::updateTimeString(now.dateByAddingTimeInterval(-119)), QStringLiteral("now"));
  EXPECT_EQ(ED::updateTimeString(now.dateByAddingTimeInterval(-121)), QStringLiteral("2 min"));
  EXPECT_EQ(ED::updateTimeString(now.dateByAddingTimeInterval(-359)), QStringLiteral("5 min"));
  EXPECT_TRUE(ED::updateTimeString(now.dateByAddingTimeInterval(-361)).startsWith(QStringLiteral("at ")));
  NSLocalizedStringSetMainTableForTesting({});
}

// A kept date text is the formatter's own, and a text made before a change of the day, the locale
// or the zone is never shown after it.
TEST_F(EDDateAdditionsTest, KeptDateTextsAreTheFormattersAndFollowTheDayLocaleAndZone) {
  NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("en_US")));
  NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName(QStringLiteral("UTC")));
  struct Case {
    double offset;
    NSDateFormatterStyle date, time;
    bool relative;
  };
  const std::vector<Case> cases = {
      {0, NSDateFormatterMediumStyle, NSDateFormatterShortStyle, true},
      {-86400, NSDateFormatterMediumStyle, NSDateFormatterShortStyle, true},
      {-86400 * 40, NSDateFormatterMediumStyle, NSDateFormatterShortStyle, true},
      {0, NSDateFormatterMediumStyle, NSDateFormatterShortStyle, false},
      {0, NSDateFormatterMediumStyle, NSDateFormatterNoStyle, false},
      {0, NSDateFormatterShortStyle, NSDateFormatterNoStyle, true},
      {0, NSDateFormatterNoStyle, NSDateFormatterShortStyle, false},
      {3600 * 11.5, NSDateFormatterLongStyle, NSDateFormatterShortStyle, false},
  };
  const NSDate start = NSDate::date();
  const auto texts = [&] {
    QStringList kept, made;
    for (const Case &c : cases) {
      const NSDate d = start.dateByAddingTimeInterval(c.offset);
      kept << ED::keptDateStringFromDate(d, c.date, c.time, c.relative);
      // Asked again: the kept text.
      EXPECT_EQ(ED::keptDateStringFromDate(d, c.date, c.time, c.relative), kept.back());
      made << QV::dateStringFromDate(d, c.date, c.time, c.relative);
    }
    EXPECT_EQ(kept, made);
    return kept;
  };
  const QStringList first = texts();
  EXPECT_NE(first[0], first[3]) << "today's relative text names the day";

  NSClock::advance(86400);
  const QStringList nextDay = texts();
  EXPECT_NE(nextDay[0], first[0]) << "what was today is yesterday";

  // The formatters keep the zone they were made in; the kept texts are still theirs.
  NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName(QStringLiteral("Asia/Tokyo")));
  const QStringList tokyo = texts();

  NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("de_DE")));
  const QStringList german = texts();
  EXPECT_NE(german[2], tokyo[2]) << "the date in the new locale";

  NSLocale::setCurrentLocale(nullptr);
  NSTimeZone::setDefaultTimeZone(nullptr);
}

TEST(EDURLAdditionsTest, QueryDictionary) {
  const auto d = ED::queryParametersDictionary(NSURL::URLWithString("https://h/p?a=1&b&c=2=3&d=%20x"));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->value("a"), QVariant("1"));
  EXPECT_EQ(d->value("b"), NSNull::null());
  EXPECT_EQ(d->value("c"), QVariant("2"));
  EXPECT_EQ(d->value("d"), QVariant(" x"));
  EXPECT_FALSE(ED::queryParametersDictionary(NSURL::URLWithString("https://h/p")));
  EXPECT_FALSE(ED::queryParametersDictionary(NSURL::URLWithString("https://h/p?")));
}

class EDLibraryPlistURLTest : public LumoraTest {};

TEST_F(EDLibraryPlistURLTest, ListsByFileURLOnlyDirectlyInTheirFolders) {
  const QString books = QVLibraryPlist::booksDirectory();
  QDir().mkpath(books + "/Purchases");
  QDir().mkpath(books + "/Deeper");
  for (const QString &list : {books + "/Books.plist", books + "/Purchases/Purchases.plist"}) {
    QFile f(list);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<plist version=\"1.0\"><dict/></plist>");
  }
  auto listFor = [](const QString &text) {
    const auto list = QVLibraryPlist::libraryPlistForFileURLString(text);
    return list ? QFileInfo(list->path()).fileName() : QStringLiteral("(nil)");
  };
  EXPECT_EQ(listFor(NSURL::fileURLWithPath(books + "/a.epub").absoluteString()), "Books.plist");
  EXPECT_EQ(listFor(NSURL::fileURLWithPath(books + "/Purchases/b.pdf").absoluteString()), "Purchases.plist");
  EXPECT_EQ(listFor(NSURL::fileURLWithPath(books + "/Deeper/c.pdf").absoluteString()), "(nil)");
  EXPECT_EQ(listFor("https://example.test" + books + "/a.epub"), "(nil)");
  EXPECT_EQ(listFor("not a url"), "(nil)");
}
