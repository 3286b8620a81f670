#include "Controllers/Player/EDVolumeView.h"

#include "Shell/Theme/EDThemeNotebook.h"

namespace {
const QString kEDVolumeViewRouteImage = QStringLiteral("av_relaycast");
} // namespace

EDVolumeViewPtr EDVolumeView::create(const CGRect &frame) {
  EDVolumeViewPtr view(new EDVolumeView(frame));
  view->sharedInit();
  return view;
}

void EDVolumeView::sharedInit() {
  setRouteButtonImageForState(routeButtonImageNormal(), UIControlStateNormal);
  setRouteButtonImageForState(UIImage::imageNamed(QStringLiteral("av_relaycast_selected")), UIControlStateHighlighted);
  setRouteButtonImageForState(routeButtonImageSelected(), UIControlStateSelected);
}

void EDVolumeView::setRouteButtonShowsTouchWhenHighlighted(bool) {
  QVVolumeView::setRouteButtonShowsTouchWhenHighlighted(false);
}

UIImagePtr EDVolumeView::routeButtonImageNormal() const { return UIImage::imageNamed(kEDVolumeViewRouteImage); }

UIImagePtr EDVolumeView::routeButtonImageSelected() const {
  return EDThemeNotebook::sharedTheme()->imageWithKeyColorWithImageName(kEDVolumeViewRouteImage);
}

EDVolumeViewPtr EDSmallVolumeView::create(const CGRect &frame) {
  std::shared_ptr<EDSmallVolumeView> view(new EDSmallVolumeView(frame));
  view->sharedInit();
  return view;
}

void EDSmallVolumeView::sharedInit() {
  setRouteButtonImageForState(routeButtonImageNormal(), UIControlStateNormal);
  setRouteButtonImageForState(routeButtonImageSelected(), UIControlStateSelected);
}
