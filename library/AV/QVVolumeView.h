#pragma once
// The player's route view: the platform's, answering whether a wireless route is picked and
// showing the route button's picture for it from two images its subclasses give.

#include "AVFoundation/MPVolumeView.h"
#include "MediaPlayer/MPAudioDeviceController.h"

class QVVolumeView : public MPVolumeView {
public:
  using MPVolumeView::MPVolumeView;

  // Setting an image asks the button to glow when touched.
  void setRouteButtonImageForState(const UIImagePtr &image, UIControlState state) override;

  // The pictures while no wireless route and while one is picked; none here.
  virtual UIImagePtr routeButtonImageNormal() const { return nullptr; }
  virtual UIImagePtr routeButtonImageSelected() const { return nullptr; }
  UIImagePtr _routeButtonImage() override;

  const std::shared_ptr<MPAudioDeviceController> &audioDeviceController();
  void setAudioDeviceController(const std::shared_ptr<MPAudioDeviceController> &controller) {
    m_audioDeviceController = controller;
  }
  bool relaycastActive() { return audioDeviceController()->wirelessRouteIsPicked(); }

private:
  std::shared_ptr<MPAudioDeviceController> m_audioDeviceController;
};
