#include "Services/Calendars/SQLiteCalendarStore.h"

#include "Foundation/NSBundle.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/dispatch.h"
#include "Services/Calendars/EKError.h"
#include "Services/DeviceSettings.h"
#include "UIKit/UIAlertView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <string>

namespace platform {

namespace {

constexpr int kSQLiteCalendarStoreEventEntity = 0;
constexpr int kSQLiteCalendarStoreBusyMilliseconds = 10000;

const char *const kSQLiteCalendarStoreSchema =
    "CREATE TABLE IF NOT EXISTS calendars (identifier TEXT PRIMARY KEY, title TEXT NOT NULL, "
    "is_default INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS events (identifier TEXT PRIMARY KEY, calendar TEXT NOT NULL, title TEXT, "
    "all_day INTEGER NOT NULL DEFAULT 0, start_date REAL NOT NULL, end_date REAL NOT NULL, url TEXT);"
    "CREATE INDEX IF NOT EXISTS events_start ON events (start_date);"
    "CREATE TABLE IF NOT EXISTS access (entity_type INTEGER PRIMARY KEY, status INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value REAL NOT NULL);"
    "INSERT OR IGNORE INTO meta (key, value) VALUES ('longest', 0);";

const char *const kSQLiteCalendarStoreEventColumns =
    "SELECT identifier, calendar, title, all_day, start_date, end_date, url FROM events ";

QString SQLiteCalendarStoreText(const QString &key, const QString &english) {
  return NSBundleLocalizedStringForKey(*NSBundle::mainBundle(), key, english, QStringLiteral("Calendars"));
}

NSErrorPtr SQLiteCalendarStoreError(sqlite3 *db, const QString &what) {
  return EKMakeError(
      EKErrorInternalFailure,
      QStringLiteral("%1: %2").arg(what, db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("no file")));
}

void SQLiteCalendarStoreBindText(sqlite3_stmt *statement, int index, const QString &text) {
  if (text.isNull()) {
    sqlite3_bind_null(statement, index);
    return;
  }
  const QByteArray utf8 = text.toUtf8();
  sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

QString SQLiteCalendarStoreColumnText(sqlite3_stmt *statement, int index) {
  if (sqlite3_column_type(statement, index) == SQLITE_NULL) return {};
  return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, index)),
                           sqlite3_column_bytes(statement, index));
}

CalendarEventRecord SQLiteCalendarStoreReadEvent(sqlite3_stmt *statement) {
  CalendarEventRecord record;
  record.identifier = SQLiteCalendarStoreColumnText(statement, 0);
  record.calendarIdentifier = SQLiteCalendarStoreColumnText(statement, 1);
  record.title = SQLiteCalendarStoreColumnText(statement, 2);
  record.allDay = sqlite3_column_int(statement, 3) != 0;
  record.startDate = sqlite3_column_double(statement, 4);
  record.endDate = sqlite3_column_double(statement, 5);
  record.URL = SQLiteCalendarStoreColumnText(statement, 6);
  return record;
}

// The platform's question; its own delegate, held by the alert window while it shows.
class SQLiteCalendarStoreAccessAlert final : public UIAlertView, public UIAlertViewDelegate {
public:
  SQLiteCalendarStoreAccessAlert(const QString &title, const QString &message, std::weak_ptr<SQLiteCalendarStore> store)
      : UIAlertView(title, message, std::weak_ptr<UIAlertViewDelegate>(),
                    SQLiteCalendarStoreText(QStringLiteral("CalendarAccessDontAllow"), QStringLiteral("Don't Allow")),
                    {SQLiteCalendarStoreText(QStringLiteral("CalendarAccessOK"), QStringLiteral("OK"))}),
        m_store(std::move(store)) {}

  void clickedButtonAtIndex(const UIAlertViewPtr &alert, NSInteger buttonIndex) override {
    finish(buttonIndex != alert->cancelButtonIndex());
  }
  void alertViewCancel(const UIAlertViewPtr &) override { finish(std::nullopt); }

private:
  void finish(std::optional<bool> granted) {
    if (std::exchange(m_answered, true)) return;
    if (auto store = m_store.lock()) store->answerAccessRequest(granted);
  }

  std::weak_ptr<SQLiteCalendarStore> m_store;
  bool m_answered = false;
};

} // namespace

// One SQLite connection and its prepared statements.
class SQLiteCalendarStore::Connection {
public:
  explicit Connection(sqlite3 *db) : m_db(db) {}
  ~Connection() {
    for (auto &[sql, statement] : m_statements)
      sqlite3_finalize(statement);
    sqlite3_close(m_db);
  }
  sqlite3 *db() const { return m_db; }
  // Reset and unbound; null when it does not prepare.
  sqlite3_stmt *statement(const std::string &sql) {
    auto found = m_statements.find(sql);
    if (found != m_statements.end()) {
      sqlite3_reset(found->second);
      sqlite3_clear_bindings(found->second);
      return found->second;
    }
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), int(sql.size()), &statement, nullptr) != SQLITE_OK) return nullptr;
    m_statements.emplace(sql, statement);
    return statement;
  }
  bool exec(const char *sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

private:
  sqlite3 *m_db;
  std::map<std::string, sqlite3_stmt *> m_statements;
};

// A connection taken from the pool for one call, given back after it.
class SQLiteCalendarStore::Lease {
public:
  Lease(SQLiteCalendarStore &store, NSErrorPtr *error) : m_store(store), m_connection(store.takeConnection(error)) {}
  ~Lease() {
    if (m_connection) m_store.giveBack(std::move(m_connection));
  }
  Lease(const Lease &) = delete;
  Lease &operator=(const Lease &) = delete;
  Connection *operator->() const { return m_connection.get(); }
  explicit operator bool() const { return m_connection != nullptr; }

private:
  SQLiteCalendarStore &m_store;
  std::unique_ptr<Connection> m_connection;
};

QString SQLiteCalendarStore::defaultPath() {
  return dataDirectory() + QStringLiteral("/Library/Calendars/Calendar.sqlitedb");
}

SQLiteCalendarStore::SQLiteCalendarStore(QString path) : m_path(std::move(path)) {
  const QVariantMap settings = readDeviceSettings();
  const QString forced = settings.value(kCalendarAuthorizationSetting).toString();
  if (forced == QLatin1String("restricted"))
    m_forcedStatus = 1;
  else if (forced == QLatin1String("denied"))
    m_forcedStatus = 2;
  else if (!forced.isEmpty())
    NSLog(QStringLiteral("SQLiteCalendarStore: %@ is \"restricted\" or \"denied\", not %@"),
          kCalendarAuthorizationSetting, forced);
  const QString answer = settings.value(kCalendarAccessAnswerSetting).toString();
  if (answer == QLatin1String("granted"))
    m_settingAnswer = 3;
  else if (answer == QLatin1String("denied"))
    m_settingAnswer = 2;
  else if (!answer.isEmpty())
    NSLog(QStringLiteral("SQLiteCalendarStore: %@ is \"granted\" or \"denied\", not %@"), kCalendarAccessAnswerSetting,
          answer);
}

SQLiteCalendarStore::~SQLiteCalendarStore() = default;

std::unique_ptr<SQLiteCalendarStore::Connection> SQLiteCalendarStore::takeConnection(NSErrorPtr *error) {
  {
    std::lock_guard lock(m_mutex);
    if (!m_free.empty()) {
      auto connection = std::move(m_free.back());
      m_free.pop_back();
      return connection;
    }
  }
  QDir().mkpath(QFileInfo(m_path).path());
  sqlite3 *db = nullptr;
  const QByteArray path = QFile::encodeName(m_path);
  if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    if (error) *error = SQLiteCalendarStoreError(db, QStringLiteral("The calendar file cannot be opened"));
    NSLog(QStringLiteral("SQLiteCalendarStore: cannot open %@: %@"), m_path,
          db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString());
    sqlite3_close(db);
    return nullptr;
  }
  auto connection = std::make_unique<Connection>(db);
  sqlite3_busy_timeout(db, kSQLiteCalendarStoreBusyMilliseconds);
  if (!connection->exec("PRAGMA journal_mode=WAL") || !connection->exec("PRAGMA synchronous=NORMAL")) {
    if (error) *error = SQLiteCalendarStoreError(db, QStringLiteral("The calendar file cannot be used"));
    return nullptr;
  }
  std::lock_guard lock(m_mutex);
  if (!m_ready) {
    // Made once per file: the tables and the default calendar, in one transaction so that two
    // processes never both add a calendar.
    const QByteArray calendar = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8();
    const QByteArray title = SQLiteCalendarStoreText(QStringLiteral("CalendarDefaultTitle"), QStringLiteral("Calendar"))
                                 .replace(QLatin1Char('\''), QStringLiteral("''"))
                                 .toUtf8();
    const QByteArray setup = QByteArray("BEGIN IMMEDIATE;") + kSQLiteCalendarStoreSchema +
                             "INSERT INTO calendars (identifier, title, is_default) SELECT '" + calendar + "', '" +
                             title + "', 1 WHERE NOT EXISTS (SELECT 1 FROM calendars);COMMIT;";
    if (!connection->exec(setup.constData())) {
      if (error) *error = SQLiteCalendarStoreError(db, QStringLiteral("The calendar file cannot be set up"));
      NSLog(QStringLiteral("SQLiteCalendarStore: cannot set up %@: %@"), m_path, QString::fromUtf8(sqlite3_errmsg(db)));
      connection->exec("ROLLBACK");
      return nullptr;
    }
    m_ready = true;
  }
  return connection;
}

void SQLiteCalendarStore::giveBack(std::unique_ptr<Connection> connection) {
  std::lock_guard lock(m_mutex);
  m_free.push_back(std::move(connection));
}

int SQLiteCalendarStore::authorizationStatus() {
  if (m_forcedStatus) return m_forcedStatus;
  Lease connection(*this, nullptr);
  if (!connection) return 0;
  sqlite3_stmt *select = connection->statement("SELECT status FROM access WHERE entity_type = ?");
  if (!select) return 0;
  sqlite3_bind_int(select, 1, kSQLiteCalendarStoreEventEntity);
  const int status = sqlite3_step(select) == SQLITE_ROW ? sqlite3_column_int(select, 0) : 0;
  sqlite3_reset(select);
  return status >= 0 && status <= 3 ? status : 0;
}

void SQLiteCalendarStore::storeStatus(int status) {
  Lease connection(*this, nullptr);
  sqlite3_stmt *write =
      connection ? connection->statement("INSERT OR REPLACE INTO access (entity_type, status) VALUES (?, ?)") : nullptr;
  if (!write) {
    NSLogString(QStringLiteral("SQLiteCalendarStore: the access answer cannot be kept"));
    return;
  }
  sqlite3_bind_int(write, 1, kSQLiteCalendarStoreEventEntity);
  sqlite3_bind_int(write, 2, status);
  if (sqlite3_step(write) != SQLITE_DONE)
    NSLog(QStringLiteral("SQLiteCalendarStore: the access answer cannot be kept: %@"),
          QString::fromUtf8(sqlite3_errmsg(connection->db())));
  sqlite3_reset(write);
}

void SQLiteCalendarStore::requestAccess(AccessCompletion completion) {
  auto answer = [completion](bool granted) {
    if (!completion) return;
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                   [completion, granted] { completion(granted, nullptr); });
  };
  const int status = authorizationStatus();
  if (status != 0) return answer(status == 3);
  if (m_settingAnswer) {
    storeStatus(m_settingAnswer);
    return answer(m_settingAnswer == 3);
  }
  {
    std::lock_guard lock(m_mutex);
    m_waiting.push_back(std::move(completion));
    if (std::exchange(m_asking, true)) return;
  }
  dispatch_async(dispatch_get_main_queue(), [weak = weak_from_this()] {
    if (auto store = weak.lock()) store->showAccessAlert();
  });
}

void SQLiteCalendarStore::showAccessAlert() {
  const auto bundle = NSBundle::mainBundle();
  QString name = bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleDisplayName")).toString();
  if (name.isEmpty()) name = bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString();
  const QString title =
      name.isEmpty() ? SQLiteCalendarStoreText(QStringLiteral("CalendarAccessTitleUnnamed"),
                                               QStringLiteral("This application would like to access your calendar"))
                     : SQLiteCalendarStoreText(QStringLiteral("CalendarAccessTitle"),
                                               QStringLiteral("\u201c%1\u201d Would Like to Access Your Calendar"))
                           .arg(name);
  const QString message = bundle->objectForInfoDictionaryKey(QStringLiteral("NSCalendarsUsageDescription")).toString();
  auto alert = std::make_shared<SQLiteCalendarStoreAccessAlert>(title, message, weak_from_this());
  alert->setDelegate(std::static_pointer_cast<SQLiteCalendarStoreAccessAlert>(alert));
  alert->show();
}

void SQLiteCalendarStore::answerAccessRequest(std::optional<bool> granted) {
  if (granted) storeStatus(*granted ? 3 : 2);
  std::vector<AccessCompletion> waiting;
  {
    std::lock_guard lock(m_mutex);
    waiting.swap(m_waiting);
    m_asking = false;
  }
  for (auto &completion : waiting)
    if (completion)
      dispatch_async(
          dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
          [completion = std::move(completion), granted = granted.value_or(false)] { completion(granted, nullptr); });
}

std::optional<CalendarRecord> SQLiteCalendarStore::firstCalendar(const char *sql, const QString &identifier,
                                                                 NSErrorPtr *error) {
  Lease connection(*this, error);
  if (!connection) return std::nullopt;
  sqlite3_stmt *select = connection->statement(sql);
  if (!select) {
    if (error) *error = SQLiteCalendarStoreError(connection->db(), QStringLiteral("The calendars cannot be read"));
    return std::nullopt;
  }
  if (!identifier.isNull()) SQLiteCalendarStoreBindText(select, 1, identifier);
  std::optional<CalendarRecord> record;
  if (sqlite3_step(select) == SQLITE_ROW)
    record = CalendarRecord{SQLiteCalendarStoreColumnText(select, 0), SQLiteCalendarStoreColumnText(select, 1)};
  sqlite3_reset(select);
  return record;
}

std::optional<CalendarRecord> SQLiteCalendarStore::defaultCalendar(NSErrorPtr *error) {
  return firstCalendar("SELECT identifier, title FROM calendars ORDER BY is_default DESC, rowid LIMIT 1", QString(),
                       error);
}

std::optional<CalendarRecord> SQLiteCalendarStore::calendarWithIdentifier(const QString &identifier,
                                                                          NSErrorPtr *error) {
  return firstCalendar("SELECT identifier, title FROM calendars WHERE identifier = ?",
                       identifier.isNull() ? QStringLiteral("") : identifier, error);
}

std::optional<CalendarEventRecord> SQLiteCalendarStore::eventWithIdentifier(const QString &identifier,
                                                                            NSErrorPtr *error) {
  Lease connection(*this, error);
  if (!connection) return std::nullopt;
  sqlite3_stmt *select = connection->statement(std::string(kSQLiteCalendarStoreEventColumns) + "WHERE identifier = ?");
  if (!select) {
    if (error) *error = SQLiteCalendarStoreError(connection->db(), QStringLiteral("The events cannot be read"));
    return std::nullopt;
  }
  SQLiteCalendarStoreBindText(select, 1, identifier);
  std::optional<CalendarEventRecord> record;
  if (sqlite3_step(select) == SQLITE_ROW) record = SQLiteCalendarStoreReadEvent(select);
  sqlite3_reset(select);
  return record;
}

std::vector<CalendarEventRecord> SQLiteCalendarStore::eventsOverlappingRange(double start, double end,
                                                                             const QStringList &calendarIdentifiers,
                                                                             NSErrorPtr *error) {
  const CalendarEventRange range(start, end);
  Lease connection(*this, error);
  if (!connection) return {};
  // An event ending in the range started at most the longest event's length before it.
  sqlite3_stmt *select = connection->statement(
      std::string(kSQLiteCalendarStoreEventColumns) +
      "WHERE start_date < ?1 AND start_date >= ?2 - (SELECT value FROM meta WHERE key = 'longest') "
      "AND end_date >= ?2 ORDER BY start_date, rowid");
  if (!select) {
    if (error) *error = SQLiteCalendarStoreError(connection->db(), QStringLiteral("The events cannot be read"));
    return {};
  }
  sqlite3_bind_double(select, 1, range.upperBound());
  sqlite3_bind_double(select, 2, range.lowerBound());
  std::vector<CalendarEventRecord> events;
  int rc;
  while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
    CalendarEventRecord record = SQLiteCalendarStoreReadEvent(select);
    if (!range.overlaps(record)) continue;
    if (!calendarIdentifiers.isEmpty() && !calendarIdentifiers.contains(record.calendarIdentifier)) continue;
    events.push_back(std::move(record));
  }
  if (rc != SQLITE_DONE && error)
    *error = SQLiteCalendarStoreError(connection->db(), QStringLiteral("The events cannot be read"));
  sqlite3_reset(select);
  return events;
}

std::optional<QStringList> SQLiteCalendarStore::commitChanges(const std::vector<CalendarChange> &changes,
                                                              NSErrorPtr *error) {
  if (error) *error = nullptr;
  if (changes.empty()) return QStringList();
  Lease connection(*this, error);
  if (!connection) return std::nullopt;
  sqlite3 *db = connection->db();
  auto fail = [&](NSErrorPtr cause) -> std::optional<QStringList> {
    connection->exec("ROLLBACK");
    NSLog(QStringLiteral("SQLiteCalendarStore: nothing committed: %@"), cause->localizedDescription());
    if (error) *error = std::move(cause);
    return std::nullopt;
  };
  if (!connection->exec("BEGIN IMMEDIATE"))
    return fail(SQLiteCalendarStoreError(db, QStringLiteral("The calendar file is busy")));
  sqlite3_stmt *remove = connection->statement("DELETE FROM events WHERE identifier = ?");
  sqlite3_stmt *update = connection->statement("UPDATE events SET calendar = ?2, title = ?3, all_day = ?4, "
                                               "start_date = ?5, end_date = ?6, url = ?7 WHERE identifier = ?1");
  sqlite3_stmt *insert = connection->statement("INSERT INTO events (identifier, calendar, title, all_day, start_date, "
                                               "end_date, url) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  sqlite3_stmt *calendar = connection->statement("SELECT 1 FROM calendars WHERE identifier = ?");
  sqlite3_stmt *longest = connection->statement("UPDATE meta SET value = MAX(value, ?) WHERE key = 'longest'");
  if (!remove || !update || !insert || !calendar || !longest)
    return fail(SQLiteCalendarStoreError(db, QStringLiteral("The calendar file cannot be written")));
  QStringList identifiers;
  double longestEvent = 0;
  for (const auto &change : changes) {
    const auto &event = change.event;
    if (change.remove) {
      sqlite3_reset(remove);
      SQLiteCalendarStoreBindText(remove, 1, event.identifier);
      // An event already gone is what a removal wants.
      if (sqlite3_step(remove) != SQLITE_DONE)
        return fail(SQLiteCalendarStoreError(db, QStringLiteral("An event cannot be removed")));
      continue;
    }
    sqlite3_reset(calendar);
    SQLiteCalendarStoreBindText(calendar, 1, event.calendarIdentifier);
    const int found = sqlite3_step(calendar);
    sqlite3_reset(calendar);
    if (found != SQLITE_ROW)
      return fail(EKMakeError(EKErrorNoCalendar, QStringLiteral("The event's calendar is gone.")));
    const bool isNew = event.identifier.isEmpty();
    const QString identifier = isNew ? QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() : event.identifier;
    sqlite3_stmt *write = isNew ? insert : update;
    sqlite3_reset(write);
    SQLiteCalendarStoreBindText(write, 1, identifier);
    SQLiteCalendarStoreBindText(write, 2, event.calendarIdentifier);
    SQLiteCalendarStoreBindText(write, 3, event.title.isNull() ? QStringLiteral("") : event.title);
    sqlite3_bind_int(write, 4, event.allDay ? 1 : 0);
    sqlite3_bind_double(write, 5, event.startDate);
    sqlite3_bind_double(write, 6, event.endDate);
    SQLiteCalendarStoreBindText(write, 7, event.URL);
    if (sqlite3_step(write) != SQLITE_DONE)
      return fail(SQLiteCalendarStoreError(db, QStringLiteral("An event cannot be written")));
    if (!isNew && sqlite3_changes(db) == 0)
      return fail(EKMakeError(EKErrorEventNotFound, QStringLiteral("A changed event is no longer in the store.")));
    if (isNew) identifiers << identifier;
    longestEvent = std::max(longestEvent, event.endDate - event.startDate);
  }
  sqlite3_reset(longest);
  sqlite3_bind_double(longest, 1, longestEvent);
  if (sqlite3_step(longest) != SQLITE_DONE || !connection->exec("COMMIT"))
    return fail(SQLiteCalendarStoreError(db, QStringLiteral("The changes cannot be committed")));
  return identifiers;
}

} // namespace platform
