#include "Controllers/Player/EDAVViewController.h"

#include "Controllers/Player/EDAVNoteViewController.h"
#include "Controllers/Player/EDAVSeekGestures.h"
#include "Controllers/Player/EDSkipButtons.h"
#include "Controllers/Player/EDVolumeView.h"
#include "UIKit/UINavigationController.h"
#include "ViewControllers/QVBackdropContentViewController.h"
#include "ViewControllers/QVSubtitlesViewController.h"
#include "AssetsEngine/AEAnnotation.h"
#include "AssetsEngine/AEAnnotationMergingContext.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Views/QVNowPlayingBackButton.h"
#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSString.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/dispatch.h"
#include "Runtime/QVRegisteredHook.h"
#include "Text/NSString+QVAdditions.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UILongPressGestureRecognizer.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UIViewControllerTransitioning.h"
#include "UIKit/_UIBackdropView.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include <cmath>

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDAVViewController, {"_btnPlay", [](const EDAVViewController &o) { return o.btnPlay(); }},
                 {"_btnNext", [](const EDAVViewController &o) { return o.btnNext(); }},
                 {"_btnPrev", [](const EDAVViewController &o) { return o.btnPrev(); }},
                 {"_btn2xRate", [](const EDAVViewController &o) { return o.btn2xRate(); }},
                 {"_btnBookmark", [](const EDAVViewController &o) { return o.btnBookmark(); }},
                 {"subtitles", [](const EDAVViewController &o) { return o.subtitles(); }},
                 {"_btnRelaycast", [](const EDAVViewController &o) { return o.btnRelaycast(); }},
                 {"_btnSkipback", [](const EDAVViewController &o) { return o.btnSkipback(); }},
                 {"_progressSlider", [](const EDAVViewController &o) { return o.progressSlider(); }},
                 {"_scrubberSlider", [](const EDAVViewController &o) { return o.scrubberSlider(); }},
                 {"_scrubberSliderThumb", [](const EDAVViewController &o) { return o.scrubberSliderThumb(); }},
                 {"_labelTimeElapsed", [](const EDAVViewController &o) { return o.labelTimeElapsed(); }},
                 {"_labelTimeLeft", [](const EDAVViewController &o) { return o.labelTimeLeft(); }},
                 {"_playbackRate", [](const EDAVViewController &o) { return o.playbackRate(); }},
                 {"backButton", [](const EDAVViewController &o) { return o.backButton(); }},
                 {"fetchedResultsController", [](const EDAVViewController &o) {
                    return const_cast<EDAVViewController &>(o).fetchedResultsController();
                  }});

namespace {
QVRegisteredHook<EDAVViewControllerPtr(const std::shared_ptr<AEAsset> &, const QVariantMap &)> &
EDAVViewController_maker() {
  static QVRegisteredHook<EDAVViewControllerPtr(const std::shared_ptr<AEAsset> &, const QVariantMap &)> hook(
      QStringLiteral("EDAVViewController: no tablet player screen registered; audio and video do not open"));
  return hook;
}

const QString kHandleTap = QStringLiteral("handleTap:");
const QString kHandleDoubleTap = QStringLiteral("handleDoubleTap:");

CGRect EDAVViewController_rounded(const CGRect &r) {
  return CGRectMake(std::round(r.origin.x), std::round(r.origin.y), std::round(r.size.width),
                    std::round(r.size.height));
}

UILabelPtr EDAVViewController_label(const CGRect &frame, CGFloat size, bool bold) {
  auto label = std::make_shared<UILabel>(frame);
  label->setFont(bold ? UIFont::boldSystemFontOfSize(size) : UIFont::systemFontOfSize(size));
  label->setTextColor(UIColor::whiteColor());
  label->setBackgroundColor(nullptr);
  label->setOpaque(false);
  label->setTextAlignment(NSTextAlignmentCenter);
  return label;
}

UIButtonPtr EDAVViewController_button(const CGRect &frame, const QString &image) {
  auto button = std::make_shared<UIButton>(frame);
  if (!image.isEmpty()) button->setImageForState(UIImage::imageNamed(image), UIControlStateNormal);
  return button;
}

UIImagePtr EDAVViewController_stretchable(const QString &name, NSInteger caps) {
  const UIImagePtr image = UIImage::imageNamed(name);
  return image ? image->stretchableImageWithLeftCapWidth(caps, caps) : nullptr;
}

// The speed button's images by speed index.
QString EDAVViewController_speedImage(int speed, bool highlighted) {
  static const char *const names[] = {"1", "05", "15", "2", "125"};
  const char *suffix = speed >= 1 && speed <= 4 ? names[speed] : names[0];
  return (highlighted ? QStringLiteral("av_speed_white") : QStringLiteral("av_speed")) + QLatin1String(suffix);
}
} // namespace

EDAVViewControllerPtr EDAVViewController::make(const std::shared_ptr<AEAsset> &asset, const QVariantMap &options) {
  const auto maker = EDAVViewController_maker().get();
  return maker ? maker(asset, options) : nullptr;
}

void EDAVViewController::setMaker(Maker maker) { EDAVViewController_maker().set(std::move(maker)); }

EDAVViewControllerPtr EDAVViewController::create(const std::shared_ptr<AEAsset> &asset, const QVariantMap &options) {
  EDAVViewControllerPtr screen(new EDAVViewController(asset, options));
  screen->initWithAssetOptions();
  return screen;
}

EDAVViewController::EDAVViewController() = default;

EDAVViewController::EDAVViewController(std::shared_ptr<AEAsset> asset, QVariantMap options)
    : m_asset(std::move(asset)), m_options(std::move(options)) {}

EDAVViewControllerPtr EDAVViewController::selfPtr() {
  return std::static_pointer_cast<EDAVViewController>(shared_from_this());
}

void EDAVViewController::initWithAssetOptions() {
  m_engine = QVAVPlayer::sharedPlayer();
  if (!m_engine || !m_asset) return;
  if (const auto video = m_engine->videoView())
    video->setCustomRelaycastTVImage(UIImage::imageNamed(QStringLiteral("av_relaycast_screen")));
  const NSURL url = m_asset->url();
  const bool sameMaterial = m_engine->assetURL() == url;
  // A new material opens without the notes pane.
  if (!sameMaterial) NSUserDefaults::standardUserDefaults()->setBool(false, EDAVShowNotesInNowPlayingKey);
  const bool hasStart = m_options.contains(QStringLiteral("start"));
  const double start = m_options.value(QStringLiteral("start")).toDouble();
  const double end = m_options.value(QStringLiteral("end")).toDouble();
  const bool restart = m_options.value(QStringLiteral("restart")).toBool();
  if (sameMaterial && restart && hasStart) {
    m_engine->setCurrentTime(start);
  } else {
    // The engine ignores a URL it already holds, so a loaded material keeps its position.
    m_engine->setAssetURLWithStartTime(url, hasStart ? start : 0);
    m_engine->setEndTime(end);
  }
  m_engine->setUseFullExternalScreen(true);
  m_playbackRate = m_engine->playbackSpeed();
  m_item = m_engine->asset();
  if (makesNotesMode()) {
    m_noteVC = EDAVNoteViewController::make(m_options, managedObjectContext());
    addChildViewController(m_noteVC);
  }
}

// An overlay call site: the accessibility overlay drops its observers before the rest.
EDAVViewController::~EDAVViewController() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("dealloc"), [this] {
    if (m_engine && m_engine->delegate().get() == static_cast<QVAVPlayerDelegate *>(this))
      m_engine->setDelegate(std::weak_ptr<QVAVPlayerDelegate>());
    if (m_dismissTimer) m_dismissTimer->invalidate();
    if (m_scrubberTimer) m_scrubberTimer->invalidate();
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    for (const auto &token : m_annotationsMOCNotificationObservers)
      NSNotificationCenter::defaultCenter()->removeObserver(token);
  });
}

// MARK: - Viewer

void EDAVViewController::open(bool animated) {
  if (const auto delegate = m_delegate.lock())
    delegate->assetViewControllerWillOpen(std::static_pointer_cast<UIViewController>(shared_from_this()), animated);
}

void EDAVViewController::openToLocation(const QVariant &, bool animated) { open(animated); }

void EDAVViewController::close(bool animated) {
  if (const auto delegate = m_delegate.lock())
    delegate->assetViewControllerWillClose(std::static_pointer_cast<UIViewController>(shared_from_this()), animated);
}

void EDAVViewController::onBack() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("onBack:"), [&] {
    const auto delegate = m_delegate.lock();
    if (!delegate) return;
    if (!m_viewAppeared) {
      m_pendingClose = true;
      return;
    }
    m_pendingClose = false;
    if (m_engine) m_engine->setUseFullExternalScreen(false);
    delegate->assetViewControllerRequestClose(std::static_pointer_cast<UIViewController>(shared_from_this()));
  });
}

bool EDAVViewController::isVideo() const {
  if (m_options.contains(QStringLiteral("isVideo"))) return m_options.value(QStringLiteral("isVideo")).toBool();
  return m_engine && m_engine->isVideo();
}

// MARK: - Views

void EDAVViewController::loadView() {
  const CGRect screen = UIScreen::mainScreen()->bounds();
  auto root = std::make_shared<UIView>(screen);
  root->setBackgroundColor(UIColor::blackColor());
  setView(root);
  buildViews();
}

// The views an interface file would hold, at the frames the layout then adjusts.
void EDAVViewController::buildViews() {
  const CGRect b = view()->bounds();
  const CGFloat w = b.size.width, h = b.size.height;
  constexpr NSUInteger flexible = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;

  m_fullscreenView = std::make_shared<UIImageView>(b);
  m_fullscreenView->setAutoresizingMask(flexible);
  m_fullscreenView->setUserInteractionEnabled(true);
  m_fullscreenView->setBackgroundColor(UIColor::blackColor());
  view()->addSubview(m_fullscreenView);

  m_audioView = std::make_shared<UIView>(b);
  m_audioView->setAutoresizingMask(flexible);
  m_backgroundView = std::make_shared<UIImageView>(b);
  m_backgroundView->setAutoresizingMask(flexible);
  m_backgroundView->setContentMode(UIViewContentModeScaleAspectFill);
  m_backgroundView->setClipsToBounds(true);
  m_audioView->addSubview(m_backgroundView);
  m_imageControl = std::make_shared<QVImageControl>();
  m_imageControl->setShowStroke(true);
  m_artworkView = m_imageControl->view();
  m_artworkView->setFrame(CGRectMake(0, 0, 420, 420));
  m_artworkView->setOpaque(false);
  m_artworkView->setBackgroundColor(UIColor::clearColor());
  m_artworkView->setUserInteractionEnabled(false);
  m_artworkView->setAutoresizingMask(UIViewAutoresizingNone);
  m_labelName = EDAVViewController_label(CGRectMake(0, 0, 600, 29), 24, true);
  m_labelArtistAlbum = EDAVViewController_label(CGRectMake(0, 0, 600, 34), 18, false);
  m_fullscreenView->addSubview(m_audioView);

  m_gestureOverlay = std::make_shared<UIView>(b);
  m_gestureOverlay->setAutoresizingMask(flexible);
  m_fullscreenView->addSubview(m_gestureOverlay);

  // The bar: loading and scrubbing parts, the three sliders, the time labels, the notes switch.
  m_navBar = std::make_shared<UIView>(CGRectMake(0, 0, w, 55));
  m_navBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  m_navBar->setClipsToBounds(true);
  m_loadingView = std::make_shared<UIView>(CGRectMake(0, 0, w, 55));
  m_loadingView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  m_labelLoading = EDAVViewController_label(CGRectMake(0, 17, w, 21), 15, true);
  m_labelLoading->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  m_loadingView->addSubview(m_labelLoading);
  m_navBar->addSubview(m_loadingView);
  m_fineScrubView = std::make_shared<UIView>(CGRectMake(0, 52, w, 36));
  m_fineScrubView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  m_labelScrubSpeed = EDAVViewController_label(CGRectMake(0, 0, w, 18), 13, true);
  m_labelScrubSpeed->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  m_labelScrubInstructions = EDAVViewController_label(CGRectMake(0, 18, w, 16), 11, false);
  m_labelScrubInstructions->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  m_fineScrubView->addSubview(m_labelScrubSpeed);
  m_fineScrubView->addSubview(m_labelScrubInstructions);
  m_navBar->addSubview(m_fineScrubView);
  const CGRect track = CGRectMake(std::round((w - 560) / 2), 12, 560, 23);
  m_progressSlider = std::make_shared<QVCustomSlider>(track);
  m_scrubberSlider = std::make_shared<QVCustomSlider>(track);
  m_scrubberSlider->setUserInteractionEnabled(false);
  m_progressSlider->setUserInteractionEnabled(false);
  // The markers are placed in the thumb slider's space, and a tap on it finds them there.
  m_bookmarkView = std::make_shared<UIView>(track);
  m_bookmarkView->setUserInteractionEnabled(false);
  m_scrubberSliderThumb = std::make_shared<QVCustomSlider>(track);
  m_scrubberSliderThumb->setType(1);
  m_navBar->addSubview(m_progressSlider);
  m_navBar->addSubview(m_scrubberSlider);
  m_navBar->addSubview(m_bookmarkView);
  m_navBar->addSubview(m_scrubberSliderThumb);
  m_labelTimeElapsed = EDAVViewController_label(CGRectMake(track.origin.x - 60, 10, 56, 21), 14, false);
  m_labelTimeElapsed->setTextAlignment(NSTextAlignmentRight);
  m_labelTimeLeft = EDAVViewController_label(CGRectMake(CGRectGetMaxX(track) + 4, 10, 56, 21), 14, false);
  m_labelTimeLeft->setTextAlignment(NSTextAlignmentLeft);
  m_navBar->addSubview(m_labelTimeElapsed);
  m_navBar->addSubview(m_labelTimeLeft);
  m_btnBookmark = EDAVViewController_button(CGRectMake(w - 59, 5, 44, 30), QString());
  m_btnBookmark->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  m_navBar->addSubview(m_btnBookmark);
  m_fullscreenView->addSubview(m_navBar);

  // The transport panel: the button row, the speed and captions buttons.
  m_transportControls = std::make_shared<UIView>(CGRectMake(0, h - 96, w, 96));
  m_transportButtons = std::make_shared<UIView>(CGRectMake(0, 0, 310, 54));
  m_btnPrev = EDAVViewController_button(CGRectMake(0, 5, 44, 44), QStringLiteral("av_rev"));
  m_btnSkipback = EDSkipBackButton::make(CGRectMake(0, 5, 40, 40));
  m_btnPlay = EDAVViewController_button(CGRectMake(0, 5, 44, 44), QString());
  // The shared play mark is a template: white on the dark panel.
  const auto templated = [](const QString &name) {
    const UIImagePtr image = UIImage::imageNamed(name);
    return image ? image->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate) : nullptr;
  };
  m_btnPlay->setTintColor(UIColor::whiteColor());
  m_btnPlay->setImageForState(templated(QStringLiteral("av_play")), UIControlStateNormal);
  m_btnPlay->setImageForState(templated(QStringLiteral("av_pause")), UIControlStateHighlighted);
  m_btnPlay->setImageForState(templated(QStringLiteral("av_pause")), UIControlStateSelected);
  m_skipForwardButton = EDSkipForwardButton::make(CGRectMake(0, 5, 40, 40));
  m_btnNext = EDAVViewController_button(CGRectMake(0, 5, 44, 44), QStringLiteral("av_fwd"));
  for (const UIViewPtr &button : std::initializer_list<UIViewPtr>{m_btnPrev, m_btnSkipback, m_btnPlay,
                                                                  m_skipForwardButton, m_btnNext})
    m_transportButtons->addSubview(button);
  m_transportControls->addSubview(m_transportButtons);
  m_btn2xRate = EDAVViewController_button(CGRectMake(w - 79, 52, 44, 30), QString());
  m_captionsButton = EDAVViewController_button(CGRectMake(w - 79, 52, 44, 30), QStringLiteral("av_captions"));
  m_subtitles = m_captionsButton;
  m_transportControls->addSubview(m_btn2xRate);
  m_transportControls->addSubview(m_captionsButton);
  // The route button, at the panel's right end; shown only while wireless routes can be picked.
  m_btnRelaycast = EDVolumeView::create(CGRectMake(w - 54, 52, 34, 30));
  m_btnRelaycast->setShowsVolumeSlider(false);
  m_btnRelaycast->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  m_btnRelaycast->setHidden(!MPAudioDeviceController::wirelessRoutesAvailable());
  m_transportControls->addSubview(m_btnRelaycast);
  m_volumeSlider = std::make_shared<MPVolumeView>(CGRectMake(35, 22, 180, 30));
  m_volumeSlider->setShowsRouteButton(false);
  m_transportControls->addSubview(m_volumeSlider);
  m_fullscreenView->addSubview(m_transportControls);

  m_backButton = QVNowPlayingBackButton::button();
}

void EDAVViewController::configureSliders(double d) {
  const UIImagePtr blank = EDAVViewController_stretchable(QStringLiteral("ScrubtrackBlank"), 6);
  m_scrubberSliderThumb->setOffset(CGPointMake(10, 1));
  m_scrubberSliderThumb->setValue(0);
  m_scrubberSliderThumb->setMinimumTrackImageForState(blank, UIControlStateNormal);
  m_scrubberSliderThumb->setMaximumTrackImageForState(blank, UIControlStateNormal);
  if (d > 0) m_scrubberSliderThumb->setMaximumValue(float(d));
  m_scrubberSliderThumb->setFineScrubbing(true);
  m_scrubberSliderThumb->setDelegate(std::static_pointer_cast<QVCustomSliderDelegate>(selfPtr()));

  m_scrubberSlider->setValue(0);
  m_scrubberSlider->setThumb(UIImage::imageNamed(QStringLiteral("UIScrubberKnobBlank")));
  m_scrubberSlider->setMaximumTrackImageForState(blank, UIControlStateNormal);
  m_scrubberSlider->setMinimumTrackImageForState(
      EDAVViewController_stretchable(QStringLiteral("ferrox-scrubtrack-fill"), 6), UIControlStateNormal);
  if (d > 0) m_scrubberSlider->setMaximumValue(float(d));

  m_progressSlider->setFineScrubbing(false);
  m_progressSlider->setValue(0);
  m_progressSlider->setThumbImageForState(UIImage::imageNamed(QStringLiteral("ScrubtrackBlank")), UIControlStateNormal);
  m_progressSlider->setMaximumTrackImageForState(
      EDAVViewController_stretchable(QStringLiteral("ferrox-scrubtrack"), 6), UIControlStateNormal);
  m_progressSlider->setMinimumTrackImageForState(
      EDAVViewController_stretchable(QStringLiteral("ferrox-scrubtrack-fill-buffer"), 6), UIControlStateNormal);
  if (d > 0) m_progressSlider->setMaximumValue(float(d));

  m_btn2xRate->setBackgroundImageForState(
      EDAVViewController_stretchable(QStringLiteral("UINavigationBarBlackOpaqueButton"), 4), UIControlStateNormal);
  m_btn2xRate->setBackgroundImageForState(
      EDAVViewController_stretchable(QStringLiteral("UINavigationBarBlackButtonPressed"), 4),
      UIControlStateHighlighted);
}

void EDAVViewController::installRecognizers() {
  const auto self = std::static_pointer_cast<UIActionTarget>(selfPtr());
  m_doubleTap = std::make_shared<UITapGestureRecognizer>(self, kHandleDoubleTap);
  m_doubleTap->setNumberOfTapsRequired(2);
  m_doubleTap->setCancelsTouchesInView(false);
  m_tap = std::make_shared<UITapGestureRecognizer>(self, kHandleTap);
  m_tap->setCancelsTouchesInView(false);
  m_tap->requireGestureRecognizerToFail(m_doubleTap);
  m_gestureOverlay->addGestureRecognizer(m_doubleTap);
  m_gestureOverlay->addGestureRecognizer(m_tap);
}

void EDAVViewController::viewDidLoad() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("viewDidLoad"), [&] {
    EDViewController::viewDidLoad();
    view()->setAutoresizingMask(0);
    if (m_engine) m_engine->setDelegate(std::static_pointer_cast<QVAVPlayerDelegate>(selfPtr()));
    const double duration = m_engine ? m_engine->duration() : 0;
    updateCaptionsButton();
    configureSliders(duration);

    const CGRect back = m_backButton->frame();
    m_backButton->setFrame(
        CGRectMake(5, back.origin.y + (QVDeviceIsPadIdiom() ? 0 : 13), back.size.width, back.size.height));
    const auto self = selfPtr();
    m_backButton->addTargetActionForControlEvents(self, QStringLiteral("onBack:"), &EDAVViewController::onBack,
                                                  UIControlEventTouchUpInside);
    m_navBar->addSubview(m_backButton);
    m_btnPlay->addTargetActionForControlEvents(self, QStringLiteral("onPlay:"), &EDAVViewController::onPlay,
                                               UIControlEventTouchUpInside);
    m_btnSkipback->addTargetActionForControlEvents(self, QStringLiteral("onSkipback:"), &EDAVViewController::onSkipback,
                                                   UIControlEventTouchUpInside);
    m_skipForwardButton->addTargetActionForControlEvents(
        self, QStringLiteral("onSkipForward:"), &EDAVViewController::onSkipForward, UIControlEventTouchUpInside);
    m_scrubberSliderThumb->addTargetActionForControlEvents(self, QStringLiteral("onScrubber:"),
                                                           &EDAVViewController::onScrubber, UIControlEventValueChanged);
    m_captionsButton->addTargetActionForControlEvents(
        self, QStringLiteral("onClosedCaption:"), &EDAVViewController::onClosedCaption, UIControlEventTouchUpInside);
    m_btn2xRate->addTargetActionForControlEvents(self, QStringLiteral("onPlaybackRate:"),
                                                 &EDAVViewController::onPlaybackRate, UIControlEventTouchUpInside);
    setNotesButtonState(false);
    m_btnBookmark->addTargetActionForControlEvents(self, QStringLiteral("onBookmark:"), &EDAVViewController::onBookmark,
                                                   UIControlEventTouchUpInside);
    if (m_options.value(QStringLiteral("assetID")).toString().isEmpty()) {
      // The store takes no note without the material's asset ID.
      NSLog(QStringLiteral("No notes for this material: it has no asset ID."));
      m_btnBookmark->setEnabled(false);
    }
    if (m_options.value(QStringLiteral("isLegacy")).toBool()) {
      m_btnBookmark->setHidden(true);
      mediaControlButtons();
    }
    installRecognizers();
    m_btnSkipback->setEnabled(true);
    setMediaType(isVideo());
    updateInfo();
    updateEnable();
    m_labelLoading->setText(NSLocalizedString(QStringLiteral("LOADING")));
    m_labelScrubSpeed->setText(NSLocalizedString(QStringLiteral("Full_Speed_Scrubbing")));
    m_labelScrubInstructions->setText(NSLocalizedString(QStringLiteral("SCRUB_INSTRUCTIONS")));
    setupValdoriaUI();
    m_btnNext->setImageForState(UIImage::imageNamed(QStringLiteral("av_fwd_selected")), UIControlStateSelected);
    m_btnPrev->setImageForState(UIImage::imageNamed(QStringLiteral("av_rev_selected")), UIControlStateSelected);

    m_seekGestures = std::make_unique<EDAVSeekGestures>();
    m_seekGestures->install(m_btnPrev, m_btnNext, std::static_pointer_cast<UIActionTarget>(self),
                            std::static_pointer_cast<UIGestureRecognizerDelegate>(self));
  });
}

// MARK: - Presentation

void EDAVViewController::updateInfo() {
  m_labelName->setText(m_options.value(QStringLiteral("title")).toString());
  m_labelArtistAlbum->setText(m_options.contains(QStringLiteral("artist"))
                                  ? m_options.value(QStringLiteral("artist")).toString()
                                  : m_options.value(QStringLiteral("album")).toString());
  m_imageControl->setValue(m_options.value(QStringLiteral("artwork")));
  QVariantMap metaData;
  const auto put = [&](const QString &option, const QString &key) {
    if (m_options.contains(option)) metaData.insert(key, m_options.value(option));
  };
  put(QStringLiteral("title"), QVAVPlayerMetaData_Title);
  put(QStringLiteral("artist"), QVAVPlayerMetaData_Artist);
  put(QStringLiteral("album"), QVAVPlayerMetaData_Album);
  put(QStringLiteral("artwork"), QVAVPlayerMetaData_Artwork);
  if (m_engine) m_engine->setMetaData(metaData);
  applyBackdropViewForAudio();
}

void EDAVViewController::applyBackdropViewForAudio() {
  const UIViewPtr backdrop = backdropView(m_audioView->frame());
  m_backgroundView->setImage(m_imageControl->image());
  m_audioView->insertSubviewAboveSubview(backdrop, m_backgroundView);
  m_audioView->insertSubviewAboveSubview(m_artworkView, backdrop);
  m_audioView->insertSubviewAboveSubview(m_labelName, m_artworkView);
  m_audioView->insertSubviewAboveSubview(m_labelArtistAlbum, m_labelName);
}

UIViewPtr EDAVViewController::backdropView(const CGRect &frame) {
  auto backdrop = std::make_shared<_UIBackdropView>(frame, 2060);
  backdrop->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  backdrop->setUserInteractionEnabled(true);
  return backdrop;
}

void EDAVViewController::setMediaType(bool video) {
  if (video) {
    setupVideoView();
    m_audioView->removeFromSuperview();
  } else {
    if (m_engine && m_engine->videoView()) m_engine->videoView()->removeFromSuperview();
    m_fullscreenView->insertSubviewAtIndex(m_audioView, 0);
  }
}

void EDAVViewController::setupVideoView() {
  const auto video = m_engine ? m_engine->videoView() : nullptr;
  if (!video) return;
  const CGRect b = m_fullscreenView->bounds();
  video->setFrame(CGRectMake(0, 0, b.size.width, b.size.height));
  video->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  m_fullscreenView->insertSubviewBelowSubview(video, m_gestureOverlay);
}

UIImagePtr EDAVViewController::imageWithColorWithHeight(const UIColorPtr &color, CGFloat height) {
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(1, height), false, 0);
  color->setFill();
  UIRectFill(CGRectMake(0, 0, 1, height));
  const UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

void EDAVViewController::setupValdoriaUI() {
  m_scrubberSliderThumb->setThumb(UIImage::imageNamed(QStringLiteral("scrub_handle")));
  m_scrubberSliderThumb->setHighlightedThumb(UIImage::imageNamed(QStringLiteral("scrub_handle")));
  m_scrubberSlider->setOffset(CGPointMake(17, 1));
  const UIViewPtr barBackdrop = backdropView(m_navBar->bounds());
  m_navBar->insertSubviewAtIndex(barBackdrop, 0);
  const CGRect played = m_scrubberSlider->frame();
  // 560 points in the 1024-point bar; the track stretches with the bar and keeps its margins.
  const CGFloat barWidth = m_navBar->bounds().size.width;
  const CGFloat trackWidth = barWidth - 464;
  const CGRect track =
      EDAVViewController_rounded(CGRectMake(232, played.origin.y + 8, trackWidth, played.size.height));
  for (const auto &slider : {m_scrubberSlider, m_progressSlider, m_scrubberSliderThumb}) {
    slider->setFrame(track);
    slider->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  }
  const UIImagePtr dark = imageWithColorWithHeight(UIColor::colorWithWhite(0, 0.5), 10);
  m_scrubberSlider->setMinimumTrackImageForState(imageWithColorWithHeight(UIColor::colorWithWhite(1, 0.9), 10),
                                                 UIControlStateNormal);
  m_progressSlider->setMinimumTrackImageForState(imageWithColorWithHeight(UIColor::colorWithWhite(1, 0.25), 10),
                                                 UIControlStateNormal);
  m_scrubberSlider->setMaximumTrackImageForState(dark, UIControlStateNormal);
  m_progressSlider->setMaximumTrackImageForState(dark, UIControlStateNormal);
  const CGRect marks = m_bookmarkView->frame();
  m_bookmarkView->setFrame(
      EDAVViewController_rounded(CGRectMake(232, marks.origin.y + 8, trackWidth, marks.size.height)));
  m_bookmarkView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  for (const auto &label : {m_labelTimeElapsed, m_labelTimeLeft}) {
    // Light on the dark bar.
    label->setTextColor(UIColor::colorWithWhite(1, 0.7));
    label->setFont(UIFont::systemFontOfSize(14));
  }
  const CGRect elapsed = m_labelTimeElapsed->frame();
  m_labelTimeElapsed->setFrame(EDAVViewController_rounded(
      CGRectMake(232 - elapsed.size.width, elapsed.origin.y + 12, elapsed.size.width, elapsed.size.height)));
  const CGRect left = m_labelTimeLeft->frame();
  m_labelTimeLeft->setFrame(EDAVViewController_rounded(
      CGRectMake(232 + trackWidth, left.origin.y + 12, left.size.width, left.size.height)));
  m_labelTimeLeft->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);

  const CGRect screen = m_fullscreenView->bounds();
  const CGRect panel = m_transportControls->frame();
  m_transportControls->setFrame(EDAVViewController_rounded(
      CGRectMake(0, screen.size.height - panel.size.height, screen.size.width, panel.size.height)));
  m_transportControls->setAutoresizingMask(
      QVSystemVersionAtLeast8_0() ? UIViewAutoresizingFlexibleWidth
                                  : UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth |
                                        UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleTopMargin);
  const UIViewPtr panelBackdrop = backdropView(m_transportControls->bounds());
  m_transportControls->insertSubviewAtIndex(panelBackdrop, 0);

  const CGRect notes = m_btnBookmark->frame();
  m_btnBookmark->setFrame(
      CGRectMake(m_navBar->frame().size.width - notes.size.width - 15, 5, notes.size.width, notes.size.height));
  UIEdgeInsets insets = m_backButton->imageEdgeInsets();
  insets.right = 25;
  m_backButton->setImageEdgeInsets(insets);
  const UIImagePtr chevron = UIImage::imageNamed(QStringLiteral("chevron_back"));
  m_backButton->setTintColor(UIColor::whiteColor());
  m_backButton->setImageForState(chevron ? chevron->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate) : nullptr,
                                 UIControlStateNormal);
  m_backButton->setBackgroundImageForState(nullptr, UIControlStateNormal);
  m_backButton->setBackgroundImageForState(nullptr, UIControlStateHighlighted);

  styleVolumeSlider();
  const CGRect volume = m_volumeSlider->frame();
  minVolumeImage()->setFrame(CGRectMake(CGRectGetMinX(volume) - 15, 22, 20, 20));
  maxVolumeImage()->setFrame(CGRectMake(CGRectGetMaxX(volume) + 5, 22, 20, 20));
  for (const auto &speaker : {minVolumeImage(), maxVolumeImage()}) speaker->layer()->setOpacity(0.35f);

  const CGRect row = m_transportButtons->bounds();
  m_transportButtons->setFrame(
      CGRectMake(std::ceil(screen.size.width / 2 - row.size.width / 2), 0, 310, row.size.height));
  CGFloat x = 0;
  const auto place = [&](const UIButtonPtr &button, CGSize size, bool insets3) {
    button->setFrame(CGRectMake(x, 5, size.width, size.height));
    if (insets3) button->setImageEdgeInsets(UIEdgeInsetsMake(3, 3, 3, 3));
    x += size.width + 24;
  };
  place(m_btnPrev, m_btnPrev->frame().size, true);
  place(m_btnSkipback, m_btnSkipback->frame().size, true);
  m_btnSkipback->setTimeInterval(15);
  place(m_btnPlay, CGSizeMake(44, 44), true);
  place(m_skipForwardButton, CGSizeMake(40, 40), false);
  m_skipForwardButton->setEnabled(true);
  m_skipForwardButton->setTimeInterval(15);
  place(m_btnNext, CGSizeMake(44, 44), false);
  m_btn2xRate->setBackgroundImageForState(nullptr, UIControlStateNormal);
  m_btn2xRate->setBackgroundImageForState(nullptr, UIControlStateHighlighted);
  mediaControlButtons();
}

void EDAVViewController::layout(bool portrait) {
  const UIImagePtr artwork = m_imageControl->image();
  double c = 0;
  if (artwork && artwork->size().height > 0) {
    const double r = artwork->size().width / artwork->size().height;
    if (r > 1) c = (420 - 420 / r) / 2;
  }
  if (QVDeviceIsPadIdiom()) {
    m_backgroundView->setHighlighted(portrait);
    m_artworkView->setFrame(portrait ? CGRectMake(180, 135 + c, 420, 420) : CGRectMake(304, 113 + c, 420, 420));
    m_labelName->setFrame(portrait ? CGRectMake(84, 577, 600, 29) : CGRectMake(60, 550, 904, 29));
    m_labelArtistAlbum->setFrame(portrait ? CGRectMake(84, 612, 600, 34) : CGRectMake(60, 585, 904, 34));
  }
  layoutBookmarks();
  // The panel is laid out again once a sliding notes pane stops.
  if (QVDeviceIsPadIdiom() && !m_noteViewTransitionInProgress) layoutValdoriaControls(portrait);
}

void EDAVViewController::layoutValdoriaControls(bool portrait) {
  if (portrait)
    layoutValdoriaControlsPortrait();
  else
    layoutValdoriaControlsLandscape();
}

void EDAVViewController::layoutValdoriaControlsPortrait() {
  const CGRect b = m_fullscreenView->bounds();
  m_transportControls->setFrame(
      EDAVViewController_rounded(CGRectMake(0, b.size.height - 96, m_transportControls->frame().size.width, 96)));
  const CGRect row = m_transportButtons->frame();
  m_transportButtons->setFrame(EDAVViewController_rounded(
      CGRectMake(m_transportControls->frame().size.width / 2 - row.size.width / 2, 9, row.size.width,
                 row.size.height)));
  for (const UIViewPtr &button : std::initializer_list<UIViewPtr>{m_btn2xRate, m_captionsButton, m_btnRelaycast}) {
    CGRect f = button->frame();
    f.origin.y = 52;
    button->setFrame(EDAVViewController_rounded(f));
  }
  const CGRect notes = m_btnBookmark->frame();
  m_btnBookmark->setFrame(
      CGRectMake(m_navBar->frame().size.width - notes.size.width - 15, 20, notes.size.width, notes.size.height));
  CGRect back = m_backButton->frame();
  back.origin.y = 10;
  m_backButton->setFrame(EDAVViewController_rounded(back));
  CGRect volume = m_volumeSlider->frame();
  volume.origin.y = 65;
  m_volumeSlider->setFrame(volume);
  placeVolumeImages(false);
  mediaControlButtons();
}

void EDAVViewController::layoutValdoriaControlsLandscape() {
  const CGRect b = m_fullscreenView->bounds();
  m_transportControls->setFrame(EDAVViewController_rounded(CGRectMake(0, b.size.height - 86, b.size.width, 64)));
  const CGRect row = m_transportButtons->frame();
  m_transportButtons->setFrame(EDAVViewController_rounded(CGRectMake(
      m_transportControls->frame().size.width / 2 - row.size.width / 2, 5, row.size.width, row.size.height)));
  for (const UIViewPtr &button : std::initializer_list<UIViewPtr>{m_btn2xRate, m_captionsButton, m_btnRelaycast}) {
    CGRect f = button->frame();
    f.origin.y = 8;
    button->setFrame(EDAVViewController_rounded(f));
  }
  CGRect notes = m_btnBookmark->frame();
  notes.origin.y = 20;
  m_btnBookmark->setFrame(EDAVViewController_rounded(notes));
  CGRect back = m_backButton->frame();
  back.origin.y = 10;
  m_backButton->setFrame(EDAVViewController_rounded(back));
  CGRect volume = m_volumeSlider->frame();
  volume.origin = CGPointMake(32, 22);
  m_volumeSlider->setFrame(EDAVViewController_rounded(volume));
  placeVolumeImages(true);
  mediaControlButtons();
}

// The speakers at the slider's ends; 2 points lower before 7.0.3.
void EDAVViewController::placeVolumeImages(bool rounded) {
  const CGRect volume = m_volumeSlider->frame();
  const bool before703 = NSString::compare(UIDevice::currentDevice()->systemVersion(), QStringLiteral("7.0.3"),
                                           NSNumericSearch) == NSOrderedAscending;
  const CGFloat o = before703 ? 2 : 0;
  CGRect low = minVolumeImage()->frame();
  low.origin.y = volume.origin.y + o;
  CGRect high = maxVolumeImage()->frame();
  high.origin = CGPointMake(CGRectGetMaxX(volume) + 5, volume.origin.y + o);
  minVolumeImage()->setFrame(rounded ? EDAVViewController_rounded(low) : low);
  maxVolumeImage()->setFrame(rounded ? EDAVViewController_rounded(high) : high);
}

void EDAVViewController::styleVolumeSlider() {
  m_volumeSlider->setMinimumVolumeSliderImageForState(imageWithColorWithHeight(UIColor::whiteColor(), 3),
                                                      UIControlStateNormal);
  m_volumeSlider->setMaximumVolumeSliderImageForState(imageWithColorWithHeight(UIColor::blackColor(), 3),
                                                      UIControlStateNormal);
  const UIImagePtr knob = UIImage::imageNamed(QStringLiteral("volume_knob"));
  m_volumeSlider->setVolumeThumbImageForState(knob, UIControlStateNormal);
  m_volumeSlider->setVolumeThumbImageForState(knob, UIControlStateHighlighted);
}

const UIImageViewPtr &EDAVViewController::minVolumeImage() {
  if (!m_minVolumeImage) {
    m_minVolumeImage = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("min_volume")));
    m_transportControls->addSubview(m_minVolumeImage);
  }
  return m_minVolumeImage;
}

const UIImageViewPtr &EDAVViewController::maxVolumeImage() {
  if (!m_maxVolumeImage) {
    m_maxVolumeImage = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("max_volume")));
    m_transportControls->addSubview(m_maxVolumeImage);
  }
  return m_maxVolumeImage;
}

void EDAVViewController::mediaControlButtons() {
  // Laid from the right end of the panel to the left, beside the route button while it shows.
  CGRect route = m_btnRelaycast->frame();
  route.origin.x = m_transportControls->frame().size.width - 20 - route.size.width;
  m_btnRelaycast->setFrame(route);
  const CGFloat right = m_btnRelaycast->isHidden() ? CGRectGetMaxX(route) : CGRectGetMinX(route) + 15;
  CGRect speed = m_btn2xRate->frame();
  if (m_captionsButton->isHidden()) {
    speed.origin.x = right - speed.size.width - 15;
  } else {
    CGRect captions = m_captionsButton->frame();
    captions.origin.x = right - captions.size.width - 15;
    m_captionsButton->setFrame(captions);
    speed.origin.x = captions.origin.x - speed.size.width - 15;
  }
  m_btn2xRate->setFrame(speed);
}

void EDAVViewController::viewWillTransitionToSizeWithTransitionCoordinator(
    const CGSize &size, const std::shared_ptr<UIViewControllerTransitionCoordinator> &coordinator) {
  EDViewController::viewWillTransitionToSizeWithTransitionCoordinator(size, coordinator);
  if (!QVDeviceIsPadIdiom() || !isViewLoaded() || !coordinator) return;
  const std::weak_ptr<EDAVViewController> weak = selfPtr();
  coordinator->animateAlongsideTransitionCompletion(
      [weak, size](const UIViewControllerTransitionCoordinatorContextPtr &context) {
        const auto screen = weak.lock();
        if (!screen) return;
        const bool portrait = UIInterfaceOrientationIsPortrait(screen->interfaceOrientation());
        UIView::beginAnimations(QStringLiteral("rotation"), nullptr);
        UIView::setAnimationDuration(context ? context->transitionDuration() : 0);
        screen->view()->setFrame(CGRectMake(0, 0, size.width, size.height));
        screen->layout(portrait);
        if (const auto video = screen->m_engine ? screen->m_engine->videoView() : nullptr) video->layout(portrait);
        UIView::commitAnimations();
        screen->mediaControlButtons();
      },
      [weak](const UIViewControllerTransitionCoordinatorContextPtr &) {
        const auto screen = weak.lock();
        if (screen && !screen->m_noteViewTransitionInProgress) screen->layoutValdoriaControls(QVStatusBarIsPortrait());
      });
}

void EDAVViewController::willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                  double duration) {
  EDViewController::willRotateToInterfaceOrientationDuration(orientation, duration);
  if (QVSystemVersionAtLeast8_0() || !isViewLoaded()) return;
  const bool portrait = UIInterfaceOrientationIsPortrait(orientation);
  UIView::beginAnimations(QStringLiteral("rotation"), nullptr);
  UIView::setAnimationDuration(duration);
  CGRect frame = UIScreen::mainScreen()->bounds();
  if (!portrait) std::swap(frame.size.width, frame.size.height);
  const CGRect bar = UIApplication::sharedApplication()->statusBarFrame();
  frame.size.height -= std::min(bar.size.width, bar.size.height);
  view()->setFrame(frame);
  layout(portrait);
  if (const auto video = m_engine ? m_engine->videoView() : nullptr) video->layout(portrait);
  UIView::commitAnimations();
  mediaControlButtons();
}

void EDAVViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) {
  EDViewController::didRotateFromInterfaceOrientation(fromOrientation);
  if (QVSystemVersionAtLeast8_0() || !isViewLoaded()) return;
  if (!m_noteViewTransitionInProgress) layoutValdoriaControls(QVStatusBarIsPortrait());
}

// MARK: - Appearance

void EDAVViewController::viewWillAppear(bool animated) {
  EDViewController::viewWillAppear(animated);
  (void)view();
  loadSubtitles();
  setNeedsStatusBarAppearanceUpdate();
  view()->setFrame(UIScreen::mainScreen()->bounds());
  const std::weak_ptr<EDAVViewController> weak = selfPtr();
  if (m_scrubberTimer) m_scrubberTimer->invalidate();
  m_scrubberTimer = NSTimer::scheduledTimerWithTimeInterval(1.0, true, [weak](const NSTimerPtr &) {
    if (const auto screen = weak.lock()) screen->updateTime();
  });
  fetchNotes();
  showControls();
  layout(QVStatusBarIsPortrait());
  updateControlStatus();
  if (NSUserDefaults::standardUserDefaults()->boolForKey(EDAVShowNotesInNowPlayingKey)) showNotesView(true, false);
  observe();
}

void EDAVViewController::observe() {
  if (m_observing) return;
  m_observing = true;
  const auto center = NSNotificationCenter::defaultCenter();
  const std::weak_ptr<EDAVViewController> weak = selfPtr();
  center->addObserver(
      this, [weak](const NSNotification &) { if (const auto s = weak.lock()) s->applicationDidEnterBackground(); },
      UIApplicationDidEnterBackgroundNotification);
  center->addObserver(
      this, [weak](const NSNotification &) { if (const auto s = weak.lock()) s->wirelessRoutesChanged(); },
      MPVolumeViewWirelessRoutesAvailableDidChangeNotification);
  center->addObserver(
      this, [weak](const NSNotification &) { if (const auto s = weak.lock()) s->alternateTracksAvailable(); },
      MPAVItemAlternateTracksAvailableNotification);
  center->addObserver(
      this, [weak](const NSNotification &) { if (const auto s = weak.lock()) s->onCloseNote(); },
      EDAVViewControllerCloseNoteNotification);
  center->addObserver(
      this, [weak](const NSNotification &) { if (const auto s = weak.lock()) s->onSplitNote(); },
      EDAVViewControllerSplitNoteNotification);
}

void EDAVViewController::wirelessRoutesChanged() {
  m_btnRelaycast->setHidden(!MPAudioDeviceController::wirelessRoutesAvailable());
  mediaControlButtons();
}

void EDAVViewController::stopObserving() {
  if (!m_observing) return;
  m_observing = false;
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void EDAVViewController::viewDidAppear(bool animated) {
  EDViewController::viewDidAppear(animated);
  m_viewAppeared = true;
  if (m_engine) {
    const auto state = m_engine->state();
    if (state == QVAVPlayer::Stopped || state == QVAVPlayer::None || m_options.value(QStringLiteral("restart")).toBool())
      m_engine->play();
  }
  if (NSUserDefaults::standardUserDefaults()->boolForKey(EDAVShowNotesInNowPlayingKey)) showSnapshot();
  if (m_pendingClose) {
    const std::weak_ptr<EDAVViewController> weak = selfPtr();
    dispatch_async(dispatch_get_main_queue(), [weak] {
      if (const auto screen = weak.lock()) screen->onBack();
    });
  }
}

void EDAVViewController::viewWillDisappear(bool animated) {
  EDViewController::viewWillDisappear(animated);
  setNeedsStatusBarAppearanceUpdate();
  invalidateDismissTimer();
  if (m_btnRelaycast->isShowingActiveOverlays()) m_btnRelaycast->dismissActiveOverlaysAnimated(true);
  dismissPlaybackSpeedMenu();
  close(animated);
}

void EDAVViewController::viewDidDisappear(bool animated) {
  EDViewController::viewDidDisappear(animated);
  m_viewAppeared = false;
  if (m_fetchedResultsController) m_fetchedResultsController->setDelegate(std::weak_ptr<NSFetchedResultsControllerDelegate>());
  if (m_scrubberTimer) m_scrubberTimer->invalidate();
  m_scrubberTimer.reset();
  stopObserving();
}

// MARK: - Transport

void EDAVViewController::onPlay() {
  if (!m_engine) return;
  if (m_btnPlay->isSelected()) {
    invalidateDismissTimer();
    m_engine->pause();
  } else {
    m_engine->play();
  }
}

void EDAVViewController::onSkipback() {
  if (m_engine) m_engine->setCurrentTime(std::max(0.0, m_engine->currentTime() - 15));
}

void EDAVViewController::onSkipForward() {
  if (m_engine) m_engine->setCurrentTime(m_engine->currentTime() + 15);
}

void EDAVViewController::rewindButtonTapped() {
  if (m_engine) m_engine->setCurrentTime(0);
}

void EDAVViewController::forwardButtonTapped() {
  if (!m_engine) return;
  const double duration = m_engine->duration();
  if (duration <= 0) return;
  m_engine->setCurrentTime(duration);
  m_engine->stop();
}

void EDAVViewController::rewindButtonHeld(const UIGestureRecognizerPtr &recognizer) {
  buttonHeld(recognizer, m_btnPrev, false);
}

void EDAVViewController::forwardButtonHeld(const UIGestureRecognizerPtr &recognizer) {
  buttonHeld(recognizer, m_btnNext, true);
}

void EDAVViewController::buttonHeld(const UIGestureRecognizerPtr &recognizer, const UIButtonPtr &button,
                                    bool forward) {
  if (!recognizer) return;
  if (recognizer->state() == UIGestureRecognizerStateBegan) {
    button->setSelected(true);
    invalidateDismissTimer();
    m_playingBeforeHold = m_engine && m_engine->isPlaying();
    if (forward)
      startSeekForward();
    else
      startSeekBackward();
  } else if (recognizer->state() == UIGestureRecognizerStateEnded) {
    button->setSelected(false);
    scheduleDismissTimer();
    stopSeeking();
    // The engine plays when a held seek ends; a paused material stays paused where the hold left it.
    if (!m_playingBeforeHold && m_engine) m_engine->pause();
  }
}

void EDAVViewController::startSeekBackward() {
  if (m_engine) m_engine->startSeek(false);
}

void EDAVViewController::startSeekForward() {
  if (m_engine) m_engine->startSeek(true);
}

void EDAVViewController::stopSeeking() {
  if (m_engine) m_engine->endSeek();
}

void EDAVViewController::handleTap(const UIGestureRecognizerPtr &recognizer) {
  if (!recognizer || recognizer->state() != UIGestureRecognizerStateEnded) return;
  if (m_transportControls->alpha() > 0)
    hideControls(true);
  else
    showControls();
}

void EDAVViewController::handleDoubleTap(const UIGestureRecognizerPtr &recognizer) {
  if (!recognizer || recognizer->state() != UIGestureRecognizerStateEnded || !m_engine) return;
  UIView::beginAnimations(QStringLiteral("scale"), nullptr);
  UIView::setAnimationDuration(0.3);
  m_engine->setScale(m_engine->scale() == 1 ? 0 : 1);
  UIView::commitAnimations();
}

bool EDAVViewController::shouldRecognizeSimultaneouslyWithGestureRecognizer(const UIGestureRecognizerPtr &recognizer,
                                                                            const UIGestureRecognizerPtr &other) {
  return m_seekGestures && m_seekGestures->simultaneous(recognizer, other);
}

bool EDAVViewController::performActionWithSenderForEvent(const QString &action,
                                                         const std::shared_ptr<UIActionTarget> &sender,
                                                         const std::shared_ptr<UIEvent> &event) {
  const auto recognizer = std::dynamic_pointer_cast<UIGestureRecognizer>(sender);
  if (m_seekGestures && m_seekGestures->dispatch(action, sender,
                                 {[this] { rewindButtonTapped(); }, [this] { forwardButtonTapped(); },
                                  [this](const UIGestureRecognizerPtr &r) { rewindButtonHeld(r); },
                                  [this](const UIGestureRecognizerPtr &r) { forwardButtonHeld(r); }})) {
  } else if (action == kHandleTap) {
    handleTap(recognizer);
  } else if (action == kHandleDoubleTap) {
    handleDoubleTap(recognizer);
  } else {
    return EDViewController::performActionWithSenderForEvent(action, sender, event);
  }
  return true;
}

// MARK: - Scrubbing

void EDAVViewController::beginTracking(QVCustomSlider *) {
  showTallNavbar(true);
  invalidateDismissTimer();
  if (m_engine) m_engine->setScrubbing(true);
}

void EDAVViewController::onScrubber() {
  m_ignoreNextTimeUpdate = true;
  const float value = m_scrubberSliderThumb->value();
  if (m_engine && std::fabs(value - m_engine->currentTime()) > 0.1) m_engine->setCurrentTime(value);
  m_scrubberSlider->setValue(value);
  updateTimeLables(value);
}

void EDAVViewController::endTracking(QVCustomSlider *) {
  showShortNavbar(true);
  scheduleDismissTimer();
  if (m_engine) m_engine->setScrubbing(false);
}

void EDAVViewController::fineScrubSpeedChanged(QVCustomSlider *slider) {
  static const char *const keys[] = {"Full_Speed_Scrubbing", "Half_Speed_Scrubbing", "Quarter_Speed_Scrubbing",
                                     "Fine_Speed_Scrubbing"};
  const int speed = slider ? slider->speed() : -1;
  if (speed < 0 || speed > 3) return;
  m_labelScrubSpeed->setText(NSLocalizedString(QString::fromLatin1(keys[speed])));
}

// MARK: - Refresh

void EDAVViewController::updateTime() {
  if (m_scrubberSliderThumb && m_scrubberSliderThumb->isTracking()) return;
  if (m_ignoreNextTimeUpdate) {
    m_ignoreNextTimeUpdate = false;
    return;
  }
  if (!m_engine || !m_scrubberSliderThumb) return;
  const double now = m_engine->currentTime();
  updateTimeLables(now);
  m_scrubberSliderThumb->setValue(float(now));
  m_scrubberSlider->setValue(float(now));
  m_progressSlider->setValue(float(m_engine->loadedDuration()));
  updateNoteTime();
}

// An overlay call site: the accessibility overlay gives both labels their spoken times.
void EDAVViewController::updateTimeLables(double seconds) {
  NSOverlayDispatch<void(double)>(
      *this, NS_SELECTOR("updateTimeLables:"),
      [this](double t) {
        const double e = std::max(0.0, std::round(t));
        const double m = m_scrubberSliderThumb->maximumValue();
        // elapsed + remaining is the duration, and 0 is left at the end.
        const double remaining = std::max(0.0, std::round(m) - e);
        const auto show = [](const UILabelPtr &label, ShownSeconds &shown, double seconds, const QString &sign) {
          if (seconds == shown.seconds && label->text() == shown.text) return;
          shown = {seconds, sign + QV::stringWithDuration(seconds)};
          label->setText(shown.text);
        };
        show(m_labelTimeLeft, m_shownLeft, remaining, QStringLiteral("-"));
        show(m_labelTimeElapsed, m_shownElapsed, e, QString());
      },
      seconds);
}

void EDAVViewController::updateEnable() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("updateEnable"), [&] {
    for (const auto &slider : {m_scrubberSlider, m_progressSlider, m_scrubberSliderThumb}) {
      slider->setEnabled(true);
      slider->setHidden(false);
    }
    for (const UIViewPtr &v : std::initializer_list<UIViewPtr>{m_bookmarkView, m_labelTimeElapsed, m_labelTimeLeft})
      v->setHidden(false);
    m_btnSkipback->setEnabled(true);
    if (m_engine && m_engine->loadState() == QVAVPlayer::LoadPlayable) {
      updateTime();
      showShortNavbar(false);
    } else {
      for (const UIViewPtr &v :
           std::initializer_list<UIViewPtr>{m_scrubberSlider, m_progressSlider, m_scrubberSliderThumb, m_bookmarkView,
                                            m_labelTimeElapsed, m_labelTimeLeft})
        v->setHidden(true);
      showNormalNavbar();
    }
  });
}

CGFloat EDAVViewController::tallNavbarHeight() const { return QVDeviceIsPadIdiom() ? 91 : 86; }

void EDAVViewController::applyBarState(CGFloat loading, CGFloat fineScrub, CGFloat speed, CGFloat height,
                                       bool animated) {
  if (animated) UIView::beginAnimations(QStringLiteral("navbar"), nullptr);
  m_loadingView->setAlpha(loading);
  m_fineScrubView->setAlpha(fineScrub);
  m_btn2xRate->setAlpha(speed);
  if (height > 0) {
    CGRect f = m_navBar->frame();
    f.size.height = height;
    m_navBar->setFrame(f);
  }
  if (animated) UIView::commitAnimations();
}

void EDAVViewController::showNormalNavbar() { applyBarState(1, 0, 0, 0, false); }
void EDAVViewController::showShortNavbar(bool animated) { applyBarState(0, 0, 1, 55, animated); }
void EDAVViewController::showTallNavbar(bool animated) { applyBarState(0, 1, 1, tallNavbarHeight(), animated); }

void EDAVViewController::updateControlStatus() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("updateControlStatus"), [&] {
    if (!m_engine) return;
    const bool playing = m_engine->isPlaying();
    m_btnPlay->setSelected(playing);
    if (playing && m_engine->loadState() == QVAVPlayer::LoadPlayable)
      scheduleDismissTimer();
    else if (!playing)
      showControls();
    m_btn2xRate->setImageForState(UIImage::imageNamed(EDAVViewController_speedImage(m_playbackRate, false)),
                                  UIControlStateNormal);
    m_btn2xRate->setImageForState(UIImage::imageNamed(EDAVViewController_speedImage(m_playbackRate, false)),
                                  UIControlStateSelected);
    m_btn2xRate->setImageForState(UIImage::imageNamed(EDAVViewController_speedImage(m_playbackRate, true)),
                                  UIControlStateHighlighted);
    if (const auto video = m_engine->videoView()) video->layout(QVStatusBarIsPortrait());
  });
}

// MARK: - Speeds

int EDAVViewController::playbackSpeedForActionSheetIndex(NSInteger index) {
  static const int speeds[] = {0, 1, 4, 2, 3};
  return index >= 0 && index <= 4 ? speeds[index] : -1;
}

void EDAVViewController::onPlaybackRate() {
  invalidateDismissTimer();
  const bool pad = QVDeviceIsPadIdiom();
  m_playbackSpeedActionSheet = std::make_shared<UIActionSheet>(
      NSLocalizedString(QStringLiteral("Playback Speed")), std::static_pointer_cast<UIActionSheetDelegate>(selfPtr()),
      QString(), QString(),
      QStringList{NSLocalizedString(QStringLiteral("Normal Speed")), NSLocalizedString(QStringLiteral("Half Speed")),
                  NSLocalizedString(QStringLiteral("1.25x")), NSLocalizedString(QStringLiteral("1.5x")),
                  NSLocalizedString(QStringLiteral("2x"))});
  m_playbackSpeedActionSheet->setCancelButtonIndex(
      m_playbackSpeedActionSheet->addButtonWithTitle(pad ? QStringLiteral("") : NSLocalizedString(QStringLiteral("Cancel"))));
  if (pad)
    m_playbackSpeedActionSheet->showFromRectInViewAnimated(m_btn2xRate->bounds(), m_btn2xRate, true);
  else
    m_playbackSpeedActionSheet->showInView(view());
}

void EDAVViewController::clickedButtonAtIndex(const UIActionSheetPtr &actionSheet, NSInteger buttonIndex) {
  if (actionSheet != m_playbackSpeedActionSheet || buttonIndex == actionSheet->cancelButtonIndex()) return;
  const int speed = playbackSpeedForActionSheetIndex(buttonIndex);
  if (speed >= 0) m_playbackRate = speed;
  updateControlStatus();
  if (m_engine) m_engine->setPlaybackSpeed(m_playbackRate);
}

void EDAVViewController::dismissPlaybackSpeedMenu() {
  if (m_playbackSpeedActionSheet && m_playbackSpeedActionSheet->isVisible())
    m_playbackSpeedActionSheet->dismissWithClickedButtonIndexAnimated(m_playbackSpeedActionSheet->cancelButtonIndex(),
                                                                      false);
}

void EDAVViewController::applicationDidEnterBackground() { dismissPlaybackSpeedMenu(); }

// MARK: - Showing and hiding the controls

void EDAVViewController::scheduleDismissTimer() {
  if (!isVideo() || !m_engine || m_engine->state() == QVAVPlayer::Paused || m_transportControls->alpha() <= 0) return;
  invalidateDismissTimer();
  const std::weak_ptr<EDAVViewController> weak = selfPtr();
  m_dismissTimer = NSTimer::scheduledTimerWithTimeInterval(5.0, false, [weak](const NSTimerPtr &) {
    if (const auto screen = weak.lock()) screen->hideControls(true);
  });
}

void EDAVViewController::invalidateDismissTimer() {
  if (m_dismissTimer) m_dismissTimer->invalidate();
  m_dismissTimer.reset();
}

void EDAVViewController::hideControls(bool animated) {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("hideControls:"), [&] {
    invalidateDismissTimer();
    if (!isVideo() || !m_engine || m_engine->relaycastVideoActive() || m_engine->externalDisplay() || m_showingNoteView)
      return;
    const std::weak_ptr<EDAVViewController> weak = selfPtr();
    const auto didStop = [weak] {
      const auto screen = weak.lock();
      if (!screen) return;
      // The faded panel goes to the front of the screen view, above the video.
      screen->m_transportControls->removeFromSuperview();
      screen->m_fullscreenView->addSubview(screen->m_transportControls);
    };
    if (animated) {
      UIView::beginAnimations(QStringLiteral("controlFadeOut"), nullptr);
      UIView::setAnimationDuration(0.3);
      UIView::setAnimationDidStopSelector([didStop](const QString &, bool, void *) { didStop(); });
    }
    m_transportControls->setAlpha(0);
    m_navBar->setAlpha(0);
    if (isVisible()) {
      m_hideStatusBar = true;
      setNeedsStatusBarAppearanceUpdate();
    }
    if (animated)
      UIView::commitAnimations();
    else
      didStop();
  });
}

void EDAVViewController::showControls() {
  invalidateDismissTimer();
  m_transportControls->setAlpha(1);
  m_navBar->setAlpha(1);
  mediaControlButtons();
  m_hideStatusBar = false;
  setNeedsStatusBarAppearanceUpdate();
  if (m_engine && m_engine->isPlaying()) scheduleDismissTimer();
}

// MARK: - Engine callbacks

void EDAVViewController::playerStateChanged(QVAVPlayer *player) {
  invalidateDismissTimer();
  updateControlStatus();
  if (player && player->state() == QVAVPlayer::Stopped && !m_showingNoteView) onBack();
}

void EDAVViewController::playerLoadStateChanged(QVAVPlayer *player) {
  if (player && player->loadState() == QVAVPlayer::LoadPlayable) {
    scheduleDismissTimer();
    updateEnable();
  } else {
    showControls();
    invalidateDismissTimer();
  }
}

void EDAVViewController::playerDurationAvailable(QVAVPlayer *player) {
  const double duration = player ? player->duration() : 0;
  if (duration != 0)
    for (const auto &slider : {m_scrubberSlider, m_progressSlider, m_scrubberSliderThumb})
      slider->setMaximumValue(float(duration));
  updateEnable();
  layoutBookmarks();
}

void EDAVViewController::playerCurrentItemEnded(QVAVPlayer *player) {
  if (m_noteVC && m_noteVC->isVisible() && player && m_asset) {
    // The notes stay open: the material is loaded again (a fresh asset, as the engine keeps a URL
    // it already holds).
    player->setAsset(AVURLAsset::URLAssetWithURL(m_asset->url()));
    return;
  }
  onBack();
}

void EDAVViewController::playerErrorDidOccur(QVAVPlayer *player, const NSErrorPtr &error) {
  NSLog(QStringLiteral("playerErrorDidOccur %@"), error ? error->localizedDescription() : QString());
  const auto alert = std::make_shared<UIAlertView>(NSLocalizedString(QStringLiteral("PLAYBACK_FAILED_TITLE")),
                                                   NSLocalizedString(QStringLiteral("PLAYBACK_FAILED_BODY")),
                                                   std::weak_ptr<UIAlertViewDelegate>(),
                                                   NSLocalizedString(QStringLiteral("OK")));
  alert->show();
  if (player) player->stop();
  onBack();
}

// MARK: - Note markers

NSManagedObjectContextPtr EDAVViewController::managedObjectContext() {
  if (!m_managedObjectContext) m_managedObjectContext = AENewMergingAnnotationContext(m_annotationsMOCNotificationObservers);
  return m_managedObjectContext;
}

NSFetchedResultsControllerPtr EDAVViewController::fetchedResultsController() {
  if (m_fetchedResultsController) return m_fetchedResultsController;
  const NSManagedObjectContextPtr context = managedObjectContext();
  if (!context) return nullptr;
  const auto request = NSFetchRequest::fetchRequestWithEntityName(AEAnnotation::entityName);
  request->setPredicate(
      AEAnnotation::predicateForAnnotationsWithAssetID(m_options.value(QStringLiteral("assetID")).toString(), false));
  request->setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("plLocationRangeStart"), false)});
  m_fetchedResultsController = std::make_shared<NSFetchedResultsController>(request, context);
  return m_fetchedResultsController;
}

void EDAVViewController::fetchNotes() {
  const NSFetchedResultsControllerPtr results = fetchedResultsController();
  if (!results) return;
  results->setDelegate(std::static_pointer_cast<NSFetchedResultsControllerDelegate>(selfPtr()));
  NSErrorPtr error;
  if (!results->performFetch(&error)) {
    NSLog(QStringLiteral("Unable to fetch the material's notes: %@"), error ? error->localizedDescription() : QString());
    return;
  }
  for (const UIImageViewPtr &marker : m_bookMarks) marker->removeFromSuperview();
  m_bookMarks.clear();
  const NSManagedObjectArray &notes = results->fetchedObjects();
  m_bookMarks.reserve(notes.size());
  for (NSUInteger i = 0; i < notes.size(); ++i) addBookmarkForAtIndex(notes[i], i);
}

void EDAVViewController::addBookmarkForAtIndex(const NSManagedObjectPtr &object, NSUInteger index) {
  const auto note = std::dynamic_pointer_cast<AEAnnotation>(object);
  if (!note || index > m_bookMarks.size()) return;
  const double seconds = note->AVTimeStamp();
  UIView::performWithoutAnimation([&] {
    auto marker = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("bookmarker")));
    marker->setTag(NSInteger(std::trunc(seconds)));
    marker->layer()->setPosition(bookmarkPositionFor(seconds));
    m_bookmarkView->addSubview(marker);
    m_bookMarks.insert(m_bookMarks.begin() + std::ptrdiff_t(index), marker);
  });
}

CGPoint EDAVViewController::bookmarkPositionFor(double seconds) const {
  if (!m_scrubberSliderThumb) return CGPointZero;
  const CGRect bounds = m_scrubberSliderThumb->bounds();
  const CGRect thumb = m_scrubberSliderThumb->thumbRectForBoundsTrackRectValue(
      bounds, m_scrubberSliderThumb->trackRectForBounds(bounds), float(seconds));
  CGPoint centre = CGPointMake(std::ceil(CGRectGetMidX(thumb)), std::ceil(CGRectGetMidY(thumb)));
  if (QVDeviceIsPadIdiom()) centre.y -= 7;
  return centre;
}

void EDAVViewController::layoutBookmarks() {
  UIView::performWithoutAnimation([this] {
    for (const UIImageViewPtr &marker : m_bookMarks) marker->layer()->setPosition(bookmarkPositionFor(double(marker->tag())));
  });
}

void EDAVViewController::didChangeObject(NSFetchedResultsController *, const NSManagedObjectPtr &object,
                                         const std::optional<NSIndexPath> &indexPath, NSFetchedResultsChangeType type,
                                         const std::optional<NSIndexPath> &newIndexPath) {
  switch (type) {
  case NSFetchedResultsChangeInsert:
    if (newIndexPath && newIndexPath->row() >= 0) addBookmarkForAtIndex(object, NSUInteger(newIndexPath->row()));
    break;
  case NSFetchedResultsChangeDelete:
    if (indexPath && indexPath->row() >= 0 && NSUInteger(indexPath->row()) < m_bookMarks.size()) {
      const auto at = m_bookMarks.begin() + indexPath->row();
      (*at)->removeFromSuperview();
      m_bookMarks.erase(at);
    }
    break;
  case NSFetchedResultsChangeUpdate:
    if (indexPath && indexPath->row() >= 0 && NSUInteger(indexPath->row()) < m_bookMarks.size()) {
      if (const auto note = std::dynamic_pointer_cast<AEAnnotation>(object)) {
        const UIImageViewPtr &marker = m_bookMarks[NSUInteger(indexPath->row())];
        UIView::performWithoutAnimation([&] { marker->layer()->setPosition(bookmarkPositionFor(note->AVTimeStamp())); });
      }
    }
    break;
  case NSFetchedResultsChangeMove:
    break;
  }
}

void EDAVViewController::tappedAtLocation(QVCustomSlider *slider, CGPoint location) {
  if (slider != m_scrubberSliderThumb.get()) return;
  for (const UIImageViewPtr &marker : m_bookMarks) {
    if (!CGRectContainsPoint(CGRectInset(marker->frame(), 5, 5), location)) continue;
    const double seconds = double(marker->tag());
    if (m_engine) m_engine->setCurrentTime(seconds);
    updateTimeLables(seconds);
    m_scrubberSliderThumb->setValue(float(seconds));
    m_scrubberSlider->setValue(float(seconds));
    return;
  }
}

void EDAVViewController::setNotesButtonState(bool on) {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("setNotesButtonState:"), [&] {
    const QString name = QStringLiteral("av_notes_switch_off");
    m_btnBookmark->setImageForState(UIImage::imageNamed(name), UIControlStateNormal);
    const UIImagePtr keyed = EDThemeNotebook::sharedTheme()->imageWithKeyColorWithImageName(name);
    m_btnBookmark->setImageForState(on ? keyed : nullptr, UIControlStateSelected);
    m_btnBookmark->setImageForState(on ? nullptr : keyed, UIControlStateHighlighted);
  });
}

// MARK: - Subtitles

void EDAVViewController::loadSubtitles() {
  m_mpavItem = m_item ? std::make_shared<MPAVItem>(m_item) : nullptr;
  if (m_mpavItem) m_mpavItem->setupPlaybackInfo();
}

void EDAVViewController::updateCaptionsButton() {
  const int count = m_mpavItem ? m_mpavItem->alternatesCountForTypes(MPAlternateTrackTypeSubtitle) : 0;
  m_captionsButton->setHidden(count < 2);
}

void EDAVViewController::alternateTracksAvailable() {
  if (!isViewLoaded()) return;
  updateCaptionsButton();
  mediaControlButtons();
}

void EDAVViewController::onClosedCaption() {
  if (!m_mpavItem) return;
  if (m_engine) m_engine->pause();
  m_subtitlesVC = std::make_shared<QVSubtitlesViewController>(m_mpavItem->alternateTracks());
  m_subtitlesVC->setDelegate(std::static_pointer_cast<QVSubtitlesViewControllerDelegate>(selfPtr()));
  const auto navigation = std::make_shared<UINavigationController>(m_subtitlesVC);
  const auto backdrop = QVBackdropContentViewController::initWithContentViewController(navigation);
  backdrop->setBackdropViewPrivateStyle(2020);
  presentViewControllerAnimatedCompletion(backdrop, true);
}

void EDAVViewController::subtitlesViewControllerDidSelectSubtitle(QVSubtitlesViewController *, const MPAlternateTrackPtr &) {
  if (m_engine) m_engine->play();
  dismissViewControllerAnimatedCompletion(true);
}

void EDAVViewController::playerPeriodicUpdate(QVAVPlayer *, double, double, bool isFinished) {
  if (isFinished && m_subtitlesVC) dismissViewControllerAnimatedCompletion(true);
}

// MARK: - Notes pane

void EDAVViewController::showNotesView(bool show, bool animated) {
  if (m_noteViewTransitionInProgress || !m_noteVC) return;
  m_showingNoteView = show;
  m_btnBookmark->setSelected(show);
  m_noteViewTransitionInProgress = animated;
  setNotesButtonState(show);
  const CGRect b = view()->bounds();
  const CGFloat w = b.size.width, h = b.size.height;
  const UIViewPtr pane = m_noteVC->view();
  const auto defaults = NSUserDefaults::standardUserDefaults();
  const std::weak_ptr<EDAVViewController> weak = selfPtr();
  if (show) {
    // The bar stays over the pane: it moves to the screen's view, the pane directly below it.
    view()->addSubview(pane);
    view()->addSubview(m_navBar);
    invalidateDismissTimer();
    showControls();
    m_noteVC->setupVideoView();
    m_noteVC->notepadVC()->noteListViewController()->drilldownVC()->setFromVideoPlayer(true);
    if (animated) {
      pane->setFrame(CGRectMake(0, -h, w, h));
      UIView::beginAnimations(QStringLiteral("noteViewSlideIn"), nullptr);
      UIView::setAnimationDuration(0.5);
      UIView::setAnimationCurve(UIViewAnimationCurveEaseOut);
      UIView::setAnimationDelegate(std::weak_ptr<void>(selfPtr()));
      UIView::setAnimationDidStopSelector([weak](const QString &, bool, void *) {
        if (const auto screen = weak.lock()) screen->noteViewSlideInAnimationDidStop();
      });
    }
    pane->setFrame(CGRectMake(0, 0, w, h));
    defaults->setBool(true, EDAVShowNotesInNowPlayingKey);
    if (animated)
      UIView::commitAnimations();
    else
      m_fullscreenView->removeFromSuperview();
    return;
  }
  updateControlStatus();
  m_fullscreenView->setFrame(b);
  view()->insertSubviewBelowSubview(m_fullscreenView, pane);
  setMediaType(isVideo());
  m_fullscreenView->setImage(nullptr);
  if (animated) {
    UIView::beginAnimations(QStringLiteral("noteViewSlideOut"), nullptr);
    UIView::setAnimationCurve(UIViewAnimationCurveEaseIn);
    UIView::setAnimationDuration(0.4);
    UIView::setAnimationDelegate(std::weak_ptr<void>(selfPtr()));
    UIView::setAnimationDidStopSelector([weak](const QString &, bool, void *) {
      if (const auto screen = weak.lock()) screen->noteViewSlideOutAnimationDidStop();
    });
  }
  pane->setFrame(CGRectMake(0, -h, w, h));
  defaults->setBool(false, EDAVShowNotesInNowPlayingKey);
  if (animated)
    UIView::commitAnimations();
  else
    noteViewSlideOutAnimationDidStop();
}

void EDAVViewController::noteViewSlideInAnimationDidStop() {
  m_fullscreenView->removeFromSuperview();
  m_noteViewTransitionInProgress = false;
  const auto list = m_noteVC->notepadVC()->noteListViewController();
  const auto results = fetchedResultsController();
  if (results && results->fetchedObjects().empty()) list->takeNote(nullptr);
}

void EDAVViewController::noteViewSlideOutAnimationDidStop() {
  if (m_noteVC) m_noteVC->view()->removeFromSuperview();
  // The bar goes back into the full-screen view, where it fades with the controls.
  m_fullscreenView->insertSubviewBelowSubview(m_navBar, m_transportControls);
  m_noteViewTransitionInProgress = false;
  layoutValdoriaControls(QVStatusBarIsPortrait());
}

void EDAVViewController::onBookmark() {
  if (m_noteVC) showNotesView(!m_noteVC->isVisible(), true);
}

void EDAVViewController::doneButtonTapped() {
  if (m_noteVC && m_noteVC->isVisible()) showNotesView(false, true);
}

void EDAVViewController::onCloseNote() { showNotesView(false, true); }

void EDAVViewController::onSplitNote() {}

void EDAVViewController::showSnapshot() {
  if (!m_noteVC || !m_noteVC->isViewLoaded()) return;
  const UIViewPtr snapshot = view()->snapshotViewAfterScreenUpdates(true);
  if (snapshot) view()->insertSubviewBelowSubview(snapshot, m_noteVC->view());
}

void EDAVViewController::updateNoteTime() {
  if (m_noteVC && m_noteVC->isVisible() && m_engine)
    m_noteVC->notepadVC()->noteListViewController()->scrollToTime(m_engine->currentTime());
}
