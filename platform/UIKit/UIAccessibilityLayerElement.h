#pragma once
// A layer that is no view's own (a marker drawn in a margin) speaks to the reader through an
// element of its own. The element is made on first ask and kept in the layer's key-value storage,
// so it lives as long as the layer; it holds the layer weakly. The view whose layer tree holds the
// layer reads it among its subviews, in reading order by its frame.

#include "UIAccessibilityElement.h"

#include <memory>
#include <vector>

class CALayer;
class UIView;
class UIAccessibilityLayerElement;
using UIAccessibilityLayerElementPtr = std::shared_ptr<UIAccessibilityLayerElement>;

class UIAccessibilityLayerElement : public UIAccessibilityElement {
public:
  explicit UIAccessibilityLayerElement(const std::shared_ptr<CALayer> &layer);
  ~UIAccessibilityLayerElement() override;

  // The layer's element, made when it has none yet.
  static UIAccessibilityLayerElementPtr forLayer(const std::shared_ptr<CALayer> &layer);
  // Null when none was made.
  static UIAccessibilityLayerElementPtr existingForLayer(const CALayer &layer);

  std::shared_ptr<CALayer> layer() const { return m_layer.lock(); }
  // The view whose layer is the layer's nearest ancestor (null while the layer is in no view).
  std::shared_ptr<UIView> hostView() const;

protected:
  // Not an element until set, as a layer is not.
  bool ownIsAccessibilityElement() const override;
  // Unless set: the layer's bounds through its host view, in screen coordinates.
  CGRect ownAccessibilityFrame() const override;
  // Unless set: the host view.
  UIAccessibilityPtr ownAccessibilityContainer() const override;

private:
  std::weak_ptr<CALayer> m_layer;
};

namespace platform {
// The elements of the layers in `view`'s layer tree that belong to no subview, depth first, hidden
// layers and what they hold left out. Empty at once while no layer element exists anywhere.
std::vector<UIAccessibilityPtr> accessibilityLayerElementsOfView(const UIView &view);
} // namespace platform
