#pragma once
// The cover zoom between the library and a course notebook: pushing, the notebook grows out of the
// course's cover while the cover grows past the screen and fades; popping plays it backwards. The
// delegate (the study screen) hands over the cover picture and the rectangle it stands in. Without
// a usable rectangle or a cover picture the two screens cross-fade over the same time instead.

#include "UIKit/UIViewController.h"
#include "UIKit/UIViewControllerTransitioning.h"

#include "CoreGraphics/CGAffineTransform.h"

#include <memory>

class EDNotebookZoomAnimationControllerDelegate {
public:
  virtual ~EDNotebookZoomAnimationControllerDelegate() = default;
  // A picture of the course's cover, framed where the cover is, in the container's coordinates;
  // the transition adds it to the container and removes it at the end.
  virtual UIViewPtr coverViewForNotebookZoom(const UIViewControllerPtr &from, const UIViewControllerPtr &to) = 0;
  // The area of the cover on screen.
  virtual CGRect sourceBoundingFrameForNotebookZoom(const UIViewControllerPtr &from, const UIViewControllerPtr &to) = 0;
};

class EDNotebookZoomAnimationController;
using EDNotebookZoomAnimationControllerPtr = std::shared_ptr<EDNotebookZoomAnimationController>;

class EDNotebookZoomAnimationController : public UIViewControllerAnimatedTransitioning {
public:
  static constexpr double kDefaultDuration = 0.45;

  struct Settings {
    double duration = kDefaultDuration;
    bool presenting = false;
    std::weak_ptr<EDNotebookZoomAnimationControllerDelegate> delegate;
  };

  EDNotebookZoomAnimationController() = default;
  static EDNotebookZoomAnimationControllerPtr make(const Settings &settings);

  bool isPresenting() const { return m_presenting; }
  void setPresenting(bool presenting) { m_presenting = presenting; }
  std::shared_ptr<EDNotebookZoomAnimationControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDNotebookZoomAnimationControllerDelegate> &delegate) { m_delegate = delegate; }
  double duration() const { return m_duration; }
  void setDuration(double duration) { m_duration = duration; }

  double transitionDuration(const UIViewControllerContextTransitioningPtr &transitionContext) override;
  void animateTransition(const UIViewControllerContextTransitioningPtr &transitionContext) override;

  // The transform that puts a view filling `bounds` exactly over the screen-shaped rectangle
  // fitted into `source`.
  static CGAffineTransform shrunkTransform(const CGRect &source, const CGRect &bounds);
  // The transform that centres a view framed at `cover` on `bounds` and makes it cover them.
  static CGAffineTransform enlargedTransform(const CGRect &cover, const CGRect &bounds);
  // Whether the zoom has what it needs; otherwise the screens cross-fade.
  static bool canZoom(const CGRect &source, const UIViewPtr &cover, const CGRect &bounds);

private:
  void crossFade(const UIViewControllerContextTransitioningPtr &context, const UIViewPtr &notebookView,
                 const UIViewPtr &otherView);

  bool m_presenting = false;
  std::weak_ptr<EDNotebookZoomAnimationControllerDelegate> m_delegate;
  double m_duration = kDefaultDuration;
};
