#include "EDRadialProgress.h"

#include "Shell/Theme/EDThemeNotebook.h"

#include "CoreGraphics/CGContext.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDRadialProgress, {"progress", [](const EDRadialProgress &o) { return o.progress(); }});

EDRadialProgressPtr EDRadialProgress::progressWithFrame(const CGRect &frame) {
  auto progress = std::make_shared<EDRadialProgress>(frame);
  progress->setBackgroundColor(UIColor::clearColor());
  progress->addTargetActionForControlEvents(progress, QStringLiteral("stopButtonTapped:"),
                                            &EDRadialProgress::stopButtonTapped, UIControlEventTouchUpInside);
  return progress;
}

EDRadialProgress::EDRadialProgress(const CGRect &frame) : UIButton(frame) {}

void EDRadialProgress::setProgress(float progress) {
  const float p = std::clamp(progress, 0.0f, 1.0f);
  m_progress = p;
  if (std::fabs(double(p) - double(m_wasProgress)) > 0.01) {
    m_wasProgress = p;
    ++m_redrawRequests;
    setNeedsDisplay();
  }
}

void EDRadialProgress::stopButtonTapped() {
  if (auto d = delegate()) d->didTapCancelButton(this);
}

void EDRadialProgress::drawRect(const CGRect &) {
  const CGContextRef context = UIGraphicsGetCurrentContext();
  if (!context) return;
  // From the bounds, whatever part is being drawn.
  const CGRect box = bounds();
  const CGFloat W = box.size.width, H = box.size.height;
  const UIEdgeInsets in = contentEdgeInsets();
  const CGFloat t = in.top, l = in.left, b = in.bottom, r = in.right;
  const CGColorRef key = EDThemeNotebook::sharedTheme()->keyColor()->CGColor();
  CGContextSetStrokeColorWithColor(context, key);
  CGContextSetFillColorWithColor(context, key);

  CGContextSetLineWidth(context, 1);
  CGContextStrokeEllipseInRect(context, CGRectMake(1 - l, 1 - t, 27, 27));

  const float end = float(double(m_wasProgress) * 2 * std::numbers::pi - std::numbers::pi / 2);
  if (std::fabs(end - float(-std::numbers::pi / 2)) > FLT_EPSILON) {
    const CGFloat R = std::round((W + l + r) * 0.95 * 0.5) * 0.99 - 1.5;
    const CGFloat cx = (W + l + r) / 2 - l, cy = (H + t + b) / 2 - t;
    CGContextBeginPath(context);
    CGContextMoveToPoint(context, cx, cy - R - 1);
    // A y-down context: increasing angles run clockwise on screen (the context's 0).
    CGContextAddArc(context, cx, cy, R, -std::numbers::pi / 2, end, 0);
    CGContextSetLineWidth(context, 3);
    CGContextStrokePath(context);
  }
  CGContextFillRect(context, CGRectMake(9.5 - l, 9.5 - t, 10, 10));
}
