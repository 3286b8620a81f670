#pragma once
// A calendar store kept in memory for tests of the store's callers: the same rules as the
// device's (one default calendar, events matched by range with all-day events covering their
// local days, commits all or nothing), with the access status and the answer to an access request
// scripted by the test, and the commits counted.

#include "Services/Calendars/CalendarStoreService.h"

#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace lumora::test {

class FakeCalendarStore : public platform::CalendarStoreService {
public:
  using Service = platform::CalendarStoreService;

  FakeCalendarStore();

  int authorizationStatus() override;
  // Answers with the scripted answer (granted unless told) while the status is not determined;
  // with the answer held, the request waits for answerHeldRequests.
  void requestAccess(AccessCompletion completion) override;
  std::optional<platform::CalendarRecord> defaultCalendar(NSErrorPtr *error) override;
  std::optional<platform::CalendarRecord> calendarWithIdentifier(const QString &identifier, NSErrorPtr *error) override;
  std::optional<platform::CalendarEventRecord> eventWithIdentifier(const QString &identifier,
                                                                   NSErrorPtr *error) override;
  std::vector<platform::CalendarEventRecord>
  eventsOverlappingRange(double start, double end, const QStringList &calendarIdentifiers, NSErrorPtr *error) override;
  [[nodiscard]] std::optional<QStringList> commitChanges(const std::vector<platform::CalendarChange> &changes,
                                                         NSErrorPtr *error) override;

  // Scripting.
  void setAuthorizationStatus(int status);
  void setAccessAnswer(bool granted);
  void setHoldsAccessRequests(bool holds);
  void answerHeldRequests(bool granted);
  // The next commit fails (nothing written).
  void failNextCommit();
  // A calendar of the user's besides the default one; answers its identifier.
  QString addCalendar(const QString &title);
  // An event written as the user would; answers its identifier.
  QString addEvent(platform::CalendarEventRecord event);

  // What was done.
  std::vector<platform::CalendarEventRecord> events() const;
  int accessRequestCount() const;
  int commitCount() const;

private:
  mutable std::mutex m_mutex;
  int m_status = 0;
  bool m_answer = true;
  bool m_holds = false;
  bool m_failNextCommit = false;
  int m_requests = 0;
  int m_commits = 0;
  int m_nextIdentifier = 1;
  std::vector<platform::CalendarRecord> m_calendars;
  std::map<QString, platform::CalendarEventRecord> m_events;
  std::vector<AccessCompletion> m_held;
};

} // namespace lumora::test
