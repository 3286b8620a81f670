#include "_UIKeyboardWindow.h"

#include "NSStringDrawing.h"
#include "PlatformInput.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIGraphics.h"
#include "UIKeyboard.h"
#include "UIScreen.h"
#include "UITextField.h"
#include "UITouch.h"

#include "CoreGraphics/CGContext.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

enum class KeyKind { Character, Shift, Delete, Numbers, Letters, Space, Return, Dismiss };

struct Key {
  QString label;
  KeyKind kind = KeyKind::Character;
  CGFloat units = 1; // widths in letter keys
};

// A row: keys held to the leading edge, keys in the middle (a space bar fills what is left) and
// keys held to the trailing edge.
struct Row {
  std::vector<Key> leading, middle, trailing;
};

std::vector<Key> characters(const QString &text) {
  std::vector<Key> keys;
  for (const QChar c : text)
    keys.push_back({QString(c)});
  return keys;
}

bool isPad() { return UIDeviceProfile::current().idiom == UIUserInterfaceIdiomPad; }

std::vector<Row> layoutFor(bool pad, bool numbers) {
  const Key space{QStringLiteral("space"), KeyKind::Space};
  const Key ret{QString(), KeyKind::Return, pad ? CGFloat(2) : CGFloat(2.5)};
  const Key del{QString(), KeyKind::Delete, pad ? CGFloat(1.5) : CGFloat(1.4)};
  const Key shift{QString(), KeyKind::Shift, pad ? CGFloat(1.5) : CGFloat(1.4)};
  const Key toNumbers{pad ? QStringLiteral(".?123") : QStringLiteral("123"), KeyKind::Numbers,
                      pad ? CGFloat(2) : CGFloat(2.5)};
  const Key toLetters{QStringLiteral("ABC"), KeyKind::Letters, pad ? CGFloat(2) : CGFloat(2.5)};
  const Key dismiss{QString(), KeyKind::Dismiss, 1.5};
  const Key page = numbers ? toLetters : toNumbers;
  const QString top = numbers ? QStringLiteral("1234567890") : QStringLiteral("qwertyuiop");
  const QString middle = numbers ? QStringLiteral("-/:;()$&@\"") : QStringLiteral("asdfghjkl");
  if (!pad) {
    const QString bottom = numbers ? QStringLiteral(".,?!'") : QStringLiteral("zxcvbnm");
    return {{{}, characters(top), {}},
            {{}, characters(middle), {}},
            {numbers ? std::vector<Key>{} : std::vector<Key>{shift}, characters(bottom), {del}},
            {{page}, {space}, {ret}}};
  }
  const QString bottom = numbers ? QStringLiteral(".,?!'\";") : QStringLiteral("zxcvbnm,.");
  // The leading shift is narrower, so that the row holds nine keys between the two.
  const Key leadingShift{QString(), KeyKind::Shift, 1};
  return {{{}, characters(top), {del}},
          {{}, characters(numbers ? middle.left(9) : middle), {ret}},
          {numbers ? std::vector<Key>{} : std::vector<Key>{leadingShift}, characters(bottom),
           numbers ? std::vector<Key>{} : std::vector<Key>{shift}},
          {{page}, {space}, {page, dismiss}}};
}

QString titleOfReturnKey(UIReturnKeyType type);
UIReturnKeyType returnKeyType();

QString nameOf(const Key &key) {
  switch (key.kind) {
  case KeyKind::Shift: return QStringLiteral("shift");
  case KeyKind::Delete: return QStringLiteral("delete");
  case KeyKind::Dismiss: return QStringLiteral("dismiss");
  case KeyKind::Return: return titleOfReturnKey(returnKeyType());
  default: return key.label;
  }
}

struct PlacedKey {
  Key key;
  CGRect frame;
};

std::vector<PlacedKey> place(const std::vector<Row> &rows, CGSize size, bool pad) {
  const CGFloat gap = std::round(size.width * (pad ? 0.012 : 0.016));
  const CGFloat gapY = std::round(size.height * 0.05);
  const CGFloat unit = (size.width - gap * (pad ? 12 : 11)) / (pad ? 11.5 : 10);
  const CGFloat height = std::floor((size.height - gapY * CGFloat(rows.size() + 1)) / CGFloat(rows.size()));
  const auto width = [&](const Key &k) { return std::round(k.units * unit + std::max(CGFloat(0), k.units - 1) * gap); };
  const auto span = [&](const std::vector<Key> &keys) {
    CGFloat total = 0;
    for (const Key &k : keys)
      total += width(k);
    return keys.empty() ? 0 : total + gap * CGFloat(keys.size() - 1);
  };
  std::vector<PlacedKey> placed;
  CGFloat y = gapY;
  for (const Row &row : rows) {
    const auto put = [&](const std::vector<Key> &keys, CGFloat x, CGFloat fill) {
      for (const Key &k : keys) {
        const CGFloat w = k.kind == KeyKind::Space ? fill : width(k);
        placed.push_back({k, CGRectMake(std::round(x), y, w, height)});
        x += w + gap;
      }
    };
    const CGFloat leadingEnd = gap + span(row.leading) + (row.leading.empty() ? 0 : gap);
    const CGFloat trailingStart = size.width - gap - span(row.trailing) - (row.trailing.empty() ? 0 : gap);
    put(row.leading, gap, 0);
    put(row.trailing, trailingStart + (row.trailing.empty() ? 0 : gap), 0);
    const bool fills =
        std::any_of(row.middle.begin(), row.middle.end(), [](const Key &k) { return k.kind == KeyKind::Space; });
    if (fills)
      put(row.middle, leadingEnd, trailingStart - leadingEnd);
    else if (row.leading.empty() && row.trailing.empty())
      put(row.middle, std::round((size.width - span(row.middle)) / 2), 0);
    else
      put(row.middle, std::round(leadingEnd + (trailingStart - leadingEnd - span(row.middle)) / 2), 0);
    y += height + gapY;
  }
  return placed;
}

UIReturnKeyType returnKeyType() {
  const auto *field = dynamic_cast<const UITextField *>(UIResponder::currentFirstResponder().get());
  return field ? field->returnKeyType() : UIReturnKeyDefault;
}

QString titleOfReturnKey(UIReturnKeyType type) {
  switch (type) {
  case UIReturnKeyGo: return QStringLiteral("Go");
  case UIReturnKeyGoogle:
  case UIReturnKeySearch:
  case UIReturnKeyYahoo: return QStringLiteral("Search");
  case UIReturnKeyJoin: return QStringLiteral("Join");
  case UIReturnKeyNext: return QStringLiteral("Next");
  case UIReturnKeyRoute: return QStringLiteral("Route");
  case UIReturnKeySend: return QStringLiteral("Send");
  case UIReturnKeyDone: return QStringLiteral("Done");
  case UIReturnKeyEmergencyCall: return QStringLiteral("Emergency Call");
  default: return QStringLiteral("return");
  }
}

// The keys, drawn in one picture; a finger types the key it lifts on, if it came down there.
class KeyboardView final : public UIView {
public:
  // Once made: a view's layer needs the view owned.
  void setUp() {
    setBackgroundColor(UIColor::colorWithRed(209 / 255.0, 213 / 255.0, 219 / 255.0, 1));
    setContentMode(UIViewContentModeRedraw);
  }

  void drawRect(const CGRect &) override {
    const bool pad = isPad();
    const auto keys = place(layoutFor(pad, m_numbers), bounds().size, pad);
    const UIReturnKeyType type = returnKeyType();
    const UIFontPtr letterFont = UIFont::systemFontOfSize(pad ? 24 : 22);
    const UIFontPtr wordFont = UIFont::systemFontOfSize(pad ? 18 : 16);
    UIGraphicsGetCurrentContext()->draw([&](QPainter &p) {
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      for (const PlacedKey &k : keys) {
        const QRectF r(k.frame.origin.x, k.frame.origin.y, k.frame.size.width, k.frame.size.height);
        p.setBrush(QColor(136, 138, 142));
        p.drawRoundedRect(r.translated(0, 1), 5, 5);
        p.setBrush(capColor(k.key.kind, type));
        p.drawRoundedRect(r, 5, 5);
        drawGlyph(p, k.key.kind, r);
      }
    });
    for (const PlacedKey &k : keys) {
      QString text = k.key.label;
      if (k.key.kind == KeyKind::Return) text = titleOfReturnKey(type);
      if (text.isEmpty()) continue;
      const bool letter = k.key.kind == KeyKind::Character;
      if (letter && m_shift) text = text.toUpper();
      const bool light = k.key.kind == KeyKind::Return && type != UIReturnKeyDefault;
      const QVariantMap attributes{
          {NSFontAttributeName, QVariant::fromValue(letter ? letterFont : wordFont)},
          {NSForegroundColorAttributeName, QVariant::fromValue(light ? UIColor::whiteColor() : UIColor::blackColor())}};
      const CGSize size = sizeWithAttributes(text, attributes);
      drawInRect(text,
                 CGRectMake(std::round(CGRectGetMidX(k.frame) - size.width / 2),
                            std::round(CGRectGetMidY(k.frame) - size.height / 2), size.width, size.height),
                 attributes);
    }
  }

  void touchesBeganWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &) override {
    m_down = keyAt(touches.front()->locationInView(self()));
  }
  void touchesEndedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &) override {
    const auto up = keyAt(touches.front()->locationInView(self()));
    const auto down = std::exchange(m_down, std::nullopt);
    if (up && down && up->frame == down->frame) press(up->key);
  }
  void touchesCancelledWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) override { m_down.reset(); }

  std::optional<CGRect> frameOfKey(const QString &name) const {
    const bool pad = isPad();
    for (const PlacedKey &k : place(layoutFor(pad, m_numbers), bounds().size, pad))
      if (nameOf(k.key) == name) return k.frame;
    return std::nullopt;
  }

  void reset() {
    m_shift = false;
    m_numbers = false;
    setNeedsDisplay();
  }

private:
  UIViewPtr self() { return std::static_pointer_cast<UIView>(shared_from_this()); }

  std::optional<PlacedKey> keyAt(CGPoint point) const {
    const bool pad = isPad();
    for (const PlacedKey &k : place(layoutFor(pad, m_numbers), bounds().size, pad))
      if (CGRectContainsPoint(CGRectInset(k.frame, -3, -3), point)) return k;
    return std::nullopt;
  }

  void press(const Key &key) {
    switch (key.kind) {
    case KeyKind::Character:
      platform::typeText(m_shift ? key.label.toUpper() : key.label);
      if (m_shift) {
        m_shift = false;
        setNeedsDisplay();
      }
      break;
    case KeyKind::Space: platform::typeText(QStringLiteral(" ")); break;
    case KeyKind::Delete: platform::typeText(QStringLiteral("\b")); break;
    case KeyKind::Return: platform::typeText(QStringLiteral("\n")); break;
    case KeyKind::Shift:
      m_shift = !m_shift;
      setNeedsDisplay();
      break;
    case KeyKind::Numbers:
    case KeyKind::Letters:
      m_numbers = key.kind == KeyKind::Numbers;
      m_shift = false;
      setNeedsDisplay();
      break;
    case KeyKind::Dismiss:
      if (const auto first = UIResponder::currentFirstResponder()) (void)first->resignFirstResponder();
      break;
    }
  }

  QColor capColor(KeyKind kind, UIReturnKeyType type) const {
    switch (kind) {
    case KeyKind::Character:
    case KeyKind::Space: return Qt::white;
    case KeyKind::Shift: return m_shift ? QColor(Qt::white) : QColor(172, 179, 188);
    case KeyKind::Return: return type == UIReturnKeyDefault ? QColor(172, 179, 188) : QColor(0, 122, 255);
    default: return {172, 179, 188};
    }
  }

  void drawGlyph(QPainter &p, KeyKind kind, const QRectF &r) const {
    const QPointF c = r.center();
    QPainterPath path;
    if (kind == KeyKind::Shift) {
      // An arrow up: a head over a stem.
      path.moveTo(c.x(), c.y() - 9);
      path.lineTo(c.x() + 9, c.y());
      path.lineTo(c.x() + 4.5, c.y());
      path.lineTo(c.x() + 4.5, c.y() + 8);
      path.lineTo(c.x() - 4.5, c.y() + 8);
      path.lineTo(c.x() - 4.5, c.y());
      path.lineTo(c.x() - 9, c.y());
      path.closeSubpath();
      p.setBrush(m_shift ? QColor(Qt::black) : QColor(Qt::transparent));
      p.setPen(QPen(Qt::black, 1.2));
      p.drawPath(path);
    } else if (kind == KeyKind::Delete) {
      // A tag pointing back with a cross in it.
      path.moveTo(c.x() - 12, c.y());
      path.lineTo(c.x() - 5, c.y() - 8);
      path.lineTo(c.x() + 11, c.y() - 8);
      path.lineTo(c.x() + 11, c.y() + 8);
      path.lineTo(c.x() - 5, c.y() + 8);
      path.closeSubpath();
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(Qt::black, 1.2));
      p.drawPath(path);
      p.drawLine(QPointF(c.x() - 1, c.y() - 4), QPointF(c.x() + 7, c.y() + 4));
      p.drawLine(QPointF(c.x() - 1, c.y() + 4), QPointF(c.x() + 7, c.y() - 4));
    } else if (kind == KeyKind::Dismiss) {
      // A small keyboard over a chevron down.
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(Qt::black, 1.2));
      p.drawRoundedRect(QRectF(c.x() - 11, c.y() - 10, 22, 13), 2, 2);
      p.drawLine(QPointF(c.x() - 4, c.y() + 6), QPointF(c.x(), c.y() + 10));
      p.drawLine(QPointF(c.x() + 4, c.y() + 6), QPointF(c.x(), c.y() + 10));
    }
    p.setPen(Qt::NoPen);
  }

  std::optional<PlacedKey> m_down;
  bool m_shift = false;
  bool m_numbers = false;
};

// Main thread only.
std::shared_ptr<_UIKeyboardWindow> &sharedKeyboardWindow() {
  static std::shared_ptr<_UIKeyboardWindow> window;
  return window;
}

// The keyboard's rectangle in the interface, up or down below its bottom edge.
CGRect keyboardRect(const CGRect &interface, bool up) {
  const CGFloat h = UIKeyboard::height();
  return CGRectMake(0, up ? interface.size.height - h : interface.size.height, interface.size.width, h);
}

} // namespace

_UIKeyboardWindow::_UIKeyboardWindow()
    : UIWindow(UIScreen::mainScreen()->bounds()), m_interface(std::make_shared<UIView>()),
      m_keyboard(std::make_shared<KeyboardView>()) {
  setWindowLevel(kLevel);
}

std::shared_ptr<_UIKeyboardWindow> _UIKeyboardWindow::current() {
  const auto &window = sharedKeyboardWindow();
  return window && !window->isHidden() ? window : nullptr;
}

UIViewPtr _UIKeyboardWindow::keyboardView() {
  const auto &window = sharedKeyboardWindow();
  return window ? window->m_keyboard : nullptr;
}

QString _UIKeyboardWindow::returnKeyTitle() { return titleOfReturnKey(returnKeyType()); }

CGRect _UIKeyboardWindow::keyFrame(const QString &name) {
  const auto window = current();
  if (!window) return CGRectNull;
  window->layoutIfNeeded();
  const auto &view = static_cast<const KeyboardView &>(*window->m_keyboard);
  const auto frame = view.frameOfKey(name);
  return frame ? window->convertRectToWindow(view.convertRectToView(*frame, nullptr), nullptr) : CGRectNull;
}

void _UIKeyboardWindow::keyboardWillMove(bool show) {
  auto &window = sharedKeyboardWindow();
  if (!window) {
    if (!show) return;
    window = std::make_shared<_UIKeyboardWindow>();
    // Hidden until shown below, so that showing it puts it on screen.
    window->setHidden(true);
    static_cast<KeyboardView &>(*window->m_keyboard).setUp();
    window->m_interface->addSubview(window->m_keyboard);
    window->addSubview(window->m_interface);
  }
  const auto keep = window;
  keep->setFrame(UIScreen::mainScreen()->bounds());
  keep->setInterfaceFrameOfView(keep->m_interface, keep->interfaceBounds());
  const CGRect interface = keep->m_interface->bounds();
  const bool wasUp = keep->m_up && !keep->isHidden();
  keep->m_up = show;
  if (show) {
    if (!wasUp) static_cast<KeyboardView &>(*keep->m_keyboard).reset();
    keep->m_keyboard->setNeedsDisplay();
    keep->setHidden(false);
    if (wasUp) return;
    UIView::performWithoutAnimation([&] { keep->m_keyboard->setFrame(keyboardRect(interface, false)); });
  }
  const std::weak_ptr<_UIKeyboardWindow> weak = keep;
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      UIKeyboardAnimationDuration, 0, UIViewAnimationOptionBeginFromCurrentState,
      [&] { keep->m_keyboard->setFrame(keyboardRect(interface, show)); },
      [weak](bool) {
        // Down for good unless it came up again meanwhile.
        if (const auto w = weak.lock(); w && !w->m_up) w->setHidden(true);
      });
}

void _UIKeyboardWindow::reset() {
  const auto window = std::exchange(sharedKeyboardWindow(), nullptr);
  if (window) window->setHidden(true);
}

void _UIKeyboardWindow::layoutSubviews() {
  setInterfaceFrameOfView(m_interface, interfaceBounds());
  m_keyboard->setFrame(keyboardRect(m_interface->bounds(), m_up));
}

UIViewPtr _UIKeyboardWindow::hitTestWithEvent(CGPoint point, const std::shared_ptr<UIEvent> &event) {
  const UIViewPtr hit = UIWindow::hitTestWithEvent(point, event);
  // Only the keys take touches.
  return hit && hit->isDescendantOfView(m_keyboard.get()) ? hit : nullptr;
}
