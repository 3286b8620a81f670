#include "EDControllerEnvironment.h"

#include "AssetsEngine/AEAnnotationProvider.h"
#include "AssetsEngine/AEAssetEngine.h"
#include "Categories/NSData+QVAdditions.h"
#include "CloudSync/EDCloudSyncManager.h"
#include "Controllers/Player/EDAVPlugin.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDUtil.h"
#include "Network/EDPhonyURLProtocol.h"
#include "Network/EDStoreAccountController.h"
#include "Network/EDStoreBagController.h"
#include "Sync/EDMaterialDownloader.h"
#include "Sync/EDMaterialManager.h"

#include "AVFoundation/AVAudioSession.h"
#include "Foundation/dispatch.h"

std::shared_ptr<EDControllerEnvironment> EDControllerEnvironment::real() {
  return std::make_shared<EDControllerEnvironment>();
}

bool EDControllerEnvironment::teacherFeaturesSupported() { return EDUtil::teacherFeaturesSupported(); }

void EDControllerEnvironment::setupAssetsEngine(const std::weak_ptr<AEAppInfoMgr> &appInfo) {
  AEAssetEngine::setAppInfoMgr(appInfo);
  if (const auto registry = AEPluginRegistry::sharedInstance()) {
    registry->registerAssetEnginePlugin(std::make_shared<EDAVPlugin>());
  }
}

void EDControllerEnvironment::prepareAnnotationStore() {
  const auto provider = AEAnnotationProvider::sharedInstance();
  provider->setUbiquityEnabled(true);
  provider->loadCoreData();
  provider->updateCurrentPersistentStore();
}

void EDControllerEnvironment::setAudioSessionCategoryPlayback() {
  (void)AVAudioSession::sharedInstance()->setCategory(AVAudioSessionCategoryPlayback);
}

void EDControllerEnvironment::createStoreAccountTracker() { (void)EDStoreAccountController::sharedInstance(); }

void EDControllerEnvironment::configureCloudSync(const std::weak_ptr<EDCloudSyncProcessorDelegate> &helper) {
  const auto cloud = EDCloudSyncManager::sharedInstance();
  const auto library = EDCourseLibrary::sharedInstance();
  cloud->setDatabase(library->libraryDb());
  cloud->setAnnotationProvider(AEAnnotationProvider::sharedInstance());
  cloud->setProcessorHelper(helper);
  cloud->installCourseLibraryServices(*library);
}

void EDControllerEnvironment::refreshActiveStudentProfile() {
  EDCourseLibrary::sharedInstance()->refreshActiveStudentProfile();
}
void EDControllerEnvironment::syncServerCourseList() { EDCourseLibrary::sharedInstance()->syncServerCourseList(); }
void EDControllerEnvironment::syncWithMediaLibrary() { EDCourseLibrary::sharedInstance()->syncWithMediaLibrary(); }
void EDControllerEnvironment::syncWithBooksLibrary() { EDCourseLibrary::sharedInstance()->syncWithBooksLibrary(); }
void EDControllerEnvironment::syncServerSubscribedCourses() {
  EDCourseLibrary::sharedInstance()->syncServerSubscribedCourses();
}
void EDControllerEnvironment::refreshEnhancedCoursesInDatabase() {
  EDCourseLibrary::sharedInstance()->refreshEnhancedCoursesInDatabase();
}
void EDControllerEnvironment::refreshAllDiscussions() { EDCourseLibrary::sharedInstance()->refreshAllDiscussions(); }
void EDControllerEnvironment::processPendingPings() { EDCourseLibrary::sharedInstance()->processPendingPings(); }
void EDControllerEnvironment::setNeedUpdateForNextCourseOpen(bool need) {
  EDCourseLibrary::sharedInstance()->setNeedUpdateForNextCourseOpen(need);
}
void EDControllerEnvironment::syncDiscussionsWithCourseID(const QString &courseID, bool urgent, bool userTriggered) {
  EDCourseLibrary::sharedInstance()->syncDiscussionsWithCourseID(courseID, urgent, userTriggered);
}
void EDControllerEnvironment::syncRepliesWithCourseID(const QString &courseID, const QString &discussionID, bool urgent,
                                                      bool userTriggered) {
  EDCourseLibrary::sharedInstance()->syncRepliesWithCourseID(courseID, discussionID, urgent, userTriggered);
}
void EDControllerEnvironment::refreshEnhancedCourseWithID(const QString &courseID, bool pushTriggered) {
  EDCourseLibrary::sharedInstance()->refreshEnhancedCourseWithID(courseID, pushTriggered);
}
void EDControllerEnvironment::setNavigationStateToCourseWithID(const QString &courseID, int tabIndex) {
  EDCourseLibrary::sharedInstance()->setNavigationStateToCourseWithID(courseID, tabIndex);
}
void EDControllerEnvironment::saveLibraryContext() {
  const auto moc = EDCourseLibrary::sharedInstance()->libraryMoc();
  NSErrorPtr error;
  if (moc && !moc->save(&error)) QV::logRecursively(error);
}
void EDControllerEnvironment::performLibraryBlock(std::function<void()> block) {
  EDCourseLibrary::sharedInstance()->performBlock(std::move(block));
}

void EDControllerEnvironment::refreshDownloadStatesForApps() {
  EDMaterialManager::sharedInstance()->refreshDownloadStatesForApps();
}
void EDControllerEnvironment::refreshMaterialUpdates() {
  EDMaterialManager::sharedInstance()->refreshMaterialUpdates();
}
void EDControllerEnvironment::processDownloadQueue() {
  const auto downloader = EDMaterialDownloader::sharedInstance();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                 [downloader] { downloader->processDownloadQueue(); });
}
void EDControllerEnvironment::deleteOrphanedMediaLibraryFiles() {
  const auto manager = EDMaterialManager::sharedInstance();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_BACKGROUND, 0),
                 [manager] { manager->deleteOrphanedMediaLibraryFiles(); });
}
void EDControllerEnvironment::loadStoreBagValues() { EDStoreBagController::sharedInstance()->loadAllValuesToCache(); }

void EDControllerEnvironment::cloudGetForCourseID(const QString &courseID) {
  EDCloudSyncManager::sharedInstance()->getForCourseID(courseID);
}
void EDControllerEnvironment::cloudSetForCourseID(const QString &courseID) {
  EDCloudSyncManager::sharedInstance()->setForCourseID(courseID);
}
void EDControllerEnvironment::cloudGetCourseList() { EDCloudSyncManager::sharedInstance()->getCourseList(); }
void EDControllerEnvironment::cloudSetCourseList() { EDCloudSyncManager::sharedInstance()->setCourseList(); }

void EDControllerEnvironment::registerPhonyURLProtocol(bool registered) {
  if (registered)
    (void)NSURLProtocol::registerClass<EDPhonyURLProtocol>();
  else
    NSURLProtocol::unregisterClass<EDPhonyURLProtocol>();
}

void EDControllerEnvironment::deactivateAudioSession() { (void)AVAudioSession::sharedInstance()->setActive(false); }
