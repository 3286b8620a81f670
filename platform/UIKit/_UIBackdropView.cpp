#include "_UIBackdropView.h"

#include "Foundation/NSLog.h"
#include "QuartzCore/CABackdropLayer.h"

namespace {

struct StyleLook {
  NSInteger style;
  CGFloat blurRadius;
  CGFloat white, alpha; // the tint over the blur
};

constexpr StyleLook kLooks[] = {
    {0, 20, 0.97, 0.6},
    {2010, 20, 0.97, 0.8},
    {2020, 20, 0.11, 0.73},
    {2060, 24, 0.05, 0.82},
};

// The tint is the layer's own background: the view's background colour stays the caller's.
void lookOfStyle(CABackdropLayer &layer, NSInteger style) {
  const StyleLook *look = &kLooks[0];
  bool known = false;
  for (const StyleLook &l : kLooks)
    if (l.style == style) {
      look = &l;
      known = true;
    }
  if (!known) NSLog(QStringLiteral("_UIBackdropView: private style %@ looks as style 0"), style);
  layer.setBlurRadius(look->blurRadius);
  layer.setBackgroundColor(CGColorCreateGenericGray(look->white, look->alpha));
}

} // namespace

_UIBackdropView::_UIBackdropView(const CGRect &frame, NSInteger privateStyle) : UIView(frame), m_style(privateStyle) {}

CALayerPtr _UIBackdropView::makeLayer() const {
  auto layer = CABackdropLayer::layer();
  lookOfStyle(*layer, m_style);
  return layer;
}

void _UIBackdropView::transitionToPrivateStyle(NSInteger style) {
  m_style = style;
  lookOfStyle(static_cast<CABackdropLayer &>(*layer()), style);
}

UIViewPtr _UIBackdropView::contentView() {
  if (!m_contentView) {
    const CGRect b = bounds();
    m_contentView = std::make_shared<UIView>(CGRectMake(0, 0, b.size.width, b.size.height));
    m_contentView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(m_contentView);
  }
  return m_contentView;
}
