#pragma once
// Due dates in the device calendar: one all-day event per assignment with a due date of an
// eligible course, found again through the identifier the assignment keeps, else through our own
// mark on the event (its URL, calendarEventURLForAssignment). Events without our mark are the
// user's: never adopted, changed or removed. Class-level operations only.
//
// Threads: the single-assignment operations run on the caller's thread with the caller's context
// (the course sync's); the course-wide operations run one after another on one serial queue of
// high priority, each with its own work context and event store. The access alert is always
// shown on the main thread.

#include "CoreData/NSManagedObjectContext.h"
#include "Services/Calendars/EKEventStore.h"

#include <QString>

#include <functional>
#include <memory>

class EDAssignment;
class EDBaseCourse;
class EDEnhancedCourse;

// The scheme of our mark: "lmr-assignment://<courseID>/<assignmentID>", both percent-encoded.
inline const QString kEDCalendarEventURLScheme = QStringLiteral("lmr-assignment");
// The settings page the access alert's "Settings" opens.
inline const QString kEDCalendarPrivacySettingsURL = QStringLiteral("prefs:root=Privacy&path=CALENDARS");

class EDCalendarUtil {
public:
  EDCalendarUtil() = delete;

  // One event store for the process, made on first use.
  static EKEventStorePtr sharedEventStore();
  // The authorization status for events is "authorized".
  static bool isAuthorizedToAccessCalendar();
  // An enhanced course in session that the user does not teach while teacher features are on;
  // NO for no course.
  static bool calendarFeatureSupportedForCourse(const std::shared_ptr<EDBaseCourse> &course);

  // Whether entries are written now. The course's flag, while absent, takes the current
  // authorization unless a prompt is wanted and access is missing (then the prompt shows and the
  // flag stays absent). Writes the flag on the course's own context, without saving.
  static bool shouldAddAssignmentsToCalendarForCourse(const std::shared_ptr<EDEnhancedCourse> &course,
                                                      bool promptForAccessIfNeeded);
  static bool shouldAddAssignmentsToCalendarForCourse(const std::shared_ptr<EDEnhancedCourse> &course,
                                                      const EKEventStorePtr &evenStore, bool promptForAccessIfNeeded);

  // The notebooks' first visit: for an eligible course while the status is not determined, asks;
  // the answer becomes the course's flag, and a granted one fills the calendar with the course's
  // due dates (on the course-wide queue). Main thread.
  static void promptToAccessCalendarIfFirstInteractionWithInSessionCourse(const std::shared_ptr<EDBaseCourse> &course);
  // Restricted or denied: the alert with "Settings" and "OK" on the main thread (the completion
  // right after it shows); not determined: the system's question (the completion once answered,
  // on the queue of the answer); authorized: nothing, the completion does not run.
  static void promptUserToAllowAccessToCalendarWithCompletion(std::function<void()> completion);
  static void promptUserToAllowAccessToCalendarWithEvenStore(const EKEventStorePtr &evenStore,
                                                             std::function<void()> completion);

  // Course-wide: queue the run on the course-wide queue and return; `ended`, if any, runs on that
  // queue once the run is over (its saves merged into the main context).
  static void addAssignmentsToCalendarForCourseID(const QString &courseID, std::function<void()> ended = {});
  static void removeAssignmentsFromCalendarForCourseID(const QString &courseID, std::function<void()> ended = {});
  // The runs themselves, on the calling thread (the queue's blocks; benchmarks). They merge their
  // saves into the main context, waiting for the main thread.
  static void runAddAssignmentsToCalendarForCourseID(const QString &courseID);
  static void runRemoveAssignmentsFromCalendarForCourseID(const QString &courseID);
  // Nothing queued or running on the course-wide queue.
  static bool isCourseWideQueueIdle();

  // One assignment, with the shared store, committing.
  static void updateCalendarForAssignment(const std::shared_ptr<EDAssignment> &assignment);
  // Creates, finds or updates the assignment's event (an assignment without a due date loses its
  // event instead). Committing: records a new event's identifier and removes duplicates, no
  // result. Not committing: the event (a new one has no identifier yet), or null when none.
  static EKEventPtr updateCalendarForAssignment(const std::shared_ptr<EDAssignment> &assignment,
                                                const EKEventStorePtr &evenStore, bool commit);
  static void removeAssignmentFromCalendar(const std::shared_ptr<EDAssignment> &assignment);
  // Removes the event the assignment's identifier names and clears the identifier; an identifier
  // that names no event is cleared too. A failed removal keeps it.
  static void removeAssignmentFromCalendar(const std::shared_ptr<EDAssignment> &assignment,
                                           const EKEventStorePtr &eventStore, bool commit);

  // Our mark of the assignment's event; nil without a course or IDs.
  static NSURL calendarEventURLForAssignment(const std::shared_ptr<EDAssignment> &assignment);
  // "%@: %@" with the course's short name and the assignment's message.
  static QString _titleForCalendarEventForAssignment(const std::shared_ptr<EDAssignment> &assignment);
  // The events on the due date, in all calendars, that carry the assignment's mark.
  static std::vector<EKEventPtr>
  _findMatchingCalendarEventsForAssignment(const std::shared_ptr<EDAssignment> &assignment,
                                           const EKEventStorePtr &store);
  // Removes those of them that are not the one the assignment's identifier names; nothing while
  // the identifier is empty.
  static void _removeDuplicateCalendarEventsForAssignment(const std::shared_ptr<EDAssignment> &assignment,
                                                          const EKEventStorePtr &eventStore, bool commit);

  // The work context of a course-wide run: a new context of the course store whose saves are
  // merged into the main context; closed with the second call on every path.
  static NSManagedObjectContextPtr _createManagedObjectContext();
  static void _saveChangesAndStopObserveringManagedObjectContext(const NSManagedObjectContextPtr &moc);
  static std::shared_ptr<EDEnhancedCourse> _courseForCourseID(const QString &courseID,
                                                              const NSManagedObjectContextPtr &moc);
};
