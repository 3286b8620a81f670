// The calendar store over its SQLite file: what a store object keeps unsaved, what a commit
// writes (read back with plain SQLite), the range rules, access, and stores on two threads.

#include "AlertWindowProbe.h"
#include "LumoraTest.h"
#include "ServiceRegistryScope.h"

#include "Foundation/NSCalendar.h"
#include "Foundation/NSTimeZone.h"
#include "Services/Calendars/EKEventStore.h"
#include "Services/Calendars/SQLiteCalendarStore.h"
#include "Services/ServiceRegistry.h"

#include <QDateTime>
#include <QTimeZone>

#include <sqlite3.h>

#include <atomic>
#include <thread>

using namespace lumora::test;

namespace {

// Seconds since the reference date of a wall-clock time in UTC.
double utc(int year, int month, int day, int hour = 0, int minute = 0) {
  return double(QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC).toSecsSinceEpoch()) - 978307200.0;
}

// The events table as plain SQLite reads it: "title|all_day|start|end|url" by start.
QStringList eventRows(const QString &path) {
  sqlite3 *db = nullptr;
  QStringList rows;
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(
            db, "SELECT title, all_day, start_date, end_date, IFNULL(url, '') FROM events ORDER BY start_date, title",
            -1, &st, nullptr) == SQLITE_OK)
      while (sqlite3_step(st) == SQLITE_ROW)
        rows << QStringLiteral("%1|%2|%3|%4|%5")
                    .arg(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))))
                    .arg(sqlite3_column_int(st, 1))
                    .arg(sqlite3_column_double(st, 2), 0, 'f', 0)
                    .arg(sqlite3_column_double(st, 3), 0, 'f', 0)
                    .arg(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 4))));
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return rows;
}

class EKEventStoreTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    platform::ServiceRegistry::install(std::shared_ptr<platform::CalendarStoreService>());
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName(QStringLiteral("UTC")));
  }
  void TearDown() override {
    probe.reset();
    platform::ServiceRegistry::install(std::shared_ptr<platform::CalendarStoreService>());
    NSTimeZone::setDefaultTimeZone(nullptr);
    LumoraTest::TearDown();
  }
  QString filePath() const { return platform::SQLiteCalendarStore::defaultPath(); }
  void grantAccess() {
    writeDeviceSettings({{platform::kCalendarAccessAnswerSetting, QStringLiteral("granted")}});
    std::atomic<int> answered = 0;
    std::make_shared<EKEventStore>()->requestAccessToEntityType(EKEntityTypeEvent,
                                                                [&](bool, const NSErrorPtr &) { ++answered; });
    ASSERT_TRUE(runUntil([&] { return answered == 1; }, 0));
  }
  EKEventPtr allDayEvent(const EKEventStorePtr &store, const QString &title, double when, const QString &url = {}) {
    auto event = EKEvent::eventWithEventStore(store);
    event->setCalendar(store->defaultCalendarForNewEvents());
    event->setTitle(title);
    event->setAllDay(true);
    event->setStartDate(NSDate(when));
    event->setEndDate(NSDate(when));
    if (!url.isEmpty()) event->setURL(NSURL::URLWithString(url));
    return event;
  }
  static QStringList titles(const std::vector<EKEventPtr> &events) {
    QStringList list;
    for (const auto &event : events)
      list << event->title();
    return list;
  }
  // Runs until the alert is up, with a key window for the taps.
  UIAlertViewPtr waitForAlert() {
    if (!probe) probe = std::make_unique<AlertWindowProbe>();
    EXPECT_TRUE(runUntil([] { return AlertWindowProbe::alert() != nullptr; }, 0));
    processEvents();
    return AlertWindowProbe::alert();
  }
  std::unique_ptr<AlertWindowProbe> probe;
};

TEST_F(EKEventStoreTest, AStoreObjectKeepsItsChangesUntilItCommitsThemInOneTransaction) {
  grantAccess();
  auto writer = std::make_shared<EKEventStore>();
  auto reader = std::make_shared<EKEventStore>();
  const auto calendar = writer->defaultCalendarForNewEvents();
  ASSERT_NE(calendar, nullptr) << "a new file holds the default calendar";
  EXPECT_EQ(calendar->calendarIdentifier(), reader->defaultCalendarForNewEvents()->calendarIdentifier());
  EXPECT_TRUE(eventRows(filePath()).isEmpty()) << "and no events";

  const double day = utc(2014, 12, 31, 23, 59);
  auto first = allDayEvent(writer, QStringLiteral("Essay"), day, QStringLiteral("lmr-assignment://C1/A1"));
  auto second = allDayEvent(writer, QStringLiteral("Quiz"), day + 86400);
  NSErrorPtr error;
  ASSERT_TRUE(writer->saveEvent(first, EKSpanThisEvent, false, &error));
  ASSERT_TRUE(writer->saveEvent(second, EKSpanThisEvent, false, &error));
  EXPECT_TRUE(first->eventIdentifier().isEmpty()) << "no identifier before the commit";
  const auto whole = [](const EKEventStorePtr &store, double from, double to) {
    return store->eventsMatchingPredicate(store->predicateForEventsWithStartDate(NSDate(from), NSDate(to), {}));
  };
  EXPECT_EQ(titles(whole(writer, day - 86400 * 3, day + 86400 * 3)), (QStringList{"Essay", "Quiz"}));
  EXPECT_TRUE(whole(reader, day - 86400 * 3, day + 86400 * 3).empty()) << "others see committed events only";
  EXPECT_TRUE(eventRows(filePath()).isEmpty());

  ASSERT_TRUE(writer->commit(&error)) << error->localizedDescription().toStdString();
  const QString identifier = first->eventIdentifier();
  EXPECT_FALSE(identifier.isEmpty());
  EXPECT_NE(identifier, second->eventIdentifier());
  EXPECT_EQ(eventRows(filePath()),
            (QStringList{QStringLiteral("Essay|1|%1|%1|lmr-assignment://C1/A1").arg(day, 0, 'f', 0),
                         QStringLiteral("Quiz|1|%1|%1|").arg(day + 86400, 0, 'f', 0)}));
  const auto read = reader->eventWithIdentifier(identifier);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->title(), QStringLiteral("Essay"));
  EXPECT_EQ(read->URL().absoluteString(), QStringLiteral("lmr-assignment://C1/A1"));
  EXPECT_EQ(read->calendar()->calendarIdentifier(), calendar->calendarIdentifier());

  // A change keeps the identifier; a removal of the same event from another object then wins.
  read->setTitle(QStringLiteral("Essay, final"));
  ASSERT_TRUE(reader->saveEvent(read, EKSpanThisEvent, true, &error));
  EXPECT_EQ(writer->eventWithIdentifier(identifier)->title(), QStringLiteral("Essay, final"));
  EXPECT_EQ(eventRows(filePath()).size(), 2);
  ASSERT_TRUE(writer->removeEvent(writer->eventWithIdentifier(identifier), EKSpanThisEvent, true, &error));
  EXPECT_EQ(reader->eventWithIdentifier(identifier), nullptr);

  // Removing a gone event fails without harm; so does changing one, and that commit writes none
  // of its changes.
  EXPECT_FALSE(reader->removeEvent(read, EKSpanThisEvent, true, &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), EKErrorEventNotFound);
  auto third = allDayEvent(reader, QStringLiteral("Lab"), day);
  ASSERT_TRUE(reader->saveEvent(third, EKSpanThisEvent, false, &error));
  auto quiz = reader->eventWithIdentifier(second->eventIdentifier());
  quiz->setTitle(QStringLiteral("Quiz 2"));
  ASSERT_TRUE(reader->saveEvent(quiz, EKSpanThisEvent, false, &error));
  ASSERT_TRUE(
      writer->removeEvent(writer->eventWithIdentifier(second->eventIdentifier()), EKSpanThisEvent, true, &error));
  EXPECT_FALSE(reader->commit(&error));
  EXPECT_TRUE(eventRows(filePath()).isEmpty()) << "the new event of the failed commit is not written";
  EXPECT_TRUE(third->eventIdentifier().isEmpty());
}

TEST_F(EKEventStoreTest, EventsMatchARangeAndAllDayEventsCoverTheirLocalDay) {
  grantAccess();
  // Noon in New York is 17:00 UTC; its day runs from 05:00 UTC to 05:00 UTC the next day.
  NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName(QStringLiteral("America/New_York")));
  auto store = std::make_shared<EKEventStore>();
  NSErrorPtr error;
  ASSERT_TRUE(store->saveEvent(allDayEvent(store, QStringLiteral("all day"), utc(2015, 1, 2, 17)), EKSpanThisEvent,
                               false, &error));
  auto timed = EKEvent::eventWithEventStore(store);
  timed->setCalendar(store->defaultCalendarForNewEvents());
  timed->setTitle(QStringLiteral("timed"));
  timed->setStartDate(NSDate(utc(2015, 1, 2, 14)));
  timed->setEndDate(NSDate(utc(2015, 1, 2, 15)));
  ASSERT_TRUE(store->saveEvent(timed, EKSpanThisEvent, false, &error));
  auto longer = EKEvent::eventWithEventStore(store);
  longer->setCalendar(store->defaultCalendarForNewEvents());
  longer->setTitle(QStringLiteral("week"));
  longer->setStartDate(NSDate(utc(2014, 12, 28)));
  longer->setEndDate(NSDate(utc(2015, 1, 4)));
  ASSERT_TRUE(store->saveEvent(longer, EKSpanThisEvent, true, &error));

  struct Case {
    const char *name;
    double start, end;
    QStringList expected;
  } cases[] = {
      {"the local day's first moment", utc(2015, 1, 2, 5), utc(2015, 1, 2, 5), {"week", "all day"}},
      {"the local day's last minute", utc(2015, 1, 3, 4, 59), utc(2015, 1, 3, 4, 59), {"week", "all day"}},
      {"the next local day", utc(2015, 1, 3, 5), utc(2015, 1, 3, 5), {"week"}},
      {"the UTC day but the local day before", utc(2015, 1, 2, 1), utc(2015, 1, 2, 1), {"week"}},
      {"inside the timed event", utc(2015, 1, 2, 14, 30), utc(2015, 1, 2, 14, 30), {"week", "timed", "all day"}},
      {"a span ending where the timed event begins", utc(2015, 1, 2, 13), utc(2015, 1, 2, 14), {"week", "all day"}},
      {"after the week", utc(2015, 1, 5), utc(2015, 1, 6), {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The file (read through a second object) and the object's own changes follow one rule.
    auto other = std::make_shared<EKEventStore>();
    const auto predicate = other->predicateForEventsWithStartDate(NSDate(c.start), NSDate(c.end), {});
    EXPECT_EQ(titles(other->eventsMatchingPredicate(predicate)), c.expected);
  }
  auto elsewhere = std::make_shared<EKCalendar>(QStringLiteral("another"), QStringLiteral("Another"));
  EXPECT_TRUE(store
                  ->eventsMatchingPredicate(store->predicateForEventsWithStartDate(
                      NSDate(utc(2015, 1, 2, 14, 30)), NSDate(utc(2015, 1, 2, 14, 30)), {elsewhere}))
                  .empty())
      << "only the calendars asked for";
}

TEST_F(EKEventStoreTest, AccessIsAskedOnceWithThePlatformsAlertAndTheAnswerIsKept) {
  struct Case {
    const char *name;
    QVariantMap settings;
    NSInteger tap; // -1: no alert expected
    int status;
  } cases[] = {
      {"OK", {}, 1, EKAuthorizationStatusAuthorized},
      {"Don't Allow", {}, 0, EKAuthorizationStatusDenied},
      {"the device answers",
       {{platform::kCalendarAccessAnswerSetting, QStringLiteral("denied")}},
       -1,
       EKAuthorizationStatusDenied},
      {"forced restricted",
       {{platform::kCalendarAuthorizationSetting, QStringLiteral("restricted")},
        {platform::kCalendarAccessAnswerSetting, QStringLiteral("granted")}},
       -1,
       EKAuthorizationStatusRestricted},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(filePath());
    QFile::remove(filePath() + "-wal");
    QFile::remove(filePath() + "-shm");
    writeDeviceSettings(c.settings);
    const bool forced = c.settings.contains(platform::kCalendarAuthorizationSetting);
    EXPECT_EQ(EKEventStore::authorizationStatusForEntityType(EKEntityTypeEvent),
              forced ? EKAuthorizationStatusRestricted : EKAuthorizationStatusNotDetermined);
    std::atomic<int> answers = 0;
    std::atomic<bool> granted = false, onMain = true;
    const std::thread::id caller = std::this_thread::get_id();
    auto store = std::make_shared<EKEventStore>();
    for (int i = 0; i < 2; ++i) // a second request while the first waits shares its alert
      store->requestAccessToEntityType(EKEntityTypeEvent, [&](bool yes, const NSErrorPtr &) {
        granted = yes;
        onMain = std::this_thread::get_id() == caller;
        ++answers;
      });

    if (c.tap >= 0) {
      const auto alert = waitForAlert();
      ASSERT_NE(alert, nullptr);
      EXPECT_EQ(alert->buttonTitleAtIndex(0), QStringLiteral("Don't Allow"));
      EXPECT_EQ(alert->buttonTitleAtIndex(1), QStringLiteral("OK"));
      AlertWindowProbe::tap(alert, c.tap);
      advance(1);
    }
    ASSERT_TRUE(runUntil([&] { return answers == 2; }, 0));
    EXPECT_EQ(granted, c.status == EKAuthorizationStatusAuthorized);
    EXPECT_FALSE(onMain) << "answered on a global queue, never within the call";
    EXPECT_EQ(_UIAlertWindow::current(), nullptr);
    EXPECT_EQ(EKEventStore::authorizationStatusForEntityType(EKEntityTypeEvent), c.status);
    // Kept in the file: a new substitute with no settings reads it back.
    writeDeviceSettings({});
    EXPECT_EQ(EKEventStore::authorizationStatusForEntityType(EKEntityTypeEvent),
              forced ? int(EKAuthorizationStatusNotDetermined) : c.status);
  }
}

TEST_F(EKEventStoreTest, WithoutAccessNothingIsReadOrWritten) {
  writeDeviceSettings({{platform::kCalendarAuthorizationSetting, QStringLiteral("denied")}});
  auto store = std::make_shared<EKEventStore>();
  EXPECT_EQ(store->defaultCalendarForNewEvents(), nullptr);
  auto event = EKEvent::eventWithEventStore(store);
  event->setCalendar(std::make_shared<EKCalendar>(QStringLiteral("x"), QStringLiteral("X")));
  event->setStartDate(NSDate(utc(2015, 1, 1)));
  event->setEndDate(NSDate(utc(2015, 1, 1)));
  NSErrorPtr error;
  EXPECT_FALSE(store->saveEvent(event, EKSpanThisEvent, true, &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), EKErrorAccessDenied);
  EXPECT_TRUE(eventRows(filePath()).isEmpty());
}

TEST_F(EKEventStoreTest, StoresOnTwoThreadsShareTheFile) {
  grantAccess();
  constexpr int kEach = 100;
  std::atomic<int> failures = 0;
  auto write = [&](const QString &prefix) {
    auto store = std::make_shared<EKEventStore>();
    for (int i = 0; i < kEach; ++i) {
      auto event = allDayEvent(store, prefix + QString::number(i), utc(2015, 1, 1) + i * 3600);
      NSErrorPtr error;
      // Every tenth one alone, the rest in batches.
      if (!store->saveEvent(event, EKSpanThisEvent, i % 10 == 0, &error)) ++failures;
    }
    NSErrorPtr error;
    if (!store->commit(&error)) ++failures;
  };
  std::thread a(write, QStringLiteral("a")), b(write, QStringLiteral("b"));
  a.join();
  b.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(eventRows(filePath()).size(), 2 * kEach);
  auto reader = std::make_shared<EKEventStore>();
  const auto all = reader->eventsMatchingPredicate(
      reader->predicateForEventsWithStartDate(NSDate(utc(2014, 12, 1)), NSDate(utc(2015, 3, 1)), {}));
  QSet<QString> identifiers;
  for (const auto &event : all)
    identifiers.insert(event->eventIdentifier());
  EXPECT_EQ(identifiers.size(), 2 * kEach);
}

} // namespace
