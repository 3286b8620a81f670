#pragma once
// A view whose bounds origin is the offset into a larger content: a pan drags it (with a rubber
// band past the edges), a flick decelerates exponentially and bounces back, all stepped once a
// frame on the one clock, so the same input always gives the same offsets.

#include "UIGeometry.h"
#include "UIView.h"

#include <functional>
#include <memory>
#include <vector>

class UIScrollView;
class UIPanGestureRecognizer;
class CADisplayLink;
class UIRefreshControl;
class UIWindow;
class UIGestureRecognizer;
class UIGestureRecognizerDelegate;
class NSTimer;
using UIScrollViewPtr = std::shared_ptr<UIScrollView>;

// Speeds kept per millisecond of deceleration.
inline constexpr CGFloat UIScrollViewDecelerationRateNormal = 0.998;
inline constexpr CGFloat UIScrollViewDecelerationRateFast = 0.99;

class UIScrollViewDelegate {
public:
  virtual ~UIScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(const UIScrollViewPtr &scrollView) { (void)scrollView; }
  virtual void scrollViewWillBeginDragging(const UIScrollViewPtr &scrollView) { (void)scrollView; }
  // `velocity` in points a millisecond; the delegate may move `targetContentOffset`.
  virtual void scrollViewWillEndDraggingWithVelocityTargetContentOffset(const UIScrollViewPtr &scrollView,
                                                                        CGPoint velocity,
                                                                        CGPoint *targetContentOffset) {
    (void)scrollView, (void)velocity, (void)targetContentOffset;
  }
  virtual void scrollViewDidEndDraggingWillDecelerate(const UIScrollViewPtr &scrollView, bool decelerate) {
    (void)scrollView, (void)decelerate;
  }
  virtual void scrollViewDidEndDecelerating(const UIScrollViewPtr &scrollView) { (void)scrollView; }
  virtual void scrollViewDidEndScrollingAnimation(const UIScrollViewPtr &scrollView) { (void)scrollView; }
  virtual bool scrollViewShouldScrollToTop(const UIScrollViewPtr &scrollView) {
    (void)scrollView;
    return true;
  }
  // The subview that zooms; null: the scroll view does not zoom.
  virtual UIViewPtr viewForZoomingInScrollView(const UIScrollViewPtr &scrollView) {
    (void)scrollView;
    return nullptr;
  }
  virtual void scrollViewDidZoom(const UIScrollViewPtr &scrollView) { (void)scrollView; }
};

class UIScrollView : public UIView {
public:
  // How long an animated offset change takes.
  static constexpr double kScrollAnimationDuration = 0.3;
  // Indicators: how thick, how far from the edges, and how long they stay once the content rests.
  static constexpr CGFloat kIndicatorThickness = 2.5;
  static constexpr CGFloat kIndicatorMargin = 3;
  static constexpr CGFloat kIndicatorMinimumLength = 7;
  static constexpr double kIndicatorFadeDelay = 0.5;
  static constexpr double kIndicatorFadeDuration = 0.25;
  // How long a touch on content is held back to see whether it becomes a drag.
  static constexpr double kContentTouchDelay = 0.15;
  // Below this speed (points a second) a deceleration stops.
  static constexpr CGFloat kMinimumSpeed = 10;

  explicit UIScrollView(const CGRect &frame = CGRectZero);
  ~UIScrollView() override;

  CGSize contentSize() const { return m_contentSize; }
  void setContentSize(const CGSize &size);
  // The bounds origin. The animated setter with NO ends an animated set in flight, with YES
  // anything moving the content; the plain setter (what the motions step with) only moves it.
  CGPoint contentOffset() const { return bounds().origin; }
  void setContentOffset(CGPoint offset);
  void setContentOffsetAnimated(CGPoint offset, bool animated);
  // In place of key-value observing of the offset: `observer` hears each new offset, in the order
  // added; the answer removes it again. Observers may remove themselves or others while called.
  NSInteger addContentOffsetObserver(std::function<void(CGPoint offset)> observer);
  void removeContentOffsetObserver(NSInteger token);
  // Content at rest that the new insets leave past an edge moves back inside (animated in an
  // animation block, from where it shows when the block begins from the current state); content
  // a finger or a motion moves is left to them.
  UIEdgeInsets contentInset() const { return m_contentInset; }
  void setContentInset(const UIEdgeInsets &insets);
  UIEdgeInsets scrollIndicatorInsets() const { return m_indicatorInsets; }
  void setScrollIndicatorInsets(const UIEdgeInsets &insets);

  std::shared_ptr<UIScrollViewDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<UIScrollViewDelegate> &delegate) { m_delegate = delegate; }

  bool isScrollEnabled() const { return m_scrollEnabled; }
  void setScrollEnabled(bool enabled);
  bool bounces() const { return m_bounces; }
  void setBounces(bool bounces) { m_bounces = bounces; }
  // Bounce (and drag) along an axis even when the content fits.
  bool alwaysBounceVertical() const { return m_alwaysBounceVertical; }
  void setAlwaysBounceVertical(bool bounce) { m_alwaysBounceVertical = bounce; }
  bool alwaysBounceHorizontal() const { return m_alwaysBounceHorizontal; }
  void setAlwaysBounceHorizontal(bool bounce) { m_alwaysBounceHorizontal = bounce; }
  CGFloat decelerationRate() const { return m_decelerationRate; }
  void setDecelerationRate(CGFloat rate) { m_decelerationRate = std::clamp<CGFloat>(rate, 0.5, 0.9999); }
  // Indicators: a thin bar along the trailing edge and one along the bottom, each inside the
  // indicator insets, for an axis whose content is larger than the view. They show while the
  // content is dragged, moves by itself or zooms, and fade out shortly after it comes to rest.
  bool showsVerticalScrollIndicator() const { return m_showsVertical; }
  void setShowsVerticalScrollIndicator(bool shows);
  bool showsHorizontalScrollIndicator() const { return m_showsHorizontal; }
  void setShowsHorizontalScrollIndicator(bool shows);
  // Shows the indicators for a moment without moving anything.
  void flashScrollIndicators();
  // Test seams: the bars (null until first shown).
  UIViewPtr verticalScrollIndicator() const { return m_verticalIndicator; }
  UIViewPtr horizontalScrollIndicator() const { return m_horizontalIndicator; }

  // A tap on the status bar scrolls to the top the one scroll view of `window` (shown, with
  // scrollsToTop) whose delegate agrees; with several such views, none moves. NO when none did.
  bool scrollsToTop() const { return m_scrollsToTop; }
  void setScrollsToTop(bool scrolls) { m_scrollsToTop = scrolls; }
  static bool scrollToTopForStatusBarTapInWindow(const std::shared_ptr<UIWindow> &window);

  // A touch on content reaches its view only after a short delay (or as it lifts), so that a
  // drag that begins meanwhile takes it without the view ever hearing of it. NO: at once.
  bool delaysContentTouches() const { return m_delaysContentTouches; }
  void setDelaysContentTouches(bool delays);
  // Whether a drag that began on a content view may take the touch from it: NO keeps every such
  // touch with its view; otherwise touchesShouldCancelInContentView decides (NO for controls).
  bool canCancelContentTouches() const { return m_canCancelContentTouches; }
  void setCanCancelContentTouches(bool cancels) { m_canCancelContentTouches = cancels; }
  virtual bool touchesShouldCancelInContentView(const UIViewPtr &view);

  // A finger is down on it; it follows a finger; it moves on by itself after a flick or bounce.
  bool isTracking() const { return m_tracking; }
  bool isDragging() const { return m_dragging; }
  bool isDecelerating() const { return m_decelerating; }

  // Scrolls as little as needed to show `rect` (content coordinates) inside the insets.
  void scrollRectToVisibleAnimated(const CGRect &rect, bool animated);

  const std::shared_ptr<UIPanGestureRecognizer> &panGestureRecognizer() const { return m_pan; }

  // The offsets a finger leaves the content at, each axis from -inset to the far edge.
  CGPoint minimumContentOffset() const;
  CGPoint maximumContentOffset() const;

  // Zoom: the delegate's zooming view is scaled by its transform, its frame kept at the content's
  // origin, and the content size follows its frame. Two fingers pinch it (when the maximum is
  // above the minimum), keeping the point between them under them; past a limit it gives less
  // and springs back as they lift when bouncesZoom, else it stops at the limit.
  CGFloat zoomScale() const { return m_zoomScale; }
  // Clamped to the limits; the offset keeps the point at the centre of the view where it can.
  void setZoomScale(CGFloat scale) { setZoomScaleAnimated(scale, false); }
  void setZoomScaleAnimated(CGFloat scale, bool animated);
  CGFloat minimumZoomScale() const { return m_minimumZoomScale; }
  void setMinimumZoomScale(CGFloat scale) { m_minimumZoomScale = scale; }
  CGFloat maximumZoomScale() const { return m_maximumZoomScale; }
  void setMaximumZoomScale(CGFloat scale) { m_maximumZoomScale = scale; }
  bool bouncesZoom() const { return m_bouncesZoom; }
  void setBouncesZoom(bool bounces) { m_bouncesZoom = bounces; }
  // Fingers are pinching.
  bool isZooming() const { return m_zooming; }

  // Scroll-wheel input over this view: scrolls by `delta` within the edges; NO when it cannot move.
  bool scrollByWheelDelta(CGPoint delta);

  bool gestureRecognizerShouldBegin(const std::shared_ptr<UIGestureRecognizer> &recognizer) override;
  bool performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &sender,
                                       const std::shared_ptr<UIEvent> &event) override;
  void didMoveToSuperview() override;
  void didAddSubview(const UIViewPtr &subview) override;
  void layoutSubviews() override;

  // Platform layer: the scroll view's own pan tells it of fingers coming down and lifting.
  void panTouchDown(const UIViewPtr &touchedView);
  void panTouchesLifted();
  // While it tracks a finger the main run loop runs in the tracking mode.
  void setTrackingMode(bool on);
  // The refresh control among its subviews hears of every move.
  void setRefreshControl(const std::weak_ptr<UIRefreshControl> &control) { m_refreshControl = control; }

protected:
  // The finger now down landed on moving content and stopped it (a tap that stops a flick
  // selects nothing).
  bool touchStoppedMotion() const { return m_touchStoppedMotion; }
  // Hands a content touch held back to its view now (the scroll view has let it go).
  void releaseContentTouches();
  // The view the finger now down came down on.
  UIViewPtr touchedContentView() const { return m_touchedView.lock(); }
  // The reader moved to an element that is out of sight: scrolls it in, without animation.
  bool own_accessibilityScrollToFrameForView(const CGRect &frame, const UIViewPtr &view) override;

private:
  enum class Motion { None, Decelerating, Animating };
  void installPan();
  void handlePan();
  void handlePinch();
  UIViewPtr zoomingView();
  // Scales the zooming view to `scale` and sizes the content after it.
  void applyZoom(const UIViewPtr &zooming, CGFloat scale);
  void showIndicators();
  void hideIndicatorsLater();
  void placeIndicators();
  void startMotion(Motion motion);
  void stopMotion();
  // Stops a deceleration or animation for the user's input, ending a deceleration for the delegate.
  void interruptMotion();
  void frame(double dt);
  bool stepAxis(CGFloat &position, CGFloat &velocity, CGFloat low, CGFloat high, double dt) const;
  bool scrollsHorizontally() const;
  bool scrollsVertically() const;
  CGPoint rubberBanded(CGPoint offset) const;
  CGPoint clamped(CGPoint offset) const;
  UIScrollViewPtr self();
  void didScroll();

  CGSize m_contentSize = CGSizeZero;
  CGFloat m_zoomScale = 1, m_minimumZoomScale = 1, m_maximumZoomScale = 1;
  bool m_bouncesZoom = true;
  UIEdgeInsets m_contentInset;
  UIEdgeInsets m_indicatorInsets;
  std::weak_ptr<UIScrollViewDelegate> m_delegate;
  std::vector<std::pair<NSInteger, std::shared_ptr<std::function<void(CGPoint)>>>> m_offsetObservers;
  NSInteger m_nextObserver = 1;
  std::shared_ptr<UIPanGestureRecognizer> m_pan;
  std::shared_ptr<UIGestureRecognizer> m_pinch;
  std::shared_ptr<UIGestureRecognizer> m_touchDelay;
  std::shared_ptr<UIGestureRecognizerDelegate> m_gestureDelegate;
  bool m_zooming = false;
  CGFloat m_pinchStartScale = 1;
  CGPoint m_pinchAnchor; // the zooming view's point under the fingers
  UIViewPtr m_verticalIndicator, m_horizontalIndicator;
  bool m_indicatorsShown = false;
  std::shared_ptr<NSTimer> m_indicatorTimer;
  std::shared_ptr<CADisplayLink> m_link;
  bool m_scrollEnabled = true;
  bool m_bounces = true;
  bool m_alwaysBounceVertical = false;
  bool m_alwaysBounceHorizontal = false;
  CGFloat m_decelerationRate = UIScrollViewDecelerationRateNormal;
  bool m_showsVertical = true;
  bool m_showsHorizontal = true;
  bool m_scrollsToTop = true;
  bool m_delaysContentTouches = true;
  bool m_canCancelContentTouches = true;
  bool m_tracking = false;
  bool m_inTrackingMode = false;
  bool m_dragging = false;
  bool m_decelerating = false;
  bool m_touchStoppedMotion = false;
  std::weak_ptr<UIView> m_touchedView;
  std::weak_ptr<UIRefreshControl> m_refreshControl;
  CGPoint m_dragStart; // the offset when the drag began
  Motion m_motion = Motion::None;
  CGPoint m_velocity;      // points a second, content direction
  CGPoint m_from, m_to;    // an animation's ends, or a deceleration's chosen target
  double m_elapsed = 0;    // seconds into the motion
  bool m_toTarget = false; // decelerating onto a target the delegate chose
};
