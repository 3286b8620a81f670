#pragma once
// The device's calendar store behind the event store objects (EKEventStore): calendars, events,
// and the answer to the application's request for access. Reached through the service registry;
// the substitute keeps everything in one SQLite file under Library/Calendars/ of the data folder.
// Every call is safe from any thread; a store object's unsaved changes reach the service only
// when that object commits, all of them in one transaction.

#include "Foundation/NSError.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// Device settings the substitute reads when it is made.
// "granted" or "denied": the access request is answered so, without the alert.
inline const QString kCalendarAccessAnswerSetting = QStringLiteral("calendar.accessAnswer");
// "restricted" or "denied": the status is forced so, whatever was answered.
inline const QString kCalendarAuthorizationSetting = QStringLiteral("calendar.authorization");

// An event as the store keeps it; dates in seconds since the reference date.
struct CalendarEventRecord {
  QString identifier; // empty for an event never committed
  QString calendarIdentifier;
  QString title;
  bool allDay = false;
  double startDate = 0;
  double endDate = 0;
  QString URL; // null: none
  friend bool operator==(const CalendarEventRecord &, const CalendarEventRecord &) = default;
};

struct CalendarRecord {
  QString identifier;
  QString title;
};

// One unsaved change of a store object: a new event (no identifier), a changed one or a removal.
struct CalendarChange {
  bool remove = false;
  CalendarEventRecord event;
};

// A range of time that events are matched against: [start, end], where an all-day event covers
// the local days (current calendar and time zone) from its start's to its end's. The day bounds
// are read once, when the range is made.
class CalendarEventRange {
public:
  CalendarEventRange(double start, double end);
  bool overlaps(const CalendarEventRecord &event) const;
  // Every overlapping event starts before upperBound and ends at or after lowerBound.
  double lowerBound() const { return m_firstDayStart; }
  double upperBound() const { return m_lastDayEnd; }

private:
  double m_start, m_end;
  double m_firstDayStart, m_lastDayEnd; // the start of the start's day, the end of the end's day
};

class CalendarStoreService {
public:
  using AccessCompletion = std::function<void(bool granted, const NSErrorPtr &error)>;

  virtual ~CalendarStoreService() = default;
  static std::shared_ptr<CalendarStoreService> makeSubstitute();

  // The event access status: 0 not determined, 1 restricted, 2 denied, 3 authorized.
  virtual int authorizationStatus() = 0;
  // Asks once while not determined; the completion runs on a global queue once answered, never
  // within the call.
  virtual void requestAccess(AccessCompletion completion) = 0;

  // Nullopt (with the fault in `error`) when the store cannot be read.
  virtual std::optional<CalendarRecord> defaultCalendar(NSErrorPtr *error) = 0;
  virtual std::optional<CalendarRecord> calendarWithIdentifier(const QString &identifier, NSErrorPtr *error) = 0;
  // Nullopt when no event has the identifier (or the store cannot be read: `error` says which).
  virtual std::optional<CalendarEventRecord> eventWithIdentifier(const QString &identifier, NSErrorPtr *error) = 0;
  // The events overlapping [start, end] in the calendars named (empty: all), by start date.
  virtual std::vector<CalendarEventRecord>
  eventsOverlappingRange(double start, double end, const QStringList &calendarIdentifiers, NSErrorPtr *error) = 0;
  // All the changes in one transaction, or none of them. A removal of an event that is already
  // gone removes nothing; a change of an event that is gone fails the whole commit. Answers the
  // identifiers given to the new events, in their order.
  [[nodiscard]] virtual std::optional<QStringList> commitChanges(const std::vector<CalendarChange> &changes,
                                                                 NSErrorPtr *error) = 0;
  // The calendars of other accounts would be fetched again; the device has only its own.
  virtual void refreshSources() {}
};

} // namespace platform
