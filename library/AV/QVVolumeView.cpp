#include "AV/QVVolumeView.h"

void QVVolumeView::setRouteButtonImageForState(const UIImagePtr &image, UIControlState state) {
  MPVolumeView::setRouteButtonImageForState(image, state);
  setRouteButtonShowsTouchWhenHighlighted(true);
}

UIImagePtr QVVolumeView::_routeButtonImage() {
  return relaycastActive() ? routeButtonImageSelected() : routeButtonImageNormal();
}

const std::shared_ptr<MPAudioDeviceController> &QVVolumeView::audioDeviceController() {
  if (!m_audioDeviceController) m_audioDeviceController = std::make_shared<MPAudioDeviceController>();
  return m_audioDeviceController;
}
