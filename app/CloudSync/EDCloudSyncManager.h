#pragma once
// The application's side of the cloud key/value sync: one controller on the service domain and the
// store bag's two URLs, four operations (a course's user data and the course list, fetched or
// pushed, each with a fresh processor), which transactions may run, and how failures are settled
// (the account alert, reloading the URLs, switching annotation sync off). Main thread, except
// where said.

#include "EDCloudSyncProcessor.h"

#include "CloudSync/QVCloudSyncController.h"
#include "CloudSync/QVCloudSyncErrorHandler.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class EDCourseLibrary;
class EDUserDataCloudSyncProcessor;
class EDDatabase;
class AEAnnotationProvider;

class EDCloudSyncManager : public QVCloudSyncControllerDelegate,
                           public EDCloudSyncProcessorDelegate,
                           public std::enable_shared_from_this<EDCloudSyncManager> {
public:
  ~EDCloudSyncManager() override;

  // Made on first use (see create); tests put their own in its place (null: made again).
  static std::shared_ptr<EDCloudSyncManager> sharedInstance();
  static void setSharedInstance(std::shared_ptr<EDCloudSyncManager> manager);
  // A manager with its controller on "com.zelvar.paginet", its error handles and the bag's URLs.
  static std::shared_ptr<EDCloudSyncManager> create();

  // Where the application delegate runs a processor's merge block: the course list on the course
  // library's queue (through `performLibraryBlock`), annotations on the annotation store's queue.
  // NO for any other name: the caller runs the block.
  static bool dispatchAsyncByNodeName(const QString &nodeName, std::function<void()> block,
                                      const std::function<void(std::function<void()>)> &performLibraryBlock);

  // A transaction each; an empty course identifier schedules nothing.
  void getForCourseID(const QString &courseID);
  void setForCourseID(const QString &courseID);
  void getCourseList();
  void setCourseList();

  const std::shared_ptr<EDDatabase> &database() const { return m_database; }
  void setDatabase(const std::shared_ptr<EDDatabase> &database) { m_database = database; }
  const std::shared_ptr<AEAnnotationProvider> &annotationProvider() const { return m_annotationProvider; }
  void setAnnotationProvider(const std::shared_ptr<AEAnnotationProvider> &provider) { m_annotationProvider = provider; }
  std::shared_ptr<EDCloudSyncProcessorDelegate> processorHelper() const { return m_processorHelper.lock(); }
  void setProcessorHelper(std::weak_ptr<EDCloudSyncProcessorDelegate> helper) { m_processorHelper = std::move(helper); }
  const QVCloudSyncControllerPtr &cloudSyncController() const { return m_cloudSyncController; }
  const std::shared_ptr<QVCloudSyncErrorHandler> &errorHandler() const { return m_errorHandler; }
  bool getCourseListPendingURLsLoaded() const { return m_getCourseListPendingURLsLoaded; }
  bool previousCloudSyncEnabled() const { return m_previousCloudSyncEnabled; }

  // The course library's cloud hooks: the record's blacklist and stamp, and the course-list push.
  // The launch installs them with the rest of the cloud sync's set-up.
  void installCourseLibraryServices(EDCourseLibrary &library);

  // The controller's URLs from the store bag; the first time both are known, one course-list GET.
  void setURLsFromStoreBag();
  void appWillResignActive();
  void appDidBecomeActive();

  void loadErrorHandler();
  static std::shared_ptr<QVCloudSyncErrorHandle> storeAccountMismatchHandle();

  // QVCloudSyncControllerDelegate.
  bool shouldScheduleTransaction(QVCloudSyncController &controller, const QVCloudSyncTransactionPtr &t) override;
  bool transactionDidFailWithError(QVCloudSyncController &controller, const QVCloudSyncErrorPtr &error) override;
  // EDCloudSyncProcessorDelegate: handed on to the processor helper.
  bool dispatchAsyncWithName(EDCloudSyncProcessor *processor, const QString &nodeName,
                             std::function<void()> block) override;

private:
  EDCloudSyncManager();
  std::shared_ptr<EDUserDataCloudSyncProcessor> userDataProcessorForCourseID(const QString &courseID);

  std::shared_ptr<EDDatabase> m_database;
  std::shared_ptr<AEAnnotationProvider> m_annotationProvider;
  std::weak_ptr<EDCloudSyncProcessorDelegate> m_processorHelper;
  QVCloudSyncControllerPtr m_cloudSyncController;
  std::shared_ptr<QVCloudSyncErrorHandler> m_errorHandler;
  std::atomic<bool> m_getCourseListPendingURLsLoaded{true};
  bool m_previousCloudSyncEnabled = false;
};
