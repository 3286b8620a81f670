#include "Services/Calendars/EKEvent.h"

EKEventPtr EKEvent::eventWithEventStore(const std::shared_ptr<EKEventStore> &store) {
  auto event = std::make_shared<EKEvent>();
  event->m_store = store;
  return event;
}

EKEventPtr EKEvent::eventWithRecord(const std::shared_ptr<EKEventStore> &store,
                                    const platform::CalendarEventRecord &record, EKCalendarPtr calendar) {
  auto event = eventWithEventStore(store);
  event->m_identifier = record.identifier;
  event->m_title = record.title;
  event->m_allDay = record.allDay;
  event->m_startDate = NSDate(record.startDate);
  event->m_endDate = NSDate(record.endDate);
  event->m_calendar = std::move(calendar);
  event->m_URL = record.URL.isNull() ? NSURL() : NSURL::URLWithString(record.URL);
  return event;
}

platform::CalendarEventRecord EKEvent::record() const {
  platform::CalendarEventRecord record;
  record.identifier = m_identifier;
  record.calendarIdentifier = m_calendar ? m_calendar->calendarIdentifier() : QString();
  record.title = m_title;
  record.allDay = m_allDay;
  record.startDate = m_startDate ? m_startDate->timeIntervalSinceReferenceDate() : 0;
  record.endDate = m_endDate ? m_endDate->timeIntervalSinceReferenceDate() : 0;
  record.URL = m_URL.isNil() ? QString() : m_URL.absoluteString();
  return record;
}
