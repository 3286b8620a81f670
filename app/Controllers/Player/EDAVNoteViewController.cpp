#include "Controllers/Player/EDAVNoteViewController.h"

#include "AV/QVAVPlayer.h"
#include "Controllers/Player/EDAVSeekGestures.h"
#include "Controllers/Player/EDSkipButtons.h"
#include "Controllers/Player/EDVolumeView.h"

#include "Device/QVDevice.h"
#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UILongPressGestureRecognizer.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/_UIBackdropView.h"

#include <algorithm>
#include <cmath>

namespace {
const QString kOnTap = QStringLiteral("onTap:");
} // namespace

EDAVNoteViewControllerPtr EDAVNoteViewController::make(const QVariantMap &options, const NSManagedObjectContextPtr &moc) {
  return std::make_shared<EDAVNoteViewController>(options, moc);
}

EDAVNoteViewController::EDAVNoteViewController(QVariantMap options, NSManagedObjectContextPtr moc)
    : m_options(std::move(options)), m_moc(std::move(moc)) {}

EDAVNoteViewController::~EDAVNoteViewController() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

EDAVNoteViewControllerPtr EDAVNoteViewController::selfPtr() {
  return std::static_pointer_cast<EDAVNoteViewController>(shared_from_this());
}

const EDAVNotepadViewControllerPtr &EDAVNoteViewController::notepadVC() {
  if (!m_notepad) {
    m_notepad = std::make_shared<EDAVNotepadViewController>();
    m_notepad->setOptions(m_options);
    m_notepad->setManagedObjectContext(m_moc);
    addChildViewController(m_notepad);
  }
  return m_notepad;
}

bool EDAVNoteViewController::isVideo() const { return m_options.value(QStringLiteral("isVideo")).toBool(); }

void EDAVNoteViewController::loadView() {
  setView(std::make_shared<UIView>(UIScreen::mainScreen()->bounds()));
  buildViews();
}

// The views an interface file would hold; the layout places them.
void EDAVNoteViewController::buildViews() {
  m_videoScreenView = std::make_shared<UIImageView>(CGRectMake(0, 0, 320, 180));
  m_videoScreenView->setUserInteractionEnabled(true);
  m_videoScreenView->setContentMode(UIViewContentModeScaleAspectFit);
  m_gestureOverlay = std::make_shared<UIView>(m_videoScreenView->bounds());
  m_gestureOverlay->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  m_videoScreenView->addSubview(m_gestureOverlay);
  view()->addSubview(m_videoScreenView);
  m_transportControls = std::make_shared<UIView>(CGRectMake(0, 180, 320, 50));
  const auto button = [](CGFloat x) {
    auto b = std::make_shared<UIButton>(CGRectMake(x, 3, 44, 44));
    return b;
  };
  m_btnPrev = button(28);
  m_btnSkipback = EDSkipBackButton::make(CGRectMake(96, 5, 40, 40));
  m_btnPlay = button(150);
  m_btnNext = button(248);
  for (const UIViewPtr &v : std::initializer_list<UIViewPtr>{m_btnPrev, m_btnSkipback, m_btnPlay, m_btnNext})
    m_transportControls->addSubview(v);
  m_btnRelaycast = EDVolumeView::create(CGRectMake(200, 10, 34, 30));
  m_transportControls->addSubview(m_btnRelaycast);
  view()->addSubview(m_transportControls);
}

void EDAVNoteViewController::viewDidLoad() {
  EDViewController::viewDidLoad();
  view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  view()->addSubview(notepadVC()->view());
  const auto target = std::static_pointer_cast<UIActionTarget>(selfPtr());
  m_tap = std::make_shared<UITapGestureRecognizer>(target, kOnTap);
  m_gestureOverlay->addGestureRecognizer(m_tap);
  m_btnRelaycast->setShowsVolumeSlider(false);
  m_btnRelaycast->setHidden(true);
  m_videoHeightLimit = 700;
  m_btnSkipback->setEnabled(true);
  setupValdoriaUI();
  m_btnPrev->setImageForState(UIImage::imageNamed(QStringLiteral("av_rev_selected")), UIControlStateSelected);
  m_btnNext->setImageForState(UIImage::imageNamed(QStringLiteral("av_fwd_selected")), UIControlStateSelected);
  const auto self = selfPtr();
  m_btnPlay->addTargetActionForControlEvents(self, QStringLiteral("onPlay:"), &EDAVNoteViewController::onPlay,
                                             UIControlEventTouchUpInside);
  m_btnSkipback->addTargetActionForControlEvents(self, QStringLiteral("onSkipback:"), &EDAVNoteViewController::onSkipback,
                                                 UIControlEventTouchUpInside);
  m_seekGestures = std::make_unique<EDAVSeekGestures>();
  m_seekGestures->install(m_btnPrev, m_btnNext, target, std::static_pointer_cast<UIGestureRecognizerDelegate>(self));
}

void EDAVNoteViewController::setupValdoriaUI() {
  view()->setBackgroundColor(nullptr);
  m_transportControls->setBackgroundColor(UIColor::clearColor());
  m_videoScreenView->setBackgroundColor(UIColor::clearColor());
  if (const auto player = QVAVPlayer::sharedPlayer())
    if (const auto video = player->videoView()) video->setBackgroundColor(UIColor::clearColor());
  auto backdrop = std::make_shared<_UIBackdropView>(view()->bounds(), 2060);
  backdrop->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  backdrop->setUserInteractionEnabled(true);
  view()->insertSubviewAtIndex(backdrop, 0);
  const auto images = [](const UIButtonPtr &b, const char *normal, const char *highlighted, const char *selected) {
    b->setImageEdgeInsets(UIEdgeInsetsMake(3, 3, 3, 3));
    b->setImageForState(UIImage::imageNamed(QString::fromLatin1(normal)), UIControlStateNormal);
    b->setImageForState(UIImage::imageNamed(QString::fromLatin1(highlighted)), UIControlStateHighlighted);
    b->setImageForState(UIImage::imageNamed(QString::fromLatin1(selected)), UIControlStateSelected);
  };
  images(m_btnPrev, "av_rev", "av_rev_selected", "av_rev");
  images(m_btnPlay, "av_play", "av_pause", "av_pause");
  // The shared play mark is a template: white on the dark backdrop, as on the player's panel.
  m_btnPlay->setTintColor(UIColor::whiteColor());
  for (const auto state : {UIControlStateNormal, UIControlStateHighlighted, UIControlStateSelected})
    if (const UIImagePtr image = m_btnPlay->imageForState(state))
      m_btnPlay->setImageForState(image->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate), state);
  images(m_btnNext, "av_fwd", "av_fwd_selected", "av_fwd");
  m_btnSkipback->setImageEdgeInsets(UIEdgeInsetsMake(3, 3, 3, 3));
  m_btnSkipback->setTimeInterval(15);
}

void EDAVNoteViewController::viewWillAppear(bool animated) {
  EDViewController::viewWillAppear(animated);
  layout(QVStatusBarIsPortrait());
  updateControlStatus();
  if (m_observing) return;
  m_observing = true;
  const std::weak_ptr<EDAVNoteViewController> weak = selfPtr();
  const auto center = NSNotificationCenter::defaultCenter();
  center->addObserver(
      this, [weak](const NSNotification &n) { if (const auto s = weak.lock()) s->keyboardWillShow(n); },
      UIKeyboardWillShowNotification);
  center->addObserver(
      this, [weak](const NSNotification &n) { if (const auto s = weak.lock()) s->keyboardWillHide(n); },
      UIKeyboardWillHideNotification);
}

void EDAVNoteViewController::viewDidDisappear(bool animated) {
  EDViewController::viewDidDisappear(animated);
  m_observing = false;
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void EDAVNoteViewController::viewWillTransitionToSizeWithTransitionCoordinator(
    const CGSize &size, const std::shared_ptr<UIViewControllerTransitionCoordinator> &coordinator) {
  EDViewController::viewWillTransitionToSizeWithTransitionCoordinator(size, coordinator);
  if (!isViewLoaded()) return;
  view()->setFrame(CGRectMake(0, 0, size.width, size.height));
  UIView::beginAnimations(QStringLiteral("rotation"), nullptr);
  layout(size.height >= size.width);
  UIView::commitAnimations();
}

double EDAVNoteViewController::aspect() const {
  const auto player = QVAVPlayer::sharedPlayer();
  if (player && player->relaycastVideoActive()) return 0.75;
  const auto item = player ? player->currentItem() : nullptr;
  const CGSize presentation = item ? item->presentationSize() : CGSizeMake(0, 0);
  if (!isVideo() || presentation.width < 0.01) {
    const auto artwork = m_options.value(QStringLiteral("artwork")).value<UIImagePtr>();
    if (artwork && artwork->size().width > 0) return artwork->size().height / artwork->size().width;
    return 0.75;
  }
  return presentation.height / presentation.width;
}

void EDAVNoteViewController::layout(bool portrait) {
  const CGRect b = view()->bounds();
  const CGFloat w = b.size.width, h = b.size.height;
  const double a = aspect();
  CGFloat v = std::min(CGFloat(std::floor(a * 320)), m_videoHeightLimit);
  const UIViewPtr notes = notepadVC()->view();
  if (portrait) {
    v = std::min(v, CGFloat(360));
    m_videoScreenView->setFrame(CGRectMake(223, 57, 320, v));
    const CGFloat u = CGRectGetMaxY(m_videoScreenView->frame()) + 50;
    notes->setFrame(CGRectMake(0, u, w, h - u - 15));
  } else {
    m_videoScreenView->setFrame(CGRectMake(-1, 55, 320, v));
    notes->setFrame(CGRectMake(319, 55, w - 319, h - 55));
  }
  const CGRect video = m_videoScreenView->frame();
  m_transportControls->setFrame(CGRectMake(video.origin.x, CGRectGetMaxY(video), video.size.width, 50));
  if (const auto player = QVAVPlayer::sharedPlayer())
    if (const auto videoView = player->videoView(); videoView && videoView->superview() == m_videoScreenView)
      videoView->setFrame(m_videoScreenView->bounds());
}

void EDAVNoteViewController::updateControlStatus() {
  const auto player = QVAVPlayer::sharedPlayer();
  m_btnPlay->setSelected(player && player->isPlaying());
}

void EDAVNoteViewController::setupVideoView() {
  (void)view();
  const auto player = QVAVPlayer::sharedPlayer();
  if (isVideo()) {
    m_videoScreenView->setImage(nullptr);
    if (const auto video = player ? player->videoView() : nullptr) {
      video->setFrame(m_videoScreenView->bounds());
      m_videoScreenView->insertSubviewBelowSubview(video, m_gestureOverlay);
    }
  } else {
    m_videoScreenView->setImage(m_options.value(QStringLiteral("artwork")).value<UIImagePtr>());
  }
}

void EDAVNoteViewController::onPlay() {
  const auto player = QVAVPlayer::sharedPlayer();
  if (!player) return;
  if (m_btnPlay->isSelected())
    player->pause();
  else
    player->play();
}

void EDAVNoteViewController::rewindButtonTapped() {
  if (const auto player = QVAVPlayer::sharedPlayer()) player->setCurrentTime(0);
}

void EDAVNoteViewController::forwardButtonTapped() {
  const auto player = QVAVPlayer::sharedPlayer();
  if (!player || !(player->duration() - 1 > 0)) return;
  player->setCurrentTime(player->duration() - 1);
  player->pause();
}

void EDAVNoteViewController::rewindButtonHeld(const UIGestureRecognizerPtr &r) { buttonHeld(r, m_btnPrev, false); }
void EDAVNoteViewController::forwardButtonHeld(const UIGestureRecognizerPtr &r) { buttonHeld(r, m_btnNext, true); }

void EDAVNoteViewController::buttonHeld(const UIGestureRecognizerPtr &recognizer, const UIButtonPtr &button, bool forward) {
  const auto player = QVAVPlayer::sharedPlayer();
  if (!recognizer || !player) return;
  if (recognizer->state() == UIGestureRecognizerStateBegan) {
    button->setSelected(true);
    player->startSeek(forward);
  } else if (recognizer->state() == UIGestureRecognizerStateEnded) {
    button->setSelected(false);
    player->endSeek();
  }
}

void EDAVNoteViewController::onSkipback() {
  if (const auto player = QVAVPlayer::sharedPlayer()) player->setCurrentTime(std::max(0.0, player->currentTime() - 15));
}

void EDAVNoteViewController::onTap(const UIGestureRecognizerPtr &recognizer) {
  if (!recognizer || recognizer->state() != UIGestureRecognizerStateEnded) return;
  if (m_transportControls->alpha() > 0) {
    UIView::beginAnimations(QStringLiteral("transport"), nullptr);
    UIView::setAnimationDuration(0.3);
    m_transportControls->setAlpha(0);
    UIView::commitAnimations();
  } else {
    m_transportControls->setAlpha(1);
  }
  layout(QVStatusBarIsPortrait());
}

void EDAVNoteViewController::keyboardWillShow(const NSNotification &notification) {
  const CGRect keyboard =
      view()->convertRectFromView(notification.userInfo().value(UIKeyboardFrameEndUserInfoKey).value<CGRect>(), nullptr);
  m_videoHeightLimit = view()->bounds().size.height - keyboard.size.height - 44 - 70;
  UIView::beginAnimations(QStringLiteral("keyboard"), nullptr);
  UIView::setAnimationDuration(notification.userInfo().value(UIKeyboardAnimationDurationUserInfoKey).toDouble());
  layout(QVStatusBarIsPortrait());
  UIView::commitAnimations();
}

void EDAVNoteViewController::keyboardWillHide(const NSNotification &notification) {
  m_videoHeightLimit = 700;
  UIView::beginAnimations(QStringLiteral("keyboard"), nullptr);
  UIView::setAnimationDuration(notification.userInfo().value(UIKeyboardAnimationDurationUserInfoKey).toDouble());
  layout(QVStatusBarIsPortrait());
  UIView::commitAnimations();
}

bool EDAVNoteViewController::shouldRecognizeSimultaneouslyWithGestureRecognizer(const UIGestureRecognizerPtr &recognizer,
                                                                                const UIGestureRecognizerPtr &other) {
  return m_seekGestures && m_seekGestures->simultaneous(recognizer, other);
}

bool EDAVNoteViewController::performActionWithSenderForEvent(const QString &action,
                                                             const std::shared_ptr<UIActionTarget> &sender,
                                                             const std::shared_ptr<UIEvent> &event) {
  if (m_seekGestures && m_seekGestures->dispatch(action, sender,
                                 {[this] { rewindButtonTapped(); }, [this] { forwardButtonTapped(); },
                                  [this](const UIGestureRecognizerPtr &r) { rewindButtonHeld(r); },
                                  [this](const UIGestureRecognizerPtr &r) { forwardButtonHeld(r); }}))
    return true;
  if (action == kOnTap) {
    onTap(std::dynamic_pointer_cast<UIGestureRecognizer>(sender));
    return true;
  }
  return EDViewController::performActionWithSenderForEvent(action, sender, event);
}
