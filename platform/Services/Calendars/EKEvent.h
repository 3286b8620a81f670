#pragma once
// An event of a calendar store object. Its changes stay on the object until the store saves
// them; its identifier is empty until a commit has written it, then stable.

#include "Foundation/NSDate.h"
#include "Foundation/NSURL.h"
#include "Services/Calendars/CalendarStoreService.h"
#include "Services/Calendars/EKCalendar.h"

#include <QString>

#include <memory>
#include <optional>

class EKEvent;
class EKEventStore;
using EKEventPtr = std::shared_ptr<EKEvent>;

class EKEvent {
public:
  // A new event of the store, in no calendar yet.
  static EKEventPtr eventWithEventStore(const std::shared_ptr<EKEventStore> &store);

  const QString &eventIdentifier() const { return m_identifier; }
  const QString &title() const { return m_title; }
  void setTitle(const QString &title) { m_title = title; }
  bool isAllDay() const { return m_allDay; }
  void setAllDay(bool allDay) { m_allDay = allDay; }
  const std::optional<NSDate> &startDate() const { return m_startDate; }
  void setStartDate(const std::optional<NSDate> &date) { m_startDate = date; }
  const std::optional<NSDate> &endDate() const { return m_endDate; }
  void setEndDate(const std::optional<NSDate> &date) { m_endDate = date; }
  const EKCalendarPtr &calendar() const { return m_calendar; }
  void setCalendar(const EKCalendarPtr &calendar) { m_calendar = calendar; }
  const NSURL &URL() const { return m_URL; }
  void setURL(const NSURL &url) { m_URL = url; }

  // Platform layer: the store object the event belongs to, the event read from the store, and
  // the event as the store keeps it.
  std::shared_ptr<EKEventStore> eventStore() const { return m_store.lock(); }
  static EKEventPtr eventWithRecord(const std::shared_ptr<EKEventStore> &store,
                                    const platform::CalendarEventRecord &record, EKCalendarPtr calendar);
  platform::CalendarEventRecord record() const;

private:
  friend class EKEventStore;
  std::weak_ptr<EKEventStore> m_store;
  QString m_identifier;
  QString m_title;
  bool m_allDay = false;
  std::optional<NSDate> m_startDate;
  std::optional<NSDate> m_endDate;
  EKCalendarPtr m_calendar;
  NSURL m_URL;
};
