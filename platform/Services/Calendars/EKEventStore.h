#pragma once
// A calendar store object: reads the device's calendar store (Services/Calendars/
// CalendarStoreService.h, through the service registry) and keeps its own unsaved changes until
// it commits them, all in one transaction. Its reads see the committed events with its own
// unsaved changes over them; other objects see committed events only. One object may be used
// from several threads.

#include "Foundation/NSDate.h"
#include "Foundation/NSError.h"
#include "Services/Calendars/CalendarStoreService.h"
#include "Services/Calendars/EKCalendar.h"
#include "Services/Calendars/EKError.h"
#include "Services/Calendars/EKEvent.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

enum EKEntityType : NSInteger {
  EKEntityTypeEvent = 0,
  EKEntityTypeReminder = 1,
};

enum EKAuthorizationStatus : NSInteger {
  EKAuthorizationStatusNotDetermined = 0,
  EKAuthorizationStatusRestricted = 1,
  EKAuthorizationStatusDenied = 2,
  EKAuthorizationStatusAuthorized = 3,
};

// Events do not repeat here: both spans change the one event.
enum EKSpan : NSInteger {
  EKSpanThisEvent = 0,
  EKSpanFutureEvents = 1,
};

// What predicateForEventsWithStartDate:endDate:calendars: answers.
class EKEventPredicate {
public:
  EKEventPredicate(NSDate start, NSDate end, QStringList calendarIdentifiers)
      : m_start(start), m_end(end), m_calendarIdentifiers(std::move(calendarIdentifiers)) {}
  NSDate startDate() const { return m_start; }
  NSDate endDate() const { return m_end; }
  // Empty: every calendar.
  const QStringList &calendarIdentifiers() const { return m_calendarIdentifiers; }

private:
  NSDate m_start;
  NSDate m_end;
  QStringList m_calendarIdentifiers;
};
using EKEventPredicatePtr = std::shared_ptr<EKEventPredicate>;

class EKEventStore : public std::enable_shared_from_this<EKEventStore> {
public:
  using AccessCompletion = platform::CalendarStoreService::AccessCompletion;

  EKEventStore() = default;
  EKEventStore(const EKEventStore &) = delete;
  EKEventStore &operator=(const EKEventStore &) = delete;

  static EKAuthorizationStatus authorizationStatusForEntityType(EKEntityType entityType);
  // The completion runs on a global queue once the user (or the device setting) answered, never
  // within the call.
  void requestAccessToEntityType(EKEntityType entityType, AccessCompletion completion);

  // Null for an empty identifier, one that names no event, or without access.
  EKEventPtr eventWithIdentifier(const QString &identifier);
  // Events overlapping [start, end] in the calendars given (none: all).
  EKEventPredicatePtr predicateForEventsWithStartDate(const NSDate &startDate, const NSDate &endDate,
                                                      const std::vector<EKCalendarPtr> &calendars) const;
  // By start date; nothing without access or when the store cannot be read (logged).
  std::vector<EKEventPtr> eventsMatchingPredicate(const EKEventPredicatePtr &predicate);
  // Null without access.
  EKCalendarPtr defaultCalendarForNewEvents();

  // Keeps the event's state as this object's change (committed at once with `commit`). Fails for
  // an event of another object, one without calendar or dates, dates inverted, an event no longer
  // in the store, or without access.
  [[nodiscard]] bool saveEvent(const EKEventPtr &event, EKSpan span, bool commit, NSErrorPtr *error);
  // Removes the event (at once with `commit`). Fails for an event not (or no longer) in the store.
  [[nodiscard]] bool removeEvent(const EKEventPtr &event, EKSpan span, bool commit, NSErrorPtr *error);
  // Writes the unsaved changes in one transaction; new events get their identifiers. A failed
  // commit writes nothing and drops the changes. Nothing to write is a success.
  [[nodiscard]] bool commit(NSErrorPtr *error);
  // Drops the unsaved changes.
  void reset();
  void refreshSourcesIfNecessary();

private:
  struct Change {
    EKEventPtr event; // the object a new event gets its identifier through
    platform::CalendarChange change;
  };

  static std::shared_ptr<platform::CalendarStoreService> service();
  static bool isAuthorized(platform::CalendarStoreService &service);
  // Under m_mutex.
  Change *changeForEvent(const EKEvent &event);
  bool existsLocked(platform::CalendarStoreService &service, const QString &identifier, NSErrorPtr *error);
  EKCalendarPtr calendarLocked(platform::CalendarStoreService &service, const QString &identifier);
  EKEventPtr eventFromRecordLocked(platform::CalendarStoreService &service, const platform::CalendarEventRecord &r);
  // The event is this object's and the store may be written (clears `error`).
  bool mayChangeLocked(platform::CalendarStoreService &service, const EKEventPtr &event, EKSpan span,
                       NSErrorPtr *error) const;
  void keepChangeLocked(const EKEventPtr &event, bool remove);

  mutable std::mutex m_mutex;
  std::vector<Change> m_changes;
  QHash<QString, EKCalendarPtr> m_calendars;
};
using EKEventStorePtr = std::shared_ptr<EKEventStore>;
