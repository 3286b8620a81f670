#include "Sync/EDCourseDeleteOperation.h"

#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDLegacyCourse.h"
#include "Model/EDMaterial.h"
#include "Sync/EDFetchRows.h"
#include "Sync/EDMaterialManager.h"

namespace {

constexpr NSInteger kHiddenDeleted = 3;
constexpr NSInteger kDownloadStateDownloaded = 4;
const QString kMaterialOriginUpload = QStringLiteral("upload");

} // namespace

EDCourseDeleteOperation::EDCourseDeleteOperation(NSManagedObjectIDPtr courseObjectID)
    : m_courseObjectID(std::move(courseObjectID)) {}

void EDCourseDeleteOperation::main() {
  runInFrame([this] { run(); });
}

void EDCourseDeleteOperation::run() {
  // Once past this point the deletion is carried through, cancelled or not.
  if (isCancelled() || !m_courseObjectID) return;
  const auto library = EDCourseLibrary::sharedInstance();
  const auto manager = EDMaterialManager::sharedInstance();
  if (!createPrivateContext()) return;
  NSErrorPtr error;
  const auto course = std::dynamic_pointer_cast<EDBaseCourse>(moc()->existingObjectWithID(m_courseObjectID, &error));
  // Gone already, or restored since it was marked.
  if (!course || course->hidden() != kHiddenDeleted) return;

  // The content goes first and the row last, in one save: until that save the course keeps its
  // mark and a later run finds what is still to do.
  if (std::dynamic_pointer_cast<EDLegacyCourse>(course)) {
    for (const auto &material : course->materials())
      manager->deleteMaterialFromDevice(material);
  } else {
    for (const auto &material : ED::fetchRows<EDMaterial>(
             moc(), EDMaterial::entityName,
             NSPredicate::predicateWithFormat(QStringLiteral("course == %@ AND downloadState == %d AND origin == %@"),
                                              course, kDownloadStateDownloaded, kMaterialOriginUpload)))
      manager->deleteMaterialFromDevice(material);
    removeCourseDirectory(course);
  }
  const bool wasCollection = course->isCollection();
  EDCourseLibrary::removeCacheDirectoryForCourse(course);

  const quint32 flags = course->miscFlags();
  if (flags & EDCourseMiscFlagDeletedFromDeviceOnly) {
    course->clearToCloudOnlyShell();
  } else if (wasCollection) {
    moc()->deleteObject(course);
  } else if (flags & EDCourseMiscFlagUnenrollRequested) {
    // Offline the row keeps its mark; the next course-list sync that still lists it queues this
    // deletion again.
    if (networkGateOpen()) {
      if (unenrollCourse(course))
        moc()->deleteObject(course);
      else
        course->clearToCloudOnlyShell();
    }
  } else {
    moc()->deleteObject(course);
  }
  (void)saveContext();
  removeDidSaveObserver();

  if (wasCollection) {
    if (const auto stamp = library->services().updateCloudSyncModificationDate) stamp();
  }
}

void EDCourseDeleteOperation::removeCourseDirectory(const std::shared_ptr<EDBaseCourse> &course) {
  // Only <Documents>/<course ID> (nil for an ID that is not one folder name); a link there is
  // removed as a link, never followed.
  const QString folder = course ? course->documentsFolder() : QString();
  const auto files = NSFileManager::defaultManager();
  if (folder.isEmpty() || !files->fileExistsAtPath(folder)) return;
  NSErrorPtr error;
  if (!files->removeItemAtPath(folder, &error))
    NSLog(QStringLiteral("Error removing course documents folder: %@. Course: %@ ID: %@"), folder, course->longName(),
          course->courseID());
}

bool EDCourseDeleteOperation::unenrollCourse(const std::shared_ptr<EDBaseCourse> &course) {
  const auto enhanced = std::dynamic_pointer_cast<EDEnhancedCourse>(course);
  const QString courseURL = enhanced ? enhanced->courseURL() : QString();
  const QString host = courseURL.isEmpty() ? QString() : NSURL::URLWithString(courseURL).host();
  const auto request = EDCUPRequest::requestForUnenrollWithCourseID(course->courseID(), host);
  if (!request) return false;
  // A not-authorised answer may start one store sign-in and one resend.
  request->setShouldProcessAuthResponse(true);
  (void)EDSendAndWait(*this, m_unenroll, request, sharedSelf(), "-[EDCourseDeleteOperation unenrollCourse:]");
  return unenrollSuccessful();
}

void EDCourseDeleteOperation::didFinishWithData(const EDCUPRequestPtr &request, const std::optional<QByteArray> &data,
                                                const NSErrorPtr &error) {
  (void)data;
  if (m_unenroll.finish(request, error ? std::nullopt : std::optional<bool>(true))) wakeWaitingThread();
}
