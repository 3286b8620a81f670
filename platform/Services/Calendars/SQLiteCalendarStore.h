#pragma once
// The substitute calendar store: one SQLite file (write-ahead log) that every store object of
// every thread, and every process on the data folder, shares. A new file holds the default
// calendar and no events. Access is asked with the platform's own alert (Don't Allow / OK) unless
// the device settings answer it (kCalendarAccessAnswerSetting) or force a status
// (kCalendarAuthorizationSetting); the answer is kept in the file.
//
// Tables: calendars (identifier, title, is_default), events (identifier, calendar, title,
// all_day, start_date, end_date, url; dates in seconds since the reference date), access
// (entity_type, status) and meta (key, value).

#include "Services/Calendars/CalendarStoreService.h"

#include <QString>

#include <memory>
#include <mutex>
#include <vector>

struct sqlite3;

namespace platform {

class SQLiteCalendarStore final : public CalendarStoreService,
                                  public std::enable_shared_from_this<SQLiteCalendarStore> {
public:
  // Library/Calendars/Calendar.sqlitedb of the data folder.
  static QString defaultPath();

  explicit SQLiteCalendarStore(QString path);
  ~SQLiteCalendarStore() override;

  int authorizationStatus() override;
  void requestAccess(AccessCompletion completion) override;
  std::optional<CalendarRecord> defaultCalendar(NSErrorPtr *error) override;
  std::optional<CalendarRecord> calendarWithIdentifier(const QString &identifier, NSErrorPtr *error) override;
  std::optional<CalendarEventRecord> eventWithIdentifier(const QString &identifier, NSErrorPtr *error) override;
  std::vector<CalendarEventRecord>
  eventsOverlappingRange(double start, double end, const QStringList &calendarIdentifiers, NSErrorPtr *error) override;
  [[nodiscard]] std::optional<QStringList> commitChanges(const std::vector<CalendarChange> &changes,
                                                         NSErrorPtr *error) override;

  // The alert's answer: granted, refused, or none when the alert went without a tap.
  void answerAccessRequest(std::optional<bool> granted);

private:
  class Connection;
  class Lease;
  friend class Lease;

  // A connection of the pool (opened when none is free); null when the file cannot be opened.
  std::unique_ptr<Connection> takeConnection(NSErrorPtr *error);
  void giveBack(std::unique_ptr<Connection> connection);
  void storeStatus(int status);
  // The first calendar the query answers; `identifier`, unless null, is bound as its parameter.
  std::optional<CalendarRecord> firstCalendar(const char *sql, const QString &identifier, NSErrorPtr *error);
  void showAccessAlert();

  QString m_path;
  int m_forcedStatus = 0;  // 1 or 2 from the settings; 0: none
  int m_settingAnswer = 0; // 3 or 2 from the settings; 0: ask
  std::mutex m_mutex;
  std::vector<std::unique_ptr<Connection>> m_free;
  bool m_ready = false;  // the schema is in place
  bool m_asking = false; // the alert is up
  std::vector<AccessCompletion> m_waiting;
};

} // namespace platform
