#include "LMRUploadManager.h"

#include "LMRCourseService.h"
#include "LMRMaterial.h"
#include "LMRMaterialService.h"

#include "Foundation/NSNotificationCenter.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"

#include <mutex>

const QString kLMRDidAddMaterialNotification = QStringLiteral("didAddMaterial");
const QString kLMRMaterialUpdateDidErrorNotification = QStringLiteral("materialUpdateDidErrorNotification");

LMRUploadManager::LMRUploadManager() : m_connectionQueue(std::make_shared<NSOperationQueue>()) {
  m_connectionQueue->setMaxConcurrentOperationCount(3);
  m_connectionQueue->setName(QStringLiteral("LMRUploadManager"));
}

LMRUploadManager::~LMRUploadManager() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

std::shared_ptr<LMRUploadManager> LMRUploadManager::sharedInstance() {
  static std::once_flag once;
  static std::shared_ptr<LMRUploadManager> *shared = nullptr;
  std::call_once(once, [] { shared = new std::shared_ptr<LMRUploadManager>(std::make_shared<LMRUploadManager>()); });
  return *shared;
}

LMRUploadTaskPtr LMRUploadManager::addUploadMaterialTask(const LMRUploadMaterialRequestPtr &request) {
  auto task = std::make_shared<LMRUploadTask>(request);
  task->setIsOpenInTask(request && request->isOpenInRequest());
  m_startedUploadOperations.append(task);
  task->setDelegate(weak_from_this());
  m_connectionQueue->addOperation(task);
  return task;
}

void LMRUploadManager::cancelAllUploads() { m_connectionQueue->cancelAllOperations(); }

void LMRUploadManager::resetUploadManager() {
  cancelAllUploads();
  m_startedUploadOperations = {};
}

float LMRUploadManager::uploadProgressForTask(const LMRUploadTaskPtr &task) const {
  return task ? task->percentComplete() : 0.0f;
}

float LMRUploadManager::uploadProgressForAllTasks() const {
  if (m_startedUploadOperations.isEmpty()) return 0.0f;
  double sum = 0.0001;
  for (const auto &task : m_startedUploadOperations)
    if (!task->isCancelled()) sum += task->percentComplete();
  return float(sum / m_startedUploadOperations.size());
}

void LMRUploadManager::didErrorOnProvisioning(const NSErrorPtr &error, const LMRUploadTaskPtr &task) {
  if (const auto d = delegate()) d->didErrorWhileUploadingMaterial(error, task->uploadRequest());
}

void LMRUploadManager::didErrorOnUpload(const NSErrorPtr &error, const LMRUploadTaskPtr &task) {
  if (const auto d = delegate()) d->didErrorWhileUploadingMaterial(error, task->uploadRequest());
}

void LMRUploadManager::didUploadMaterial(const LMRMaterialPtr &material, const LMRUploadTaskPtr &task) {
  const bool fullCourseOpen = LMRQXSession::sharedInstance()->teacherSessionData()->isFullCourse();
  const auto self = shared_from_this();
  const auto refetchThenSend = [self, task](const LMRMaterialPtr &uploaded, bool refetch) {
    if (!refetch) {
      self->sendNotificationForUploadedMaterial(uploaded, task);
      return;
    }
    auto service = std::make_shared<LMRCourseService>();
    service->refetchCurrentFullCourse([self, task, uploaded, service](const LMRCoursePtr &) {
      self->sendNotificationForUploadedMaterial(uploaded, task);
    });
  };
  const auto &job = task->uploadRequest();
  const auto metadata = job->preUploadMetadata();
  if (!metadata) {
    refetchThenSend(material, fullCourseOpen);
    return;
  }
  material->setDescription(metadata->description());
  material->setName(metadata->name());
  material->setArtistName(metadata->author());
  auto service = std::make_shared<LMRMaterialService>();
  const bool plain = !task->isOpenInTask();
  auto saved = [refetchThenSend, service, material, refetch = plain && fullCourseOpen](const LMRMaterialPtr &updated,
                                                                            const NSErrorPtr &error) {
    if (error) {
      // The material is on the server without the typed metadata; the form hears of it only here.
      NSNotificationCenter::defaultCenter()->postNotificationName(kLMRMaterialUpdateDidErrorNotification, error);
      return;
    }
    refetchThenSend(updated ? updated : material, refetch);
  };
  if (task->isOpenInTask() && job->containsCourseServiceURL())
    service->updateMaterialWithCourseSeviceURL(material, job->serviceUrl(), saved);
  else if (task->isOpenInTask())
    service->updateMaterialWithTeacherSeviceURL(material, LMRQXSession::teacherLocationURL(), saved);
  else
    service->updateMaterial(material, saved);
}

void LMRUploadManager::sendNotificationForUploadedMaterial(const LMRMaterialPtr &material,
                                                           const LMRUploadTaskPtr &task) {
  if (const auto d = delegate()) d->didUploadMaterial(material, task->uploadRequest());
  if (!task->isOpenInTask())
    NSNotificationCenter::defaultCenter()->postNotificationName(kLMRDidAddMaterialNotification, material);
}
