#pragma once
// The control view of the card flip: it covers the view it opens in, and a root view inside it
// travels from `fromFrame` to `toFrame` while its face turns over about the vertical axis, the
// start picture on the first half and the end controller's picture on the second. Open, the end
// controller's live view sits in the root view; a touch-down elsewhere on this view closes it,
// playing the opening backwards. Each half ends through a relay on its animation, so a stopped
// animation still advances the flip.

#include "QuartzCore/CAAnimation.h"
#include "UIKit/UIControl.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIViewController.h"

class QVFlipViewTransition;
using QVFlipViewTransitionPtr = std::shared_ptr<QVFlipViewTransition>;

class QVFlipViewTransitionDelegate {
public:
  virtual ~QVFlipViewTransitionDelegate() = default;
  virtual void flipViewOpenTransitionFinished(const QVFlipViewTransitionPtr &view) = 0;
  virtual void flipViewOpenTransitionMidpoint(const QVFlipViewTransitionPtr &view) = 0;
  virtual void flipViewClosedTransitionFinished(const QVFlipViewTransitionPtr &view) = 0;
  virtual void flipViewClosedTransitionMidpoint(const QVFlipViewTransitionPtr &view) = 0;
};

// The view whose layer turns over.
class _QVFlipRootView : public UIView {
public:
  explicit _QVFlipRootView(const CGRect &frame = CGRectZero) : UIView(frame) {}
};

// Hands the end of one animation half to the flip view's next step, finished or not.
class _QVFlipViewAnimationDelegate : public CAAnimationDelegate {
public:
  enum Tag { OpenFirstHalf = 100, Opened = 200, CloseFirstHalf = 300, Closed = 400 };

  static std::shared_ptr<_QVFlipViewAnimationDelegate> delegateWithTag(int tag,
                                                                       const QVFlipViewTransitionPtr &flipView);

  int tag() const { return m_tag; }
  // Held weakly: the flip view owns the layers that hold the relay.
  QVFlipViewTransitionPtr flipView() const { return m_flipView.lock(); }

  void animationDidStart(const CAAnimationPtr &animation) override { (void)animation; }
  void animationDidStop(const CAAnimationPtr &animation, bool finished) override;

private:
  int m_tag = 0;
  std::weak_ptr<QVFlipViewTransition> m_flipView;
};

class QVFlipViewTransition : public UIControl {
public:
  // Perspective term of every transform: an eye 2000 points away.
  static constexpr CGFloat kPerspective = -0.0005;
  static constexpr CGFloat kShadowOpacity = 0.75;
  static constexpr CGFloat kShadowRadius = 20;
  static constexpr CGSize kShadowOffset{0, 10};

  // fromFrame is the frame.
  explicit QVFlipViewTransition(const CGRect &frame = CGRectZero);

  CGRect fromFrame() const { return m_fromFrame; }
  void setFromFrame(const CGRect &frame) { m_fromFrame = frame; }
  CGRect toFrame() const { return m_toFrame; }
  // Also places the root view there and sizes the end controller's view to it.
  void setToFrame(const CGRect &frame);

  // Carriers of the two pictures; neither is put in the view tree.
  const UIViewPtr &startView() const { return m_startView; }
  void setStartView(const UIViewPtr &view);
  const UIViewPtr &endView() const { return m_endView; }
  void setEndView(const UIViewPtr &view);

  const UIViewControllerPtr &endViewController() const { return m_endViewController; }
  // Sizes the controller's view to toFrame, then pictures it as the end view.
  void setEndViewController(const UIViewControllerPtr &controller);

  CGPoint startPosition() const { return m_startPosition; }
  void setStartPosition(CGPoint position) { m_startPosition = position; }
  const UIViewPtr &rootView() const { return m_rootView; }
  // The layer showing the picture that turns; null until the flip opens.
  const CALayerPtr &faceLayer() const { return m_faceLayer; }
  float transitionDuration() const { return m_transitionDuration; }
  void setTransitionDuration(float duration) { m_transitionDuration = duration; }
  bool noShadow() const { return m_noShadow; }
  void setNoShadow(bool noShadow) { m_noShadow = noShadow; }
  std::shared_ptr<QVFlipViewTransitionDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<QVFlipViewTransitionDelegate> &delegate) { m_delegate = delegate; }
  const UIColorPtr &backgroundViewColor() const { return m_backgroundViewColor; }
  void setBackgroundViewColor(const UIColorPtr &color) { m_backgroundViewColor = color; }

  void flipOpen();
  void flipClosed();
  void startOpenSecondHalf();
  void endOpenTransition();
  void startCloseSecondHalf();
  void endCloseTransition();
  void updateCenterPoint(CGPoint center);
  void updateShadowPath();

  // The controller's view drawn into a picture of its bounds' size at scale 1.
  UIImagePtr imageFromViewController(const UIViewControllerPtr &controller) const;
  // The pictures of the start and end views when they are image views.
  UIImagePtr startImage() const;
  UIImagePtr endImage() const;

  // Touches the open controller's view passes up the responder chain are its own, not a
  // touch-down beside it.
  void touchesBeganWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;

private:
  QVFlipViewTransitionPtr self() { return std::static_pointer_cast<QVFlipViewTransition>(shared_from_this()); }
  void addRelayed(const CALayerPtr &layer, const CAAnimationPtr &animation, const QString &key, int tag);
  void listenForTouchDown(bool listen);
  void showOnFace(const UIImagePtr &image);
  // The face keeps its top-left corner at the root's origin while its size moves to `size`.
  void animateFaceToSize(CGSize size);

  CGRect m_fromFrame;
  CGRect m_toFrame;
  UIViewPtr m_startView;
  UIViewPtr m_endView;
  CALayerPtr _backgroundBlocker;
  UIViewControllerPtr m_endViewController;
  CGPoint m_startPosition{};
  UIViewPtr m_rootView;
  CALayerPtr m_faceLayer;
  float m_transitionDuration = 0;
  bool m_noShadow = false;
  std::weak_ptr<QVFlipViewTransitionDelegate> m_delegate;
  UIColorPtr m_backgroundViewColor;
};
