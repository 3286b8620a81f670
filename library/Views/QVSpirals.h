#pragma once
// A binder spiral in five tiled layers: the two halves of the rings in front (each tilting about
// its own outer edge, so that they meet at the holes), the rings' back, the punched holes and a
// shadow. It can sit on any layer, or on a view of its own.

#include "Foundation/NSObject.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CAShapeLayer.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIView.h"

#include <array>
#include <memory>

class QVSpirals;
using QVSpiralsPtr = std::shared_ptr<QVSpirals>;

class QVSpirals : public NSObject {
public:
  // The largest width and height of the four spiral and hole pictures; the shadow does not count.
  static CGSize baseSizeFromSizesLeftSpiralRightSpiralBackSpiralHolesShadow(CGSize left, CGSize right, CGSize back,
                                                                            CGSize holes, CGSize shadow);

  // The designated initialiser: the layers' backgrounds and the tile size.
  QVSpirals(const CGColorRef &left, const CGColorRef &right, const CGColorRef &back, const CGColorRef &holes,
            const CGColorRef &shadow, CGSize baseSize);
  // Pattern colours of the pictures; the right half shares the left's colour when it is the same
  // picture.
  QVSpirals(const UIImagePtr &left, const UIImagePtr &right, const UIImagePtr &back, const UIImagePtr &holes,
            const UIImagePtr &shadow);
  // initWithDefaultImages.
  QVSpirals();
  ~QVSpirals() override;

  const CALayerPtr &leftSpiral() const { return m_leftSpiral; }
  void setLeftSpiral(const CALayerPtr &layer) { m_leftSpiral = layer; }
  const CALayerPtr &rightSpiral() const { return m_rightSpiral; }
  void setRightSpiral(const CALayerPtr &layer) { m_rightSpiral = layer; }
  const CALayerPtr &backSpiral() const { return m_backSpiral; }
  void setBackSpiral(const CALayerPtr &layer) { m_backSpiral = layer; }
  const CALayerPtr &holes() const { return m_holes; }
  void setHoles(const CALayerPtr &layer) { m_holes = layer; }
  const CALayerPtr &shadow() const { return m_shadow; }
  void setShadow(const CALayerPtr &layer) { m_shadow = layer; }
  CGSize spiralBaseSize() const { return m_spiralBaseSize; }
  CGRect layersFrame() const { return m_layersFrame; }
  float holesDistanceFromBorder() const { return m_holesDistanceFromBorder; }
  void setHolesDistanceFromBorder(float distance);
  bool changingHolesDistanceUpdatesLayers() const { return m_changingHolesDistanceUpdatesLayers; }
  void setChangingHolesDistanceUpdatesLayers(bool updates) { m_changingHolesDistanceUpdatesLayers = updates; }
  bool useMasks() const { return m_useMasks; }
  void setUseMasks(bool use);

  // Holes, shadow, back, left and right, the right half on top.
  void addSpiralsToLayer(const CALayerPtr &layer);
  // Every layer at the rectangle's origin, as high as the whole tiles that fit; returns the union.
  CGRect setLayersFrame(const CGRect &rect);
  void refreshSpirals();
  void updateTransforms();
  void updateMasks();

  float rotationAngle() const;
  float maskWidth() const;
  CATransform3D spiralsDefaultTransform() const;
  CATransform3D leftSpiralsTransform() const;
  CATransform3D rightSpiralsTransform() const;
  CATransform3D backSpiralsTransform() const;
  CGPathRef newLeftSpiralsMaskPath() const;
  CGPathRef newRightSpiralsMaskPath() const;

  // A view of the layers' size holding them, made once.
  const UIViewPtr &view();
  // The layers back on the view after a cover borrowed them.
  void restoreSpiralsToView();

private:
  static std::array<UIImagePtr, 5> defaultPictures();
  explicit QVSpirals(const std::array<UIImagePtr, 5> &pictures);
  // The layers' delegate: no implicit animation of the keys the spirals set while a cover moves.
  class LayerActions;

  CALayerPtr makeLayer(const CGColorRef &background, CGPoint anchor) const;
  std::shared_ptr<LayerActions> m_actions;
  CALayerPtr m_leftSpiral, m_rightSpiral, m_backSpiral, m_holes, m_shadow;
  CGSize m_spiralBaseSize = CGSizeZero;
  CGRect m_layersFrame = CGRectZero;
  float m_holesDistanceFromBorder = 0;
  bool m_changingHolesDistanceUpdatesLayers = true;
  bool m_useMasks = true;
  UIViewPtr m_view;
};
