#pragma once
// The flat sibling of the book cover transition: a layer showing the cover picture starts over the
// thumbnail rectangle and zooms to fill the transition view while the picture fades and reveals a
// snapshot of the new view growing with it. Reversed, the old view's snapshot shrinks onto the
// thumbnail as the picture fades back in. Without a usable thumbnail rectangle or a cover picture
// the views cross-fade instead.

#include "Transitions/QVViewControllerTransition.h"
#include "Transitions/QVZoomLayer.h"

#include "UIKit/UIImage.h"

class QVZoomTransition;
using QVZoomTransitionPtr = std::shared_ptr<QVZoomTransition>;

class QVZoomTransition : public QVViewControllerTransition {
public:
  QVZoomTransition();
  static QVZoomTransitionPtr transition() { return std::make_shared<QVZoomTransition>(); }

  const UIImagePtr &coverImage() const { return m_coverImage; }
  void setCoverImage(const UIImagePtr &image) { m_coverImage = image; }
  float insideViewBeginScaleFactor() const { return m_insideViewBeginScaleFactor; }
  void setInsideViewBeginScaleFactor(float factor) { m_insideViewBeginScaleFactor = factor; }
  const QVZoomLayerPtr &bookCover() const { return m_bookCover; }
  const UIViewPtr &contentSnapshotView() const { return m_contentSnapshotView; }
  bool isFallback() const { return m_fallback; }

  // Centred on the thumbnail rectangle and covering it in both directions.
  CATransform3D bookCoverTransform() const;

protected:
  void prepareTransition() override;
  void performTransition() override;
  void cleanupTransition() override;
  void transitionDidEnd() override;
  QVTransitionPtr newInstance() const override { return std::make_shared<QVZoomTransition>(); }
  void copySettingsTo(QVTransition &copy) const override;

  void loadBookCover();
  void setupBookCover();
  UIViewPtr snapshotView();
  void removeContentView();
  template <class Animation> std::shared_ptr<Animation> animationWithClass(const QString &keyPath);

private:
  UIImagePtr m_coverImage;
  float m_insideViewBeginScaleFactor = 1;
  QVZoomLayerPtr m_bookCover;
  UIViewPtr m_contentSnapshotView;
  bool m_fallback = false;
};
