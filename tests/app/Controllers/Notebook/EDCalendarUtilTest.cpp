// Due dates in the device calendar over the real calendar file (read back with plain SQLite) and
// a real course store: the first visit, the settings switch, course syncs that move, undate and
// delete assignments beside the user's own events, the denied alert, and a run killed between the
// calendar's commit and the course store's save. The in-memory calendar store serves the tests of
// the rules that need a scripted answer.

#include "AlertWindowProbe.h"
#include "FakeApplicationRegistry.h"
#include "FakeCalendarStore.h"
#include "LumoraTest.h"
#include "ServiceRegistryScope.h"

#include "Controllers/Notebook/EDCalendarUtil.h"
#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSFetchRequest.h"
#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSTimeZone.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDUtil.h"
#include "Model/EDAssignment.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDLegacyCourse.h"
#include "Model/EDPost.h"
#include "Services/Calendars/SQLiteCalendarStore.h"
#include "Services/ServiceRegistry.h"
#include "Sync/EDEnhancedCourseSync+Merge.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimeZone>

#include <sqlite3.h>
#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <future>

using namespace lumora::test;

namespace {

const char kCalendarChildDirectory[] = "LUMORA_CALENDAR_UTIL_CHILD_DIR";
const QString kCourse = QStringLiteral("C1");

double utc(int year, int month, int day, int hour = 23, int minute = 59) {
  return double(QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC).toSecsSinceEpoch()) - 978307200.0;
}
const double kNewYearsEve = utc(2014, 12, 31), kJanuary2 = utc(2015, 1, 2), kJanuary3 = utc(2015, 1, 3);

QString serverDate(double when) {
  return QDateTime::fromSecsSinceEpoch(qint64(when + 978307200.0), Qt::UTC)
             .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) +
         QStringLiteral(" +0000");
}

// A row of the calendar file as plain SQLite reads it.
struct CalendarRow {
  QString identifier, title, url;
  bool allDay = false;
  double start = 0, end = 0;
};

std::vector<CalendarRow> calendarRows() {
  std::vector<CalendarRow> rows;
  sqlite3 *db = nullptr;
  const QByteArray path = platform::SQLiteCalendarStore::defaultPath().toUtf8();
  if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT identifier, title, IFNULL(url, ''), all_day, start_date, end_date FROM events "
                           "ORDER BY start_date, url",
                           -1, &st, nullptr) == SQLITE_OK)
      while (sqlite3_step(st) == SQLITE_ROW) {
        auto text = [&](int i) {
          return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)));
        };
        rows.push_back({text(0), text(1), text(2), sqlite3_column_int(st, 3) != 0, sqlite3_column_double(st, 4),
                        sqlite3_column_double(st, 5)});
      }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return rows;
}

const CalendarRow *rowWithURL(const std::vector<CalendarRow> &rows, const QString &url) {
  for (const auto &row : rows)
    if (row.url == url) return &row;
  return nullptr;
}

QString mark(const char *assignmentID) { return QStringLiteral("lmr-assignment://C1/") + QLatin1String(assignmentID); }

struct Due {
  const char *assignmentID;
  const char *message;
  std::optional<double> due; // none: no due date
};

class EDCalendarUtilTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName(QStringLiteral("UTC")));
    platform::ServiceRegistry::install(std::shared_ptr<platform::CalendarStoreService>());
    openLibrary();
  }
  void TearDown() override {
    EXPECT_TRUE(runUntil([] { return EDCalendarUtil::isCourseWideQueueIdle(); }, 0));
    probe.reset();
    _UIAlertWindow::reset();
    closeLibrary();
    platform::ServiceRegistry::install(std::shared_ptr<platform::CalendarStoreService>());
    NSTimeZone::setDefaultTimeZone(nullptr);
    NSLocalizedStringSetMainTableForTesting({});
    LumoraTest::TearDown();
  }
  void openLibrary() {
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    library = EDCourseLibrary::sharedInstance();
  }
  void closeLibrary() {
    if (!library) return;
    drainQueue(*library->syncQueue());
    library.reset();
    EDCourseLibrary::setSharedInstance(nullptr);
  }
  NSManagedObjectContextPtr main() const { return library->libraryMoc(); }
  void saveMain() {
    NSErrorPtr error;
    ASSERT_TRUE(main()->save(&error));
  }

  // The device answers the access request with a yes; the answer is kept in the calendar file.
  void grantAccess() {
    writeDeviceSettings({{platform::kCalendarAccessAnswerSetting, QStringLiteral("granted")}});
    std::promise<void> answered;
    std::make_shared<EKEventStore>()->requestAccessToEntityType(
        EKEntityTypeEvent, [&](bool, const NSErrorPtr &) { answered.set_value(); });
    answered.get_future().wait();
    ASSERT_TRUE(EDCalendarUtil::isAuthorizedToAccessCalendar());
  }

  // An in-session course with one post of the assignments, in the main context, saved; the flag
  // stays absent unless given.
  EDEnhancedCoursePtr makeCourse(const std::vector<Due> &assignments, std::optional<bool> flag = std::nullopt) {
    auto course =
        NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, main());
    course->setCourseID(kCourse);
    course->setShortName(QStringLiteral("MarBio"));
    course->setInSession(true);
    course->setEnrollState(0);
    if (flag) course->setAddAssignmentsToCalendar(*flag);
    auto post = NSEntityDescription::insertNewObjectForEntityForName<EDPost>(EDPost::entityName, main());
    post->setPostID(QStringLiteral("P1"));
    post->setCourse(course);
    for (const auto &a : assignments) {
      auto assignment =
          NSEntityDescription::insertNewObjectForEntityForName<EDAssignment>(EDAssignment::entityName, main());
      assignment->setAssignmentID(QString::fromLatin1(a.assignmentID));
      assignment->setMessage(QString::fromLatin1(a.message));
      if (a.due) assignment->setDueTime(NSDate(*a.due));
      assignment->setPost(post);
    }
    saveMain();
    return course;
  }
  EDAssignmentPtr assignment(const char *assignmentID) {
    auto request = NSFetchRequest::fetchRequestWithEntityName(EDAssignment::entityName);
    request->setPredicate(
        NSPredicate::predicateWithFormat(QStringLiteral("assignmentID == %@"), QString::fromLatin1(assignmentID)));
    NSErrorPtr error;
    const auto found = main()->executeFetchRequestOf<EDAssignment>(request, &error);
    return found.empty() ? nullptr : found.front();
  }
  QString storedEventID(const char *assignmentID) {
    const auto found = assignment(assignmentID);
    return found ? found->calendarEventID() : QStringLiteral("<no assignment>");
  }
  bool runCourseWide() {
    return runUntil([] { return EDCalendarUtil::isCourseWideQueueIdle(); }, 0);
  }

  // An all-day event written as the user would, without our mark; its identifier.
  QString addUsersEvent(const QString &title, double day) {
    auto users = std::make_shared<EKEventStore>();
    auto event = EKEvent::eventWithEventStore(users);
    event->setCalendar(users->defaultCalendarForNewEvents());
    event->setTitle(title);
    event->setAllDay(true);
    event->setStartDate(NSDate(day));
    event->setEndDate(NSDate(day));
    NSErrorPtr error;
    EXPECT_TRUE(users->saveEvent(event, EKSpanThisEvent, true, &error));
    return event->eventIdentifier();
  }

  // Runs until the alert is up, with a key window for the taps.
  UIAlertViewPtr waitForAlert() {
    if (!probe) probe = std::make_unique<AlertWindowProbe>();
    EXPECT_TRUE(runUntil([] { return AlertWindowProbe::alert() != nullptr; }, 0));
    processEvents();
    return AlertWindowProbe::alert();
  }
  void tap(const UIAlertViewPtr &alert, NSInteger buttonIndex) {
    AlertWindowProbe::tap(alert, buttonIndex);
    advance(1);
  }

  std::shared_ptr<EDCourseLibrary> library;
  std::unique_ptr<AlertWindowProbe> probe;
};

TEST_F(EDCalendarUtilTest, CoursesQualifyWhenInSessionAndNotTaughtWhileTeacherFeaturesAreOn) {
  struct Case {
    const char *name;
    const char *device;
    bool legacy, inSession;
    NSInteger enrollState;
    bool expected;
  } cases[] = {
      {"a student's course in session", "phone", false, true, 0, true},
      {"not in session", "phone", false, false, 0, false},
      {"a collection", "phone", true, true, 0, false},
      {"taught, on a phone without teacher features", "phone", false, true, 2, true},
      {"taught, on a tablet with teacher features", "tablet", false, true, 2, false},
  };
  EXPECT_FALSE(EDCalendarUtil::calendarFeatureSupportedForCourse(nullptr));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    useDevice(QString::fromLatin1(c.device));
    QV::testing::resetDeviceAnswers();
    std::shared_ptr<EDBaseCourse> course;
    if (c.legacy) {
      course = NSEntityDescription::insertNewObjectForEntityForName<EDLegacyCourse>(EDLegacyCourse::entityName, main());
    } else {
      auto enhanced =
          NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, main());
      enhanced->setInSession(c.inSession);
      enhanced->setEnrollState(c.enrollState);
      course = enhanced;
    }
    EXPECT_EQ(EDCalendarUtil::calendarFeatureSupportedForCourse(course), c.expected);
    main()->deleteObject(course);
  }
}

// The course's flag has three states; it is decided from the authorization only when asking is
// not wanted or not needed, and stays undecided while the user is being asked.
TEST_F(EDCalendarUtilTest, TheFlagIsDecidedByTheAuthorizationUnlessTheUserIsBeingAsked) {
  ScopedFake<FakeCalendarStore> calendar;
  calendar->setHoldsAccessRequests(true);
  struct Case {
    const char *name;
    std::optional<bool> flag;
    int status;
    bool prompt;
    bool expected;
    std::optional<bool> flagAfter;
    int requests; // the system's question
    bool alert;   // the denied alert
  } cases[] = {
      {"undecided, authorized", std::nullopt, 3, true, true, true, 0, false},
      {"undecided, not asked, not determined", std::nullopt, 0, false, false, false, 0, false},
      {"undecided, asked, not determined", std::nullopt, 0, true, false, std::nullopt, 1, false},
      {"undecided, asked, denied", std::nullopt, 2, true, false, std::nullopt, 0, true},
      {"YES, authorized", true, 3, false, true, true, 0, false},
      {"YES, asked, denied", true, 2, true, false, true, 0, true},
      {"YES, not asked, denied", true, 2, false, false, true, 0, false},
      {"NO, authorized", false, 3, true, false, false, 0, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    calendar->setAuthorizationStatus(c.status);
    const int requestsBefore = calendar->accessRequestCount();
    auto course = makeCourse({}, c.flag);
    EXPECT_EQ(EDCalendarUtil::shouldAddAssignmentsToCalendarForCourse(course, c.prompt), c.expected);
    const QVariant flag = course->valueForKey(QStringLiteral("addAssignmentsToCalendar"));
    if (c.flagAfter) {
      EXPECT_EQ(flag, QVariant(*c.flagAfter));
    } else
      EXPECT_FALSE(flag.isValid()) << "still undecided";
    EXPECT_EQ(calendar->accessRequestCount() - requestsBefore, c.requests);
    EXPECT_EQ(_UIAlertWindow::current() != nullptr, c.alert);
    _UIAlertWindow::reset();
    main()->deleteObject(course);
    saveMain();
  }
  calendar->answerHeldRequests(false);
}

TEST_F(EDCalendarUtilTest, TheFirstVisitAsksAndOKPutsEveryDueDateInTheCalendar) {
  auto course = makeCourse({{"A1", "Essay", kNewYearsEve}, {"A2", "Quiz", kJanuary2}, {"A3", "Reading", std::nullopt}});
  EXPECT_EQ(EKEventStore::authorizationStatusForEntityType(EKEntityTypeEvent), EKAuthorizationStatusNotDetermined);
  EDCalendarUtil::promptToAccessCalendarIfFirstInteractionWithInSessionCourse(course);
  const auto alert = waitForAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->buttonTitleAtIndex(1), QStringLiteral("OK"));
  tap(alert, 1);
  ASSERT_TRUE(runUntil([&] { return EDCalendarUtil::isCourseWideQueueIdle() && !storedEventID("A2").isEmpty(); }, 0));

  const auto rows = calendarRows();
  ASSERT_EQ(rows.size(), 2u) << "the undated assignment has no event";
  EXPECT_EQ(rows[0].title, QStringLiteral("MarBio: Essay"));
  EXPECT_TRUE(rows[0].allDay);
  EXPECT_EQ(rows[0].start, kNewYearsEve);
  EXPECT_EQ(rows[0].end, kNewYearsEve);
  EXPECT_EQ(rows[0].url, mark("A1"));
  EXPECT_EQ(rows[1].title, QStringLiteral("MarBio: Quiz"));
  EXPECT_EQ(rows[1].url, mark("A2"));
  EXPECT_EQ(storedEventID("A1"), rows[0].identifier);
  EXPECT_EQ(storedEventID("A2"), rows[1].identifier);
  EXPECT_TRUE(storedEventID("A3").isEmpty());
  EXPECT_EQ(course->valueForKey(QStringLiteral("addAssignmentsToCalendar")), QVariant(true))
      << "the answer became the course's flag, merged into the main context";

  // Later visits ask nothing.
  EDCalendarUtil::promptToAccessCalendarIfFirstInteractionWithInSessionCourse(course);
  advance(1);
  EXPECT_EQ(_UIAlertWindow::current(), nullptr);
  EXPECT_TRUE(EDCalendarUtil::isCourseWideQueueIdle());
}

TEST_F(EDCalendarUtilTest, TheSwitchOffRemovesTheCoursesEventsAndOnBringsThemBack) {
  grantAccess();
  makeCourse({{"A1", "Essay", kNewYearsEve}, {"A2", "Quiz", kJanuary2}}, true);
  // The user's own event on the same day with the same title.
  const QString own = addUsersEvent(QStringLiteral("MarBio: Essay"), kNewYearsEve);

  EDCalendarUtil::addAssignmentsToCalendarForCourseID(kCourse);
  ASSERT_TRUE(runCourseWide());
  EXPECT_EQ(calendarRows().size(), 3u);
  EDCalendarUtil::removeAssignmentsFromCalendarForCourseID(kCourse);
  ASSERT_TRUE(runCourseWide());
  auto rows = calendarRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].identifier, own) << "the user's event is not ours to remove";
  EXPECT_TRUE(storedEventID("A1").isEmpty());
  EXPECT_TRUE(storedEventID("A2").isEmpty());

  EDCalendarUtil::addAssignmentsToCalendarForCourseID(kCourse);
  ASSERT_TRUE(runCourseWide());
  rows = calendarRows();
  ASSERT_EQ(rows.size(), 3u);
  ASSERT_NE(rowWithURL(rows, mark("A1")), nullptr);
  EXPECT_EQ(storedEventID("A1"), rowWithURL(rows, mark("A1"))->identifier);
  EXPECT_EQ(storedEventID("A2"), rowWithURL(rows, mark("A2"))->identifier);
  EXPECT_NE(rowWithURL(rows, QString()), nullptr);
}

// The course sync writes through the shared event store as it merges: one event per assignment,
// moved with its due date, gone with the date or the assignment; the user's event of the same
// title and day is never adopted, changed or removed.
TEST_F(EDCalendarUtilTest, SyncsKeepEachAssignmentsOwnEventBesideTheUsersEvents) {
  grantAccess();
  makeCourse({}, true);
  const QString own = addUsersEvent(QStringLiteral("MarBio: Essay"), kNewYearsEve);

  const auto standard = EDEnhancedCourseMergeServices::standardServices();
  EDEnhancedCourseMergeServices services;
  services.shouldAddAssignmentsToCalendar = standard.shouldAddAssignmentsToCalendar;
  services.updateCalendarForAssignment = standard.updateCalendarForAssignment;
  services.removeAssignmentFromCalendar = standard.removeAssignmentFromCalendar;
  auto merge = [&](const QVariantMap &modified, const QVariantMap &deleted = {}) {
    auto moc = library->libraryDb()->newManagedObjectContext();
    moc->setMergePolicy(NSMergeByPropertyObjectTrumpMergePolicy);
    auto request = NSFetchRequest::fetchRequestWithEntityName(EDEnhancedCourse::entityName);
    request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("courseID == %@"), kCourse));
    NSErrorPtr fetchError;
    const auto courses = moc->executeFetchRequestOf<EDEnhancedCourse>(request, &fetchError);
    ASSERT_EQ(courses.size(), 1u);
    EDEnhancedCourseMerge run(moc, courses.front(), services);
    QVariantMap payload{{"type", "v"}};
    if (!modified.isEmpty()) payload["modified"] = modified;
    if (!deleted.isEmpty()) payload["deleted"] = deleted;
    ASSERT_TRUE(run.syncParsedDiffData(payload).accepted);
    // Saved as the sync saves: merged into the main context.
    const auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        NSManagedObjectContextDidSaveNotification, NSNotificationObject(moc), NSNotificationDelivery(),
        [this](const NSNotification &saved) { library->mergeChangesFromContextDidSaveNotification(saved); });
    NSErrorPtr saveError;
    EXPECT_TRUE(moc->save(&saveError));
    NSNotificationCenter::defaultCenter()->removeObserver(token);
  };
  auto activity = [](const char *id, const char *message, double due) {
    return QVariantMap{{"externalId", id}, {"post", "P1"}, {"message", message}, {"dueDate", serverDate(due)}};
  };
  const QVariantList posts{QVariantMap{{"externalId", "P1"}, {"course", kCourse}, {"title", "Week 1"}}};

  // Two assignments of equal title and day get two events; the user's stays alone.
  merge({{"posts", posts},
         {"activities", QVariantList{activity("A1", "Essay", kNewYearsEve), activity("A2", "Essay", kNewYearsEve),
                                     activity("A3", "Quiz", kJanuary2)}}});
  auto rows = calendarRows();
  ASSERT_EQ(rows.size(), 4u);
  const CalendarRow *a1 = rowWithURL(rows, mark("A1")), *a2 = rowWithURL(rows, mark("A2"));
  ASSERT_TRUE(a1 && a2 && rowWithURL(rows, mark("A3")));
  EXPECT_EQ(a1->title, QStringLiteral("MarBio: Essay"));
  EXPECT_EQ(a2->title, QStringLiteral("MarBio: Essay"));
  EXPECT_NE(a1->identifier, own);
  EXPECT_NE(a2->identifier, own);
  EXPECT_EQ(storedEventID("A1"), a1->identifier);
  const QString firstA1 = a1->identifier;

  // A moved due date moves the same event; an undated assignment loses its event.
  merge({{"activities", QVariantList{activity("A1", "Essay", kJanuary3), activity("A3", "Quiz", utc(1990, 1, 1))}}});
  rows = calendarRows();
  ASSERT_EQ(rows.size(), 3u);
  ASSERT_NE(rowWithURL(rows, mark("A1")), nullptr);
  EXPECT_EQ(rowWithURL(rows, mark("A1"))->identifier, firstA1);
  EXPECT_EQ(rowWithURL(rows, mark("A1"))->start, kJanuary3);
  EXPECT_EQ(rowWithURL(rows, mark("A3")), nullptr);
  EXPECT_TRUE(storedEventID("A3").isEmpty());

  // The user deletes A1's event by hand; A1 then loses its date (the identifier naming no event
  // is cleared) and A2 is deleted on the server (its event goes).
  auto users = std::make_shared<EKEventStore>();
  NSErrorPtr error;
  ASSERT_TRUE(users->removeEvent(users->eventWithIdentifier(firstA1), EKSpanThisEvent, true, &error));
  merge({{"activities", QVariantList{activity("A1", "Essay", utc(1990, 1, 1))}}}, {{"activities", QVariantList{"A2"}}});
  rows = calendarRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].identifier, own);
  EXPECT_EQ(rows[0].title, QStringLiteral("MarBio: Essay"));
  EXPECT_EQ(rows[0].start, kNewYearsEve);
  EXPECT_TRUE(rows[0].url.isEmpty()) << "never adopted";
  EXPECT_TRUE(storedEventID("A1").isEmpty());
  EXPECT_EQ(assignment("A2"), nullptr);
}

TEST_F(EDCalendarUtilTest, DeniedAccessShowsSettingsAndOKAndSettingsOpensThePrivacyPage) {
  ScopedFake<FakeApplicationRegistry> apps;
  writeDeviceSettings({{platform::kCalendarAuthorizationSetting, QStringLiteral("denied")}});
  NSLocalizedStringSetMainTableForTesting({{"NO_CALENDAR_ACCESS_TITLE", "No Calendar Access"},
                                           {"NO_CALENDAR_ACCESS_MESSAGE", "Allow access in Settings."}});
  makeCourse({{"A1", "Essay", kNewYearsEve}}, true);

  bool completed = false;
  EDCalendarUtil::promptUserToAllowAccessToCalendarWithCompletion([&] { completed = true; });
  EXPECT_TRUE(completed) << "the completion does not wait for a tap";
  auto alert = waitForAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), QStringLiteral("No Calendar Access"));
  EXPECT_EQ(alert->message(), QStringLiteral("Allow access in Settings."));
  ASSERT_EQ(alert->numberOfButtons(), 2);
  EXPECT_EQ(alert->cancelButtonIndex(), -1);
  EXPECT_EQ(alert->buttonTitleAtIndex(0), QStringLiteral("Settings"));
  EXPECT_EQ(alert->buttonTitleAtIndex(1), QStringLiteral("OK"));
  tap(alert, 0);
  EXPECT_EQ(apps->openedURLs(), QStringList{kEDCalendarPrivacySettingsURL});
  EXPECT_EQ(_UIAlertWindow::current(), nullptr);

  // The switch turned on without access: the run asks from its queue, on the main thread, and
  // writes nothing; OK only closes the alert.
  EDCalendarUtil::addAssignmentsToCalendarForCourseID(kCourse);
  alert = waitForAlert();
  ASSERT_NE(alert, nullptr);
  tap(alert, 1);
  ASSERT_TRUE(runCourseWide());
  EXPECT_EQ(apps->openedURLs().size(), 1);
  EXPECT_TRUE(calendarRows().empty());
  EXPECT_TRUE(storedEventID("A1").isEmpty());
}

// With a scripted store: a failed commit records no identifier and the next run writes each
// event once; an unchanged run commits nothing.
TEST_F(EDCalendarUtilTest, AFailedCommitRecordsNothingAndAnUnchangedRunWritesNothing) {
  ScopedFake<FakeCalendarStore> calendar;
  calendar->setAuthorizationStatus(EKAuthorizationStatusAuthorized);
  makeCourse({{"A1", "Essay", kNewYearsEve}, {"A2", "Quiz", kJanuary2}}, true);
  calendar->failNextCommit();
  EDCalendarUtil::runAddAssignmentsToCalendarForCourseID(kCourse);
  EXPECT_TRUE(calendar->events().empty());
  EXPECT_TRUE(storedEventID("A1").isEmpty());

  EDCalendarUtil::runAddAssignmentsToCalendarForCourseID(kCourse);
  ASSERT_EQ(calendar->events().size(), 2u);
  EXPECT_FALSE(storedEventID("A1").isEmpty());
  const int commits = calendar->commitCount();
  const QString a1 = storedEventID("A1");
  EDCalendarUtil::runAddAssignmentsToCalendarForCourseID(kCourse);
  EXPECT_EQ(calendar->commitCount(), commits);
  EXPECT_EQ(storedEventID("A1"), a1);
}

// The child's side of the kill test: runs when the parent starts this binary with the
// environment set. Its course-wide run stops as its work context begins to save, after the
// calendar's commit, says so on its output and waits there to be killed.
const char kCalendarChildCommitted[] = "calendar committed, store not saved";

class EDCalendarUtilChild : public LumoraTest {
protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty(kCalendarChildDirectory)) GTEST_SKIP() << "runs only as the child of the kill test";
    // Ends with the parent, so that a parent that crashed leaves no child waiting.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    LumoraTest::SetUp();
    platform::setDataDirectory(qEnvironmentVariable(kCalendarChildDirectory));
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName(QStringLiteral("UTC")));
  }
  void TearDown() override {}
};

TEST_F(EDCalendarUtilChild, AddsUntilKilled) {
  EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
  const auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      NSManagedObjectContextWillSaveNotification, NSNotificationObject(), NSNotificationDelivery(),
      [](const NSNotification &) {
        if (calendarRows().empty()) return;
        fprintf(stdout, "%s\n", kCalendarChildCommitted);
        fflush(stdout);
        std::promise<void> never;
        never.get_future().wait();
      });
  EDCalendarUtil::addAssignmentsToCalendarForCourseID(kCourse);
  // The main thread serves the main queue until the kill.
  QEventLoop().exec();
}

TEST_F(EDCalendarUtilTest, AKillBetweenTheCalendarsCommitAndTheStoresSaveLeavesNoDuplicate) {
  grantAccess();
  makeCourse({{"A1", "Essay", kNewYearsEve}, {"A2", "Essay", kNewYearsEve}, {"A3", "Quiz", kJanuary2}}, true);
  closeLibrary();

  QProcess child;
  auto environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kCalendarChildDirectory), dataDir());
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
              {QStringLiteral("--gtest_filter=EDCalendarUtilChild.AddsUntilKilled")});
  ASSERT_TRUE(child.waitForStarted());
  // Woken by each line the child writes; the bound only turns a hang into a failure.
  QByteArray said;
  while (!said.contains(kCalendarChildCommitted) && child.waitForReadyRead(120000))
    said += child.readAllStandardOutput();
  ASSERT_TRUE(said.contains(kCalendarChildCommitted)) << said.toStdString();
  child.kill();
  ASSERT_TRUE(child.waitForFinished());

  const auto committed = calendarRows();
  ASSERT_EQ(committed.size(), 3u);
  openLibrary();
  EXPECT_TRUE(storedEventID("A1").isEmpty()) << "the course store never saved the identifiers";

  EDCalendarUtil::addAssignmentsToCalendarForCourseID(kCourse);
  ASSERT_TRUE(runCourseWide());
  const auto rows = calendarRows();
  ASSERT_EQ(rows.size(), 3u) << "found again by their mark";
  for (const char *id : {"A1", "A2", "A3"}) {
    SCOPED_TRACE(id);
    const CalendarRow *before = rowWithURL(committed, mark(id)), *after = rowWithURL(rows, mark(id));
    ASSERT_TRUE(before && after);
    EXPECT_EQ(after->identifier, before->identifier);
    EXPECT_EQ(storedEventID(id), after->identifier);
  }
}

} // namespace
