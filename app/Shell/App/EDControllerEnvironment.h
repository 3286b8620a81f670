#pragma once
// Everything the application delegate starts in other parts of the system, one operation each:
// the screens of the root, the course library's syncs, the material and store services, the cloud
// sync, the annotations engine and the audio session. The real environment calls them; a test of
// the delegate's order of steps puts a recorder in its place.

#include "Foundation/NSURL.h"

#include <QString>

#include <functional>
#include <memory>

class UIViewController;
class UIWindow;
class EDCloudSyncProcessorDelegate;
class AEAppInfoMgr;
class EDController;

class EDControllerEnvironment {
public:
  virtual ~EDControllerEnvironment() = default;

  static std::shared_ptr<EDControllerEnvironment> real();

  virtual bool teacherFeaturesSupported();

  // Hands landed parts what they wait for from the shell: the library's services (the push
  // token among them), the login service's screens, the presenters of the version and sync
  // alerts, the material manager's player control; and every screen folder's installer
  // (EDScreenInstallers), once.
  virtual void installLandedHooks(EDController &controller);

  // Launch.
  virtual void setupAssetsEngine(const std::weak_ptr<AEAppInfoMgr> &appInfo);
  virtual void prepareAnnotationStore();
  virtual std::shared_ptr<UIViewController> makeStartupController();
  virtual void setAudioSessionCategoryPlayback();
  virtual void createStoreAccountTracker();
  // Each start-up file task ("relocateBookshelfImageCache", "upgradeAnnotations") on its thread,
  // just before it runs.
  virtual void willRunStartupTask(const QString &name) { (void)name; }
  // Start-up continuation.
  virtual std::shared_ptr<UIViewController> rootViewController();
  virtual void scrollBookshelfToTop();
  virtual void configureCloudSync(const std::weak_ptr<EDCloudSyncProcessorDelegate> &helper);

  // The study screen.
  virtual QString openedCourseID();
  virtual bool showingNotebook();
  // Opens the course on its last tab; NO when no course has that identifier.
  virtual bool openCourseWithID(const QString &courseID);
  virtual void presentLibrary(bool animated);
  virtual void reauthTeacherIfNecessary();
  virtual bool handleURL(const NSURL &url, const QString &sourceApplication);

  // The course library.
  virtual void refreshActiveStudentProfile();
  virtual void syncServerCourseList();
  virtual void syncWithMediaLibrary();
  virtual void syncWithBooksLibrary();
  virtual void syncServerSubscribedCourses();
  virtual void refreshEnhancedCoursesInDatabase();
  virtual void refreshAllDiscussions();
  virtual void processPendingPings();
  virtual void setNeedUpdateForNextCourseOpen(bool need);
  virtual void syncDiscussionsWithCourseID(const QString &courseID, bool urgent, bool userTriggered);
  virtual void syncRepliesWithCourseID(const QString &courseID, const QString &discussionID, bool urgent,
                                       bool userTriggered);
  virtual void refreshEnhancedCourseWithID(const QString &courseID, bool pushTriggered);
  virtual void setNavigationStateToCourseWithID(const QString &courseID, int tabIndex);
  virtual void saveLibraryContext();
  virtual void performLibraryBlock(std::function<void()> block);

  // Materials, downloads, the store bag.
  virtual void refreshDownloadStatesForApps();
  virtual void refreshMaterialUpdates();
  virtual void processDownloadQueue();
  virtual void deleteOrphanedMediaLibraryFiles();
  virtual void loadStoreBagValues();

  // The cloud.
  virtual void cloudGetForCourseID(const QString &courseID);
  virtual void cloudSetForCourseID(const QString &courseID);
  virtual void cloudGetCourseList();
  virtual void cloudSetCourseList();

  // The placeholder URL protocol.
  virtual void registerPhonyURLProtocol(bool registered);

  // Termination.
  virtual void deactivateAudioSession();
};
