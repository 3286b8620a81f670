#pragma once
// The phone's audio/video player screen: the tablet screen's behaviour in the phone's frames (the
// bar and the transport panel across the screen's width, the artwork between them). Its notes pane
// takes the lower half in portrait, with a small transport panel at the foot of the upper half,
// and the whole screen in landscape or for a first note.
// Its screen registers the maker (initWithAsset:options:); until then make logs once and answers
// nil.

#include "Controllers/Player/EDAVSeekGestures.h"
#include "Controllers/Player/EDAVViewController.h"

class EDAVNotepadViewController_iPhone;

class EDAVViewController_iPhone : public EDAVViewController {
public:
  static EDAVViewControllerPtr make(const std::shared_ptr<AEAsset> &asset, const QVariantMap &options);
  // An empty maker unregisters.
  static void setMaker(Maker maker);
  static EDAVViewControllerPtr create(const std::shared_ptr<AEAsset> &asset, const QVariantMap &options);

  EDAVViewController_iPhone() = default;
  ~EDAVViewController_iPhone() override;

  void loadView() override;
  void viewDidLoad() override;
  void layout(bool portrait) override;
  void repositionScrubbersForNavbar(bool hideTitle);
  void showNormalNavbar() override;
  void showShortNavbar(bool animated) override;
  void updateControlStatus() override;
  void hideControls(bool animated) override;
  void showControls() override;
  void willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;
  void didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) override;
  void viewWillTransitionToSizeWithTransitionCoordinator(
      const CGSize &size, const std::shared_ptr<UIViewControllerTransitionCoordinator> &coordinator) override;
  void playerCurrentItemEnded(QVAVPlayer *player) override;

  // The notes pane.
  void onBookmark() override;
  void showNotesView(bool open, bool animated) override;
  void onSplitNote() override;
  void onExpandNote();
  void expandNoteView();
  void noteViewSlideInAnimationDidStop() override;
  void noteViewSlideOutAnimationDidStop() override;
  void updateNoteTime() override;
  const std::shared_ptr<EDAVNotepadViewController_iPhone> &notePadVC();
  bool notePadVisible() const;

  // The alternate transport panel and its gestures.
  void showAlternateTransportControls(bool show);
  void alternateRewindButtonTapped();
  void alternateForwardButtonTapped();
  void alternateRewindButtonHeld(const UIGestureRecognizerPtr &recognizer);
  void alternateForwardButtonHeld(const UIGestureRecognizerPtr &recognizer);
  bool shouldRecognizeSimultaneouslyWithGestureRecognizer(const UIGestureRecognizerPtr &recognizer,
                                                          const UIGestureRecognizerPtr &other) override;
  bool performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  const UIViewPtr &alternateTransportControls() const { return m_alternateTransportControls; }
  const UIButtonPtr &alternatePlayButton() const { return m_alternatePlayButton; }
  const UIButtonPtr &alternatePrevButton() const { return m_alternatePrevButton; }
  const UIButtonPtr &alternateNextButton() const { return m_alternateNextButton; }
  const std::shared_ptr<EDSkipBackButton> &alternateSkipbackButton() const { return m_alternateSkipbackButton; }
  std::shared_ptr<EDSkipForwardButton> alternateSkipforwardButton() const { return m_alternateSkipforwardButton.lock(); }
  const std::shared_ptr<EDVolumeView> &alternateRelaycastButton() const { return m_alternateRelaycastButton; }
  const UILabelPtr &assetTitle() const { return m_assetTitle; }
  const UIImageViewPtr &HUD() const { return m_HUD; }
  // The recognizers of the alternate rewind and forward buttons (a tap waits for the hold to fail).
  std::shared_ptr<UITapGestureRecognizer> alternateRewindButtonTapRecognizer() const;
  std::shared_ptr<UITapGestureRecognizer> alternateForwardButtonTapRecognizer() const;
  std::shared_ptr<UILongPressGestureRecognizer> alternateRewindButtonHoldRecognizer() const;
  std::shared_ptr<UILongPressGestureRecognizer> alternateForwardButtonHoldRecognizer() const;

protected:
  EDAVViewController_iPhone(std::shared_ptr<AEAsset> asset, QVariantMap options)
      : EDAVViewController(std::move(asset), std::move(options)) {}
  bool makesNotesMode() const override { return false; }
  CGFloat tallNavbarHeight() const override { return 90; }
  void setupValdoriaUI() override;

private:
  std::shared_ptr<EDAVViewController_iPhone> phoneSelf();
  void styleTracksAndTimeLabels();
  // The upper half's layout when the pane opens on a material with notes (portrait).
  void splitNoteView();

  UIViewPtr m_alternateTransportControls;
  UIButtonPtr m_alternatePlayButton, m_alternatePrevButton, m_alternateNextButton;
  std::shared_ptr<EDSkipBackButton> m_alternateSkipbackButton;
  std::shared_ptr<EDSkipForwardButton> m_alternateSkipforwardButtonHeld;
  std::weak_ptr<EDSkipForwardButton> m_alternateSkipforwardButton;
  std::shared_ptr<EDVolumeView> m_alternateRelaycastButton;
  std::shared_ptr<EDAVNotepadViewController_iPhone> m_notePadVC;
  UIImageViewPtr m_HUD;
  UILabelPtr m_assetTitle;
  std::unique_ptr<EDAVSeekGestures> m_alternateSeekGestures;
  NSNotificationObserverToken m_expandObserver;
};
