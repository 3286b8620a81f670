#pragma once
// A card flip that opens a controller in place: the start picture lifts off `startFrame`, turns
// over about the vertical axis while it travels and grows, and lands as `endViewController` in
// `endFrame`, kept inside the margins of the view it opens in; closing plays it backwards and puts
// the picture back. The delegate hears the midpoints and ends of both directions.

#include "Transitions/QVFlipViewTransition.h"

#include "UIKit/UIViewController.h"

class QVFlipTransitionController;
using QVFlipTransitionControllerPtr = std::shared_ptr<QVFlipTransitionController>;

// Every message has an empty default, so the controller sends them without asking.
class QVFlipTransitionDelegate {
public:
  virtual ~QVFlipTransitionDelegate() = default;
  virtual void flipTransitionDidOpen(const QVFlipTransitionControllerPtr &controller) { (void)controller; }
  virtual void flipTransitionDidReachHalfOpen(const QVFlipTransitionControllerPtr &controller) { (void)controller; }
  virtual void flipTransitionDidClose(const QVFlipTransitionControllerPtr &controller) { (void)controller; }
  virtual void flipTransitionDidReachHalfClosed(const QVFlipTransitionControllerPtr &controller) { (void)controller; }
  virtual void willRotateToInterfaceOrientationDuration(const QVFlipTransitionControllerPtr &controller,
                                                        UIInterfaceOrientation orientation, double duration) {
    (void)controller, (void)orientation, (void)duration;
  }
  // Never sent.
  virtual void didRotateFromInterfaceOrientation(const QVFlipTransitionControllerPtr &controller,
                                                 UIInterfaceOrientation orientation) {
    (void)controller, (void)orientation;
  }
};

class QVFlipTransitionController : public UIViewController, public QVFlipViewTransitionDelegate {
public:
  QVFlipTransitionController() = default;

  const UIImagePtr &startImage() const { return m_startImage; }
  void setStartImage(const UIImagePtr &image) { m_startImage = image; }
  const UIViewControllerPtr &endViewController() const { return m_endViewController; }
  void setEndViewController(const UIViewControllerPtr &controller) { m_endViewController = controller; }
  // Kept for the owner; the controller never sets it.
  bool isOpen() const { return m_open; }
  void setOpen(bool open) { m_open = open; }
  CGRect startFrame() const { return m_startFrame; }
  void setStartFrame(const CGRect &frame) { m_startFrame = frame; }
  CGRect endFrame() const { return m_endFrame; }
  void setEndFrame(const CGRect &frame) { m_endFrame = frame; }
  // Seconds; 0 until set.
  float duration() const { return m_duration; }
  void setDuration(float duration) { m_duration = duration; }
  std::shared_ptr<QVFlipTransitionDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<QVFlipTransitionDelegate> &delegate) { m_delegate = delegate; }
  bool keepCenteredOnRotation() const { return m_keepCenteredOnRotation; }
  void setKeepCenteredOnRotation(bool keep) { m_keepCenteredOnRotation = keep; }
  bool noShadow() const { return m_noShadow; }
  void setNoShadow(bool noShadow) { m_noShadow = noShadow; }
  // What the surroundings fade to while open; null leaves them clear.
  const UIColorPtr &backgroundColor() const { return m_backgroundColor; }
  void setBackgroundColor(const UIColorPtr &color) { m_backgroundColor = color; }

  // The flip view, made by loadView.
  QVFlipViewTransitionPtr flipView();

  void openInView(const UIViewPtr &view);
  void close();
  // The rectangle moved inside the view's frame: 26 points from the left edge, 36 from the right,
  // 12 from the bottom, and 26 from the top once it comes closer than 12.
  CGRect modifyRectInView(const CGRect &rect, const UIViewPtr &view) const;
  void updateStartFrame(const CGRect &rect);
  void centerFlip();

  void loadView() override;
  bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const override;
  NSUInteger supportedInterfaceOrientations() const override { return UIInterfaceOrientationMaskAll; }
  void willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;
  void willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;

  void flipViewOpenTransitionFinished(const QVFlipViewTransitionPtr &view) override;
  void flipViewOpenTransitionMidpoint(const QVFlipViewTransitionPtr &view) override;
  void flipViewClosedTransitionFinished(const QVFlipViewTransitionPtr &view) override;
  void flipViewClosedTransitionMidpoint(const QVFlipViewTransitionPtr &view) override;

private:
  QVFlipTransitionControllerPtr self() {
    return std::static_pointer_cast<QVFlipTransitionController>(shared_from_this());
  }
  void detachEndViewController();

  UIImagePtr m_startImage;
  UIViewControllerPtr m_endViewController;
  bool m_open = false;
  CGRect m_startFrame;
  CGRect m_endFrame;
  float m_duration = 0;
  std::weak_ptr<QVFlipTransitionDelegate> m_delegate;
  bool m_keepCenteredOnRotation = false;
  bool m_noShadow = false;
  UIColorPtr m_backgroundColor;
};
