#pragma once
// The route button of the media player: a button that shows the audio route in use, in images per
// control state, laid out in a rectangle of the view's bounds. Its picture is asked of
// _routeButtonImage, which subclasses may replace; it is asked again when the picked route
// changes. The volume slider sets the system volume (AVAudioSession's output volume, which every
// player's output follows) and follows it when it changes elsewhere.

#include "UIKit/UIButton.h"
#include "UIKit/UISlider.h"
#include "UIKit/UIView.h"

#include <map>

class MPVolumeView;
using MPVolumeViewPtr = std::shared_ptr<MPVolumeView>;

class MPVolumeView : public UIView {
public:
  explicit MPVolumeView(const CGRect &frame = CGRectZero);
  ~MPVolumeView() override;

  bool showsRouteButton() const { return m_showsRouteButton; }
  void setShowsRouteButton(bool shows);
  bool showsVolumeSlider() const { return m_showsVolumeSlider; }
  void setShowsVolumeSlider(bool shows);

  void setMinimumVolumeSliderImageForState(const UIImagePtr &image, UIControlState state);
  void setMaximumVolumeSliderImageForState(const UIImagePtr &image, UIControlState state);
  void setVolumeThumbImageForState(const UIImagePtr &image, UIControlState state);
  UIImagePtr minimumVolumeSliderImageForState(UIControlState state) const;
  UIImagePtr maximumVolumeSliderImageForState(UIControlState state) const;
  UIImagePtr volumeThumbImageForState(UIControlState state) const;
  // The slider takes the bounds left of the route button (with an 8-point gap) while it shows.
  virtual CGRect volumeSliderRectForBounds(const CGRect &bounds) const;
  CGRect volumeThumbRectForBoundsVolumeSliderRectValue(const CGRect &bounds, const CGRect &sliderRect, float value) const;
  const UISliderPtr &volumeSlider() const { return m_volumeSlider; }

  virtual void setRouteButtonImageForState(const UIImagePtr &image, UIControlState state);
  UIImagePtr routeButtonImageForState(UIControlState state) const;
  virtual CGRect routeButtonRectForBounds(const CGRect &bounds) const;
  bool routeButtonShowsTouchWhenHighlighted() const { return m_routeButton->showsTouchWhenHighlighted(); }
  virtual void setRouteButtonShowsTouchWhenHighlighted(bool shows) { m_routeButton->setShowsTouchWhenHighlighted(shows); }
  // No route picker opens here, so no overlay is ever shown.
  bool isShowingActiveOverlays() const { return false; }
  void dismissActiveOverlaysAnimated(bool) {}

  // The route button's picture now: by default its normal image.
  virtual UIImagePtr _routeButtonImage() { return routeButtonImageForState(UIControlStateNormal); }
  const UIButtonPtr &routeButton() const { return m_routeButton; }

  void layoutSubviews() override;

private:
  void refreshRouteButton();
  void volumeSliderChanged();

  UIButtonPtr m_routeButton;
  UISliderPtr m_volumeSlider;
  std::map<UIControlState, UIImagePtr> m_routeImages;
  bool m_showsRouteButton = true;
  bool m_showsVolumeSlider = true;
};
