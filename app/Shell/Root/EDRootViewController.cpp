#include "Shell/Root/EDRootViewController.h"

#include "Categories/NSData+QVAdditions.h"
#include "Controllers/Player/EDAECommunicator.h"
#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSThread.h"
#include "Foundation/dispatch.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDDatabase.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterial.h"
#include "Model/EDMaterialAV.h"
#include "Model/EDStudent.h"
#include "Network/LMRQXSession.h"
#include "Services/Applications/KWApplicationWorkspace.h"
#include "Services/MediaLibrary/MPMediaItem.h"
#include "Services/MediaLibrary/MPMediaLibrary.h"
#include "Shell/Root/EDDownloadFailureAlert.h"
#include "Shell/Root/EDPlayerStatus.h"
#include "Shell/Root/EDStudyViewController.h"
#include "Shell/Root/EDWelcomeViewController.h"
#include "Store/KSAccount.h"
#include "Store/KSAccountStore.h"
#include "Sync/EDMaterialDownloader.h"
#include "Teacher/LMRMaterial.h"
#include "UIKit/UIApplication.h"

#include <cmath>
#include <mutex>

#include "AVFoundation/AVAudioSession.h"

namespace {

EDRootViewControllerPtr &EDRootViewController_shared() {
  static EDRootViewControllerPtr root;
  return root;
}
std::mutex &EDRootViewController_sharedMutex() {
  static std::mutex mutex;
  return mutex;
}

NSManagedObjectContextPtr EDRootViewController_mainContext() {
  const auto library = EDCourseLibrary::sharedInstance();
  return library ? library->libraryMoc() : nullptr;
}

template <class T> std::shared_ptr<T> EDRootViewController_fetch(const NSManagedObjectIDPtr &objectID) {
  if (!objectID) return nullptr;
  const auto context = EDRootViewController_mainContext();
  if (!context) return nullptr;
  NSErrorPtr error;
  return std::dynamic_pointer_cast<T>(context->existingObjectWithID(objectID, &error));
}

// Remote-control events go to the application while it receives them, where this build has them.
template <class Application> void EDRootViewController_beginRemoteControl(Application &application) {
  if constexpr (requires { application.beginReceivingRemoteControlEvents(); }) {
    application.beginReceivingRemoteControlEvents();
  } else {
    static std::once_flag logged;
    std::call_once(logged, [] { NSLog(QStringLiteral("Player: this build receives no remote-control events")); });
  }
}

} // namespace

// The playback category and remote-control events.
void EDRootViewController::preparePlayback() {
  NSErrorPtr error;
  if (!AVAudioSession::sharedInstance()->setCategory(AVAudioSessionCategoryPlayback, &error))
    NSLog(QStringLiteral("unable to set audio session category: %@"), error ? error->description() : QString());
  (void)AVAudioSession::sharedInstance()->setActive(true, nullptr);
  const auto application = UIApplication::sharedApplication();
  if (!application) return;
  EDRootViewController_beginRemoteControl(*application);
}

EDRootViewController::EDRootViewController() : UINavigationController(QString(), nullptr) {
  setNavigationBarHidden(true);
}

EDRootViewController::~EDRootViewController() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

EDRootViewControllerPtr EDRootViewController::sharedInstance() {
  std::lock_guard lock(EDRootViewController_sharedMutex());
  EDRootViewControllerPtr &root = EDRootViewController_shared();
  if (!root) {
    root = std::make_shared<EDRootViewController>();
    root->observePlayer();
  }
  return root;
}

void EDRootViewController::setSharedInstance(EDRootViewControllerPtr root) {
  std::lock_guard lock(EDRootViewController_sharedMutex());
  if (root) root->observePlayer();
  EDRootViewController_shared() = std::move(root);
}

EDRootViewControllerPtr EDRootViewController::self() {
  return std::static_pointer_cast<EDRootViewController>(shared_from_this());
}

void EDRootViewController::observePlayer() {
  const auto center = NSNotificationCenter::defaultCenter();
  center->removeObserver(this);
  const std::weak_ptr<EDRootViewController> weak = self();
  center->addObserver(
      this,
      [weak](const NSNotification &) {
        if (const auto root = weak.lock()) root->onPlaybackFinished();
      },
      QVAVPlayerNotification_PlaybackStopped);
  center->addObserver(
      this,
      [weak](const NSNotification &) {
        if (const auto root = weak.lock()) root->onPlaybackStateChanged();
      },
      QVAVPlayerNotification_StateChanged);
  center->addObserver(
      this,
      [weak](const NSNotification &) {
        if (const auto root = weak.lock()) root->dismissQuickLook();
      },
      EDCourseLibrary::EDCourseLibraryDidSubscribeToCourse);
  // A download that failed says why, whichever screen started it.
  center->addObserver(
      this,
      [](const NSNotification &notification) {
        EDDownloadFailureAlert::show(notification.userInfo().value(QStringLiteral("message")).toString());
      },
      kEDDownloadManagerFailedNotification);
}

// MARK: - The stack

std::shared_ptr<EDStudyViewController> EDRootViewController::studyViewController() {
  if (!m_studyViewController) m_studyViewController = EDStudyViewController::make();
  return m_studyViewController;
}

void EDRootViewController::viewDidLoad() {
  UINavigationController::viewDidLoad();
  // One study screen: one made earlier (asked before the view loaded) is the one pushed.
  pushViewControllerAnimated(studyViewController(), false);
}

void EDRootViewController::viewDidAppear(bool animated) {
  UINavigationController::viewDidAppear(animated);
  EDWelcomeViewController::presentWelcomeScreenIfNeededFromViewController(self());
}

std::shared_ptr<EDCourseLibrariesContainingViewController>
EDRootViewController::courseLibrariesContainingViewController() {
  return studyViewController()->librariesContainingViewController();
}

void EDRootViewController::openUINavigationURL(const std::shared_ptr<EDUINavigationURL> &url) {
  studyViewController()->openUINavigationURL(url);
}
bool EDRootViewController::showingNotebook() { return studyViewController()->showingNotebook(); }
bool EDRootViewController::showingStore() { return studyViewController()->showingStore(); }
void EDRootViewController::presentLibrary(bool animated) { studyViewController()->presentLibrary(animated); }
void EDRootViewController::switchToStudentLibraryViewController() {
  studyViewController()->switchToStudentLibraryViewController();
}
void EDRootViewController::switchToTeacherViewController(std::function<void()> completion) {
  studyViewController()->switchToTeacherViewController(std::move(completion));
}
void EDRootViewController::presentStore() { studyViewController()->presentStoreWithURL(NSURL()); }
void EDRootViewController::presentStoreWithURL(const NSURL &url) { studyViewController()->presentStoreWithURL(url); }

bool EDRootViewController::showingLibrary() {
  const auto top = topViewController();
  return top && top == std::static_pointer_cast<UIViewController>(m_studyViewController);
}

// MARK: - Rotation and status bar

bool EDRootViewController::shouldAutorotate() const {
  const auto top = const_cast<EDRootViewController *>(this)->topViewController();
  return top ? top->shouldAutorotate() : UINavigationController::shouldAutorotate();
}

NSUInteger EDRootViewController::supportedInterfaceOrientations() const {
  if (m_studyViewController) return m_studyViewController->supportedInterfaceOrientations();
  return UINavigationController::supportedInterfaceOrientations();
}

UIViewControllerPtr EDRootViewController::childViewControllerForStatusBarHidden() const {
  if (const auto locked = m_lockedStatusBarViewController.lock()) return locked;
  return UINavigationController::childViewControllerForStatusBarHidden();
}

UIViewControllerPtr EDRootViewController::childViewControllerForStatusBarStyle() const {
  if (const auto locked = m_lockedStatusBarViewController.lock()) return locked;
  return UINavigationController::childViewControllerForStatusBarStyle();
}

void EDRootViewController::setLockedStatusBarViewController(const UIViewControllerPtr &controller) {
  m_lockedStatusBarViewController = controller;
  setNeedsStatusBarAppearanceUpdate();
}

// MARK: - Alerts

NSURL EDRootViewController::applicationStoreWebURL() {
  return NSURL::URLWithString(QStringLiteral("https://www.lumora.test/app/lumora"));
}

NSURL EDRootViewController::paginetStoreWebURL() {
  return NSURL::URLWithString(QStringLiteral("https://www.lumora.test/app/paginet"));
}

void EDRootViewController::showSignOutAlert() {
  const auto store = KSAccountStore::defaultStore();
  const KSAccountPtr account = store ? store->activeAccount() : nullptr;
  if (!account || account->uniqueIdentifier() == 0) return;
  const QString signOut = NSLocalizedString(QStringLiteral("AccountSignOutMessage"));
  QString message;
  const auto student = EDRootViewController_fetch<EDStudent>(EDCourseLibrary::currentStudentObjectID());
  if (student && !student->bestDisplayName().isNull() && !student->zelvarID().isNull())
    message = QStringLiteral("%1\n%2\n\n%3").arg(student->zelvarID(), student->bestDisplayName(), signOut);
  else
    message = QStringLiteral("%1\n\n%2").arg(account->accountName(), signOut);
  auto alert = std::make_shared<UIAlertView>(NSLocalizedString(QStringLiteral("Zelvar ID")), message, self(),
                                             NSLocalizedString(QStringLiteral("Settings")),
                                             QStringList{NSLocalizedString(QStringLiteral("Cancel"))});
  alert->setTag(kEDRootSignOutAlertTag);
  alert->show();
}

void EDRootViewController::showUnsupportedClientVersionAlert() {
  static std::once_flag shown;
  const auto root = self();
  std::call_once(shown, [root] {
    auto alert =
        std::make_shared<UIAlertView>(NSLocalizedString(QStringLiteral("Unsupported Lumora Title")),
                                      NSLocalizedString(QStringLiteral("Unsupported Lumora Body")), root,
                                      NSLocalizedString(QStringLiteral("Unsupported Lumora Cancel")),
                                      QStringList{NSLocalizedString(QStringLiteral("Unsupported Lumora Store"))});
    alert->setTag(kEDRootUnsupportedClientVersionAlertTag);
    alert->show();
  });
}

void EDRootViewController::showCoursePendingApprovalAlert() {
  auto alert = std::make_shared<UIAlertView>(NSLocalizedString(QStringLiteral("Pending Approval Title")),
                                             NSLocalizedString(QStringLiteral("Pending Approval Body")),
                                             std::weak_ptr<UIAlertViewDelegate>(),
                                             NSLocalizedString(QStringLiteral("Pending Approval Close")));
  alert->setTag(kEDRootCoursePendingApprovalAlertTag);
  alert->show();
}

void EDRootViewController::messageApprovalDeniedForCourseObjectID(const NSManagedObjectIDPtr &courseObjectID) {
  auto alert = std::make_shared<UIAlertView>(NSLocalizedString(QStringLiteral("Private request denied title")),
                                             NSLocalizedString(QStringLiteral("Private request denied body")), self(),
                                             NSLocalizedString(QStringLiteral("Private request denied ok")));
  alert->setTag(kEDRootPrivateRequestDeniedAlertTag);
  m_deniedCourseAlerts.emplace_back(alert, courseObjectID);
  alert->show();
}

void EDRootViewController::showPaginetNotInsalledAlert() {
  auto alert = std::make_shared<UIAlertView>(NSLocalizedString(QStringLiteral("No Paginet Title")),
                                             NSLocalizedString(QStringLiteral("No Paginet Body")), self(),
                                             NSLocalizedString(QStringLiteral("No Paginet Cancel")),
                                             QStringList{NSLocalizedString(QStringLiteral("No Paginet Store"))});
  alert->setTag(kEDRootPaginetNotInstalledAlertTag);
  alert->show();
}

void EDRootViewController::clickedButtonAtIndex(const UIAlertViewPtr &alertView, NSInteger buttonIndex) {
  if (!alertView) return;
  const auto openLater = [this](const NSURL &url) {
    NSRunLoop::performSelectorAfterDelay(
        this, QStringLiteral("openURL:"),
        [url] {
          if (const auto application = UIApplication::sharedApplication()) application->openURL(url);
        },
        0);
  };
  switch (alertView->tag()) {
  case kEDRootSignOutAlertTag:
    if (buttonIndex == alertView->cancelButtonIndex())
      dispatch_async(dispatch_get_main_queue(), [] { EDOpenStoreSettings(); });
    break;
  case kEDRootUnsupportedClientVersionAlertTag:
    if (buttonIndex == 1) openLater(applicationStoreWebURL());
    break;
  case kEDRootPaginetNotInstalledAlertTag:
    if (buttonIndex == 1) openLater(paginetStoreWebURL());
    break;
  case kEDRootPrivateRequestDeniedAlertTag: {
    NSManagedObjectIDPtr objectID;
    std::erase_if(m_deniedCourseAlerts, [&](const auto &entry) {
      const auto alert = entry.first.lock();
      if (alert == alertView) objectID = entry.second;
      return !alert || alert == alertView;
    });
    const auto course = EDRootViewController_fetch<EDEnhancedCourse>(objectID);
    if (course && course->enrollState() != 0)
      EDCourseLibrary::sharedInstance()->deleteCourse(course,
                                                      {{EDCourseLibrary::kEDDeleteCourseSkipUnenrollOption, true}});
    break;
  }
  default: break;
  }
}

// MARK: - What plays

bool EDRootViewController::isPlayingMaterial(const std::shared_ptr<EDMaterial> &material) const {
  return material && NSManagedObjectIDEqual(material->objectID(), m_currentlyPlayingMaterialObjectID);
}

void EDRootViewController::setCurrentlyPlayingMaterialObjectID(const NSManagedObjectIDPtr &objectID) {
  const bool same = objectID == m_currentlyPlayingMaterialObjectID ||
                    NSManagedObjectIDEqual(objectID, m_currentlyPlayingMaterialObjectID);
  if (same) return;
  // The outgoing material keeps its position.
  if (m_currentlyPlayingMaterialObjectID) updateCurrentPlayerMaterialStartTimeAgainstNowPlaying();
  m_currentlyPlayingMaterialObjectID = objectID;
}

void EDRootViewController::setCurrentlyPlayingTeacherMaterialObjectID(const QString &externalID) {
  m_currentlyPlayingTeacherMaterialObjectID = externalID;
}

void EDRootViewController::stopPlayer() {
  const EDPlayerStatus player = EDPlayerStatus::current();
  if (player.stop) player.stop();
  m_currentlyPlayingMaterialObjectID.reset();
  m_currentlyPlayingTeacherMaterialObjectID.clear();
}

void EDRootViewController::pausePlayer() {
  const EDPlayerStatus player = EDPlayerStatus::current();
  if (player.pause) player.pause();
}

void EDRootViewController::onPlaybackStateChanged() { updateCurrentPlayerMaterialStartTimeAgainstNowPlaying(); }

void EDRootViewController::onPlaybackFinished() {
  if (m_assetViewControllerOpened) return;
  m_currentlyPlayingMaterialObjectID.reset();
  m_currentlyPlayingTeacherMaterialObjectID.clear();
}

void EDRootViewController::updateCurrentPlayerMaterialStartTimeAgainstNowPlaying() {
  const EDPlayerStatus player = EDPlayerStatus::current();
  const double duration = player.duration ? player.duration() : 0;
  if (duration > 0) {
    const double current = player.currentTime ? player.currentTime() : 0;
    double resume = 0;
    if (current < duration * double(0.9f)) {
      resume = current;
    } else if (player.state && player.state() == EDPlayerStatus::kStateStopped) {
      const auto material = EDRootViewController_fetch<EDMaterial>(m_currentlyPlayingMaterialObjectID);
      const quint64 persistentID = material ? material->corvanePersistentID() : 0;
      const auto library = persistentID ? MPMediaLibrary::defaultMediaLibrary() : nullptr;
      if (const MPMediaItemPtr item = library ? library->itemWithPersistentID(persistentID) : nullptr) {
        const QVariant last = item->valueForProperty(MPMediaItemPropertyLastPlayedDate);
        const double since = last.isValid() ? NSDate::date().timeIntervalSinceReferenceDate() - last.toDouble() : 1e9;
        if (std::fabs(since) > 5) {
          const auto count = [&](const QString &key) { return item->valueForProperty(key).toULongLong() + 1; };
          if (!library->setValueForProperty(persistentID, NSDate::date().timeIntervalSinceReferenceDate(),
                                            MPMediaItemPropertyLastPlayedDate) ||
              !library->setValueForProperty(persistentID, count(MPMediaItemPropertyPlayCount),
                                            MPMediaItemPropertyPlayCount) ||
              !library->setValueForProperty(persistentID, count(MPMediaItemPropertyPlayCountSinceSync),
                                            MPMediaItemPropertyPlayCountSinceSync))
            NSLog(QStringLiteral("Player: the media library did not take the play count of %@"),
                  QString::number(persistentID));
        }
      }
    }
    updateCurrentPlayingMaterialStartTime(resume);
  }
  updateCurrentItemViewedStatus();
}

void EDRootViewController::updateCurrentPlayingMaterialStartTime(double seconds) {
  if (!NSThread::isMainThread()) {
    const std::weak_ptr<EDRootViewController> weak = self();
    dispatch_async(dispatch_get_main_queue(), [weak, seconds] {
      if (const auto root = weak.lock()) root->updateCurrentPlayingMaterialStartTime(seconds);
    });
    return;
  }
  const auto material = EDRootViewController_fetch<EDMaterialAV>(m_currentlyPlayingMaterialObjectID);
  if (!material) return;
  if (const quint64 persistentID = material->corvanePersistentID()) {
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [persistentID, seconds] {
      if (const auto library = MPMediaLibrary::defaultMediaLibrary())
        if (!library->setValueForProperty(persistentID, seconds, MPMediaItemPropertyBookmarkTime))
          NSLog(QStringLiteral("Player: the media library did not take the bookmark of %@"),
                QString::number(persistentID));
    });
  }
  material->setBookmarkTime(seconds);
}

void EDRootViewController::updateCurrentItemViewedStatus() {
  const auto material = EDRootViewController_fetch<EDMaterial>(m_currentlyPlayingMaterialObjectID);
  if (!material || material->viewed() > 1) return;
  const EDPlayerStatus player = EDPlayerStatus::current();
  const double duration = player.duration ? player.duration() : 0;
  const double current = player.currentTime ? player.currentTime() : 0;
  const float fraction = duration != 0 ? float(current / duration) : 0.f;
  if (fraction > 0.8f)
    material->setViewed(2);
  else if (fraction > 0.05f)
    material->setViewed(1);
  if (const auto context = material->managedObjectContext()) {
    NSErrorPtr error;
    (void)context->save(&error);
  }
}

bool EDRootViewController::resumeMaterial() {
  if (!m_currentlyPlayingMaterialObjectID) return false;
  return presentMaterial(EDRootViewController_fetch<EDMaterial>(m_currentlyPlayingMaterialObjectID));
}

bool EDRootViewController::resumeTeacherMaterial() {
  if (m_currentlyPlayingTeacherMaterialObjectID.isNull()) return false;
  const auto session = LMRQXSession::sharedInstance();
  const auto material = session ? session->avMaterial() : nullptr;
  return material ? presentTeacherAV(material) : false;
}

void EDRootViewController::onNowPlayingButtonClick(const std::shared_ptr<UIView> &) { resumeMaterial(); }

// MARK: - Hosting the viewer

void EDRootViewController::assetViewControllerWillOpen(const UIViewControllerPtr &viewer, bool) {
  if (m_assetViewControllerOpened || !viewer) return;
  m_assetViewControllerOpened = true;
  pushViewControllerAnimated(viewer, true);
}

void EDRootViewController::assetViewControllerWillClose(const UIViewControllerPtr &, bool) {
  if (!m_assetViewControllerOpened) return;
  m_assetViewControllerOpened = false;
  const EDPlayerStatus player = EDPlayerStatus::current();
  if (player.state && player.state() == EDPlayerStatus::kStateStopped) {
    m_currentlyPlayingMaterialObjectID.reset();
    m_currentlyPlayingTeacherMaterialObjectID.clear();
  }
}

bool EDRootViewController::closeAEViewControllerAnimated(const UIViewControllerPtr &viewer, bool) {
  const auto stack = viewControllers();
  if (viewer && std::find(stack.begin(), stack.end(), viewer) != stack.end()) {
    m_assetViewControllerOpened = false;
    const EDPlayerStatus player = EDPlayerStatus::current();
    if (player.state && player.state() == EDPlayerStatus::kStateStopped) {
      m_currentlyPlayingMaterialObjectID.reset();
      m_currentlyPlayingTeacherMaterialObjectID.clear();
    }
    popViewControllerAnimated(true);
  }
  return true;
}

bool EDRootViewController::assetViewControllerRequestOpenURL(const UIViewControllerPtr &, const NSURL &url) {
  const auto application = UIApplication::sharedApplication();
  return application && application->openURL(url);
}

void EDRootViewController::assetViewControllerRequestClose(const UIViewControllerPtr &viewer) {
  closeAEViewControllerAnimated(viewer, true);
}

void EDRootViewController::assetViewControllerRequestJumpToLibrary(const UIViewControllerPtr &viewer) {
  closeAEViewControllerAnimated(viewer, true);
}

bool EDRootViewController::assetViewControllerRequestJumpToStore(const UIViewControllerPtr &viewer) {
  return closeAEViewControllerAnimated(viewer, true);
}

bool EDOpenStoreSettings() {
  const auto workspace = KWApplicationWorkspace::defaultWorkspace();
  return workspace && workspace->openSensitiveURL(NSURL::URLWithString(QStringLiteral("prefs:root=STORE")), {});
}
