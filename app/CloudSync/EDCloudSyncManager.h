#pragma once
// The cloud sync of the course list and of each course's user data, as the application shell
// reaches it. The cloud sync installs the manager (setSharedInstanceFactory); until then
// sharedInstance is null (said once in the log) and the shell's cloud steps are skipped.

#include <QString>

#include <functional>
#include <memory>

class EDDatabase;
class AEAnnotationProvider;
class EDCloudSyncProcessor;

// Decides where a processor's merge block runs: YES when it was handed to a queue.
class EDCloudSyncProcessorDelegate {
public:
  virtual ~EDCloudSyncProcessorDelegate() = default;
  virtual bool dispatchAsyncWithName(EDCloudSyncProcessor *processor, const QString &nodeName,
                                     std::function<void()> block) = 0;
};

inline const QString EDCloudSyncNodeName_EDAdditions_CourseList =
    QStringLiteral("EDCloudSyncNodeName_EDAdditions_CourseList");
inline const QString AEAnnotationCloudSyncNodeName_Annotations =
    QStringLiteral("AEAnnotationCloudSyncNodeName_Annotations");

class EDCloudSyncManager {
public:
  virtual ~EDCloudSyncManager() = default;

  static std::shared_ptr<EDCloudSyncManager> sharedInstance();
  static void setSharedInstanceFactory(std::function<std::shared_ptr<EDCloudSyncManager>()> factory);

  // GET and SET transactions; an empty course identifier does nothing.
  virtual void getCourseList() = 0;
  virtual void setCourseList() = 0;
  virtual void getForCourseID(const QString &courseID) = 0;
  virtual void setForCourseID(const QString &courseID) = 0;

  virtual void setDatabase(const std::shared_ptr<EDDatabase> &database) = 0;
  virtual void setAnnotationProvider(const std::shared_ptr<AEAnnotationProvider> &provider) = 0;
  virtual void setProcessorHelper(std::weak_ptr<EDCloudSyncProcessorDelegate> helper) = 0;
};
