#include "AVFoundation/MPVolumeView.h"

#include "AVFoundation/AVAudioSession.h"
#include "Foundation/NSNotificationCenter.h"
#include "MediaPlayer/MPAudioDeviceController.h"

#include <algorithm>

MPVolumeView::MPVolumeView(const CGRect &frame) : UIView(frame) {
  m_routeButton = std::make_shared<UIButton>(CGRectZero);
  m_volumeSlider = std::make_shared<UISlider>(CGRectZero);
  m_volumeSlider->setMinimumValue(0);
  m_volumeSlider->setMaximumValue(1);
  m_volumeSlider->setValue(AVAudioSession::sharedInstance()->outputVolume());
  const auto center = NSNotificationCenter::defaultCenter();
  center->addObserver(
      this, [this](const NSNotification &) { refreshRouteButton(); },
      MPAudioDeviceControllerWirelessRoutePickedDidChangeNotification);
  center->addObserver(
      this,
      [this](const NSNotification &) {
        if (!m_volumeSlider->isTracking()) m_volumeSlider->setValue(AVAudioSession::sharedInstance()->outputVolume());
      },
      AVAudioSessionOutputVolumeDidChangeNotification);
}

void MPVolumeView::setShowsVolumeSlider(bool shows) {
  m_showsVolumeSlider = shows;
  m_volumeSlider->setHidden(!shows);
  setNeedsLayout();
}

void MPVolumeView::volumeSliderChanged() { platform::setSystemOutputVolume(m_volumeSlider->value()); }

void MPVolumeView::setMinimumVolumeSliderImageForState(const UIImagePtr &image, UIControlState state) {
  m_volumeSlider->setMinimumTrackImageForState(image, state);
}
void MPVolumeView::setMaximumVolumeSliderImageForState(const UIImagePtr &image, UIControlState state) {
  m_volumeSlider->setMaximumTrackImageForState(image, state);
}
void MPVolumeView::setVolumeThumbImageForState(const UIImagePtr &image, UIControlState state) {
  m_volumeSlider->setThumbImageForState(image, state);
}
UIImagePtr MPVolumeView::minimumVolumeSliderImageForState(UIControlState state) const {
  return m_volumeSlider->minimumTrackImageForState(state);
}
UIImagePtr MPVolumeView::maximumVolumeSliderImageForState(UIControlState state) const {
  return m_volumeSlider->maximumTrackImageForState(state);
}
UIImagePtr MPVolumeView::volumeThumbImageForState(UIControlState state) const {
  return m_volumeSlider->thumbImageForState(state);
}

CGRect MPVolumeView::volumeSliderRectForBounds(const CGRect &bounds) const {
  if (!m_showsRouteButton) return bounds;
  const CGRect route = routeButtonRectForBounds(bounds);
  return CGRectMake(bounds.origin.x, bounds.origin.y, std::max(CGFloat(0), route.origin.x - 8 - bounds.origin.x),
                    bounds.size.height);
}

CGRect MPVolumeView::volumeThumbRectForBoundsVolumeSliderRectValue(const CGRect &, const CGRect &sliderRect,
                                                                   float value) const {
  const CGRect local = CGRectMake(0, 0, sliderRect.size.width, sliderRect.size.height);
  return CGRectOffset(m_volumeSlider->thumbRectForBoundsTrackRectValue(local, m_volumeSlider->trackRectForBounds(local),
                                                                       value),
                      sliderRect.origin.x, sliderRect.origin.y);
}

MPVolumeView::~MPVolumeView() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

void MPVolumeView::setShowsRouteButton(bool shows) {
  m_showsRouteButton = shows;
  m_routeButton->setHidden(!shows);
  setNeedsLayout();
}

void MPVolumeView::setRouteButtonImageForState(const UIImagePtr &image, UIControlState state) {
  m_routeImages[state] = image;
  if (state != UIControlStateNormal) m_routeButton->setImageForState(image, state);
  refreshRouteButton();
}

UIImagePtr MPVolumeView::routeButtonImageForState(UIControlState state) const {
  const auto found = m_routeImages.find(state);
  return found == m_routeImages.end() ? nullptr : found->second;
}

CGRect MPVolumeView::routeButtonRectForBounds(const CGRect &bounds) const {
  const UIImagePtr image = routeButtonImageForState(UIControlStateNormal);
  const CGSize size = image ? image->size() : CGSizeMake(bounds.size.height, bounds.size.height);
  return CGRectMake(CGRectGetMaxX(bounds) - size.width, bounds.origin.y + (bounds.size.height - size.height) / 2,
                    size.width, size.height);
}

void MPVolumeView::layoutSubviews() {
  m_routeButton->setFrame(routeButtonRectForBounds(bounds()));
  refreshRouteButton();
  // Added, and its action set, once the view is owned.
  if (!m_volumeSlider->superview()) {
    addSubview(m_volumeSlider);
    m_volumeSlider->addTargetActionForControlEvents(
        std::static_pointer_cast<MPVolumeView>(shared_from_this()), QStringLiteral("volumeChanged:"),
        &MPVolumeView::volumeSliderChanged, UIControlEventValueChanged);
  }
  m_volumeSlider->setFrame(volumeSliderRectForBounds(bounds()));
  m_volumeSlider->setHidden(!m_showsVolumeSlider);
}

void MPVolumeView::refreshRouteButton() {
  // Added once the view is owned (a view adds subviews through its shared pointer).
  if (!m_routeButton->superview()) addSubview(m_routeButton);
  const bool picked = MPAudioDeviceController::wirelessRoutePicked();
  m_routeButton->setSelected(picked);
  m_routeButton->setImageForState(_routeButtonImage(), UIControlStateNormal);
}
