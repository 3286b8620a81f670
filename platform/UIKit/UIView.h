#pragma once
// Views: a tree over layers. A view's geometry and look live in its layer (the view is the layer's
// delegate); subviews are held strongly, the superview weakly.

#include "NSLayoutConstraint.h"
#include "UIColor.h"
#include "UIResponder.h"

#include "CoreGraphics/CGAffineTransform.h"
#include "Foundation/NSObjCRuntime.h"
#include "QuartzCore/CALayer.h"

#include <functional>
#include <memory>
#include <vector>

class UIView;
class UIWindow;
class UIEvent;
class UIGestureRecognizer;
class UIViewController;
using UIViewPtr = std::shared_ptr<UIView>;

enum UIViewAutoresizing : NSUInteger {
  UIViewAutoresizingNone = 0,
  UIViewAutoresizingFlexibleLeftMargin = 1 << 0,
  UIViewAutoresizingFlexibleWidth = 1 << 1,
  UIViewAutoresizingFlexibleRightMargin = 1 << 2,
  UIViewAutoresizingFlexibleTopMargin = 1 << 3,
  UIViewAutoresizingFlexibleHeight = 1 << 4,
  UIViewAutoresizingFlexibleBottomMargin = 1 << 5,
};

enum UIViewContentMode : NSInteger {
  UIViewContentModeScaleToFill,
  UIViewContentModeScaleAspectFit,
  UIViewContentModeScaleAspectFill,
  UIViewContentModeRedraw,
  UIViewContentModeCenter,
  UIViewContentModeTop,
  UIViewContentModeBottom,
  UIViewContentModeLeft,
  UIViewContentModeRight,
  UIViewContentModeTopLeft,
  UIViewContentModeTopRight,
  UIViewContentModeBottomLeft,
  UIViewContentModeBottomRight,
};

inline constexpr CGFloat UIViewNoIntrinsicMetric = -1;

enum UIViewAnimationOptions : NSUInteger {
  UIViewAnimationOptionBeginFromCurrentState = 1 << 2,
  UIViewAnimationOptionShowHideTransitionViews = 1 << 8,
  UIViewAnimationOptionCurveEaseInOut = 0 << 16,
  UIViewAnimationOptionCurveEaseIn = 1 << 16,
  UIViewAnimationOptionCurveEaseOut = 2 << 16,
  UIViewAnimationOptionCurveLinear = 3 << 16,
  UIViewAnimationOptionTransitionNone = 0 << 20,
  UIViewAnimationOptionTransitionCrossDissolve = 5 << 20,
};

// Curves of begin/commit blocks; as an option a curve is shifted by 16. Keyboard notifications
// give 7, the keyboard's own curve, which both forms accept.
enum UIViewAnimationCurve : NSInteger {
  UIViewAnimationCurveEaseInOut,
  UIViewAnimationCurveEaseIn,
  UIViewAnimationCurveEaseOut,
  UIViewAnimationCurveLinear,
};

class UIView : public UIResponder, public CALayerDelegate {
public:
  explicit UIView(const CGRect &frame = CGRectZero);
  ~UIView() override;

  // The layer, made on first use by makeLayer (+layerClass).
  const CALayerPtr &layer() const { return m_layer ? m_layer : makeLayerOnce(); }

  // Geometry.
  CGRect frame() const;
  virtual void setFrame(const CGRect &frame);
  CGRect bounds() const;
  void setBounds(const CGRect &bounds);
  CGPoint center() const;
  void setCenter(const CGPoint &center);
  CGAffineTransform transform() const;
  void setTransform(const CGAffineTransform &transform);

  // Look.
  CGFloat alpha() const;
  void setAlpha(CGFloat alpha);
  bool isHidden() const;
  void setHidden(bool hidden);
  bool isOpaque() const;
  void setOpaque(bool opaque);
  bool clipsToBounds() const;
  void setClipsToBounds(bool clips);
  UIColorPtr backgroundColor() const { return m_backgroundColor; }
  void setBackgroundColor(const UIColorPtr &color);
  // Inherited from the superview when not set; the system blue at the root.
  UIColorPtr tintColor() const;
  void setTintColor(const UIColorPtr &color);
  virtual void tintColorDidChange() {}
  UIViewContentMode contentMode() const { return m_contentMode; }
  void setContentMode(UIViewContentMode mode);
  NSInteger tag() const { return m_tag; }
  void setTag(NSInteger tag) { m_tag = tag; }
  // This view or the first descendant, depth first, with the tag.
  UIViewPtr viewWithTag(NSInteger tag) const;
  bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
  void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }
  bool isMultipleTouchEnabled() const { return m_multipleTouchEnabled; }
  void setMultipleTouchEnabled(bool enabled) { m_multipleTouchEnabled = enabled; }
  bool isExclusiveTouch() const { return m_exclusiveTouch; }
  void setExclusiveTouch(bool exclusive) { m_exclusiveTouch = exclusive; }
  // Gesture recognisers, in the order added; each knows this view weakly. Adding one that is on
  // another view moves it; removing stops it at once, inside its own action too.
  const std::vector<std::shared_ptr<UIGestureRecognizer>> &gestureRecognizers() const { return m_gestureRecognizers; }
  void addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer> &recognizer);
  void removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer> &recognizer);
  // Asked before a recogniser of this view, or of any view above a touch that began here, leaves
  // the possible state; NO makes it fail.
  virtual bool gestureRecognizerShouldBegin(const std::shared_ptr<UIGestureRecognizer> &recognizer);

  // Tree.
  const std::vector<UIViewPtr> &subviews() const { return *m_subviews; }
  UIViewPtr superview() const { return m_superview.lock(); }
  std::shared_ptr<UIWindow> window() const;
  void addSubview(const UIViewPtr &view);
  void insertSubviewAtIndex(const UIViewPtr &view, NSInteger index);
  void insertSubviewAboveSubview(const UIViewPtr &view, const UIViewPtr &sibling);
  void insertSubviewBelowSubview(const UIViewPtr &view, const UIViewPtr &sibling);
  void bringSubviewToFront(const UIViewPtr &view);
  void sendSubviewToBack(const UIViewPtr &view);
  void exchangeSubviewAtIndexWithSubviewAtIndex(NSInteger index1, NSInteger index2);
  void removeFromSuperview();
  bool isDescendantOfView(const UIView *view) const;
  virtual void willMoveToSuperview(const UIViewPtr &newSuperview) { (void)newSuperview; }
  virtual void didMoveToSuperview() {}
  virtual void willMoveToWindow(const std::shared_ptr<UIWindow> &newWindow) { (void)newWindow; }
  virtual void didMoveToWindow() {}
  virtual void didAddSubview(const UIViewPtr &subview) { (void)subview; }
  virtual void willRemoveSubview(const UIViewPtr &subview) { (void)subview; }

  // Layout.
  void setNeedsLayout();
  void layoutIfNeeded();
  virtual void layoutSubviews() {}
  NSUInteger autoresizingMask() const { return m_autoresizingMask; }
  void setAutoresizingMask(NSUInteger mask) { m_autoresizingMask = mask; }
  bool autoresizesSubviews() const { return m_autoresizesSubviews; }
  void setAutoresizesSubviews(bool autoresizes) { m_autoresizesSubviews = autoresizes; }
  // Moves and sizes this view for a superview that was `oldSize` and is now its bounds' size: the
  // change goes to an axis's flexible parts in proportion to their extents (equal when all are 0).
  void resizeWithOldSuperviewSize(const CGSize &oldSize);
  virtual CGSize sizeThatFits(const CGSize &size) const;
  void sizeToFit();
  virtual CGSize intrinsicContentSize() const { return {UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric}; }

  // Constraints: those this view and its descendants hold are solved when it lays out, before
  // layoutSubviews; views translating their autoresizing masks (the default) keep their frames.
  const std::vector<NSLayoutConstraintPtr> &constraints() const { return m_constraints; }
  void addConstraint(const NSLayoutConstraintPtr &constraint);
  void addConstraints(const std::vector<NSLayoutConstraintPtr> &constraints);
  void removeConstraint(const NSLayoutConstraintPtr &constraint);
  void removeConstraints(const std::vector<NSLayoutConstraintPtr> &constraints);
  bool translatesAutoresizingMaskIntoConstraints() const { return m_translatesAutoresizingMask; }
  void setTranslatesAutoresizingMaskIntoConstraints(bool translates);
  // Asked before the next layout once marked; subclasses (re)install their constraints here.
  virtual void updateConstraints() {}
  void setNeedsUpdateConstraints();
  bool needsUpdateConstraints() const { return m_needsUpdateConstraints; }
  // Descendants first, then this view.
  void updateConstraintsIfNeeded();
  // The superview lays out again.
  void invalidateIntrinsicContentSize();

  // Display: drawRect draws into a bitmap of the bounds at the screen's scale, kept as the layer's
  // contents until the view is marked again.
  void setNeedsDisplay();
  void setNeedsDisplayInRect(const CGRect &rect);
  virtual void drawRect(const CGRect &rect);
  bool clearsContextBeforeDrawing() const { return m_clearsContextBeforeDrawing; }
  void setClearsContextBeforeDrawing(bool clears) { m_clearsContextBeforeDrawing = clears; }

  // Conversion between this view's bounds space and another view's (null: the window's, or the
  // root's when the view is in no window), through every transform on the way.
  CGPoint convertPointToView(CGPoint point, const UIViewPtr &view) const;
  CGPoint convertPointFromView(CGPoint point, const UIViewPtr &view) const;
  CGRect convertRectToView(const CGRect &rect, const UIViewPtr &view) const;
  CGRect convertRectFromView(const CGRect &rect, const UIViewPtr &view) const;

  // Hit testing in this view's bounds space: hidden, transparent (alpha < 0.01) and
  // non-interactive views are skipped, the last subview is asked first, and only points inside
  // a view reach its subviews.
  virtual UIViewPtr hitTestWithEvent(CGPoint point, const std::shared_ptr<UIEvent> &event);
  virtual bool pointInsideWithEvent(CGPoint point, const std::shared_ptr<UIEvent> &event) const;

  // The view's controller when it is a controller's root view, else the superview.
  UIResponderPtr nextResponder() const override;
  // Only a view in a window can be first responder; leaving the window resigns it.
  bool becomeFirstResponder() override;
  // Makes the first responder inside this view's subtree (this view included) resign. With `force`
  // it resigns whatever it answers; without, a refusal is answered NO.
  bool endEditing(bool force);
  // The controller whose root view this is (set by the controller).
  void setViewDelegate(const std::weak_ptr<UIResponder> &controller) { m_viewDelegate = controller; }

  // A picture of the view and its subviews, drawn into the current context at the view's origin.
  void renderInContext(const CGContextRef &context) const;
  // The visible part of the view and its subviews (what its bounds show) scaled into `rect` of the
  // current image context, after pending layout. NO without a context.
  bool drawViewHierarchyInRectAfterScreenUpdates(const CGRect &rect, bool afterUpdates) const;
  // A view the size of this one showing a picture of it taken now at the screen's scale; it does
  // not follow later changes.
  UIViewPtr snapshotViewAfterScreenUpdates(bool afterUpdates) const;

  // Animation blocks: changes of animatable view properties inside `animations` animate from their
  // old values (or, beginning from the current state, from what is on screen) over `duration`
  // after `delay`: frame, bounds, center, transform, alpha, background colour and the layer keys
  // that move between values (corner radius, border, shadow, contents rect, ...). Hidden,
  // contents, clipping and every other key change at once. The completion runs on a later main-loop turn once all of
  // them have stopped, finished YES unless one was removed or replaced; at once on the next turn when nothing animated,
  // the duration is not positive or animations are off.
  static void animateWithDurationDelayOptionsAnimationsCompletion(double duration, double delay, NSUInteger options,
                                                                  const std::function<void()> &animations,
                                                                  std::function<void(bool finished)> completion);
  static void animateWithDuration(double duration, const std::function<void()> &animations,
                                  std::function<void(bool finished)> completion = {});
  // A transition of `view`: with the cross-dissolve option, its look before `animations` dissolves
  // into its look after them over `duration` (the changes themselves do not animate); the
  // completion runs as for a block once the transition stops. Other transition kinds are not
  // drawn: the changes and the completion happen as in a block without animation.
  static void transitionWithViewDurationOptionsAnimationsCompletion(const UIViewPtr &view, double duration,
                                                                    NSUInteger options,
                                                                    const std::function<void()> &animations,
                                                                    std::function<void(bool finished)> completion);
  // A transition of `fromView`'s superview in which `toView` takes `fromView`'s place (added at
  // its index, `fromView` removed) or, with the show/hide option, `fromView` is hidden and `toView`
  // shown where they are; then the completion, as for a transition.
  static void transitionFromViewToViewDurationOptionsCompletion(const UIViewPtr &fromView, const UIViewPtr &toView,
                                                                double duration, NSUInteger options,
                                                                std::function<void(bool finished)> completion);
  static void performWithoutAnimation(const std::function<void()> &actions);
  static bool areAnimationsEnabled();
  static void setAnimationsEnabled(bool enabled);

  // Begin/commit blocks: changes in between animate as in a block, with the settings made inside
  // (0.2 s, ease in and out, no delay unless set). The delegate, held weakly, hears the will-start
  // selector when the block's animations begin and the did-stop selector once they have all
  // stopped (finished NO when one was removed or replaced), each on a later main-loop turn, also
  // when nothing animated. Settings outside a block are ignored.
  using AnimationWillStartSelector = std::function<void(const QString &animationID, void *context)>;
  using AnimationDidStopSelector = std::function<void(const QString &animationID, bool finished, void *context)>;
  static void beginAnimations(const QString &animationID, void *context);
  static void commitAnimations();
  static void setAnimationDuration(double duration);
  static void setAnimationDelay(double delay);
  static void setAnimationCurve(NSInteger curve);
  static void setAnimationBeginsFromCurrentState(bool fromCurrentState);
  static void setAnimationDelegate(const std::weak_ptr<void> &delegate);
  static void setAnimationWillStartSelector(AnimationWillStartSelector selector);
  static void setAnimationDidStopSelector(AnimationDidStopSelector selector);

  // Test seams: the tree under this view, one line a view, indented by depth (kind, frame and
  // what is not the default); and the views alive now.
  QString recursiveDescription() const;
  static std::size_t liveInstances();

  // CALayerDelegate.
  std::optional<CAActionPtr> actionForLayerForKey(CALayer &layer, const QString &key) override;
  void displayLayer(CALayer &layer, bool *handled) override;
  void layoutSublayersOfLayer(CALayer &layer) override;

protected:
  // Accessibility: the bounds on screen, the superview as container, the visible subviews.
  CGRect ownAccessibilityFrame() const override;
  UIAccessibilityPtr ownAccessibilityContainer() const override;
  std::vector<UIViewPtr> own_accessibleSubviews() const override;
  // A scroll view on the way up brings the frame into sight.
  bool ownAccessibilityScrollToVisible() override;

  // Controls: the view's own hidden flag changed (a control tracking a touch cancels it); whether
  // the tint was set on this view itself (a switch frames itself grey unless given one).
  virtual void didChangeHidden() {}
  bool hasOwnTintColor() const { return m_tintColor != nullptr; }

  // +layerClass: the kind of layer this view stands on.
  virtual CALayerPtr makeLayer() const { return CALayer::layer(); }

private:
  const CALayerPtr &makeLayerOnce() const;
  void describeInto(QString &out, int depth) const;
  void insertAt(const UIViewPtr &view, std::size_t index);
  void placeLayer(const UIViewPtr &view, std::size_t index);
  void resignFirstResponderLeaving(const std::shared_ptr<UIWindow> &oldWindow,
                                   const std::shared_ptr<UIWindow> &newWindow);
  void moveToWindow(const std::shared_ptr<UIWindow> &from, const std::shared_ptr<UIWindow> &to, bool will);
  std::shared_ptr<UIViewController> controllerOfRootView() const;
  void boundsSizeChanged(const CGSize &oldSize);
  void tintChanged();
  UIView *self() const { return const_cast<UIView *>(this); }

  mutable CALayerPtr m_layer;
  CGRect m_initialFrame;
  // Copy on write: a loop that calls out holds the list as it was for one reference, and a change
  // meanwhile edits a copy.
  std::shared_ptr<std::vector<UIViewPtr>> m_subviews = std::make_shared<std::vector<UIViewPtr>>();
  std::shared_ptr<const std::vector<UIViewPtr>> subviewSnapshot() const { return m_subviews; }
  std::vector<UIViewPtr> &editSubviews();
  std::weak_ptr<UIView> m_superview;
  std::weak_ptr<UIResponder> m_viewDelegate;
  UIColorPtr m_backgroundColor;
  UIColorPtr m_tintColor;
  UIViewContentMode m_contentMode = UIViewContentModeScaleToFill;
  NSInteger m_tag = 0;
  NSUInteger m_autoresizingMask = UIViewAutoresizingNone;
  bool m_autoresizesSubviews = true;
  bool m_userInteractionEnabled = true;
  bool m_multipleTouchEnabled = false;
  bool m_exclusiveTouch = false;
  std::vector<std::shared_ptr<UIGestureRecognizer>> m_gestureRecognizers;
  bool m_clearsContextBeforeDrawing = true;
  bool m_drawsNothing = false; // drawRect is the base one: no bitmap is kept
  bool m_baseDrawRectCalled = false;
  std::vector<NSLayoutConstraintPtr> m_constraints;
  bool m_translatesAutoresizingMask = true;
  bool m_needsUpdateConstraints = false;
};
