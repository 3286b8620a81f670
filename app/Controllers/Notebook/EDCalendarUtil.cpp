#include "Controllers/Notebook/EDCalendarUtil.h"

#include "Categories/NSData+QVAdditions.h"
#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSPredicate.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/dispatch.h"
#include "Foundation/dispatch_main.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDUtil.h"
#include "Model/EDAssignment.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDPost.h"
#include "Services/Applications/KWApplicationWorkspace.h"
#include "Shell/UIAlertView+BlockBased.h"

#include <deque>
#include <map>
#include <mutex>
#include <utility>

namespace {

// The one serial queue of the course-wide runs, on the high-priority global queue: a run starts
// once the one before it has ended.
class EDCalendarUtilCourseWideQueue {
public:
  static EDCalendarUtilCourseWideQueue &shared() {
    // Never destroyed: a run may still be ending while the process exits.
    static auto *queue = new EDCalendarUtilCourseWideQueue;
    return *queue;
  }

  void add(std::function<void()> block) {
    std::lock_guard lock(m_mutex);
    m_blocks.push_back(std::move(block));
    if (std::exchange(m_running, true)) return;
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0), [this] { drain(); });
  }
  bool isIdle() const {
    std::lock_guard lock(m_mutex);
    return !m_running && m_blocks.empty();
  }

private:
  void drain() {
    for (;;) {
      std::function<void()> block;
      {
        std::lock_guard lock(m_mutex);
        if (m_blocks.empty()) {
          m_running = false;
          return;
        }
        block = std::move(m_blocks.front());
        m_blocks.pop_front();
      }
      block();
    }
  }

  mutable std::mutex m_mutex;
  std::deque<std::function<void()>> m_blocks;
  bool m_running = false;
};

// The merge subscriptions of the open work contexts.
std::mutex &EDCalendarUtilWorkContextMutex() {
  static std::mutex mutex;
  return mutex;
}
std::map<const NSManagedObjectContext *, NSNotificationObserverToken> &EDCalendarUtilWorkContextTokens() {
  static std::map<const NSManagedObjectContext *, NSNotificationObserverToken> tokens;
  return tokens;
}

bool EDCalendarUtilSameDate(const std::optional<NSDate> &a, const NSDate &b) { return a && *a == b; }

} // namespace

EKEventStorePtr EDCalendarUtil::sharedEventStore() {
  static const EKEventStorePtr store = std::make_shared<EKEventStore>();
  return store;
}

bool EDCalendarUtil::isAuthorizedToAccessCalendar() {
  return EKEventStore::authorizationStatusForEntityType(EKEntityTypeEvent) == EKAuthorizationStatusAuthorized;
}

bool EDCalendarUtil::calendarFeatureSupportedForCourse(const std::shared_ptr<EDBaseCourse> &course) {
  auto enhanced = std::dynamic_pointer_cast<EDEnhancedCourse>(course);
  return enhanced && enhanced->isInSession() && !(enhanced->isCourseTeacher() && EDUtil::teacherFeaturesSupported());
}

bool EDCalendarUtil::shouldAddAssignmentsToCalendarForCourse(const std::shared_ptr<EDEnhancedCourse> &course,
                                                             bool promptForAccessIfNeeded) {
  return shouldAddAssignmentsToCalendarForCourse(course, sharedEventStore(), promptForAccessIfNeeded);
}

bool EDCalendarUtil::shouldAddAssignmentsToCalendarForCourse(const std::shared_ptr<EDEnhancedCourse> &course,
                                                             const EKEventStorePtr &evenStore,
                                                             bool promptForAccessIfNeeded) {
  if (!calendarFeatureSupportedForCourse(course)) return false;
  const bool authorized = isAuthorizedToAccessCalendar();
  // Three states: absent (not decided yet), NO, YES; the typed accessor reads absent as NO.
  const QVariant flag = course->valueForKey(QStringLiteral("addAssignmentsToCalendar"));
  if (!flag.isValid() || flag.isNull()) {
    if (promptForAccessIfNeeded && !authorized) {
      promptUserToAllowAccessToCalendarWithEvenStore(evenStore, nullptr);
      return false;
    }
    course->setAddAssignmentsToCalendar(authorized);
  }
  if (!course->addAssignmentsToCalendar()) return false;
  if (authorized) return true;
  if (promptForAccessIfNeeded) promptUserToAllowAccessToCalendarWithEvenStore(evenStore, nullptr);
  return false;
}

void EDCalendarUtil::promptToAccessCalendarIfFirstInteractionWithInSessionCourse(
    const std::shared_ptr<EDBaseCourse> &course) {
  if (!calendarFeatureSupportedForCourse(course)) return;
  if (EKEventStore::authorizationStatusForEntityType(EKEntityTypeEvent) != EKAuthorizationStatusNotDetermined) return;
  const QString courseID = course->courseID();
  promptUserToAllowAccessToCalendarWithEvenStore(sharedEventStore(), [courseID] {
    // In turn with the switch's runs, so that the answer and a later choice keep their order.
    EDCalendarUtilCourseWideQueue::shared().add([courseID] {
      const bool authorized = isAuthorizedToAccessCalendar();
      const auto moc = _createManagedObjectContext();
      if (!moc) return;
      if (const auto found = _courseForCourseID(courseID, moc)) found->setAddAssignmentsToCalendar(authorized);
      _saveChangesAndStopObserveringManagedObjectContext(moc);
      if (authorized) runAddAssignmentsToCalendarForCourseID(courseID);
    });
  });
}

void EDCalendarUtil::promptUserToAllowAccessToCalendarWithCompletion(std::function<void()> completion) {
  promptUserToAllowAccessToCalendarWithEvenStore(sharedEventStore(), std::move(completion));
}

void EDCalendarUtil::promptUserToAllowAccessToCalendarWithEvenStore(const EKEventStorePtr &evenStore,
                                                                    std::function<void()> completion) {
  switch (EKEventStore::authorizationStatusForEntityType(EKEntityTypeEvent)) {
  case EKAuthorizationStatusRestricted:
  case EKAuthorizationStatusDenied: {
    auto show = [completion = std::move(completion)] {
      const auto alert = ED::alertViewWithSelectedIndexHandler(
          NSLocalizedString(QStringLiteral("NO_CALENDAR_ACCESS_TITLE")),
          NSLocalizedString(QStringLiteral("NO_CALENDAR_ACCESS_MESSAGE")), QString(),
          [](NSInteger buttonIndex) {
            if (buttonIndex != 0) return;
            KWApplicationWorkspace::defaultWorkspace()->openSensitiveURL(
                NSURL::URLWithString(kEDCalendarPrivacySettingsURL), {});
          },
          {NSLocalizedString(QStringLiteral("Settings")), NSLocalizedString(QStringLiteral("OK"))});
      alert->show();
      if (completion) completion();
    };
    platform::runOnMain(std::move(show));
    return;
  }
  case EKAuthorizationStatusNotDetermined: {
    const EKEventStorePtr store = evenStore ? evenStore : sharedEventStore();
    store->requestAccessToEntityType(EKEntityTypeEvent,
                                     [completion = std::move(completion)](bool, const NSErrorPtr &error) {
                                       QV::logRecursively(error);
                                       if (completion) completion();
                                     });
    return;
  }
  case EKAuthorizationStatusAuthorized: return;
  }
}

void EDCalendarUtil::addAssignmentsToCalendarForCourseID(const QString &courseID, std::function<void()> ended) {
  EDCalendarUtilCourseWideQueue::shared().add([courseID, ended = std::move(ended)] {
    runAddAssignmentsToCalendarForCourseID(courseID);
    if (ended) ended();
  });
}

void EDCalendarUtil::removeAssignmentsFromCalendarForCourseID(const QString &courseID, std::function<void()> ended) {
  EDCalendarUtilCourseWideQueue::shared().add([courseID, ended = std::move(ended)] {
    runRemoveAssignmentsFromCalendarForCourseID(courseID);
    if (ended) ended();
  });
}

bool EDCalendarUtil::isCourseWideQueueIdle() { return EDCalendarUtilCourseWideQueue::shared().isIdle(); }

void EDCalendarUtil::runAddAssignmentsToCalendarForCourseID(const QString &courseID) {
  const auto moc = _createManagedObjectContext();
  if (!moc) return;
  const auto course = _courseForCourseID(courseID, moc);
  const auto store = std::make_shared<EKEventStore>();
  store->refreshSourcesIfNecessary();
  if (!course || !shouldAddAssignmentsToCalendarForCourse(course, store, true))
    return _saveChangesAndStopObserveringManagedObjectContext(moc);

  std::vector<std::pair<EKEventPtr, std::shared_ptr<EDAssignment>>> written;
  for (const auto &post : course->posts())
    for (const auto &assignment : post->assignments())
      if (auto event = updateCalendarForAssignment(assignment, store, false)) written.emplace_back(event, assignment);
  NSErrorPtr error;
  if (!store->commit(&error)) QV::logRecursively(error);
  for (const auto &[event, assignment] : written) {
    const QString identifier = event->eventIdentifier();
    if (!identifier.isEmpty() && identifier != assignment->calendarEventID())
      assignment->setCalendarEventID(identifier);
    _removeDuplicateCalendarEventsForAssignment(assignment, store, false);
  }
  if (!store->commit(&error)) QV::logRecursively(error);
  _saveChangesAndStopObserveringManagedObjectContext(moc);
}

void EDCalendarUtil::runRemoveAssignmentsFromCalendarForCourseID(const QString &courseID) {
  const auto moc = _createManagedObjectContext();
  if (!moc) return;
  const auto course = _courseForCourseID(courseID, moc);
  const auto store = std::make_shared<EKEventStore>();
  store->refreshSourcesIfNecessary();
  if (course) {
    for (const auto &post : course->posts())
      for (const auto &assignment : post->assignments()) {
        _removeDuplicateCalendarEventsForAssignment(assignment, store, false);
        removeAssignmentFromCalendar(assignment, store, false);
      }
    NSErrorPtr error;
    if (!store->commit(&error)) QV::logRecursively(error);
  }
  _saveChangesAndStopObserveringManagedObjectContext(moc);
}

void EDCalendarUtil::updateCalendarForAssignment(const std::shared_ptr<EDAssignment> &assignment) {
  (void)updateCalendarForAssignment(assignment, sharedEventStore(), true);
}

EKEventPtr EDCalendarUtil::updateCalendarForAssignment(const std::shared_ptr<EDAssignment> &assignment,
                                                       const EKEventStorePtr &evenStore, bool commit) {
  if (!assignment || !evenStore) return nullptr;
  const auto post = assignment->post();
  if (!shouldAddAssignmentsToCalendarForCourse(post ? post->course() : nullptr, evenStore, false)) return nullptr;
  const auto due = assignment->dueTime();
  if (!due || !assignment->hasSpecifiedDueTime()) {
    removeAssignmentFromCalendar(assignment, evenStore, commit);
    return nullptr;
  }
  const NSURL mark = calendarEventURLForAssignment(assignment);
  if (mark.isNil()) return nullptr;

  // Ours by the identifier we kept, else by our mark; never by title.
  const QString stored = assignment->calendarEventID();
  EKEventPtr event = stored.isEmpty() ? nullptr : evenStore->eventWithIdentifier(stored);
  if (!event) {
    const auto matching = _findMatchingCalendarEventsForAssignment(assignment, evenStore);
    if (!matching.empty()) {
      event = matching.front();
      if (!event->eventIdentifier().isEmpty() && event->eventIdentifier() != stored)
        assignment->setCalendarEventID(event->eventIdentifier());
    }
  }
  bool isNew = false;
  if (!event) {
    const auto calendar = evenStore->defaultCalendarForNewEvents();
    if (!calendar) {
      NSLogString(QStringLiteral("EDCalendarUtil: no calendar for new events"));
      return nullptr;
    }
    event = EKEvent::eventWithEventStore(evenStore);
    event->setCalendar(calendar);
    isNew = true;
  }

  const QString title = _titleForCalendarEventForAssignment(assignment);
  bool saved = true;
  // An event already as it should be is not written again.
  if (isNew || event->title() != title || !event->isAllDay() || !EDCalendarUtilSameDate(event->startDate(), *due) ||
      !EDCalendarUtilSameDate(event->endDate(), *due) || event->URL().absoluteString() != mark.absoluteString()) {
    event->setTitle(title);
    event->setAllDay(true);
    event->setEndDate(due);
    event->setStartDate(due);
    event->setURL(mark);
    NSErrorPtr error;
    saved = evenStore->saveEvent(event, EKSpanThisEvent, commit, &error);
    if (!saved) QV::logRecursively(error);
  }
  if (!commit) return saved ? event : nullptr;
  if (saved && isNew && !event->eventIdentifier().isEmpty()) assignment->setCalendarEventID(event->eventIdentifier());
  _removeDuplicateCalendarEventsForAssignment(assignment, evenStore, true);
  return nullptr;
}

void EDCalendarUtil::removeAssignmentFromCalendar(const std::shared_ptr<EDAssignment> &assignment) {
  removeAssignmentFromCalendar(assignment, sharedEventStore(), true);
}

void EDCalendarUtil::removeAssignmentFromCalendar(const std::shared_ptr<EDAssignment> &assignment,
                                                  const EKEventStorePtr &eventStore, bool commit) {
  if (!assignment || !eventStore) return;
  const QString identifier = assignment->calendarEventID();
  if (identifier.isEmpty()) return;
  const auto event = eventStore->eventWithIdentifier(identifier);
  if (!event) {
    // Without access the store cannot tell; with it, an identifier naming no event is stale.
    if (isAuthorizedToAccessCalendar()) assignment->setCalendarEventID(QString());
    return;
  }
  NSErrorPtr error;
  if (eventStore->removeEvent(event, EKSpanThisEvent, commit, &error))
    assignment->setCalendarEventID(QString());
  else
    QV::logRecursively(error);
}

NSURL EDCalendarUtil::calendarEventURLForAssignment(const std::shared_ptr<EDAssignment> &assignment) {
  if (!assignment) return {};
  const auto post = assignment->post();
  const auto course = post ? post->course() : nullptr;
  if (!course || course->courseID().isEmpty() || assignment->assignmentID().isEmpty()) return {};
  // Only letters, digits and "-._~" stay: the IDs cannot add a path, a query or a fragment.
  return NSURL::URLWithString(kEDCalendarEventURLScheme + QStringLiteral("://") +
                              platform::percentEncode(course->courseID(), "") + QLatin1Char('/') +
                              platform::percentEncode(assignment->assignmentID(), ""));
}

QString EDCalendarUtil::_titleForCalendarEventForAssignment(const std::shared_ptr<EDAssignment> &assignment) {
  if (!assignment) return {};
  const auto post = assignment->post();
  const auto course = post ? post->course() : nullptr;
  return QStringLiteral("%1: %2").arg(course ? course->shortName() : QString(), assignment->message());
}

std::vector<EKEventPtr>
EDCalendarUtil::_findMatchingCalendarEventsForAssignment(const std::shared_ptr<EDAssignment> &assignment,
                                                         const EKEventStorePtr &store) {
  if (!assignment || !store) return {};
  const auto due = assignment->dueTime();
  const QString mark = calendarEventURLForAssignment(assignment).absoluteString();
  if (!due || mark.isEmpty()) return {};
  std::vector<EKEventPtr> matching;
  for (auto &event : store->eventsMatchingPredicate(store->predicateForEventsWithStartDate(*due, *due, {})))
    if (event->URL().absoluteString() == mark) matching.push_back(std::move(event));
  return matching;
}

void EDCalendarUtil::_removeDuplicateCalendarEventsForAssignment(const std::shared_ptr<EDAssignment> &assignment,
                                                                 const EKEventStorePtr &eventStore, bool commit) {
  if (!assignment || !eventStore) return;
  const QString identifier = assignment->calendarEventID();
  if (identifier.isEmpty()) return;
  for (const auto &event : _findMatchingCalendarEventsForAssignment(assignment, eventStore)) {
    // An event never committed is nobody's duplicate yet.
    if (event->eventIdentifier().isEmpty() || event->eventIdentifier() == identifier) continue;
    NSErrorPtr error;
    if (!eventStore->removeEvent(event, EKSpanThisEvent, commit, &error)) QV::logRecursively(error);
  }
}

NSManagedObjectContextPtr EDCalendarUtil::_createManagedObjectContext() {
  const auto library = EDCourseLibrary::sharedInstance();
  const auto &database = library ? library->libraryDb() : nullptr;
  auto moc = database ? database->newManagedObjectContext() : nullptr;
  if (!moc) {
    NSLogString(QStringLiteral("EDCalendarUtil: no context of the course store"));
    return nullptr;
  }
  moc->setMergePolicy(NSMergeByPropertyObjectTrumpMergePolicy);
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      NSManagedObjectContextDidSaveNotification, NSNotificationObject(moc), NSNotificationDelivery(),
      [library](const NSNotification &saved) { library->mergeChangesFromContextDidSaveNotification(saved); });
  std::lock_guard lock(EDCalendarUtilWorkContextMutex());
  EDCalendarUtilWorkContextTokens()[moc.get()] = std::move(token);
  return moc;
}

void EDCalendarUtil::_saveChangesAndStopObserveringManagedObjectContext(const NSManagedObjectContextPtr &moc) {
  if (!moc) return;
  if (moc->hasChanges()) {
    NSErrorPtr error;
    if (!moc->save(&error)) QV::logRecursively(error);
  }
  NSNotificationObserverToken token;
  {
    std::lock_guard lock(EDCalendarUtilWorkContextMutex());
    token = EDCalendarUtilWorkContextTokens()[moc.get()];
    EDCalendarUtilWorkContextTokens().erase(moc.get());
  }
  if (token) NSNotificationCenter::defaultCenter()->removeObserver(token);
}

std::shared_ptr<EDEnhancedCourse> EDCalendarUtil::_courseForCourseID(const QString &courseID,
                                                                     const NSManagedObjectContextPtr &moc) {
  if (!moc || courseID.isEmpty()) return nullptr;
  auto request = NSFetchRequest::fetchRequestWithEntityName(EDEnhancedCourse::entityName);
  request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("courseID = %@"), courseID));
  request->setRelationshipKeyPathsForPrefetching({QStringLiteral("posts.assignments")});
  request->setReturnsObjectsAsFaults(false);
  request->setFetchLimit(1);
  NSErrorPtr error;
  const auto courses = moc->executeFetchRequestOf<EDEnhancedCourse>(request, &error);
  QV::logRecursively(error);
  return courses.empty() ? nullptr : courses.front();
}
