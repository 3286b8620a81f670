#pragma once
// The player screens' route button: the application's route images, the key colour while a
// wireless route is picked, a button filling the whole view that never glows when touched. The
// small one has no pressed image of its own.

#include "AV/QVVolumeView.h"

class EDVolumeView;
using EDVolumeViewPtr = std::shared_ptr<EDVolumeView>;

class EDVolumeView : public QVVolumeView {
public:
  static EDVolumeViewPtr create(const CGRect &frame);

  void setRouteButtonShowsTouchWhenHighlighted(bool shows) override;
  CGRect routeButtonRectForBounds(const CGRect &bounds) const override { return bounds; }
  UIImagePtr routeButtonImageNormal() const override;
  UIImagePtr routeButtonImageSelected() const override;

protected:
  explicit EDVolumeView(const CGRect &frame) : QVVolumeView(frame) {}
  virtual void sharedInit();
};

class EDSmallVolumeView : public EDVolumeView {
public:
  static EDVolumeViewPtr create(const CGRect &frame);

protected:
  using EDVolumeView::EDVolumeView;
  void sharedInit() override;
};
