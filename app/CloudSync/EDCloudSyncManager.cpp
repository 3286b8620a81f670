#include "EDCloudSyncManager.h"

#include "EDAlertCloudSyncErrorHandle.h"
#include "EDCourseListCloudSyncProcessor.h"
#include "EDNimbralCourseList.h"
#include "EDUserDataCloudSyncProcessor.h"

#include "Database/QVUbiquitousDataProvider.h"
#include "Library/EDCourseLibrary.h"
#include "Network/EDStoreBagController.h"

#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIApplication.h"

#include <mutex>

namespace {
std::mutex g_EDCloudSyncManager_mutex;
std::shared_ptr<EDCloudSyncManager> g_EDCloudSyncManager_instance;
} // namespace

EDCloudSyncManager::EDCloudSyncManager() = default;

EDCloudSyncManager::~EDCloudSyncManager() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

std::shared_ptr<EDCloudSyncManager> EDCloudSyncManager::create() {
  std::shared_ptr<EDCloudSyncManager> manager(new EDCloudSyncManager);
  // Made before the observers: the store bag's notice can arrive from another thread at once.
  manager->m_cloudSyncController = QVCloudSyncController::create();
  manager->m_cloudSyncController->setDefaultDomain(QStringLiteral("com.zelvar.paginet"));
  manager->m_cloudSyncController->setDelegate(manager);
  const auto center = NSNotificationCenter::defaultCenter();
  std::weak_ptr<EDCloudSyncManager> weak = manager;
  center->addObserver(
      manager.get(),
      [weak](const NSNotification &) {
        if (const auto self = weak.lock()) self->setURLsFromStoreBag();
      },
      kEDStoreBagURLDidChangeNotification);
  center->addObserver(
      manager.get(),
      [weak](const NSNotification &) {
        if (const auto self = weak.lock()) self->appWillResignActive();
      },
      UIApplicationWillResignActiveNotification);
  center->addObserver(
      manager.get(),
      [weak](const NSNotification &) {
        if (const auto self = weak.lock()) self->appDidBecomeActive();
      },
      UIApplicationDidBecomeActiveNotification);
  manager->loadErrorHandler();
  manager->setURLsFromStoreBag();
  return manager;
}

std::shared_ptr<EDCloudSyncManager> EDCloudSyncManager::sharedInstance() {
  std::lock_guard lock(g_EDCloudSyncManager_mutex);
  if (!g_EDCloudSyncManager_instance) g_EDCloudSyncManager_instance = create();
  return g_EDCloudSyncManager_instance;
}

void EDCloudSyncManager::setSharedInstance(std::shared_ptr<EDCloudSyncManager> manager) {
  std::lock_guard lock(g_EDCloudSyncManager_mutex);
  g_EDCloudSyncManager_instance = std::move(manager);
}

bool EDCloudSyncManager::dispatchAsyncByNodeName(
    const QString &nodeName, std::function<void()> block,
    const std::function<void(std::function<void()>)> &performLibraryBlock) {
  if (nodeName == EDCloudSyncNodeName_EDAdditions_CourseList) {
    if (!performLibraryBlock) return false;
    performLibraryBlock(std::move(block));
    return true;
  }
  if (nodeName == AEAnnotationCloudSyncNodeName_Annotations) {
    dispatch_async(QVUbiquitousDataProvider::ubiquityQueue(), std::move(block));
    return true;
  }
  return false;
}

void EDCloudSyncManager::installCourseLibraryServices(EDCourseLibrary &library) {
  std::weak_ptr<EDCloudSyncManager> weak = weak_from_this();
  auto services = library.services();
  services.addCloudAddBlacklistEntryWithID = [](const QString &feedID) {
    EDNimbralCourseList::sharedInstance()->addCloudAddBlacklistEntryWithID(feedID);
  };
  services.updateCloudSyncModificationDate = [] {
    EDNimbralCourseList::sharedInstance()->updateCloudSyncModificationDate();
  };
  services.setCourseList = [weak] {
    if (const auto self = weak.lock()) self->setCourseList();
  };
  library.setServices(std::move(services));
}

std::shared_ptr<EDUserDataCloudSyncProcessor>
EDCloudSyncManager::userDataProcessorForCourseID(const QString &courseID) {
  auto processor = EDCloudSyncProcessor::processorWithDelegate<EDUserDataCloudSyncProcessor>(weak_from_this());
  processor->setCoursesDatabase(m_database);
  processor->setAnnotationProvider(m_annotationProvider);
  processor->setCourseID(courseID);
  processor->setCloudSyncController(m_cloudSyncController);
  return processor;
}

void EDCloudSyncManager::getForCourseID(const QString &courseID) {
  if (courseID.isEmpty()) return;
  m_cloudSyncController->scheduleGetTransactionWithKeys({}, userDataProcessorForCourseID(courseID));
}

void EDCloudSyncManager::setForCourseID(const QString &courseID) {
  if (courseID.isEmpty()) return;
  m_cloudSyncController->scheduleSetTransactionWithKeys({}, userDataProcessorForCourseID(courseID));
}

void EDCloudSyncManager::getCourseList() {
  auto processor = EDCloudSyncProcessor::processorWithDelegate<EDCourseListCloudSyncProcessor>(weak_from_this());
  processor->setCloudSyncController(m_cloudSyncController);
  m_cloudSyncController->scheduleGetTransactionWithKeys({}, processor);
}

void EDCloudSyncManager::setCourseList() {
  auto processor = EDCloudSyncProcessor::processorWithDelegate<EDCourseListCloudSyncProcessor>(weak_from_this());
  processor->setCloudSyncController(m_cloudSyncController);
  m_cloudSyncController->scheduleSetTransactionWithKeys({}, processor);
}

void EDCloudSyncManager::setURLsFromStoreBag() {
  const auto bag = EDStoreBagController::sharedInstance();
  m_cloudSyncController->setDefaultGetURL(bag->cachedURLForKey(QStringLiteral("kvs-getall")));
  m_cloudSyncController->setDefaultSetURL(bag->cachedURLForKey(QStringLiteral("kvs-putall")));
  if (m_getCourseListPendingURLsLoaded && !m_cloudSyncController->defaultGetURL().isNil() &&
      !m_cloudSyncController->defaultSetURL().isNil()) {
    getCourseList();
    m_getCourseListPendingURLsLoaded = false;
  }
}

void EDCloudSyncManager::appWillResignActive() {
  m_previousCloudSyncEnabled = QVSyncUserDefaults::isAnnotationSyncEnabled();
}

void EDCloudSyncManager::appDidBecomeActive() {
  if (!m_previousCloudSyncEnabled && QVSyncUserDefaults::isAnnotationSyncEnabled()) m_cloudSyncController->reset();
}

void EDCloudSyncManager::loadErrorHandler() {
  m_errorHandler = QVCloudSyncErrorHandler::initWithGenericHandles();
  m_errorHandler->setHandle(storeAccountMismatchHandle(), QVCloudSyncErrorDomain, QVCloudSyncErrorStoreAccountMismatch);
  auto reload = std::make_shared<QVBlockCloudSyncErrorHandle>();
  std::weak_ptr<EDCloudSyncManager> weak = weak_from_this();
  reload->setErrorResolutionBlock([weak] {
    if (const auto self = weak.lock()) self->setURLsFromStoreBag();
  });
  m_errorHandler->setHandle(reload, QVCloudSyncErrorDomain, QVCloudSyncErrorMissingDomain);
  m_errorHandler->setHandle(reload, QVCloudSyncErrorDomain, QVCloudSyncErrorMissingURL);
}

std::shared_ptr<QVCloudSyncErrorHandle> EDCloudSyncManager::storeAccountMismatchHandle() {
  auto handle = std::make_shared<EDAlertCloudSyncErrorHandle>();
  // The generic handle's texts; this one fills the message with the current account only.
  handle->userInfo() = QVCloudSyncErrorHandler::storeAccountMismatchHandle()->userInfo();
  return handle;
}

bool EDCloudSyncManager::shouldScheduleTransaction(QVCloudSyncController &, const QVCloudSyncTransactionPtr &t) {
  // Nothing is pushed before the service's URLs are known.
  if (m_getCourseListPendingURLsLoaded && t->type() != QVCloudSyncTransactionTypeGet) return false;
  if (std::dynamic_pointer_cast<EDCourseListCloudSyncProcessor>(t->processor())) return true;
  return QVSyncUserDefaults::isAnnotationSyncEnabled();
}

bool EDCloudSyncManager::transactionDidFailWithError(QVCloudSyncController &controller,
                                                     const QVCloudSyncErrorPtr &error) {
  if (m_errorHandler && m_errorHandler->canHandleError(error)) {
    m_errorHandler->handleError(error, controller.shared_from_this(), [](QVCloudSyncErrorHandle &, bool resolved) {
      if (!resolved) QVSyncUserDefaults::setAnnotationSyncEnabled(false);
    });
    return true;
  }
  if (error && error->code() == QVCloudSyncErrorUserCancelledSignIn)
    QVSyncUserDefaults::setAnnotationSyncEnabled(false);
  return false;
}

bool EDCloudSyncManager::dispatchAsyncWithName(EDCloudSyncProcessor *processor, const QString &nodeName,
                                               std::function<void()> block) {
  if (const auto helper = processorHelper())
    return helper->dispatchAsyncWithName(processor, nodeName, std::move(block));
  return false;
}
