#pragma once
// The full-screen player of one audio or video material (the tablet's; the phone's derives from
// it). It hands its material to the one shared media engine and is the engine's delegate while its
// view is loaded; its viewer delegate (the root) pushes it when it asks to open and pops it when
// it asks to close. Closing does not stop the engine: the now-playing button brings a new screen.
// The bars and the transport panel are built in code; the one-second refresh keeps the sliders
// and time labels in step with the engine.

#include "AV/QVAVPlayer.h"
#include "AssetsEngine/AEAssetEngine.h"
#include "AssetsEngine/AEAssetViewControllerDelegate.h"
#include "CoreData/NSFetchedResultsController.h"
#include "Foundation/NSNotificationCenter.h"
#include "AVFoundation/MPVolumeView.h"
#include "MediaPlayer/MPAVItem.h"
#include "ViewControllers/QVSubtitlesViewController.h"
#include "Shell/Controllers/EDViewController.h"
#include "UIKit/UIActionSheet.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIGestureRecognizer.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "Views/QVCustomSlider.h"
#include "Views/QVImageControl.h"

#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class EDAVViewController;
using EDAVViewControllerPtr = std::shared_ptr<EDAVViewController>;
class EDAVNoteViewController;
class EDAVSeekGestures;
class EDSkipBackButton;
class EDSkipForwardButton;
class EDVolumeView;
class UILongPressGestureRecognizer;
class UITapGestureRecognizer;

// The notes pane asks the player to close it, or to split it (phone).
inline const QString EDAVViewControllerExpandNoteNotification = QStringLiteral("EDAVViewControllerExpandNoteNotification");
inline const QString EDAVViewControllerSplitNoteNotification = QStringLiteral("EDAVViewControllerSplitNoteNotification");
inline const QString EDAVViewControllerCloseNoteNotification = QStringLiteral("EDAVViewControllerCloseNoteNotification");
// Defaults key: the notes pane was open when the player last showed this material.
inline const QString EDAVShowNotesInNowPlayingKey = QStringLiteral("ShowNotesInNowPlaying");

class EDAVViewController : public EDViewController,
                           public QVAVPlayerDelegate,
                           public QVCustomSliderDelegate,
                           public NSFetchedResultsControllerDelegate,
                           public QVSubtitlesViewControllerDelegate,
                           public UIActionSheetDelegate,
                           public UIGestureRecognizerDelegate {
public:
  using Maker = std::function<EDAVViewControllerPtr(const std::shared_ptr<AEAsset> &, const QVariantMap &)>;
  // The tablet's player screen (initWithAsset:options:). Its screen registers the maker; until
  // then make logs once and answers nil.
  static EDAVViewControllerPtr make(const std::shared_ptr<AEAsset> &asset, const QVariantMap &options);
  // An empty maker unregisters.
  static void setMaker(Maker maker);
  // initWithAsset:options:: hands the material to the engine (or only seeks it, for an explicit
  // start of the material it already holds).
  static EDAVViewControllerPtr create(const std::shared_ptr<AEAsset> &asset, const QVariantMap &options);

  // A screen without a material (nothing is handed to the engine).
  EDAVViewController();
  ~EDAVViewController() override;

  std::shared_ptr<AEAssetViewControllerDelegate> assetViewControllerDelegate() const { return m_delegate.lock(); }
  void setAssetViewControllerDelegate(const std::weak_ptr<AEAssetViewControllerDelegate> &delegate) {
    m_delegate = delegate;
  }
  // open: / openToLocation:animated: — asks the delegate assetViewController:willOpen:.
  virtual void open(bool animated);
  void openToLocation(const QVariant &location, bool animated);
  // close: — tells the delegate assetViewController:willClose:.
  void close(bool animated);
  std::shared_ptr<AEAsset> asset() const { return m_asset; }
  QVariantMap options() const { return m_options; }

  // The back button's action; also the end of playback and failures.
  void onBack();
  bool prefersStatusBarHidden() const override { return m_hideStatusBar; }
  bool isVideo() const;
  int playbackRate() const { return m_playbackRate; }
  bool viewAppeared() const { return m_viewAppeared; }
  bool pendingClose() const { return m_pendingClose; }
  bool showingNoteView() const { return m_showingNoteView; }

  // View lifecycle.
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void viewWillTransitionToSizeWithTransitionCoordinator(
      const CGSize &size, const std::shared_ptr<UIViewControllerTransitionCoordinator> &coordinator) override;
  // Before OS 8 the rotation comes as these two.
  void willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;
  void didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) override;

  // Presentation.
  void updateInfo();
  void setMediaType(bool video);
  void setupVideoView();
  void applyBackdropViewForAudio();
  virtual UIViewPtr backdropView(const CGRect &frame);
  // Laid out for the orientation: artwork, labels, then the transport chrome.
  virtual void layout(bool portrait);
  void layoutValdoriaControls(bool portrait);
  virtual void mediaControlButtons();
  static UIImagePtr imageWithColorWithHeight(const UIColorPtr &color, CGFloat height);

  // Transport (control actions).
  void onPlay();
  void onSkipback();
  void onSkipForward();
  void onScrubber();
  void onPlaybackRate();
  void rewindButtonTapped();
  void forwardButtonTapped();
  void rewindButtonHeld(const UIGestureRecognizerPtr &recognizer);
  void forwardButtonHeld(const UIGestureRecognizerPtr &recognizer);
  void handleTap(const UIGestureRecognizerPtr &recognizer);
  void handleDoubleTap(const UIGestureRecognizerPtr &recognizer);
  void startSeekBackward();
  void startSeekForward();
  void stopSeeking();

  // Refresh and state.
  void updateTime();
  void updateTimeLables(double seconds);
  void updateEnable();
  virtual void updateControlStatus();
  virtual void showNormalNavbar();
  virtual void showShortNavbar(bool animated);
  virtual void showTallNavbar(bool animated);
  virtual void showControls();
  virtual void hideControls(bool animated);
  void scheduleDismissTimer();
  void invalidateDismissTimer();
  bool dismissTimerRunning() const { return m_dismissTimer != nullptr; }
  void dismissPlaybackSpeedMenu();
  static int playbackSpeedForActionSheetIndex(NSInteger index);
  UIActionSheetPtr playbackSpeedActionSheet() const { return m_playbackSpeedActionSheet; }
  void applicationDidEnterBackground();
  // The route button shows while the platform reports wireless routes.
  void wirelessRoutesChanged();

  // Engine callbacks.
  void playerStateChanged(QVAVPlayer *player) override;
  void playerLoadStateChanged(QVAVPlayer *player) override;
  void playerDurationAvailable(QVAVPlayer *player) override;
  void playerCurrentItemEnded(QVAVPlayer *player) override;
  void playerErrorDidOccur(QVAVPlayer *player, const NSErrorPtr &error) override;
  // The end of playback dismisses the subtitle chooser.
  void playerPeriodicUpdate(QVAVPlayer *player, double elapsed, double duration, bool isFinished) override;

  // Subtitles: the captions button shows with two tracks or more; its chooser pauses, and its
  // answer resumes.
  void loadSubtitles();
  void alternateTracksAvailable();
  void onClosedCaption();
  void subtitlesViewControllerDidSelectSubtitle(QVSubtitlesViewController *controller,
                                                const MPAlternateTrackPtr &subtitle) override;
  const std::shared_ptr<QVSubtitlesViewController> &subtitlesVC() const { return m_subtitlesVC; }
  const MPAVItemPtr &mpavItem() const { return m_mpavItem; }

  // Slider delegate.
  void beginTracking(QVCustomSlider *slider) override;
  void endTracking(QVCustomSlider *slider) override;
  void fineScrubSpeedChanged(QVCustomSlider *slider) override;
  // A tap on the thumb slider: a marker under it seeks to its note.
  void tappedAtLocation(QVCustomSlider *slider, CGPoint location) override;

  // Note markers: the material's notes (by the "assetID" option, latest first) as markers over the
  // scrubber at their whole seconds, following the store while the screen is on screen.
  NSManagedObjectContextPtr managedObjectContext();
  NSFetchedResultsControllerPtr fetchedResultsController();
  void fetchNotes();
  void addBookmarkForAtIndex(const NSManagedObjectPtr &note, NSUInteger index);
  CGPoint bookmarkPositionFor(double seconds) const;
  void layoutBookmarks();
  void didChangeObject(NSFetchedResultsController *controller, const NSManagedObjectPtr &object,
                       const std::optional<NSIndexPath> &indexPath, NSFetchedResultsChangeType type,
                       const std::optional<NSIndexPath> &newIndexPath) override;
  const std::vector<UIImageViewPtr> &bookMarks() const { return m_bookMarks; }
  // The notes switch's images: the key colour while on (selected), and while pressed when off.
  void setNotesButtonState(bool on);

  // The notes pane (the tablet's notes mode) slides down over the screen and back; requests while
  // it slides are dropped. Opening it animated on a material without notes takes a first note.
  virtual void showNotesView(bool show, bool animated);
  virtual void onBookmark();
  void doneButtonTapped();
  void onCloseNote();
  virtual void onSplitNote();
  virtual void noteViewSlideInAnimationDidStop();
  virtual void noteViewSlideOutAnimationDidStop();
  virtual void updateNoteTime();
  void showSnapshot();
  const std::shared_ptr<EDAVNoteViewController> &noteVC() const { return m_noteVC; }
  bool noteViewTransitionInProgress() const { return m_noteViewTransitionInProgress; }

  // Speeds sheet.
  void clickedButtonAtIndex(const UIActionSheetPtr &actionSheet, NSInteger buttonIndex) override;

  bool shouldRecognizeSimultaneouslyWithGestureRecognizer(const UIGestureRecognizerPtr &recognizer,
                                                          const UIGestureRecognizerPtr &other) override;
  bool performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  // The views (readable for the accessibility layer and for tests).
  const UIImageViewPtr &fullscreenView() const { return m_fullscreenView; }
  const UIViewPtr &gestureOverlay() const { return m_gestureOverlay; }
  const UIViewPtr &transportControls() const { return m_transportControls; }
  const UIViewPtr &transportButtons() const { return m_transportButtons; }
  const UIViewPtr &audioView() const { return m_audioView; }
  const UIViewPtr &bookmarkView() const { return m_bookmarkView; }
  const QVCustomSliderPtr &scrubberSlider() const { return m_scrubberSlider; }
  const QVCustomSliderPtr &progressSlider() const { return m_progressSlider; }
  const QVCustomSliderPtr &scrubberSliderThumb() const { return m_scrubberSliderThumb; }
  const UIViewPtr &navBar() const { return m_navBar; }
  const UIViewPtr &fineScrubView() const { return m_fineScrubView; }
  const UIViewPtr &loadingView() const { return m_loadingView; }
  const UILabelPtr &labelLoading() const { return m_labelLoading; }
  const UILabelPtr &labelScrubInstructions() const { return m_labelScrubInstructions; }
  const UILabelPtr &labelScrubSpeed() const { return m_labelScrubSpeed; }
  const UIImageViewPtr &backgroundView() const { return m_backgroundView; }
  const UIImageViewPtr &artworkView() const { return m_artworkView; }
  const QVImageControlPtr &imageControl() const { return m_imageControl; }
  const UIButtonPtr &btnPlay() const { return m_btnPlay; }
  const UIButtonPtr &btnPrev() const { return m_btnPrev; }
  const UIButtonPtr &btnNext() const { return m_btnNext; }
  const std::shared_ptr<EDSkipBackButton> &btnSkipback() const { return m_btnSkipback; }
  const std::shared_ptr<EDSkipForwardButton> &skipForwardButton() const { return m_skipForwardButton; }
  const UILabelPtr &labelTimeElapsed() const { return m_labelTimeElapsed; }
  const UILabelPtr &labelTimeLeft() const { return m_labelTimeLeft; }
  const UILabelPtr &labelName() const { return m_labelName; }
  const UILabelPtr &labelArtistAlbum() const { return m_labelArtistAlbum; }
  const UIButtonPtr &btn2xRate() const { return m_btn2xRate; }
  const UIButtonPtr &btnBookmark() const { return m_btnBookmark; }
  const UIButtonPtr &backButton() const { return m_backButton; }
  const std::shared_ptr<EDVolumeView> &btnRelaycast() const { return m_btnRelaycast; }
  UIButtonPtr subtitles() const { return m_subtitles.lock(); }
  // The system volume's slider on the transport panel, and its speakers (made on first use).
  const MPVolumeViewPtr &volumeSlider() const { return m_volumeSlider; }
  const UIImageViewPtr &minVolumeImage();
  const UIImageViewPtr &maxVolumeImage();

protected:
  EDAVViewController(std::shared_ptr<AEAsset> asset, QVariantMap options);
  EDAVViewControllerPtr selfPtr();
  const QVAVPlayerPtr &engine() const { return m_engine; }
  void setShowingNoteView(bool showing) { m_showingNoteView = showing; }
  void setNoteViewTransitionInProgress(bool running) { m_noteViewTransitionInProgress = running; }
public:
  // Creation steps after construction.
  void initWithAssetOptions();

protected:
  // The phone makes no tablet notes mode.
  virtual bool makesNotesMode() const { return true; }
  // Height of the bar while scrubbing.
  virtual CGFloat tallNavbarHeight() const;
  // The tablet chrome: frames, tracks, backdrops and the transport row.
  virtual void setupValdoriaUI();
  void layoutValdoriaControlsPortrait();
  void layoutValdoriaControlsLandscape();
  void placeVolumeImages(bool rounded);
  void styleVolumeSlider();
  void buildViews();
  void configureSliders(double duration);
  void installRecognizers();
  void observe();
  void stopObserving();

  // A hold of previous or next: selected and seeking while it lasts.
  void buttonHeld(const UIGestureRecognizerPtr &recognizer, const UIButtonPtr &button, bool forward);

private:
  void updateCaptionsButton();
  void applyBarState(CGFloat loading, CGFloat fineScrub, CGFloat speed, CGFloat height, bool animated);

  std::shared_ptr<AEAsset> m_asset;
  QVariantMap m_options;
  std::weak_ptr<AEAssetViewControllerDelegate> m_delegate;
  QVAVPlayerPtr m_engine;
  int m_playbackRate = 0;
  bool m_viewAppeared = false;
  bool m_pendingClose = false;
  bool m_ignoreNextTimeUpdate = false;
  // The whole seconds a time label was last given and the text it was given: the ticks and
  // scrubbing events within one second format nothing again while the label still shows it.
  struct ShownSeconds {
    double seconds = -1;
    QString text;
  };
  ShownSeconds m_shownElapsed, m_shownLeft;
  bool m_showingNoteView = false;
  bool m_hideStatusBar = false;
  bool m_observing = false;
  bool m_playingBeforeHold = false;

  UIImageViewPtr m_fullscreenView;
  UIViewPtr m_gestureOverlay, m_transportControls, m_transportButtons, m_audioView, m_bookmarkView;
  QVCustomSliderPtr m_scrubberSlider, m_progressSlider, m_scrubberSliderThumb;
  UIViewPtr m_navBar, m_fineScrubView, m_loadingView;
  UILabelPtr m_labelScrubInstructions, m_labelScrubSpeed, m_labelLoading;
  UIImageViewPtr m_backgroundView, m_artworkView;
  QVImageControlPtr m_imageControl;
  UIButtonPtr m_btnPlay, m_btnPrev, m_btnNext;
  std::shared_ptr<EDSkipBackButton> m_btnSkipback;
  std::shared_ptr<EDSkipForwardButton> m_skipForwardButton;
  UILabelPtr m_labelTimeElapsed, m_labelTimeLeft, m_labelName, m_labelArtistAlbum;
  UIButtonPtr m_btn2xRate, m_btnBookmark, m_backButton, m_captionsButton;
  std::weak_ptr<UIButton> m_subtitles;
  std::shared_ptr<EDVolumeView> m_btnRelaycast;
  MPVolumeViewPtr m_volumeSlider;
  UIImageViewPtr m_minVolumeImage, m_maxVolumeImage;
  AVAssetPtr m_item;
  MPAVItemPtr m_mpavItem;
  std::shared_ptr<QVSubtitlesViewController> m_subtitlesVC;

  std::shared_ptr<UITapGestureRecognizer> m_tap, m_doubleTap;
  std::unique_ptr<EDAVSeekGestures> m_seekGestures;
  NSTimerPtr m_scrubberTimer, m_dismissTimer;
  UIActionSheetPtr m_playbackSpeedActionSheet;
  std::weak_ptr<UIView> m_pendingSnapshot;

  NSManagedObjectContextPtr m_managedObjectContext;
  std::vector<NSNotificationObserverToken> m_annotationsMOCNotificationObservers;
  NSFetchedResultsControllerPtr m_fetchedResultsController;
  std::vector<UIImageViewPtr> m_bookMarks;
  std::shared_ptr<EDAVNoteViewController> m_noteVC;
  bool m_noteViewTransitionInProgress = false;
};
