#include "FakeCalendarStore.h"

#include "Foundation/dispatch.h"
#include "Services/Calendars/EKError.h"

#include <algorithm>

namespace lumora::test {

namespace {

void FakeCalendarStoreAnswer(platform::CalendarStoreService::AccessCompletion completion, bool granted) {
  if (!completion) return;
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                 [completion = std::move(completion), granted] { completion(granted, nullptr); });
}

} // namespace

FakeCalendarStore::FakeCalendarStore() {
  m_calendars.push_back({QStringLiteral("fake-default"), QStringLiteral("Calendar")});
}

int FakeCalendarStore::authorizationStatus() {
  std::lock_guard lock(m_mutex);
  return m_status;
}

void FakeCalendarStore::requestAccess(AccessCompletion completion) {
  std::unique_lock lock(m_mutex);
  ++m_requests;
  if (m_status != 0) {
    const bool granted = m_status == 3;
    lock.unlock();
    return FakeCalendarStoreAnswer(std::move(completion), granted);
  }
  if (m_holds) {
    m_held.push_back(std::move(completion));
    return;
  }
  m_status = m_answer ? 3 : 2;
  const bool granted = m_answer;
  lock.unlock();
  FakeCalendarStoreAnswer(std::move(completion), granted);
}

void FakeCalendarStore::answerHeldRequests(bool granted) {
  std::vector<AccessCompletion> held;
  {
    std::lock_guard lock(m_mutex);
    m_status = granted ? 3 : 2;
    held.swap(m_held);
  }
  for (auto &completion : held)
    FakeCalendarStoreAnswer(std::move(completion), granted);
}

std::optional<platform::CalendarRecord> FakeCalendarStore::defaultCalendar(NSErrorPtr *) {
  std::lock_guard lock(m_mutex);
  return m_calendars.front();
}

std::optional<platform::CalendarRecord> FakeCalendarStore::calendarWithIdentifier(const QString &identifier,
                                                                                  NSErrorPtr *) {
  std::lock_guard lock(m_mutex);
  for (const auto &calendar : m_calendars)
    if (calendar.identifier == identifier) return calendar;
  return std::nullopt;
}

std::optional<platform::CalendarEventRecord> FakeCalendarStore::eventWithIdentifier(const QString &identifier,
                                                                                    NSErrorPtr *) {
  std::lock_guard lock(m_mutex);
  const auto found = m_events.find(identifier);
  if (found == m_events.end()) return std::nullopt;
  return found->second;
}

std::vector<platform::CalendarEventRecord>
FakeCalendarStore::eventsOverlappingRange(double start, double end, const QStringList &calendars, NSErrorPtr *) {
  const platform::CalendarEventRange range(start, end);
  std::lock_guard lock(m_mutex);
  std::vector<platform::CalendarEventRecord> found;
  for (const auto &[identifier, event] : m_events)
    if (range.overlaps(event) && (calendars.isEmpty() || calendars.contains(event.calendarIdentifier)))
      found.push_back(event);
  std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.startDate < b.startDate; });
  return found;
}

std::optional<QStringList> FakeCalendarStore::commitChanges(const std::vector<platform::CalendarChange> &changes,
                                                            NSErrorPtr *error) {
  std::lock_guard lock(m_mutex);
  if (std::exchange(m_failNextCommit, false)) {
    if (error) *error = EKMakeError(EKErrorInternalFailure, QStringLiteral("The fake was told to fail."));
    return std::nullopt;
  }
  auto events = m_events;
  int next = m_nextIdentifier;
  QStringList identifiers;
  for (const auto &change : changes) {
    auto event = change.event;
    if (change.remove) {
      events.erase(event.identifier);
      continue;
    }
    const bool known = std::any_of(m_calendars.begin(), m_calendars.end(),
                                   [&](const auto &c) { return c.identifier == event.calendarIdentifier; });
    if (!known) {
      if (error) *error = EKMakeError(EKErrorNoCalendar, QStringLiteral("The event's calendar is gone."));
      return std::nullopt;
    }
    if (event.identifier.isEmpty()) {
      event.identifier = QStringLiteral("fake-event-%1").arg(next++);
      identifiers << event.identifier;
    } else if (!events.count(event.identifier)) {
      if (error)
        *error = EKMakeError(EKErrorEventNotFound, QStringLiteral("A changed event is no longer in the store."));
      return std::nullopt;
    }
    events[event.identifier] = event;
  }
  m_events.swap(events);
  m_nextIdentifier = next;
  ++m_commits;
  return identifiers;
}

void FakeCalendarStore::setAuthorizationStatus(int status) {
  std::lock_guard lock(m_mutex);
  m_status = status;
}

void FakeCalendarStore::setAccessAnswer(bool granted) {
  std::lock_guard lock(m_mutex);
  m_answer = granted;
}

void FakeCalendarStore::setHoldsAccessRequests(bool holds) {
  std::lock_guard lock(m_mutex);
  m_holds = holds;
}

void FakeCalendarStore::failNextCommit() {
  std::lock_guard lock(m_mutex);
  m_failNextCommit = true;
}

QString FakeCalendarStore::addCalendar(const QString &title) {
  std::lock_guard lock(m_mutex);
  const QString identifier = QStringLiteral("fake-calendar-%1").arg(m_calendars.size());
  m_calendars.push_back({identifier, title});
  return identifier;
}

QString FakeCalendarStore::addEvent(platform::CalendarEventRecord event) {
  std::lock_guard lock(m_mutex);
  if (event.calendarIdentifier.isEmpty()) event.calendarIdentifier = m_calendars.front().identifier;
  event.identifier = QStringLiteral("fake-event-%1").arg(m_nextIdentifier++);
  m_events[event.identifier] = event;
  return event.identifier;
}

std::vector<platform::CalendarEventRecord> FakeCalendarStore::events() const {
  std::lock_guard lock(m_mutex);
  std::vector<platform::CalendarEventRecord> all;
  for (const auto &[identifier, event] : m_events)
    all.push_back(event);
  return all;
}

int FakeCalendarStore::accessRequestCount() const {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

int FakeCalendarStore::commitCount() const {
  std::lock_guard lock(m_mutex);
  return m_commits;
}

} // namespace lumora::test
