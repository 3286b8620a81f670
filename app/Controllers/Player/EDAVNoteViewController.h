#pragma once
// The tablet player's notes mode: a small video (or the audio's artwork) 320 points wide, a compact
// transport bar under it, and the notepad filling the rest. The player screen makes it once, slides
// it in and out, and reaches the note list through its notepad.

#include "Controllers/Player/EDAVNotepadViewController.h"
#include "Shell/Controllers/EDViewController.h"

#include "UIKit/UIButton.h"
#include "UIKit/UIGestureRecognizer.h"
#include "UIKit/UIImageView.h"

#include <QVariantMap>

#include <memory>

class EDAVSeekGestures;
class EDSkipBackButton;
class EDVolumeView;
class NSNotification;
class UILongPressGestureRecognizer;
class UITapGestureRecognizer;
class EDAVNoteViewController;
using EDAVNoteViewControllerPtr = std::shared_ptr<EDAVNoteViewController>;

class EDAVNoteViewController : public EDViewController, public UIGestureRecognizerDelegate {
public:
  // initWithOptions:moc:
  static EDAVNoteViewControllerPtr make(const QVariantMap &options, const NSManagedObjectContextPtr &moc);
  EDAVNoteViewController(QVariantMap options, NSManagedObjectContextPtr moc);
  ~EDAVNoteViewController() override;

  const QVariantMap &options() const { return m_options; }
  const EDAVNotepadViewControllerPtr &notepadVC();
  bool isVideo() const;
  CGFloat videoHeightLimit() const { return m_videoHeightLimit; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void viewWillTransitionToSizeWithTransitionCoordinator(
      const CGSize &size, const std::shared_ptr<UIViewControllerTransitionCoordinator> &coordinator) override;

  // Video, notepad, transport and shadow placed for the orientation.
  void layout(bool portrait);
  void updateControlStatus();
  void setupVideoView();
  void onPlay();
  void rewindButtonTapped();
  void forwardButtonTapped();
  void rewindButtonHeld(const UIGestureRecognizerPtr &recognizer);
  void forwardButtonHeld(const UIGestureRecognizerPtr &recognizer);
  void onSkipback();
  void onTap(const UIGestureRecognizerPtr &recognizer);
  void keyboardWillShow(const NSNotification &notification);
  void keyboardWillHide(const NSNotification &notification);

  bool shouldRecognizeSimultaneouslyWithGestureRecognizer(const UIGestureRecognizerPtr &recognizer,
                                                          const UIGestureRecognizerPtr &other) override;
  bool performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  const UIImageViewPtr &videoScreenView() const { return m_videoScreenView; }
  const UIViewPtr &gestureOverlay() const { return m_gestureOverlay; }
  const UIViewPtr &transportControls() const { return m_transportControls; }
  const UIButtonPtr &btnPlay() const { return m_btnPlay; }
  const UIButtonPtr &btnPrev() const { return m_btnPrev; }
  const UIButtonPtr &btnNext() const { return m_btnNext; }
  const std::shared_ptr<EDSkipBackButton> &btnSkipback() const { return m_btnSkipback; }
  const std::shared_ptr<EDVolumeView> &btnRelaycast() const { return m_btnRelaycast; }

private:
  EDAVNoteViewControllerPtr selfPtr();
  void buildViews();
  void setupValdoriaUI();
  void buttonHeld(const UIGestureRecognizerPtr &recognizer, const UIButtonPtr &button, bool forward);
  double aspect() const;

  QVariantMap m_options;
  NSManagedObjectContextPtr m_moc;
  EDAVNotepadViewControllerPtr m_notepad;
  CGFloat m_videoHeightLimit = 700;
  bool m_observing = false;
  UIImageViewPtr m_videoScreenView;
  UIViewPtr m_gestureOverlay, m_transportControls;
  UIButtonPtr m_btnPlay, m_btnPrev, m_btnNext;
  std::shared_ptr<EDSkipBackButton> m_btnSkipback;
  std::shared_ptr<EDVolumeView> m_btnRelaycast;
  std::shared_ptr<UITapGestureRecognizer> m_tap;
  std::unique_ptr<EDAVSeekGestures> m_seekGestures;
};
