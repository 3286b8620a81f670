#pragma once
// Opens a book from its thumbnail into the new controller's view: a 3-D cover starts over the
// thumbnail rectangle (from the delegate), swings open while it grows to fill the transition view,
// with a picture of the new view as its pages; the screen behind darkens and a caller's shadow
// grows and fades. Reversed, the cover closes over the old view's picture and shrinks back onto
// the thumbnail. Without a usable thumbnail rectangle the views cross-fade instead.

#include "Transitions/QVViewControllerTransition.h"

#include "QuartzCore/CAAnimation.h"
#include "UIKit/UIImage.h"
#include "Views/QVBookCover.h"
#include "Views/QVSpirals.h"

class QVBookCoverTransition;
using QVBookCoverTransitionPtr = std::shared_ptr<QVBookCoverTransition>;

class QVBookCoverTransition : public QVViewControllerTransition {
public:
  QVBookCoverTransition();
  static QVBookCoverTransitionPtr transition() { return std::make_shared<QVBookCoverTransition>(); }

  const UIImagePtr &coverImage() const { return m_coverImage; }
  void setCoverImage(const UIImagePtr &image) { m_coverImage = image; }
  const UIImagePtr &insideCoverImage() const { return m_insideCoverImage; }
  void setInsideCoverImage(const UIImagePtr &image) { m_insideCoverImage = image; }
  // Null: the picture of the controller being opened.
  const UIImagePtr &contentImage() const { return m_contentImage; }
  void setContentImage(const UIImagePtr &image) { m_contentImage = image; }
  // Hidden while the transition runs: the thumbnail, so that the book does not show twice.
  const UIViewPtr &hiddingView() const { return m_hiddingView; }
  void setHiddingView(const UIViewPtr &view) { m_hiddingView = view; }
  // Grows and fades under the cover.
  const UIViewPtr &bookShadow() const { return m_bookShadow; }
  void setBookShadow(const UIViewPtr &view) { m_bookShadow = view; }
  // A ring-bound notebook cover with binder spirals instead of the plain book cover.
  bool showSpirals() const { return m_showSpirals; }
  void setShowSpirals(bool show) { m_showSpirals = show; }
  const QVBookCoverPtr &bookCover() const { return m_bookCover; }
  const UIViewPtr &shade() const { return m_shade; }
  CGFloat parentScale() const { return m_parentScale; }
  // Whether this run cross-fades for want of a usable thumbnail rectangle.
  bool isFallback() const { return m_fallback; }

  UIImagePtr bookCoverContentImage();
  // A binder spiral with the default pictures along the binding edge of the new view.
  QVSpiralsPtr spirals();
  // Lays the full-size cover over the thumbnail rectangle.
  CATransform3D bookCoverTransform() const;

protected:
  void prepareTransition() override;
  void performTransition() override;
  void cleanupTransition() override;
  void transitionDidEnd() override;
  QVTransitionPtr newInstance() const override { return std::make_shared<QVBookCoverTransition>(); }
  void copySettingsTo(QVTransition &copy) const override;

  void loadShade();
  void loadBookCover();
  void setupBookCover();
  void removeContentView();
  void performShadeTransition();
  // QVCoverTransitionAnimation of this transition.
  template <class Animation> std::shared_ptr<Animation> animationWithClass(const QString &keyPath);
  // Counts the animations the cover derived from its opening, so that none can end the transition
  // before the others have started.
  void countAnimationsOfLayerTree(const CALayerPtr &layer);

private:
  UIImagePtr m_coverImage;
  UIImagePtr m_insideCoverImage;
  UIImagePtr m_contentImage;
  UIViewPtr m_hiddingView;
  UIViewPtr m_bookShadow;
  bool m_showSpirals = false;
  QVBookCoverPtr m_bookCover;
  UIViewPtr m_shade;
  CGFloat m_parentScale = 1;
  bool m_fallback = false;
};

// Whether a thumbnail rectangle can be scaled to and from: finite, with width and height.
bool QVTransitionRectIsUsable(const CGRect &rect);

// The animation scheme of the cover transitions: delegate the transition, held at both ends,
// timed by its duration; reversed, it starts at its end and plays backwards once.
template <class Animation>
std::shared_ptr<Animation> QVCoverTransitionAnimation(QVTransition &transition, const QString &keyPath) {
  const double d = transition.duration();
  auto animation = Animation::animationWithKeyPath(keyPath);
  animation->setDelegate(transition.shared_from_this());
  animation->setRemovedOnCompletion(false);
  animation->setFillMode(kCAFillModeBoth);
  animation->setDuration(d);
  animation->setAutoreverses(transition.reverse());
  animation->setRepeatCount(transition.reverse() ? 0.5f : 1.0f);
  animation->setTimeOffset(transition.reverse() ? d : 0);
  return animation;
}

template <class Animation>
std::shared_ptr<Animation> QVBookCoverTransition::animationWithClass(const QString &keyPath) {
  return QVCoverTransitionAnimation<Animation>(*this, keyPath);
}
