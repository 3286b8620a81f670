#include "UIMenuController.h"

#include "UIColor.h"
#include "UIFont.h"
#include "UIGraphics.h"
#include "UILabel.h"
#include "UIResponder.h"
#include "UITouch.h"
#include "UIView.h"
#include "UIWindow.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr CGFloat kCalloutHeight = 36;
constexpr CGFloat kItemPadding = 12;
// The arrow: its height (the room between the bar and the target) and half its base.
constexpr CGFloat kArrowHeight = 8;
constexpr CGFloat kArrowHalfBase = 9;
constexpr CGFloat kCornerRadius = 6;
// The menu keeps this far from the window's sides.
constexpr CGFloat kEdgeMargin = 10;

// The drawn menu: a dark rounded bar of titles with an arrow at the target; a tap picks the
// entry under it.
class MenuCalloutView : public UIView {
public:
  explicit MenuCalloutView(std::weak_ptr<UIMenuController> menu) : m_menu(std::move(menu)) {}

  void setTitles(const QStringList &titles) {
    // Set here: the layer cannot be made while the view is being constructed.
    setOpaque(false);
    const std::vector<UIViewPtr> old = subviews(); // removal edits the list
    for (const UIViewPtr &label : old)
      label->removeFromSuperview();
    m_edges.clear();
    CGFloat x = 0;
    for (const QString &title : titles) {
      const auto label = std::make_shared<UILabel>();
      label->setText(title);
      label->setFont(UIFont::systemFontOfSize(14));
      label->setTextColor(UIColor::whiteColor());
      label->setTextAlignment(NSTextAlignmentCenter);
      const CGFloat width = std::ceil(label->sizeThatFits({1e6, kCalloutHeight}).width) + 2 * kItemPadding;
      label->setFrame({{x, 0}, {width, kCalloutHeight}});
      addSubview(label);
      x += width;
      m_edges.push_back(x);
    }
    m_width = x;
  }
  CGFloat barWidth() const { return m_width; }

  // The arrow at `arrowX` (in the menu's space), under the bar or, when `up`, over it.
  void setArrow(bool up, CGFloat arrowX) {
    m_up = up;
    m_arrowX = std::clamp(arrowX, kCornerRadius + kArrowHalfBase, m_width - kCornerRadius - kArrowHalfBase);
    for (const UIViewPtr &label : subviews()) {
      CGRect f = label->frame();
      f.origin.y = barTop();
      label->setFrame(f);
    }
    setNeedsDisplay();
  }

  void drawRect(const CGRect &) override {
    UIGraphicsGetCurrentContext()->draw([&](QPainter &p) {
      p.setRenderHint(QPainter::Antialiasing);
      QPainterPath shape;
      shape.addRoundedRect(QRectF(0, barTop(), m_width, kCalloutHeight), kCornerRadius, kCornerRadius);
      QPainterPath arrow;
      const qreal base = m_up ? kArrowHeight + 0.5 : kCalloutHeight - 0.5,
                  tip = m_up ? 0 : kCalloutHeight + kArrowHeight;
      arrow.moveTo(m_arrowX - kArrowHalfBase, base);
      arrow.lineTo(m_arrowX, tip);
      arrow.lineTo(m_arrowX + kArrowHalfBase, base);
      arrow.closeSubpath();
      p.fillPath(shape.united(arrow), QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.92f));
    });
  }

  void touchesEndedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &) override {
    if (touches.empty()) return;
    const CGPoint p = touches.front()->locationInView(std::static_pointer_cast<UIView>(shared_from_this()));
    if (p.y < barTop() || p.y > barTop() + kCalloutHeight) return;
    const auto it = std::upper_bound(m_edges.begin(), m_edges.end(), p.x);
    if (p.x < 0 || it == m_edges.end()) return;
    if (const auto menu = m_menu.lock()) (void)menu->performItemAtIndex(std::size_t(it - m_edges.begin()));
  }
  // The touch is the menu's: nothing under it hears it.
  void touchesBeganWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) override {}
  void touchesMovedWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) override {}
  void touchesCancelledWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) override {}

private:
  CGFloat barTop() const { return m_up ? kArrowHeight : 0; }

  std::weak_ptr<UIMenuController> m_menu;
  std::vector<CGFloat> m_edges; // right edge of each entry
  CGFloat m_width = 0;
  bool m_up = false;
  CGFloat m_arrowX = 0;
};

} // namespace

UIMenuController::UIMenuController() = default;
UIMenuController::~UIMenuController() = default;

const std::shared_ptr<UIMenuController> &UIMenuController::sharedMenuController() {
  static const std::shared_ptr<UIMenuController> shared = std::make_shared<UIMenuController>();
  return shared;
}

const std::vector<std::pair<QString, QString>> &UIMenuController::standardCommands() {
  // Select and Select All lead when nothing is selected; Cut and Copy only with a selection.
  static const std::vector<std::pair<QString, QString>> commands{
      {QStringLiteral("select:"), QStringLiteral("Select")},
      {QStringLiteral("selectAll:"), QStringLiteral("Select All")},
      {QStringLiteral("cut:"), QStringLiteral("Cut")},
      {QStringLiteral("copy:"), QStringLiteral("Copy")},
      {QStringLiteral("paste:"), QStringLiteral("Paste")}};
  return commands;
}

void UIMenuController::setMenuItems(const std::vector<UIMenuItemPtr> &items) {
  m_menuItems = items;
  if (isMenuVisible()) update();
}

void UIMenuController::setTargetRectInView(const CGRect &targetRect, const UIViewPtr &view) {
  m_targetRect = targetRect;
  m_targetView = view;
}

std::vector<UIMenuController::Entry> UIMenuController::entriesNow() const {
  std::vector<Entry> out;
  const UIResponderPtr first = UIResponder::currentFirstResponder();
  if (!first) return out;
  // The sender the first responder is asked with is this menu.
  const std::shared_ptr<void> sender(const_cast<UIMenuController *>(this), [](void *) {});
  for (const auto &[action, title] : standardCommands())
    if (first->canPerformActionWithSender(action, sender)) out.push_back({title, action});
  for (const UIMenuItemPtr &item : m_menuItems)
    if (item && !item->action().isEmpty() && first->canPerformActionWithSender(item->action(), sender))
      out.push_back({item->title(), item->action()});
  return out;
}

bool UIMenuController::isMenuVisible() const { return m_callout && m_callout->superview(); }

void UIMenuController::setMenuVisibleAnimated(bool visible, bool animated) {
  (void)animated; // the callout appears and goes at once
  if (visible)
    showCallout();
  else
    hideCallout();
}

void UIMenuController::update() {
  if (isMenuVisible()) showCallout();
}

void UIMenuController::showCallout() {
  const UIViewPtr target = m_targetView.lock();
  const std::shared_ptr<UIWindow> window = target ? target->window() : nullptr;
  std::vector<Entry> entries = window ? entriesNow() : std::vector<Entry>{};
  if (entries.empty()) {
    hideCallout();
    return;
  }
  m_shown = std::move(entries);
  if (!m_callout) m_callout = std::make_shared<MenuCalloutView>(sharedMenuController());
  auto &callout = static_cast<MenuCalloutView &>(*m_callout);
  callout.setTitles(visibleTitles());
  // Above the target when there is room, else below it, the arrow's tip at the target's edge;
  // kept a margin inside the window sideways, the arrow still at the target's middle.
  const CGRect rect = window->convertRectFromView(m_targetRect, target);
  const CGSize size{callout.barWidth(), kCalloutHeight + kArrowHeight};
  const CGSize room = window->bounds().size;
  CGFloat y = CGRectGetMinY(rect) - size.height;
  const bool below = y < 0;
  if (below) y = CGRectGetMaxY(rect);
  const CGFloat x = std::clamp(CGRectGetMidX(rect) - size.width / 2, kEdgeMargin,
                               std::max<CGFloat>(kEdgeMargin, room.width - kEdgeMargin - size.width));
  callout.setFrame({{x, y}, size});
  callout.setArrow(below, CGRectGetMidX(rect) - x);
  if (callout.superview() != window)
    window->addSubview(m_callout);
  else
    window->bringSubviewToFront(m_callout);
}

void UIMenuController::hideCallout() {
  m_shown.clear();
  if (m_callout) m_callout->removeFromSuperview();
}

CGRect UIMenuController::menuFrame() const { return isMenuVisible() ? m_callout->frame() : CGRectZero; }

QStringList UIMenuController::visibleActions() const {
  QStringList out;
  for (const Entry &e : m_shown)
    out << e.action;
  return out;
}

QStringList UIMenuController::visibleTitles() const {
  QStringList out;
  for (const Entry &e : m_shown)
    out << e.title;
  return out;
}

bool UIMenuController::performItemAtIndex(std::size_t index) {
  if (index >= m_shown.size()) return false;
  const QString action = m_shown[index].action;
  hideCallout();
  const auto sender = std::static_pointer_cast<UIActionTarget>(m_callout);
  for (UIResponderPtr r = UIResponder::currentFirstResponder(); r; r = r->nextResponder())
    if (r->performActionWithSenderForEvent(action, sender, nullptr)) break;
  return true;
}

void UIMenuController::reset() {
  hideCallout();
  m_menuItems.clear();
  m_targetView.reset();
  m_targetRect = CGRectZero;
}
