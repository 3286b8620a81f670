#include "AVFoundation/MPVolumeView.h"

#include "Foundation/NSNotificationCenter.h"
#include "MediaPlayer/MPAudioDeviceController.h"

MPVolumeView::MPVolumeView(const CGRect &frame) : UIView(frame) {
  m_routeButton = std::make_shared<UIButton>(CGRectZero);
  NSNotificationCenter::defaultCenter()->addObserver(
      this, [this](const NSNotification &) { refreshRouteButton(); },
      MPAudioDeviceControllerWirelessRoutePickedDidChangeNotification);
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
}

void MPVolumeView::refreshRouteButton() {
  // Added once the view is owned (a view adds subviews through its shared pointer).
  if (!m_routeButton->superview()) addSubview(m_routeButton);
  const bool picked = MPAudioDeviceController::wirelessRoutePicked();
  m_routeButton->setSelected(picked);
  m_routeButton->setImageForState(_routeButtonImage(), UIControlStateNormal);
}
