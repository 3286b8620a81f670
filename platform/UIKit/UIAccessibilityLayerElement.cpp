/*
 * Gives layers without a view accessibility elements that are found again through the layer's own
 * key-value storage. A shared count of live elements lets lookups and view walks return early
 * while there are none. The walk only collects elements already made through forLayer, and each
 * works out its frame and container from the nearest ancestor layer that belongs to a view.
 */
#include "UIAccessibilityLayerElement.h"

#include "UIView.h"

#include "QuartzCore/CALayer.h"

#include <atomic>

namespace {

// The layer's storage key: the platform's own, no application key looks like it.
const QString kLayerElementKey = QStringLiteral("_UIAccessibilityLayerElement");

// Elements alive: while there are none, a view's walk never looks at its layers.
std::atomic<int> liveLayerElements{0};

// A layer counts as a view's own when its delegate is a UIView; null otherwise.
UIView *viewOfLayer(const CALayer &layer) { return dynamic_cast<UIView *>(layer.delegate().lock().get()); }

void collectLayerElements(const CALayer &layer, std::vector<UIAccessibilityPtr> &out, int depth) {
  if (depth > 64) return;
  for (const auto &sublayer : layer.sublayers()) {
    // A subview's layer is read through its view.
    if (!sublayer || sublayer->isHidden() || viewOfLayer(*sublayer)) continue;
    // A layer's element comes before those of its sublayers. A layer without one is still
    // descended into, as its sublayers may have theirs.
    if (auto element = UIAccessibilityLayerElement::existingForLayer(*sublayer)) out.push_back(std::move(element));
    collectLayerElements(*sublayer, out, depth + 1);
  }
}

} // namespace

UIAccessibilityLayerElement::UIAccessibilityLayerElement(const std::shared_ptr<CALayer> &layer)
    : UIAccessibilityElement(nullptr), m_layer(layer) {
  // Relaxed order is enough, as the count guards no other data.
  liveLayerElements.fetch_add(1, std::memory_order_relaxed);
}

UIAccessibilityLayerElement::~UIAccessibilityLayerElement() {
  liveLayerElements.fetch_sub(1, std::memory_order_relaxed);
}

UIAccessibilityLayerElementPtr UIAccessibilityLayerElement::forLayer(const std::shared_ptr<CALayer> &layer) {
  if (!layer) return nullptr;
  if (auto existing = existingForLayer(*layer)) return existing;
  auto element = std::make_shared<UIAccessibilityLayerElement>(layer);
  // The storage owns the element and the element holds the layer weakly, so the two form no cycle.
  layer->setValueForKey(NSObjectVariant(element), kLayerElementKey);
  return element;
}

UIAccessibilityLayerElementPtr UIAccessibilityLayerElement::existingForLayer(const CALayer &layer) {
  if (liveLayerElements.load(std::memory_order_relaxed) == 0) return nullptr;
  auto element = NSObjectFromVariant<UIAccessibilityLayerElement>(layer.valueForKey(kLayerElementKey));
  // A presentation copy shares its model's storage: the element is the model layer's only.
  return element && element->layer().get() == &layer ? element : nullptr;
}

std::shared_ptr<UIView> UIAccessibilityLayerElement::hostView() const {
  const auto own = m_layer.lock();
  // Starts at the superlayer, so the layer's own delegate is never considered.
  for (auto layer = own ? own->superlayer() : nullptr; layer; layer = layer->superlayer())
    if (UIView *view = viewOfLayer(*layer)) return std::static_pointer_cast<UIView>(view->shared_from_this());
  return nullptr;
}

bool UIAccessibilityLayerElement::ownIsAccessibilityElement() const {
  // Overrides the base class, where an element with nothing set counts as one.
  return accessibilitySettings().isElement.value_or(false);
}

CGRect UIAccessibilityLayerElement::ownAccessibilityFrame() const {
  // A frame that was set wins even when it is zero; only an unset one is computed.
  if (const auto &frame = accessibilitySettings().frame) return *frame;
  const auto layer = m_layer.lock();
  const auto host = hostView();
  if (!layer || !host) return CGRectZero;
  // For a 10 by 10 layer at (4, 20) directly in a host at (100, 50) on screen, unscaled and
  // unscrolled, this gives (4, 20, 10, 10), and the next step (104, 70, 10, 10).
  const CGRect inHost = layer->convertRectToLayer(layer->bounds(), host->layer().get());
  return UIAccessibilityConvertFrameToScreenCoordinates(inHost, *host);
}

UIAccessibilityPtr UIAccessibilityLayerElement::ownAccessibilityContainer() const {
  // The constructor passes no container, so the host view answers until one is set.
  if (auto container = UIAccessibilityElement::ownAccessibilityContainer()) return container;
  return hostView();
}

namespace platform {

std::vector<UIAccessibilityPtr> accessibilityLayerElementsOfView(const UIView &view) {
  std::vector<UIAccessibilityPtr> elements;
  if (liveLayerElements.load(std::memory_order_relaxed) == 0) return elements;
  collectLayerElements(*view.layer(), elements, 0);
  return elements;
}

} // namespace platform
