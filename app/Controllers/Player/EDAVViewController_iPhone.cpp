#include "Controllers/Player/EDAVViewController_iPhone.h"

#include "Controllers/Player/EDAVNotepadViewController_iPhone.h"
#include "Controllers/Player/EDAVSeekGestures.h"
#include "Controllers/Player/EDSkipButtons.h"
#include "Controllers/Player/EDVolumeView.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Views/QVNowPlayingBackButton.h"

#include "Device/QVDevice.h"
#include "Foundation/NSUserDefaults.h"
#include "Runtime/QVRegisteredHook.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILongPressGestureRecognizer.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UIViewControllerTransitioning.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include <cmath>
#include <limits>

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDAVViewController_iPhone,
                 {"_alternatePlayButton", [](const EDAVViewController_iPhone &o) { return o.alternatePlayButton(); }},
                 {"_alternateNextButton", [](const EDAVViewController_iPhone &o) { return o.alternateNextButton(); }},
                 {"_alternatePrevButton", [](const EDAVViewController_iPhone &o) { return o.alternatePrevButton(); }},
                 {"_alternateSkipbackButton",
                  [](const EDAVViewController_iPhone &o) { return o.alternateSkipbackButton(); }},
                 {"_transportControls", [](const EDAVViewController_iPhone &o) { return o.transportControls(); }});

namespace {
QVRegisteredHook<EDAVViewControllerPtr(const std::shared_ptr<AEAsset> &, const QVariantMap &)> &
EDAVViewController_iPhone_maker() {
  static QVRegisteredHook<EDAVViewControllerPtr(const std::shared_ptr<AEAsset> &, const QVariantMap &)> hook(
      QStringLiteral("EDAVViewController_iPhone: no phone player screen registered; audio and video do not open"));
  return hook;
}

const QString kAlternateRewindTapped = QStringLiteral("alternateRewindButtonTapped:");
const QString kAlternateRewindHeld = QStringLiteral("alternateRewindButtonHeld:");
const QString kAlternateForwardTapped = QStringLiteral("alternateForwardButtonTapped:");
const QString kAlternateForwardHeld = QStringLiteral("alternateForwardButtonHeld:");

CGRect EDAVViewController_iPhone_ceil(const CGRect &r) {
  return CGRectMake(std::ceil(r.origin.x), std::ceil(r.origin.y), std::ceil(r.size.width), std::ceil(r.size.height));
}

void EDAVViewController_iPhone_setY(const UIViewPtr &view, CGFloat y, bool ceil) {
  CGRect f = view->frame();
  f.origin.y = y;
  f.size = CGSizeMake(44, 44);
  view->setFrame(ceil ? EDAVViewController_iPhone_ceil(f) : CGRectIntegral(f));
}

UIButtonPtr EDAVViewController_iPhone_button(const CGRect &frame, const QString &image) {
  auto button = std::make_shared<UIButton>(frame);
  if (!image.isEmpty()) button->setImageForState(UIImage::imageNamed(image), UIControlStateNormal);
  return button;
}
} // namespace

EDAVViewControllerPtr EDAVViewController_iPhone::make(const std::shared_ptr<AEAsset> &asset,
                                                      const QVariantMap &options) {
  const auto maker = EDAVViewController_iPhone_maker().get();
  return maker ? maker(asset, options) : nullptr;
}

void EDAVViewController_iPhone::setMaker(Maker maker) { EDAVViewController_iPhone_maker().set(std::move(maker)); }

EDAVViewControllerPtr EDAVViewController_iPhone::create(const std::shared_ptr<AEAsset> &asset,
                                                        const QVariantMap &options) {
  EDAVViewControllerPtr screen(new EDAVViewController_iPhone(asset, options));
  screen->initWithAssetOptions();
  return screen;
}

EDAVViewController_iPhone::~EDAVViewController_iPhone() {
  if (m_expandObserver) NSNotificationCenter::defaultCenter()->removeObserver(m_expandObserver);
}

std::shared_ptr<EDAVViewController_iPhone> EDAVViewController_iPhone::phoneSelf() {
  return std::static_pointer_cast<EDAVViewController_iPhone>(selfPtr());
}

// The views the phone's interface file adds: the title line in the bar and the alternate panel.
void EDAVViewController_iPhone::loadView() {
  EDAVViewController::loadView();
  const CGRect b = view()->bounds();
  const CGFloat w = b.size.width;
  m_assetTitle = std::make_shared<UILabel>(CGRectMake(60, 2, w - 120, 16));
  m_assetTitle->setFont(UIFont::boldSystemFontOfSize(12));
  m_assetTitle->setTextColor(UIColor::whiteColor());
  m_assetTitle->setTextAlignment(NSTextAlignmentCenter);
  m_assetTitle->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  navBar()->addSubview(m_assetTitle);
  m_HUD = std::make_shared<UIImageView>(CGRectMake(0, 0, 0, 0));
  m_HUD->setImage(UIImage::imageNamed(QStringLiteral("av_play")));
  fullscreenView()->addSubview(m_HUD);

  m_alternateTransportControls = std::make_shared<UIView>(CGRectMake(0, b.size.height - 50, w, 50));
  m_alternateTransportControls->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  m_alternateTransportControls->setAlpha(0);
  m_alternatePrevButton = EDAVViewController_iPhone_button(CGRectZero, QStringLiteral("av_rev"));
  m_alternateSkipbackButton = EDSkipBackButton::make(CGRectMake(0, 0, 40, 40));
  m_alternatePlayButton = EDAVViewController_iPhone_button(CGRectZero, QString());
  m_alternateSkipforwardButtonHeld = EDSkipForwardButton::make(CGRectMake(0, 0, 40, 40));
  m_alternateSkipforwardButton = m_alternateSkipforwardButtonHeld;
  m_alternateNextButton = EDAVViewController_iPhone_button(CGRectZero, QStringLiteral("av_fwd"));
  // The same row as the main panel's, centred.
  const CGFloat rowWidth = 4 * 44 + 40 + 4 * 14;
  CGFloat x = std::ceil((w - rowWidth) / 2);
  for (const UIButtonPtr &button : std::initializer_list<UIButtonPtr>{
           m_alternatePrevButton, m_alternateSkipbackButton, m_alternatePlayButton, m_alternateSkipforwardButtonHeld,
           m_alternateNextButton}) {
    const CGFloat side = button == m_alternateSkipbackButton ? 40 : 44;
    button->setFrame(CGRectMake(x, std::round((50 - side) / 2), side, side));
    button->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    m_alternateTransportControls->addSubview(button);
    x += side + 14;
  }
  m_alternateRelaycastButton = EDVolumeView::create(CGRectMake(w - 54, 10, 34, 30));
  m_alternateTransportControls->addSubview(m_alternateRelaycastButton);
  view()->addSubview(m_alternateTransportControls);
}

void EDAVViewController_iPhone::viewDidLoad() {
  EDAVViewController::viewDidLoad();
  m_alternateRelaycastButton->setShowsVolumeSlider(false);
  m_alternateRelaycastButton->setHidden(true);
  m_alternateSkipbackButton->setEnabled(true);
  m_alternateSkipbackButton->setTimeInterval(15);
  m_alternateSkipforwardButtonHeld->setEnabled(true);
  m_alternateSkipforwardButtonHeld->setTimeInterval(15);
  const std::weak_ptr<EDAVViewController_iPhone> weak = phoneSelf();
  m_expandObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
      EDAVViewControllerExpandNoteNotification, {}, NSNotificationDelivery(), [weak](const NSNotification &) {
        if (const auto screen = weak.lock()) screen->onExpandNote();
      });
  m_alternatePrevButton->setImageForState(UIImage::imageNamed(QStringLiteral("av_rev_selected")), UIControlStateSelected);
  m_alternateNextButton->setImageForState(UIImage::imageNamed(QStringLiteral("av_fwd_selected")), UIControlStateSelected);

  m_alternateSeekGestures = std::make_unique<EDAVSeekGestures>(EDAVSeekGestures::Actions{
      kAlternateRewindTapped, kAlternateRewindHeld, kAlternateForwardTapped, kAlternateForwardHeld});
  m_alternateSeekGestures->install(
      m_alternatePrevButton, m_alternateNextButton, std::static_pointer_cast<UIActionTarget>(phoneSelf()),
      std::weak_ptr<UIGestureRecognizerDelegate>(std::static_pointer_cast<UIGestureRecognizerDelegate>(phoneSelf())));

  // The alternate play and skips act as the main panel's.
  const auto self = selfPtr();
  m_alternatePlayButton->addTargetActionForControlEvents(self, QStringLiteral("onPlay:"), &EDAVViewController::onPlay,
                                                         UIControlEventTouchUpInside);
  m_alternateSkipbackButton->addTargetActionForControlEvents(self, QStringLiteral("onSkipback:"),
                                                             &EDAVViewController::onSkipback, UIControlEventTouchUpInside);
  m_alternateSkipforwardButtonHeld->addTargetActionForControlEvents(
      self, QStringLiteral("onSkipForward:"), &EDAVViewController::onSkipForward, UIControlEventTouchUpInside);
}

bool EDAVViewController_iPhone::performActionWithSenderForEvent(const QString &action,
                                                                const std::shared_ptr<UIActionTarget> &sender,
                                                                const std::shared_ptr<UIEvent> &event) {
  if (m_alternateSeekGestures &&
      m_alternateSeekGestures->dispatch(action, sender,
                                        {[this] { alternateRewindButtonTapped(); },
                                         [this] { alternateForwardButtonTapped(); },
                                         [this](const UIGestureRecognizerPtr &r) { alternateRewindButtonHeld(r); },
                                         [this](const UIGestureRecognizerPtr &r) { alternateForwardButtonHeld(r); }}))
    return true;
  return EDAVViewController::performActionWithSenderForEvent(action, sender, event);
}

namespace {
UIImagePtr EDAVViewController_iPhone_templated(const QString &name) {
  const UIImagePtr image = UIImage::imageNamed(name);
  return image ? image->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate) : nullptr;
}
} // namespace

void EDAVViewController_iPhone::setupValdoriaUI() {
  const CGFloat w = fullscreenView()->bounds().size.width;
  m_HUD->setImage(nullptr);
  scrubberSliderThumb()->setThumb(UIImage::imageNamed(QStringLiteral("scrub_handle")));
  scrubberSliderThumb()->setHighlightedThumb(UIImage::imageNamed(QStringLiteral("scrub_handle")));
  scrubberSlider()->setOffset(CGPointMake(17, 0));
  // The sliders span the bar between the time labels: right of the back button, left of the
  // notes switch.
  const CGRect track = CGRectMake(100, 22, w - 210, 23);
  for (const auto &slider : {scrubberSlider(), progressSlider(), scrubberSliderThumb()}) {
    slider->setFrame(track);
    slider->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  }
  bookmarkView()->setFrame(track);
  bookmarkView()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  labelTimeElapsed()->setFrame(CGRectMake(51, 24, 44, 21));
  labelTimeLeft()->setFrame(CGRectMake(CGRectGetMaxX(track) + 5, 24, 44, 21));
  labelTimeLeft()->setTextAlignment(NSTextAlignmentLeft);
  labelTimeLeft()->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);

  navBar()->insertSubviewAtIndex(backdropView(navBar()->frame()), 0);
  const UIViewPtr alternateBackdrop = backdropView(m_alternateTransportControls->frame());
  CGRect f = alternateBackdrop->frame();
  f.origin = CGPointZero;
  alternateBackdrop->setFrame(f);
  m_alternateTransportControls->insertSubviewAtIndex(alternateBackdrop, 0);
  m_alternatePlayButton->setTintColor(UIColor::whiteColor());
  m_alternatePlayButton->setImageForState(EDAVViewController_iPhone_templated(QStringLiteral("av_play")),
                                          UIControlStateNormal);
  m_alternatePlayButton->setImageForState(EDAVViewController_iPhone_templated(QStringLiteral("av_pause")),
                                          UIControlStateSelected);
  styleTracksAndTimeLabels();
  transportControls()->insertSubviewAtIndex(backdropView(view()->frame()), 0);
  transportControls()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);

  styleVolumeSlider();
  const CGRect volume = volumeSlider()->frame();
  minVolumeImage()->setFrame(EDAVViewController_iPhone_ceil(
      CGRectMake(CGRectGetMinX(volume) - 15, CGRectGetMinY(volume) + 2, 20, 20)));
  maxVolumeImage()->setFrame(EDAVViewController_iPhone_ceil(
      CGRectMake(CGRectGetMaxX(volume) + 5, CGRectGetMinY(volume) + 2, 20, 20)));
  for (const auto &speaker : {minVolumeImage(), maxVolumeImage()}) speaker->layer()->setOpacity(0.35f);

  for (const UIButtonPtr &button : std::initializer_list<UIButtonPtr>{btnPrev(), btnSkipback(), btnPlay(), btnNext()})
    button->setImageEdgeInsets(UIEdgeInsetsMake(3, 3, 3, 3));
  btnPrev()->setImageForState(UIImage::imageNamed(QStringLiteral("av_rev")), UIControlStateNormal);
  btnPrev()->setImageForState(UIImage::imageNamed(QStringLiteral("av_rev_selected")), UIControlStateSelected);
  btnNext()->setImageForState(UIImage::imageNamed(QStringLiteral("av_fwd")), UIControlStateNormal);
  btnNext()->setImageForState(UIImage::imageNamed(QStringLiteral("av_fwd_selected")), UIControlStateSelected);
  btnSkipback()->setTimeInterval(15);
  btn2xRate()->setBackgroundImageForState(nullptr, UIControlStateNormal);
  btn2xRate()->setBackgroundImageForState(nullptr, UIControlStateHighlighted);
  UIEdgeInsets insets = backButton()->imageEdgeInsets();
  insets.right = 25;
  backButton()->setImageEdgeInsets(insets);
  backButton()->setTintColor(UIColor::whiteColor());
  backButton()->setImageForState(EDAVViewController_iPhone_templated(QStringLiteral("chevron_back")),
                                 UIControlStateNormal);
  backButton()->setBackgroundImageForState(nullptr, UIControlStateNormal);
  backButton()->setBackgroundImageForState(nullptr, UIControlStateHighlighted);

  // The row of the phone's interface file: 44-point buttons 14 points apart.
  CGFloat x = 0;
  for (const UIButtonPtr &button : std::initializer_list<UIButtonPtr>{btnPrev(), btnSkipback(), btnPlay(),
                                                                      skipForwardButton(), btnNext()}) {
    button->setFrame(CGRectMake(x, 5, 44, 44));
    x += 44 + 14;
  }
  transportButtons()->setFrame(CGRectMake(std::ceil((w - (x - 14)) / 2), 38, x - 14, 54));
  skipForwardButton()->setEnabled(true);
  mediaControlButtons();
}

void EDAVViewController_iPhone::styleTracksAndTimeLabels() {
  const UIImagePtr dark = imageWithColorWithHeight(UIColor::colorWithWhite(0, 0.5), 10);
  scrubberSlider()->setMinimumTrackImageForState(imageWithColorWithHeight(UIColor::colorWithWhite(1, 0.9), 10),
                                                 UIControlStateNormal);
  progressSlider()->setMinimumTrackImageForState(imageWithColorWithHeight(UIColor::colorWithWhite(1, 0.25), 10),
                                                 UIControlStateNormal);
  scrubberSlider()->setMaximumTrackImageForState(dark, UIControlStateNormal);
  progressSlider()->setMaximumTrackImageForState(dark, UIControlStateNormal);
  for (const auto &label : {labelTimeElapsed(), labelTimeLeft()}) {
    // Light on the dark bar.
    label->setTextColor(UIColor::colorWithWhite(1, 0.7));
    label->setFont(UIFont::systemFontOfSize(11));
  }
}

void EDAVViewController_iPhone::layout(bool portrait) {
  EDAVViewController::layout(portrait);
  const bool loaded = loadingView()->alpha() == 0;
  m_assetTitle->setAlpha(loaded ? 1 : 0);
  labelArtistAlbum()->setAlpha(loaded ? 1 : 0);
  const UIImagePtr image = imageControl()->image();
  CGFloat offset = 0;
  if (image && image->size().height > 0) {
    const CGFloat ratio = image->size().width / image->size().height;
    if (ratio > 1) offset = (230 - 230 / ratio) * 0.5;
  }
  const CGFloat panelHeight = portrait ? 140 : 85;
  const CGSize screen = UIScreen::mainScreen()->bounds().size;
  const bool os8 = QVSystemVersionAtLeast8_0();
  const CGFloat available = os8 ? view()->bounds().size.height : (portrait ? screen.height : screen.width);
  CGRect panel = transportControls()->frame();
  transportControls()->setFrame(CGRectMake(panel.origin.x, available - panelHeight, panel.size.width, panelHeight));
  m_assetTitle->setText(options().value(QStringLiteral("title")).toString());
  const CGFloat viewWidth = view()->bounds().size.width;
  const CGFloat barBottom = CGRectGetMaxY(navBar()->frame());
  const CGFloat middle = barBottom + (CGRectGetMinY(transportControls()->frame()) - barBottom) * 0.5;
  const auto centre = [viewWidth](const UIViewPtr &v, CGFloat y, bool ceil) {
    CGRect f = v->frame();
    f.origin.x = (viewWidth - f.size.width) / 2;
    if (y >= 0) f.origin.y = y;
    v->setFrame(ceil ? EDAVViewController_iPhone_ceil(f) : f);
  };
  styleTracksAndTimeLabels();
  const CGRect scrubber = scrubberSlider()->frame();
  const auto timeLabels = [&] {
    CGRect elapsed = labelTimeElapsed()->frame();
    elapsed.origin = CGPointMake(CGRectGetMinX(scrubber) - elapsed.size.width - 5, 24);
    labelTimeElapsed()->setFrame(EDAVViewController_iPhone_ceil(elapsed));
    CGRect left = labelTimeLeft()->frame();
    left.origin = CGPointMake(CGRectGetMaxX(scrubber) + 5, 24);
    labelTimeLeft()->setFrame(EDAVViewController_iPhone_ceil(left));
  };
  if (portrait) {
    const CGFloat top = os8 ? middle - 115 : (QVScreenIsTallPhone() ? 125 : 80) + offset;
    artworkView()->setFrame(CGRectIntegral(CGRectMake((viewWidth - 230) * 0.5, top + (os8 ? offset : 0), 230, 230)));
    backgroundView()->setHidden(false);
    labelArtistAlbum()->setHidden(showingNoteView());
    centre(transportButtons(), 38, true);
    // Below the artwork, as the interface file has them.
    const CGFloat below = CGRectGetMaxY(artworkView()->frame()) + 8;
    labelName()->setFrame(CGRectMake(0, below, viewWidth - 20, 24));
    labelArtistAlbum()->setFrame(CGRectMake(0, below + 25, viewWidth - 20, 22));
    centre(labelName(), -1, false);
    centre(labelArtistAlbum(), -1, false);
    labelName()->setHidden(false);
    repositionScrubbersForNavbar(false);
    timeLabels();
    EDAVViewController_iPhone_setY(btnRelaycast(), 95, false);
    if (const auto captions = subtitles()) EDAVViewController_iPhone_setY(captions, 95, false);
    EDAVViewController_iPhone_setY(btn2xRate(), 93, false);
    volumeSlider()->setFrame(CGRectIntegral(CGRectMake(15, 107, 135, 30)));
    const CGFloat d = QVScreenIsTallPhone() ? 2 : 0;
    const CGRect volume = volumeSlider()->frame();
    CGRect low = minVolumeImage()->frame(), high = maxVolumeImage()->frame();
    low.origin = CGPointMake(CGRectGetMinX(volume) - 14, CGRectGetMinY(volume) + d);
    high.origin = CGPointMake(CGRectGetMaxX(volume) + 5, CGRectGetMinY(volume) + d);
    minVolumeImage()->setFrame(low);
    maxVolumeImage()->setFrame(high);
    for (const auto &speaker : {minVolumeImage(), maxVolumeImage()}) speaker->layer()->setOpacity(0);
  } else {
    const CGFloat side = isVideo() ? 230 : 165;
    const CGFloat top = os8 ? middle - side * 0.5 : offset + (isVideo() ? 54 : 60);
    artworkView()->setFrame(CGRectIntegral(CGRectMake((viewWidth - side) * 0.5, top, side, side)));
    labelArtistAlbum()->setHidden(true);
    labelName()->setHidden(true);
    backgroundView()->setHidden(false);
    repositionScrubbersForNavbar(true);
    timeLabels();
    centre(transportButtons(), 0, true);
    EDAVViewController_iPhone_setY(btnRelaycast(), 45, true);
    if (const auto captions = subtitles()) EDAVViewController_iPhone_setY(captions, 43, false);
    EDAVViewController_iPhone_setY(btn2xRate(), 43, true);
    volumeSlider()->setFrame(CGRectIntegral(CGRectMake(30, 58, 135, 30)));
    const CGRect volume = volumeSlider()->frame();
    CGRect low = minVolumeImage()->frame(), high = maxVolumeImage()->frame();
    low.origin = CGPointMake(CGRectGetMinX(volume) - 15, CGRectGetMinY(volume));
    high.origin = CGPointMake(CGRectGetMaxX(volume) + 5, CGRectGetMinY(volume));
    minVolumeImage()->setFrame(EDAVViewController_iPhone_ceil(low));
    maxVolumeImage()->setFrame(EDAVViewController_iPhone_ceil(high));
    for (const auto &speaker : {minVolumeImage(), maxVolumeImage()}) speaker->layer()->setOpacity(0.35f);
  }
  // The frame and reflection follow the artwork's size.
  imageControl()->updateStroke();
  imageControl()->updateReflection();
  mediaControlButtons();
}

void EDAVViewController_iPhone::repositionScrubbersForNavbar(bool hideTitle) { m_assetTitle->setHidden(hideTitle); }

void EDAVViewController_iPhone::showNormalNavbar() {
  EDAVViewController::showNormalNavbar();
  m_assetTitle->setAlpha(0);
  labelArtistAlbum()->setAlpha(0);
}

void EDAVViewController_iPhone::showShortNavbar(bool animated) {
  if (animated) UIView::beginAnimations(QStringLiteral("navbar"), nullptr);
  m_assetTitle->setAlpha(1);
  labelArtistAlbum()->setAlpha(1);
  EDAVViewController::showShortNavbar(false);
  if (animated) UIView::commitAnimations();
}

// The inherited call site runs the overlays after the whole update, so the alternate button's
// state is set first.
void EDAVViewController_iPhone::updateControlStatus() {
  if (engine()) m_alternatePlayButton->setSelected(engine()->isPlaying());
  EDAVViewController::updateControlStatus();
}

void EDAVViewController_iPhone::hideControls(bool animated) {
  if (!showingNoteView()) {
    EDAVViewController::hideControls(animated);
    return;
  }
  // An overlay call site (the inherited one covers the other path).
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("hideControls:"), [&] {
    if (!isVideo() || !engine() || engine()->relaycastVideoActive()) return;
    const auto fade = [this] {
      m_alternateTransportControls->setAlpha(0);
      transportControls()->setAlpha(0);
    };
    if (animated)
      UIView::animateWithDuration(0.3, fade);
    else
      fade();
  });
}

void EDAVViewController_iPhone::showControls() {
  if (!showingNoteView()) {
    EDAVViewController::showControls();
    return;
  }
  m_alternateTransportControls->setAlpha(1);
  transportControls()->setAlpha(1);
}

// MARK: - Rotation

void EDAVViewController_iPhone::willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                         double duration) {
  EDAVViewController::willRotateToInterfaceOrientationDuration(orientation, duration);
  if (QVSystemVersionAtLeast8_0()) return;
  if (notePadVisible() && UIInterfaceOrientationIsLandscape(orientation)) expandNoteView();
}

void EDAVViewController_iPhone::didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) {
  EDViewController::didRotateFromInterfaceOrientation(fromOrientation);
  if (QVSystemVersionAtLeast8_0() || !isViewLoaded()) return;
  if (!noteViewTransitionInProgress()) layout(QVStatusBarIsPortrait());
}

void EDAVViewController_iPhone::viewWillTransitionToSizeWithTransitionCoordinator(
    const CGSize &size, const std::shared_ptr<UIViewControllerTransitionCoordinator> &coordinator) {
  EDAVViewController::viewWillTransitionToSizeWithTransitionCoordinator(size, coordinator);
  if (!isViewLoaded()) return;
  const bool portrait = size.height - size.width > std::numeric_limits<float>::epsilon();
  UIView::beginAnimations(QStringLiteral("size_transition"), nullptr);
  UIView::setAnimationDuration(0.2);
  CGRect frame = view()->frame();
  frame.size = size;
  view()->setFrame(frame);
  layout(portrait);
  if (const auto video = engine() ? engine()->videoView() : nullptr) video->layout(portrait);
  mediaControlButtons();
  if (!portrait && notePadVisible()) expandNoteView();
  UIView::commitAnimations();
}

// MARK: - Notes pane

const std::shared_ptr<EDAVNotepadViewController_iPhone> &EDAVViewController_iPhone::notePadVC() {
  if (!m_notePadVC) {
    m_notePadVC = std::make_shared<EDAVNotepadViewController_iPhone>();
    m_notePadVC->setManagedObjectContext(managedObjectContext());
    m_notePadVC->setOptions(options());
    // The pane follows the screen's size as it turns.
    m_notePadVC->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addChildViewController(m_notePadVC);
    m_notePadVC->didMoveToParentViewController(selfPtr());
  }
  return m_notePadVC;
}

bool EDAVViewController_iPhone::notePadVisible() const {
  return m_notePadVC && m_notePadVC->isViewLoaded() && m_notePadVC->view()->superview() != nullptr;
}

void EDAVViewController_iPhone::onBookmark() { showNotesView(!notePadVisible(), true); }

void EDAVViewController_iPhone::onSplitNote() {
  if (QVStatusBarIsPortrait()) showNotesView(true, true);
}

void EDAVViewController_iPhone::onExpandNote() { expandNoteView(); }

void EDAVViewController_iPhone::showNotesView(bool open, bool animated) {
  if (noteViewTransitionInProgress()) return;
  const CGRect b = view()->bounds();
  const CGFloat w = b.size.width, h = b.size.height;
  setShowingNoteView(open);
  btnBookmark()->setSelected(open);
  setNotesButtonState(open);
  showControls();
  const std::weak_ptr<EDAVViewController_iPhone> weak = phoneSelf();
  if (open) {
    const auto pad = notePadVC();
    if (notePadVisible()) {
      view()->insertSubviewAtIndex(fullscreenView(), 0);
    } else {
      pad->view()->setFrame(CGRectMake(0, h, w, h * 0.5));
      view()->addSubview(pad->view());
    }
    pad->noteNavigationController()->popToRootViewControllerAnimated(animated);
    if (animated) {
      UIView::beginAnimations(QStringLiteral("notesSlideIn"), nullptr);
      UIView::setAnimationDuration(0.3);
      UIView::setAnimationDelegate(std::weak_ptr<void>(selfPtr()));
      UIView::setAnimationDidStopSelector([weak](const QString &, bool, void *) {
        if (const auto screen = weak.lock()) screen->noteViewSlideInAnimationDidStop();
      });
      labelArtistAlbum()->layer()->setOpacity(0);
      labelName()->layer()->setOpacity(0);
    }
    const auto results = fetchedResultsController();
    if (!results || results->fetchedObjects().empty()) {
      pad->noteListViewController()->takeNote(nullptr);
      expandNoteView();
    } else if (QVStatusBarIsPortrait()) {
      splitNoteView();
    } else {
      expandNoteView();
    }
    NSUserDefaults::standardUserDefaults()->setBool(true, EDAVShowNotesInNowPlayingKey);
  } else {
    UIView::animateWithDuration(0.2, [weak] {
      const auto screen = weak.lock();
      if (!screen) return;
      screen->m_alternateTransportControls->layer()->setOpacity(0);
      screen->showAlternateTransportControls(false);
    });
    if (animated) {
      UIView::beginAnimations(QStringLiteral("notesSlideOut"), nullptr);
      UIView::setAnimationDuration(0.3);
      UIView::setAnimationDelegate(std::weak_ptr<void>(selfPtr()));
      UIView::setAnimationDidStopSelector([weak](const QString &, bool, void *) {
        if (const auto screen = weak.lock()) screen->noteViewSlideOutAnimationDidStop();
      });
    }
    view()->insertSubviewAtIndex(fullscreenView(), 0);
    if (m_notePadVC && m_notePadVC->isViewLoaded()) {
      CGRect f = m_notePadVC->view()->frame();
      f.origin.y = h;
      m_notePadVC->view()->setFrame(f);
    }
    fullscreenView()->setFrame(b);
    NSUserDefaults::standardUserDefaults()->setBool(false, EDAVShowNotesInNowPlayingKey);
  }
  setNoteViewTransitionInProgress(animated);
  layout(QVStatusBarIsPortrait());
  if (animated)
    UIView::commitAnimations();
  else if (open)
    noteViewSlideInAnimationDidStop();
  else
    noteViewSlideOutAnimationDidStop();
}

void EDAVViewController_iPhone::splitNoteView() {
  const CGRect b = view()->bounds();
  fullscreenView()->setFrame(CGRectMake(0, 0, b.size.width, b.size.height * 0.5));
  notePadVC()->view()->setFrame(CGRectMake(0, b.size.height * 0.5, b.size.width, b.size.height * 0.5));
  m_alternateTransportControls->layer()->setOpacity(1);
  showAlternateTransportControls(true);
  notePadVC()->updateDoneButton();
}

void EDAVViewController_iPhone::noteViewSlideInAnimationDidStop() {
  labelArtistAlbum()->layer()->setOpacity(0);
  labelName()->layer()->setOpacity(0);
  setNoteViewTransitionInProgress(false);
}

void EDAVViewController_iPhone::noteViewSlideOutAnimationDidStop() {
  const std::weak_ptr<EDAVViewController_iPhone> weak = phoneSelf();
  UIView::animateWithDuration(0.3, [weak] {
    if (const auto screen = weak.lock()) {
      screen->labelArtistAlbum()->layer()->setOpacity(1);
      screen->labelName()->layer()->setOpacity(1);
    }
  });
  if (m_notePadVC && m_notePadVC->isViewLoaded()) m_notePadVC->view()->removeFromSuperview();
  setNoteViewTransitionInProgress(false);
  layout(QVStatusBarIsPortrait());
}

void EDAVViewController_iPhone::expandNoteView() {
  if (!m_notePadVC || !m_notePadVC->isViewLoaded()) return;
  const CGRect b = view()->bounds();
  const std::weak_ptr<EDAVViewController_iPhone> weak = phoneSelf();
  UIView::animateWithDuration(
      0.3,
      [weak, b] {
        const auto screen = weak.lock();
        if (!screen) return;
        screen->m_notePadVC->view()->setFrame(CGRectMake(0, 20, b.size.width, b.size.height - 20));
        screen->m_notePadVC->updateDoneButton();
      },
      [weak](bool finished) {
        const auto screen = weak.lock();
        if (!screen || !finished) return;
        screen->fullscreenView()->removeFromSuperview();
        screen->setNoteViewTransitionInProgress(false);
      });
}

void EDAVViewController_iPhone::updateNoteTime() {
  if (m_notePadVC && m_notePadVC->isVisible() && engine())
    m_notePadVC->noteListViewController()->scrollToTime(engine()->currentTime());
}

void EDAVViewController_iPhone::playerCurrentItemEnded(QVAVPlayer *player) {
  if (notePadVisible() && player && asset()) {
    // The notes stay open: the material is loaded again (a fresh asset, as the engine keeps a URL
    // it already holds).
    player->setAsset(AVURLAsset::URLAssetWithURL(asset()->url()));
    return;
  }
  onBack();
}

// MARK: - The alternate panel

std::shared_ptr<UITapGestureRecognizer> EDAVViewController_iPhone::alternateRewindButtonTapRecognizer() const {
  return m_alternateSeekGestures ? m_alternateSeekGestures->previousTap() : nullptr;
}
std::shared_ptr<UITapGestureRecognizer> EDAVViewController_iPhone::alternateForwardButtonTapRecognizer() const {
  return m_alternateSeekGestures ? m_alternateSeekGestures->nextTap() : nullptr;
}
std::shared_ptr<UILongPressGestureRecognizer> EDAVViewController_iPhone::alternateRewindButtonHoldRecognizer() const {
  return m_alternateSeekGestures ? m_alternateSeekGestures->previousHold() : nullptr;
}
std::shared_ptr<UILongPressGestureRecognizer> EDAVViewController_iPhone::alternateForwardButtonHoldRecognizer() const {
  return m_alternateSeekGestures ? m_alternateSeekGestures->nextHold() : nullptr;
}

// An overlay call site.
void EDAVViewController_iPhone::showAlternateTransportControls(bool show) {
  NSOverlayDispatch<void(bool)>(
      *this, NS_SELECTOR("showAlternateTransportControls:"),
      [this](bool shown) {
        CGRect f = m_alternateTransportControls->frame();
        const CGFloat h = view()->bounds().size.height;
        m_alternateTransportControls->setAlpha(shown ? 1 : 0);
        f.origin.y = shown ? h * 0.5 - f.size.height + 4 : h - f.size.height;
        m_alternateTransportControls->setFrame(f);
        if (shown) view()->addSubview(m_alternateTransportControls);
      },
      show);
}

void EDAVViewController_iPhone::alternateRewindButtonTapped() {
  if (engine()) engine()->setCurrentTime(0);
}

void EDAVViewController_iPhone::alternateForwardButtonTapped() {
  if (!engine()) return;
  const double end = engine()->duration() - 1;
  if (end <= 0) return;
  engine()->setCurrentTime(end);
  engine()->pause();
}

void EDAVViewController_iPhone::alternateRewindButtonHeld(const UIGestureRecognizerPtr &recognizer) {
  buttonHeld(recognizer, m_alternatePrevButton, false);
}

void EDAVViewController_iPhone::alternateForwardButtonHeld(const UIGestureRecognizerPtr &recognizer) {
  buttonHeld(recognizer, m_alternateNextButton, true);
}

bool EDAVViewController_iPhone::shouldRecognizeSimultaneouslyWithGestureRecognizer(const UIGestureRecognizerPtr &recognizer,
                                                                                   const UIGestureRecognizerPtr &other) {
  return (m_alternateSeekGestures && m_alternateSeekGestures->simultaneous(recognizer, other)) ||
         EDAVViewController::shouldRecognizeSimultaneouslyWithGestureRecognizer(recognizer, other);
}
