#pragma once
// Every view's snapshots, lookups in the view tree, selectively rounded corners, a pop-up
// animation, a full-screen test, a rectangle conversion and debugging aids; and a label sized to a
// width with wrapping.

#include "CoreGraphics/CGPath.h"
#include "UIKit/UIImage.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"

#include <memory>

namespace QV {

// The view's layer rendered at the screen's scale, opaque when the view is; nil (and a log line)
// for a view without width or height.
UIImagePtr imageSnapshot(const UIViewPtr &view);
// The layer rendered into a bitmap of the bounds in whole pixels, returned at scale 1.
UIImagePtr snapshot_cg(const UIViewPtr &view);

// The first direct subview of the class (or a subclass), else the first hit of each subview's own
// search in order: a level is searched whole before going deeper.
template <class T> std::shared_ptr<T> subviewOfClass(const UIViewPtr &view) {
  if (!view) return nullptr;
  for (const UIViewPtr &subview : view->subviews())
    if (auto match = std::dynamic_pointer_cast<T>(subview)) return match;
  for (const UIViewPtr &subview : view->subviews())
    if (auto match = subviewOfClass<T>(subview)) return match;
  return nullptr;
}
// The nearest superview of the class (or a subclass), the view itself excluded.
template <class T> std::shared_ptr<T> ancestorOfClass(const UIViewPtr &view) {
  for (UIViewPtr up = view ? view->superview() : nullptr; up; up = up->superview())
    if (auto match = std::dynamic_pointer_cast<T>(up)) return match;
  return nullptr;
}
// The view when it is the first responder, else the first one among its subviews, depth first.
UIViewPtr findFirstResponder(const UIViewPtr &view);
// One line "n. <responder>" per responder from the view along the next-responder chain.
void printResponderChain(const UIViewPtr &view);

// Corner bits of setRoundedCorners.
enum QVViewCorner : unsigned {
  QVViewCornerTopLeft = 1,
  QVViewCornerTopRight = 2,
  QVViewCornerBottomLeft = 4,
  QVViewCornerBottomRight = 8,
};
// The rectangle's outline, rounded with the radius at the corners whose bit is set.
CGMutablePathRef roundedRectPath(CGRect rect, unsigned corners, CGFloat radius);
// A shape-layer mask around the bounds, rounded with the radius at the corners whose bit is set;
// it replaces any earlier mask.
void setRoundedCorners(const UIViewPtr &view, unsigned corners, CGFloat radius);
// A 0.2-second scale through 0.5, 1.2, 0.9 and 1 under the key "popup", kept at its end.
void attachPopUpAnimation(const UIViewPtr &view);
// Whether the view's bounds (in window coordinates, when it is in the window given) are the
// screen's size; the other orientation counts too when the window check is ignored or the view is
// in no window.
bool isViewSizeFullScreenInWindow(const UIViewPtr &view, const UIWindowPtr &window, bool ignoreInWindowCheck);
// The rectangle moved so that its centre is its centre converted from the other view.
CGRect adjustRectCenter(const UIViewPtr &view, CGRect rect, const UIViewPtr &fromView);

void debugHighlightView(const UIViewPtr &view);
void debugHighlightViewBlue(const UIViewPtr &view);
// Border of that colour and width, corner radius 4, the colour at alpha 0.3 behind.
void debugHighlightViewWithColor(const UIViewPtr &view, const UIColorPtr &color, CGFloat width);
// The layer's border colour; border width 1 with a colour, 0 with nil.
void setDebugingBorderColor(const UIViewPtr &view, const UIColorPtr &color);
UIColorPtr debugingBorderColor(const UIViewPtr &view);

// Frame (x, y, width, 0), word wrapping over any number of lines, then sizeToFit.
void sizeToFitWidth(const UILabelPtr &label, CGFloat width);

} // namespace QV
