#include "Library/EDCourseLibrary.h"

#include "CoreData/NSPredicate.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSThread.h"
#include "Foundation/dispatch.h"
#include "Library/EDCourseEnroller.h"
#include "Library/EDUtil.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDLegacyCourse.h"
#include "Model/EDMaterial.h"
#include "Network/EDEnrollPreviewRequest.h"
#include "Sync/EDCourseDeleteOperation.h"
#include "Sync/EDEnhancedCourseFeedParser.h"
#include "Sync/EDFetchRows.h"

namespace {

// hidden: marked deleted, waiting for its delete operation.
constexpr NSInteger kHiddenDeleted = 3;

bool deleteOptionIsSet(const QVariantMap &options, const QString &key) { return options.value(key).toBool(); }

NSUInteger countRows(const NSManagedObjectContextPtr &context, const QString &entity, const NSPredicatePtr &predicate,
                     NSUInteger limit = 0) {
  auto request = NSFetchRequest::fetchRequestWithEntityName(entity);
  request->setPredicate(predicate);
  request->setFetchLimit(limit);
  NSErrorPtr error;
  const NSUInteger count = context->countForFetchRequest(request, &error);
  if (error) {
    QV::logRecursively(error);
    return NSNotFound;
  }
  return count;
}

void saveIfChanged(const NSManagedObjectContextPtr &context) {
  if (!context || !context->hasChanges()) return;
  NSErrorPtr error;
  if (!context->save(&error)) QV::logRecursively(error);
}

} // namespace

// The preview request, the enroller and the feed parsers report here; it forwards to the library,
// which may be gone by then.
struct EDCourseLibrary::EnrollDelegate : EDEnrollPreviewRequestDelegate,
                                         EDCourseEnrollerDelegate,
                                         EDEnhancedCourseFeedParserDelegate {
  explicit EnrollDelegate(std::weak_ptr<EDCourseLibrary> owner) : library(std::move(owner)) {}
  void enrollPreviewDidFinish(const std::shared_ptr<EDEnrollPreviewRequest> &request,
                              const EDEnrollPreviewDataPtr &result, const NSErrorPtr &error) override {
    if (const auto owner = library.lock()) owner->enrollPreviewDidFinish(request, result, error);
  }
  void enrollerDidEnroll(const EDCourseEnrollerPtr &enroller, const NSURL &courseURL) override {
    if (const auto owner = library.lock()) owner->enrollerDidEnroll(enroller, courseURL);
  }
  void enrollerDidFail(const EDCourseEnrollerPtr &enroller) override {
    if (const auto owner = library.lock()) owner->enrollerDidFail(enroller);
  }
  void enrollerDidCancel(const EDCourseEnrollerPtr &enroller) override {
    if (const auto owner = library.lock()) owner->enrollerDidCancel(enroller);
  }
  void enhancedCourseFeedParserDidFinish(const std::shared_ptr<EDEnhancedCourseFeedParser> &parser) override {
    if (const auto owner = library.lock()) owner->enhancedCourseFeedParserDidFinish(parser);
  }
  std::weak_ptr<EDCourseLibrary> library;
};

std::shared_ptr<EDCourseLibrary::EnrollDelegate> EDCourseLibrary::enrollDelegate() {
  std::lock_guard lock(m_enrollMutex);
  if (!m_enrollDelegate) m_enrollDelegate = std::make_shared<EnrollDelegate>(weak_from_this());
  return m_enrollDelegate;
}

void EDCourseLibrary::enrollCourseWithCode(const QString &code) {
  if (code.isEmpty()) return;
  const auto delegate = enrollDelegate();
  auto request = std::make_shared<EDEnrollPreviewRequest>(code);
  {
    std::lock_guard lock(m_enrollMutex);
    if (m_enrollPreviewRequest) return;
    m_enrollPreviewRequest = request;
  }
  request->setDelegate(delegate);
  request->send();
}

bool EDCourseLibrary::isInEnrollFlow() const {
  std::lock_guard lock(m_enrollMutex);
  return m_enrollPreviewRequest != nullptr;
}

std::shared_ptr<EDEnrollPreviewRequest> EDCourseLibrary::enrollPreviewRequest() const {
  std::lock_guard lock(m_enrollMutex);
  return m_enrollPreviewRequest;
}

void EDCourseLibrary::enrollPreviewDidFinish(const std::shared_ptr<EDEnrollPreviewRequest> &,
                                             const std::shared_ptr<EDEnrollPreviewData> &result,
                                             const NSErrorPtr &error) {
  {
    std::lock_guard lock(m_enrollMutex);
    m_enrollPreviewRequest.reset();
  }
  if (error || !result) {
    if (error && error->userInfo().value(kEDEnrollErrorReasonKey).toString() == kEDEnrollErrorReasonInvalidCode)
      EDUtil::presentInvalidEnrollCodeAlert();
    else
      EDUtil::presentEnrollFailAlert();
    return;
  }
  const auto hooks = services();
  if (serviceHookAvailable(bool(hooks.presentEnrollConfirmWithPreviewData), "presentEnrollConfirmWithPreviewData"))
    hooks.presentEnrollConfirmWithPreviewData(result);
}

void EDCourseLibrary::enrollCourseWithAuditURL(const NSURL &auditURL, bool verbose) {
  const auto delegate = enrollDelegate();
  auto enroller = EDCourseEnroller::enrollerWithAuditURL(auditURL, !verbose);
  {
    std::lock_guard lock(m_enrollMutex);
    if (m_courseEnroller) return;
    m_courseEnroller = enroller;
  }
  enroller->setDelegate(delegate);
  // A first request that cannot be sent reports within start.
  enroller->start();
}

std::shared_ptr<EDCourseEnroller> EDCourseLibrary::courseEnroller() const {
  std::lock_guard lock(m_enrollMutex);
  return m_courseEnroller;
}

namespace {

void forgetEnroller(std::mutex &mutex, EDCourseEnrollerPtr &field, const EDCourseEnrollerPtr &enroller) {
  if (enroller) enroller->setDelegate({});
  std::lock_guard lock(mutex);
  if (field == enroller) field.reset();
}

} // namespace

void EDCourseLibrary::enrollerDidEnroll(const std::shared_ptr<EDCourseEnroller> &enroller, const NSURL &courseURL) {
  if (!courseURL.isNil()) {
    dispatch_async(dispatch_get_main_queue(), [] {
      NSNotificationCenter::defaultCenter()->postNotificationName(EDCourseLibraryDidSubscribeToCourse, nullptr);
    });
    addSyncOperationForCourseURL(courseURL, {{QStringLiteral("subscribe"), true}});
  }
  forgetEnroller(m_enrollMutex, m_courseEnroller, enroller);
}

void EDCourseLibrary::enrollerDidFail(const std::shared_ptr<EDCourseEnroller> &enroller) {
  if (enroller && !enroller->suppressUserInvolvement()) EDUtil::presentEnrollFailAlert();
  forgetEnroller(m_enrollMutex, m_courseEnroller, enroller);
}

void EDCourseLibrary::enrollerDidCancel(const std::shared_ptr<EDCourseEnroller> &enroller) {
  forgetEnroller(m_enrollMutex, m_courseEnroller, enroller);
}

void EDCourseLibrary::subscribeCourseWithFeedURL(const NSURL &feedURL) {
  if (feedURL.isNil()) return;
  auto parser = std::make_shared<EDEnhancedCourseFeedParser>(feedURL);
  parser->setDelegate(enrollDelegate());
  m_enhancedFeedParseQueue->addOperation(parser);
}

void EDCourseLibrary::enhancedCourseFeedParserDidFinish(const std::shared_ptr<EDEnhancedCourseFeedParser> &parser) {
  if (!parser) return;
  const QString courseID = parser->courseID();
  const QString audit = parser->courseAuditURLString();
  if (courseID.isEmpty() || audit.isEmpty()) return;
  const auto context = m_db->newManagedObjectContext();
  if (!context) return;
  if (countRows(context, EDEnhancedCourse::entityName,
                NSPredicate::predicateWithFormat(QStringLiteral("courseID == %@"), courseID), 1) != 0)
    return;
  const NSURL auditURL = NSURL::URLWithString(audit);
  if (auditURL.isNil()) return;
  // A feed found on the device must not enrol the student, unasked, in a course of another host.
  if (!EDCourseEnroller::isTrustedEnrollmentURL(auditURL)) {
    NSLog(QStringLiteral("Course feed %@ names an audit URL on a host the store does not trust; not enrolling"),
          parser->feedURL().absoluteString());
    return;
  }
  enrollCourseWithAuditURL(auditURL, false);
}

void EDCourseLibrary::deleteCourse(const std::shared_ptr<EDBaseCourse> &course, const QVariantMap &options) {
  if (!course) return;
  const auto hooks = services();
  if (serviceHookAvailable(bool(hooks.closeCourseWithObjectID), "closeCourseWithObjectID")) {
    const NSManagedObjectIDPtr objectID = course->objectID();
    const auto close = [&hooks, &objectID] { hooks.closeCourseWithObjectID(objectID); };
    dispatch_sync(dispatch_get_main_queue(), close);
  }
  cancelOperationsForCourse(course);
  if (course->hidden() != kHiddenDeleted) course->setHidden(kHiddenDeleted);
  const bool skipUnenroll = deleteOptionIsSet(options, kEDDeleteCourseSkipUnenrollOption);
  const bool onlyThisDevice = deleteOptionIsSet(options, kEDDeleteCourseOnlyThisDeviceOption);
  quint32 flags = course->miscFlags();
  if (!skipUnenroll && !onlyThisDevice) flags |= EDCourseMiscFlagUnenrollRequested;
  if (onlyThisDevice) flags |= EDCourseMiscFlagDeletedFromDeviceOnly;
  if (flags != course->miscFlags()) course->setMiscFlags(flags);
  // A failed save is logged; the operation still runs and reads what the store holds.
  saveIfChanged(course->managedObjectContext());
  if (course->isCollection()) stampCloudCourseList();
  queueDeleteOperationForCourseObjectID(course->objectID());
}

void EDCourseLibrary::handleUserCourseDelete(const std::shared_ptr<EDBaseCourse> &course, bool removeFromServer) {
  if (!course) return;
  if (const auto collection = std::dynamic_pointer_cast<EDLegacyCourse>(course)) {
    const auto hooks = services();
    if (serviceHookAvailable(bool(hooks.addCloudAddBlacklistEntryWithID), "addCloudAddBlacklistEntryWithID") &&
        !collection->feedURLID().isNull())
      hooks.addCloudAddBlacklistEntryWithID(collection->feedURLID());
    if (removeFromServer) return deleteCourse(course);
  }
  deleteCourse(course, {{kEDDeleteCourseOnlyThisDeviceOption, true}});
}

void EDCourseLibrary::autoRemoveEmptyCoursesInSet(const std::vector<NSManagedObjectIDPtr> &courseObjectIDs) {
  const auto main = libraryMoc();
  std::vector<NSManagedObjectIDPtr> seen;
  for (const auto &objectID : courseObjectIDs) {
    if (!objectID) continue;
    if (std::any_of(seen.begin(), seen.end(), [&](const auto &id) { return NSManagedObjectIDEqual(id, objectID); }))
      continue;
    seen.push_back(objectID);
    NSErrorPtr error;
    const auto collection = std::dynamic_pointer_cast<EDLegacyCourse>(main->existingObjectWithID(objectID, &error));
    if (!collection || collection->subscribed()) continue;
    const NSUInteger downloaded =
        countRows(main, EDMaterial::entityName,
                  NSPredicate::predicateWithFormat(QStringLiteral("course == %@ AND downloadState == %d"), collection,
                                                   int(EDMaterialDownloaded)));
    if (downloaded == 0) deleteCourse(collection);
  }
}

void EDCourseLibrary::queueDeleteOperationForCourseObjectID(const NSManagedObjectIDPtr &courseObjectID) {
  if (!courseObjectID) return;
  auto operation = std::make_shared<EDCourseDeleteOperation>(courseObjectID);
  operation->setQueuePriority(NSOperationQueuePriorityHigh);
  m_syncQueue->addOperation(operation);
}

void EDCourseLibrary::handleCloudSyncDSIDChanged() {
  if (!NSThread::isMainThread()) {
    std::weak_ptr<EDCourseLibrary> weakSelf = weak_from_this();
    dispatch_async(dispatch_get_main_queue(), [weakSelf] {
      if (const auto self = weakSelf.lock()) self->handleCloudSyncDSIDChanged();
    });
    return;
  }
  const auto main = libraryMoc();
  for (const auto &course : ED::fetchRows<EDBaseCourse>(
           main, EDBaseCourse::entityName, NSPredicate::predicateWithFormat(QStringLiteral("hidden != %d"), 0)))
    main->deleteObject(course);
  saveIfChanged(main);
}

void EDCourseLibrary::pushCourseListToCloud() {
  pushCloudCourseList();
  syncServerSubscribedCourses();
}
