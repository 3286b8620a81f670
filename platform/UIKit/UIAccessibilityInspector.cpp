#include "UIAccessibilityInspector.h"

#include "UIEventGenerator.h"
#include "UIView.h"
#include "UIViewController.h"
#include "UIWindow.h"

#include <QStringList>

#include <utility>

namespace {

constexpr std::pair<UIAccessibilityTraits, const char *> kTraitNames[] = {
    {UIAccessibilityTraitButton, "button"},
    {UIAccessibilityTraitLink, "link"},
    {UIAccessibilityTraitImage, "image"},
    {UIAccessibilityTraitSelected, "selected"},
    {UIAccessibilityTraitStaticText, "staticText"},
    {UIAccessibilityTraitNotEnabled, "notEnabled"},
    {UIAccessibilityTraitUpdatesFrequently, "updatesFrequently"},
    {UIAccessibilityTraitSearchField, "searchField"},
    {UIAccessibilityTraitAdjustable, "adjustable"},
    {UIAccessibilityTraitHeader, "header"},
};

// Deeper than any real tree; a container chain that loops stops here.
constexpr int kMaxDepth = 256;

std::shared_ptr<UIWindow> windowOf(const UIAccessibilityPtr &element) {
  if (const auto *view = dynamic_cast<const UIView *>(element.get()))
    if (auto window = view->window()) return window;
  return UIWindow::keyWindow();
}

UIAccessibilityPtr hitTest(const UIAccessibilityPtr &node, CGPoint screenPoint, int depth) {
  if (!node || depth > kMaxDepth) return nullptr;
  node->_accessibilityLoadAccessibilityInformation();
  if (!platform::accessibilityIsShown(*node)) return nullptr;
  // A view's hook hears points inside it, in its own coordinates; other objects hear the screen's.
  CGPoint local = screenPoint;
  bool inside = true;
  if (const auto *view = dynamic_cast<const UIView *>(node.get())) {
    const auto window = view->window();
    local = view->convertPointFromView(window ? window->convertPointFromWindow(screenPoint, nullptr) : screenPoint,
                                       nullptr);
    inside = CGRectContainsPoint(view->bounds(), local);
  }
  if (inside)
    if (auto hit = node->_accessibilityHitTestWithEvent(local, nullptr)) return hit;
  if (node->isAccessibilityElement())
    return CGRectContainsPoint(node->accessibilityFrame(), screenPoint) ? node : nullptr;
  if (node->accessibilityElementsHidden()) return nullptr;
  const auto children = platform::accessibilityChildren(*node);
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if (auto hit = hitTest(*it, screenPoint, depth + 1)) return hit;
  return nullptr;
}

} // namespace

QString UIAccessibilityInspectorElement::spokenText() const {
  QStringList parts;
  for (const QString &part : {label, value, hint})
    if (!part.isEmpty()) parts.append(part);
  QString text = parts.join(QStringLiteral(", "));
  if (traits != UIAccessibilityTraitNone)
    text += QStringLiteral(" [%1]").arg(UIAccessibilityInspector::traitNames(traits));
  return text;
}

std::shared_ptr<UIAccessibilityInspector> UIAccessibilityInspector::start() {
  platform::prepareAccessibility();
  std::shared_ptr<UIAccessibilityInspector> inspector(new UIAccessibilityInspector);
  platform::addAccessibilityNotificationObserver(inspector);
  return inspector;
}

UIAccessibilityInspector::~UIAccessibilityInspector() { platform::removeAccessibilityNotificationObserver(this); }

UIAccessibilityInspectorElement UIAccessibilityInspector::read(const UIAccessibilityPtr &element) {
  UIAccessibilityInspectorElement read;
  read.element = element;
  read.className = element->className();
  read.label = element->accessibilityLabel();
  read.value = element->accessibilityValue();
  read.hint = element->accessibilityHint();
  read.identifier = element->accessibilityIdentifier();
  read.traits = element->accessibilityTraits();
  read.frame = element->accessibilityFrame();
  return read;
}

std::vector<UIAccessibilityInspectorElement>
UIAccessibilityInspector::elementsOf(const UIAccessibilityPtr &root) const {
  std::vector<UIAccessibilityInspectorElement> elements;
  for (const auto &element : platform::accessibilityElementsInReadingOrder(root))
    elements.push_back(read(element));
  return elements;
}

std::vector<UIAccessibilityInspectorElement> UIAccessibilityInspector::elements() const {
  return elementsOf(UIWindow::keyWindow());
}

QString UIAccessibilityInspector::transcript() const {
  QString text;
  for (const auto &element : elements()) {
    const CGRect &f = element.frame;
    text += QStringLiteral("%1 \"%2\" {%3, %4, %5, %6}\n")
                .arg(element.className, element.spokenText())
                .arg(f.origin.x)
                .arg(f.origin.y)
                .arg(f.size.width)
                .arg(f.size.height);
  }
  return text;
}

QString UIAccessibilityInspector::traitNames(UIAccessibilityTraits traits) {
  QStringList names;
  for (const auto &[trait, name] : kTraitNames)
    if (traits & trait) {
      names.append(QString::fromLatin1(name));
      traits &= ~trait;
    }
  for (int bit = 0; bit < 64; ++bit)
    if (traits & (UIAccessibilityTraits(1) << bit)) names.append(QStringLiteral("bit%1").arg(bit));
  return names.join(QLatin1Char(' '));
}

void UIAccessibilityInspector::accessibilityNotificationPosted(UIAccessibilityNotifications notification,
                                                               const UIAccessibilityNotificationArgument &argument) {
  m_notifications.push_back({notification, argument.text, argument.element});
  // The private focus request.
  constexpr UIAccessibilityNotifications kFocus = 1020;
  const bool moves = notification == UIAccessibilityScreenChangedNotification ||
                     notification == UIAccessibilityLayoutChangedNotification || notification == kFocus;
  if (!moves) return;
  if (argument.element) {
    m_focus = argument.element;
    m_focusOnFirst = false;
  } else if (notification == UIAccessibilityScreenChangedNotification) {
    m_focusOnFirst = true;
  }
}

UIAccessibilityPtr UIAccessibilityInspector::focusedElement() const {
  if (m_focusOnFirst) {
    const auto first = platform::accessibilityElementsInReadingOrder(UIWindow::keyWindow());
    return first.empty() ? nullptr : first.front();
  }
  return m_focus.lock();
}

UIAccessibilityPtr UIAccessibilityInspector::elementAtPoint(CGPoint screenPoint) const {
  return hitTest(platform::accessibilityModalRoot(UIWindow::keyWindow()), screenPoint, 0);
}

bool UIAccessibilityInspector::activate(const UIAccessibilityPtr &element) {
  if (!element) return false;
  if (element->_accessibilitySupportsActivateAction() && element->accessibilityActivate()) return true;
  const auto window = windowOf(element);
  if (!window) return false;
  UIEventGenerator(window).tap(window->convertPointFromWindow(element->accessibilityActivationPoint(), nullptr));
  return true;
}

bool UIAccessibilityInspector::escape(const UIAccessibilityPtr &element) {
  int depth = 0;
  for (UIAccessibilityPtr node = element; node && depth < kMaxDepth; node = node->accessibilityContainer(), ++depth) {
    if (node->accessibilityPerformEscape()) return true;
    // As on the responder chain: a screen's root view passes escape to its controller.
    if (const auto *view = dynamic_cast<UIView *>(node.get()))
      if (const auto controller = std::dynamic_pointer_cast<UIViewController>(view->nextResponder()))
        if (controller->accessibilityPerformEscape()) return true;
  }
  return false;
}

bool UIAccessibilityInspector::scrollToVisible(const UIAccessibilityPtr &element) {
  if (!element) return false;
  if (element->accessibilityScrollToVisible()) return true;
  if (dynamic_cast<UIView *>(element.get())) return false;
  // An element that is not a view: the views around its nearest view container scroll.
  UIAccessibilityPtr container = element->accessibilityContainer();
  for (int depth = 0; container && !dynamic_cast<UIView *>(container.get()) && depth < kMaxDepth; ++depth)
    container = container->accessibilityContainer();
  const auto view = std::dynamic_pointer_cast<UIView>(container);
  const CGRect frame = element->accessibilityFrame();
  for (UIViewPtr v = view; v; v = v->superview())
    if (v->_accessibilityScrollToFrameForView(frame, view)) return true;
  return false;
}
