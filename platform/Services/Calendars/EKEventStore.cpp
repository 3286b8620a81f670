#include "Services/Calendars/EKEventStore.h"

#include "Foundation/NSLog.h"
#include "Foundation/dispatch.h"
#include "Services/ServiceRegistry.h"

#include <algorithm>

namespace {

void EKEventStoreSetError(NSErrorPtr *error, EKErrorCode code, const QString &description) {
  if (error) *error = EKMakeError(code, description);
}

void EKEventStoreNoteSpan(EKSpan span) {
  if (span == EKSpanThisEvent) return;
  static std::once_flag told;
  std::call_once(told,
                 [] { NSLogString(QStringLiteral("EKEventStore: events do not repeat; the span is one event")); });
}

} // namespace

std::shared_ptr<platform::CalendarStoreService> EKEventStore::service() {
  return platform::ServiceRegistry::service<platform::CalendarStoreService>();
}

bool EKEventStore::isAuthorized(platform::CalendarStoreService &service) {
  return service.authorizationStatus() == EKAuthorizationStatusAuthorized;
}

EKAuthorizationStatus EKEventStore::authorizationStatusForEntityType(EKEntityType entityType) {
  if (entityType != EKEntityTypeEvent) {
    static std::once_flag told;
    std::call_once(told, [] { NSLogString(QStringLiteral("EKEventStore: the device keeps no reminders")); });
    return EKAuthorizationStatusRestricted;
  }
  return EKAuthorizationStatus(service()->authorizationStatus());
}

void EKEventStore::requestAccessToEntityType(EKEntityType entityType, AccessCompletion completion) {
  if (entityType != EKEntityTypeEvent) {
    if (!completion) return;
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [completion = std::move(completion)] {
      completion(false, EKMakeError(EKErrorAccessDenied, QStringLiteral("The device keeps no reminders.")));
    });
    return;
  }
  service()->requestAccess(std::move(completion));
}

EKEventStore::Change *EKEventStore::changeForEvent(const EKEvent &event) {
  for (auto &change : m_changes) {
    if (change.event.get() == &event) return &change;
    if (!event.eventIdentifier().isEmpty() && change.change.event.identifier == event.eventIdentifier()) return &change;
  }
  return nullptr;
}

EKCalendarPtr EKEventStore::calendarLocked(platform::CalendarStoreService &service, const QString &identifier) {
  if (auto found = m_calendars.value(identifier)) return found;
  NSErrorPtr error;
  const auto record = service.calendarWithIdentifier(identifier, &error);
  if (!record) return nullptr;
  auto calendar = std::make_shared<EKCalendar>(record->identifier, record->title);
  m_calendars.insert(identifier, calendar);
  return calendar;
}

EKEventPtr EKEventStore::eventFromRecordLocked(platform::CalendarStoreService &service,
                                               const platform::CalendarEventRecord &record) {
  return EKEvent::eventWithRecord(shared_from_this(), record, calendarLocked(service, record.calendarIdentifier));
}

bool EKEventStore::existsLocked(platform::CalendarStoreService &service, const QString &identifier, NSErrorPtr *error) {
  for (const auto &change : m_changes)
    if (change.change.event.identifier == identifier) return !change.change.remove;
  NSErrorPtr readError;
  if (service.eventWithIdentifier(identifier, &readError)) return true;
  if (error)
    *error =
        readError ? readError : EKMakeError(EKErrorEventNotFound, QStringLiteral("The event is not in the store."));
  return false;
}

EKEventPtr EKEventStore::eventWithIdentifier(const QString &identifier) {
  if (identifier.isEmpty()) return nullptr;
  const auto backend = service();
  if (!isAuthorized(*backend)) return nullptr;
  std::lock_guard lock(m_mutex);
  for (const auto &change : m_changes)
    if (change.change.event.identifier == identifier)
      return change.change.remove ? nullptr : eventFromRecordLocked(*backend, change.change.event);
  NSErrorPtr error;
  const auto record = backend->eventWithIdentifier(identifier, &error);
  if (error) NSLog(QStringLiteral("EKEventStore: cannot read the event: %@"), error->localizedDescription());
  return record ? eventFromRecordLocked(*backend, *record) : nullptr;
}

EKEventPredicatePtr EKEventStore::predicateForEventsWithStartDate(const NSDate &startDate, const NSDate &endDate,
                                                                  const std::vector<EKCalendarPtr> &calendars) const {
  QStringList identifiers;
  for (const auto &calendar : calendars)
    if (calendar) identifiers << calendar->calendarIdentifier();
  return std::make_shared<EKEventPredicate>(startDate, endDate, identifiers);
}

std::vector<EKEventPtr> EKEventStore::eventsMatchingPredicate(const EKEventPredicatePtr &predicate) {
  if (!predicate) return {};
  const auto backend = service();
  if (!isAuthorized(*backend)) return {};
  const double start = predicate->startDate().timeIntervalSinceReferenceDate();
  const double end = predicate->endDate().timeIntervalSinceReferenceDate();
  const QStringList &calendars = predicate->calendarIdentifiers();
  const platform::CalendarEventRange range(start, end);
  NSErrorPtr error;
  auto records = backend->eventsOverlappingRange(start, end, calendars, &error);
  if (error) NSLog(QStringLiteral("EKEventStore: cannot read the events: %@"), error->localizedDescription());

  std::lock_guard lock(m_mutex);
  std::vector<std::pair<platform::CalendarEventRecord, EKEventPtr>> found;
  found.reserve(records.size());
  for (auto &record : records)
    found.emplace_back(std::move(record), nullptr);
  // This object's own changes over what is committed.
  for (const auto &change : m_changes) {
    const auto &event = change.change.event;
    if (!event.identifier.isEmpty())
      found.erase(std::remove_if(found.begin(), found.end(),
                                 [&](const auto &entry) { return entry.first.identifier == event.identifier; }),
                  found.end());
    if (change.change.remove || !range.overlaps(event)) continue;
    if (!calendars.isEmpty() && !calendars.contains(event.calendarIdentifier)) continue;
    found.emplace_back(event, event.identifier.isEmpty() ? change.event : nullptr);
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto &a, const auto &b) { return a.first.startDate < b.first.startDate; });
  std::vector<EKEventPtr> events;
  events.reserve(found.size());
  for (const auto &[record, pending] : found)
    events.push_back(pending ? pending : eventFromRecordLocked(*backend, record));
  return events;
}

EKCalendarPtr EKEventStore::defaultCalendarForNewEvents() {
  const auto backend = service();
  if (!isAuthorized(*backend)) return nullptr;
  NSErrorPtr error;
  const auto record = backend->defaultCalendar(&error);
  if (!record) {
    if (error) NSLog(QStringLiteral("EKEventStore: no default calendar: %@"), error->localizedDescription());
    return nullptr;
  }
  std::lock_guard lock(m_mutex);
  auto &calendar = m_calendars[record->identifier];
  if (!calendar) calendar = std::make_shared<EKCalendar>(record->identifier, record->title);
  return calendar;
}

bool EKEventStore::mayChangeLocked(platform::CalendarStoreService &service, const EKEventPtr &event, EKSpan span,
                                   NSErrorPtr *error) const {
  if (error) *error = nullptr;
  EKEventStoreNoteSpan(span);
  if (!event) return EKEventStoreSetError(error, EKErrorInternalFailure, QStringLiteral("No event.")), false;
  if (event->eventStore().get() != this)
    return EKEventStoreSetError(error, EKErrorObjectBelongsToDifferentStore,
                                QStringLiteral("The event belongs to another store.")),
           false;
  if (!isAuthorized(service))
    return EKEventStoreSetError(error, EKErrorAccessDenied, QStringLiteral("No access to the calendar.")), false;
  return true;
}

void EKEventStore::keepChangeLocked(const EKEventPtr &event, bool remove) {
  Change *change = changeForEvent(*event);
  if (!change) change = &m_changes.emplace_back();
  change->event = event;
  change->change = {remove, event->record()};
}

bool EKEventStore::saveEvent(const EKEventPtr &event, EKSpan span, bool commit, NSErrorPtr *error) {
  const auto backend = service();
  {
    std::lock_guard lock(m_mutex);
    if (!mayChangeLocked(*backend, event, span, error)) return false;
    if (!event->calendar())
      return EKEventStoreSetError(error, EKErrorNoCalendar, QStringLiteral("The event has no calendar.")), false;
    if (!event->startDate())
      return EKEventStoreSetError(error, EKErrorNoStartDate, QStringLiteral("The event has no start date.")), false;
    if (!event->endDate())
      return EKEventStoreSetError(error, EKErrorNoEndDate, QStringLiteral("The event has no end date.")), false;
    if (event->endDate()->timeIntervalSinceReferenceDate() < event->startDate()->timeIntervalSinceReferenceDate())
      return EKEventStoreSetError(error, EKErrorDatesInverted, QStringLiteral("The event ends before it starts.")),
             false;
    if (!event->eventIdentifier().isEmpty() && !existsLocked(*backend, event->eventIdentifier(), error)) return false;
    keepChangeLocked(event, false);
  }
  return !commit || this->commit(error);
}

bool EKEventStore::removeEvent(const EKEventPtr &event, EKSpan span, bool commit, NSErrorPtr *error) {
  const auto backend = service();
  {
    std::lock_guard lock(m_mutex);
    if (!mayChangeLocked(*backend, event, span, error)) return false;
    if (event->eventIdentifier().isEmpty()) {
      // A new event never committed: its change goes.
      Change *change = changeForEvent(*event);
      if (!change)
        return EKEventStoreSetError(error, EKErrorEventNotFound, QStringLiteral("The event is not in the store.")),
               false;
      m_changes.erase(m_changes.begin() + (change - m_changes.data()));
      return true;
    }
    if (!existsLocked(*backend, event->eventIdentifier(), error)) return false;
    keepChangeLocked(event, true);
  }
  return !commit || this->commit(error);
}

bool EKEventStore::commit(NSErrorPtr *error) {
  if (error) *error = nullptr;
  std::vector<Change> changes;
  {
    std::lock_guard lock(m_mutex);
    changes.swap(m_changes);
  }
  if (changes.empty()) return true;
  std::vector<platform::CalendarChange> written;
  written.reserve(changes.size());
  for (const auto &change : changes)
    written.push_back(change.change);
  const auto identifiers = service()->commitChanges(written, error);
  if (!identifiers) return false;
  qsizetype next = 0;
  for (const auto &change : changes)
    if (!change.change.remove && change.change.event.identifier.isEmpty() && next < identifiers->size())
      change.event->m_identifier = identifiers->at(next++);
  return true;
}

void EKEventStore::reset() {
  std::lock_guard lock(m_mutex);
  m_changes.clear();
}

void EKEventStore::refreshSourcesIfNecessary() {
  service()->refreshSources();
  std::lock_guard lock(m_mutex);
  m_calendars.clear();
}
