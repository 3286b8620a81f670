#pragma once
// The one upload queue of the application: each job becomes an LMRUploadTask, at most three run
// at a time, and a delivered material gets the metadata typed before the upload, refreshes the
// open course and is announced ("didAddMaterial", unless it came from another application; a
// failed metadata save posts "materialUpdateDidErrorNotification" alone). Main queue, except the
// tasks' own waiting.

#include "LMRUploadManagerDelegate.h"
#include "LMRUploadTask.h"

#include <QList>

extern const QString kLMRDidAddMaterialNotification;             // "didAddMaterial"
extern const QString kLMRMaterialUpdateDidErrorNotification;     // "materialUpdateDidErrorNotification"

class LMRUploadManager : public LMRUploadTaskDelegate, public std::enable_shared_from_this<LMRUploadManager> {
public:
  LMRUploadManager();
  ~LMRUploadManager() override;

  static std::shared_ptr<LMRUploadManager> sharedInstance();

  LMRUploadTaskPtr addUploadMaterialTask(const LMRUploadMaterialRequestPtr &request);
  QList<LMRUploadTaskPtr> allQueuedUploadsEver() const { return m_startedUploadOperations; }
  void cancelAllUploads();
  void resetUploadManager();
  float uploadProgressForTask(const LMRUploadTaskPtr &task) const;
  // The mean progress of the started tasks, cancelled ones counting as 0; 0 without tasks.
  float uploadProgressForAllTasks() const;

  std::shared_ptr<LMRUploadManagerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(std::weak_ptr<LMRUploadManagerDelegate> delegate) { m_delegate = std::move(delegate); }
  const NSOperationQueuePtr &connectionQueue() const { return m_connectionQueue; }

  void didErrorOnProvisioning(const NSErrorPtr &error, const LMRUploadTaskPtr &task) override;
  void didErrorOnUpload(const NSErrorPtr &error, const LMRUploadTaskPtr &task) override;
  void didUploadMaterial(const LMRMaterialPtr &material, const LMRUploadTaskPtr &task) override;
  void sendNotificationForUploadedMaterial(const LMRMaterialPtr &material, const LMRUploadTaskPtr &task);

private:
  std::weak_ptr<LMRUploadManagerDelegate> m_delegate;
  NSOperationQueuePtr m_connectionQueue;
  QList<LMRUploadTaskPtr> m_startedUploadOperations;
};
