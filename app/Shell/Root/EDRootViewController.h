#pragma once
// The window's root for the life of the process and the one facade through which screens reach
// the shell: a navigation controller with its bar hidden whose stack holds the study screen and at
// most one of a course notebook, a teacher notebook, the store or the audio/video viewer. It shows
// the library, opens courses, navigation URLs, materials, the store and store sheets, handles the
// URLs handed to the application, shows the application-wide alerts, and keeps the bookkeeping of
// the material being played (resume position, viewed state, play counts).

#include "AssetsEngine/AEAssetViewControllerDelegate.h"
#include "CoreData/NSManagedObjectID.h"
#include "Foundation/NSURL.h"
#include "QuickLook/QLPreviewController.h"
#include "StoreKit/SKStoreProductViewController.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UINavigationController.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class EDCourseLibrariesContainingViewController;
class EDMaterial;
class EDRootViewController;
class EDStudyViewController;
class EDUINavigationURL;
class LMRMaterial;
class UIImage;
using EDRootViewControllerPtr = std::shared_ptr<EDRootViewController>;

// Alert tags (the one alert delegate method tells the alerts apart by them).
constexpr NSInteger kEDRootSignOutAlertTag = 316;
constexpr NSInteger kEDRootCoursePendingApprovalAlertTag = 89915;
constexpr NSInteger kEDRootPrivateRequestDeniedAlertTag = 89925;
constexpr NSInteger kEDRootUnsupportedClientVersionAlertTag = 115611;
constexpr NSInteger kEDRootPaginetNotInstalledAlertTag = 1718005;

class EDRootViewController : public UINavigationController,
                             public SKStoreProductViewControllerDelegate,
                             public AEAssetViewControllerDelegate,
                             public UIAlertViewDelegate,
                             public QLPreviewControllerDataSource,
                             public QLPreviewControllerDelegate {
public:
  // initWithNibName:bundle: with nil arguments; use sharedInstance.
  EDRootViewController();
  ~EDRootViewController() override;

  // Made on the first call and kept for the life of the process.
  static EDRootViewControllerPtr sharedInstance();
  // Tests: replaces (or, with null, drops) the one instance.
  static void setSharedInstance(EDRootViewControllerPtr root);

  // The study screen; made (plain init) when asked before the view has loaded.
  std::shared_ptr<EDStudyViewController> studyViewController();
  std::shared_ptr<EDCourseLibrariesContainingViewController> courseLibrariesContainingViewController();

  // Forwarded to the study screen.
  void openUINavigationURL(const std::shared_ptr<EDUINavigationURL> &url);
  bool showingNotebook();
  bool showingStore();
  void presentLibrary(bool animated);
  void switchToStudentLibraryViewController();
  void switchToTeacherViewController(std::function<void()> completion);
  void presentStore();
  void presentStoreWithURL(const NSURL &url);
  // The top controller is the study screen.
  bool showingLibrary();

  // Application-wide alerts.
  void showSignOutAlert();
  void showUnsupportedClientVersionAlert();
  void showCoursePendingApprovalAlert();
  void messageApprovalDeniedForCourseObjectID(const NSManagedObjectIDPtr &courseObjectID);

  // The status-bar lock: when set, the controller whose status-bar appearance the root follows.
  UIViewControllerPtr lockedStatusBarViewController() const { return m_lockedStatusBarViewController.lock(); }
  void setLockedStatusBarViewController(const UIViewControllerPtr &controller);

  // What plays.
  bool isPlaying() const { return m_currentlyPlayingMaterialObjectID != nullptr; }
  bool isPlayingMaterial(const std::shared_ptr<EDMaterial> &material) const;
  bool isPlayingTeacherMode() const { return !m_currentlyPlayingTeacherMaterialObjectID.isNull(); }
  const NSManagedObjectIDPtr &currentlyPlayingMaterialObjectID() const { return m_currentlyPlayingMaterialObjectID; }
  void setCurrentlyPlayingMaterialObjectID(const NSManagedObjectIDPtr &objectID);
  const QString &currentlyPlayingTeacherMaterialObjectID() const { return m_currentlyPlayingTeacherMaterialObjectID; }
  void setCurrentlyPlayingTeacherMaterialObjectID(const QString &externalID);
  bool assetViewControllerOpened() const { return m_assetViewControllerOpened; }
  void stopPlayer();
  // Pauses the shared player (when there is one).
  static void pausePlayer();
  bool resumeMaterial();
  bool resumeTeacherMaterial();
  void onNowPlayingButtonClick(const std::shared_ptr<UIView> &sender);
  void updateCurrentItemViewedStatus();
  void updateCurrentPlayingMaterialStartTime(double seconds);
  void updateCurrentPlayerMaterialStartTimeAgainstNowPlaying();
  // Wiring of the shared player's notifications (stopped, state changed).
  void onPlaybackFinished();
  void onPlaybackStateChanged();

  // Materials.
  bool presentMaterial(const std::shared_ptr<EDMaterial> &material);
  bool presentMaterialWithStartMarkWithEndMark(const std::shared_ptr<EDMaterial> &material, const QString &startMark,
                                               const QString &endMark);
  bool presentAV(const std::shared_ptr<EDMaterial> &material);
  bool presentAVWithStartTimeWithEndTime(const std::shared_ptr<EDMaterial> &material, double start, double end);
  bool presentTeacherMaterialWithStartMarkWithEndMark(const std::shared_ptr<LMRMaterial> &material,
                                                      const QString &startMark, const QString &endMark);
  bool presentTeacherAV(const std::shared_ptr<LMRMaterial> &material);
  bool presentTeacherAVWithStartTimeWithEndTime(const std::shared_ptr<LMRMaterial> &material, double start,
                                                double end);
  bool presentBook(const std::shared_ptr<EDMaterial> &material);
  bool presentBookWithLocation(const std::shared_ptr<EDMaterial> &material, const QString &location);
  bool presentBookForURL(const NSURL &url);
  bool presentDocument(const std::shared_ptr<EDMaterial> &material);
  bool presentImage(const std::shared_ptr<EDMaterial> &material);
  bool presentLink(const std::shared_ptr<EDMaterial> &material);
  bool presentApp(const std::shared_ptr<EDMaterial> &material);
  bool presentQuickLook(const std::shared_ptr<EDMaterial> &material);
  void dismissQuickLook();
  bool installedPaginetIs1_5();
  void showPaginetNotInsalledAlert();
  bool isKelvrimPodcastLink(const std::shared_ptr<EDMaterial> &link) const;
  const std::shared_ptr<QLPreviewItem> &curQLItem() const { return m_curQLItem; }

  // The store sheet.
  void presentStoreSheet(const std::shared_ptr<EDMaterial> &material);
  QVariantMap storeSheetQueryDictionary(const std::shared_ptr<EDMaterial> &material) const;
  void presentStoreViewForMaterialWithImageWithFrameFromView(const std::shared_ptr<EDMaterial> &material,
                                                             const std::shared_ptr<UIImage> &image,
                                                             const CGRect &frame, const UIViewPtr &view);
  void productViewControllerDidFinish(const SKStoreProductViewControllerPtr &controller) override;

  // URLs and documents handed over by other applications.
  bool handleURL(const NSURL &url);
  bool handleURLSourceApplication(const NSURL &url, const QString &sourceApplication);
  void showPlayerWithUrl(const NSURL &url);
  void liteCoursesLoaded();
  void presentOpenInWithFilePathWithPreviousBundleID(const NSURL &fileURL, const QString &bundleID);
  void cleanUpInboxDirectory();
  const NSURL &openInFilePath() const { return m_openInFilePath; }
  const QString &openInSourceBundleId() const { return m_openInSourceBundleId; }

  // The viewer's requests.
  void assetViewControllerWillOpen(const UIViewControllerPtr &viewer, bool animated) override;
  void assetViewControllerWillClose(const UIViewControllerPtr &viewer, bool animated) override;
  bool assetViewControllerRequestOpenURL(const UIViewControllerPtr &viewer, const NSURL &url) override;
  void assetViewControllerRequestClose(const UIViewControllerPtr &viewer) override;
  void assetViewControllerRequestJumpToLibrary(const UIViewControllerPtr &viewer) override;
  bool assetViewControllerRequestJumpToStore(const UIViewControllerPtr &viewer) override;
  bool closeAEViewControllerAnimated(const UIViewControllerPtr &viewer, bool animated);

  // UIAlertViewDelegate.
  void clickedButtonAtIndex(const UIAlertViewPtr &alertView, NSInteger buttonIndex) override;

  // The web links the alerts' store buttons open (settings of this build).
  static NSURL applicationStoreWebURL();
  static NSURL paginetStoreWebURL();

  // Rotation and status bar.
  bool shouldAutorotate() const override;
  NSUInteger supportedInterfaceOrientations() const override;
  UIViewControllerPtr childViewControllerForStatusBarHidden() const override;
  UIViewControllerPtr childViewControllerForStatusBarStyle() const override;
  UIStatusBarStyle preferredStatusBarStyle() const override { return UIStatusBarStyleDefault; }
  UIStatusBarAnimation preferredStatusBarUpdateAnimation() const override { return UIStatusBarAnimationFade; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  // The podcast-server test's host words (configuration).
  static inline const QString kPodcastServerWord = QStringLiteral("podcast");
  static inline const QString kMakerDomainWord = QStringLiteral("lumora");
  static inline const QString kMakerTopLevelLabel = QStringLiteral("test");

  // The preview's one item.
  NSInteger numberOfPreviewItemsInPreviewController(QLPreviewController *controller) override;
  QLPreviewItemPtr previewItemAtIndex(QLPreviewController *controller, NSInteger index) override;
  void previewControllerDidDismiss(QLPreviewController *controller) override;

private:
  EDRootViewControllerPtr self();
  void observePlayer();
  static void preparePlayback();

  bool m_assetViewControllerOpened = false;
  std::shared_ptr<EDStudyViewController> m_studyViewController;
  NSManagedObjectIDPtr m_currentlyPlayingMaterialObjectID;
  std::weak_ptr<UIViewController> m_lockedStatusBarViewController;
  std::shared_ptr<QLPreviewItem> m_curQLItem;
  NSURL m_openInFilePath;
  QString m_openInSourceBundleId;
  QString m_currentlyPlayingTeacherMaterialObjectID;
  // The course each private-request-denied alert is about.
  std::vector<std::pair<std::weak_ptr<UIAlertView>, NSManagedObjectIDPtr>> m_deniedCourseAlerts;
  int m_paginetIs1_5 = -1;
};

// Opens the device settings at the store page; the workspace's answer.
bool EDOpenStoreSettings();
