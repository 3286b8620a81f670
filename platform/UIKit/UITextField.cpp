#include "UITextField.h"

#include "NSStringDrawing.h"
#include "UIGraphics.h"
#include "UIKeyCommand.h"
#include "UITouch.h"

#include "CoreGraphics/CGContext.h"
#include "Foundation/NSNotificationCenter.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr CGFloat kClearButtonSize = 19;
constexpr CGFloat kCaretWidth = 2;
const QChar kBullet(0x2022);

// Action names of the field's own arrow key commands.
const QString kMoveLeft = QStringLiteral("_moveLeft:");
const QString kMoveRight = QStringLiteral("_moveRight:");
const QString kMoveToStart = QStringLiteral("_moveToBeginning:");
const QString kMoveToEnd = QStringLiteral("_moveToEnd:");
const QString kExtendLeft = QStringLiteral("_extendLeft:");
const QString kExtendRight = QStringLiteral("_extendRight:");
const QString kExtendToStart = QStringLiteral("_extendToBeginning:");
const QString kExtendToEnd = QStringLiteral("_extendToEnd:");

// How far text sits from the sides of each border style.
CGFloat horizontalInset(UITextBorderStyle style) {
  switch (style) {
  case UITextBorderStyleNone: return 0;
  case UITextBorderStyleLine:
  case UITextBorderStyleBezel: return 3;
  case UITextBorderStyleRoundedRect: return 7;
  }
  return 0;
}

UIColorPtr placeholderGray() {
  static const UIColorPtr gray = UIColor::colorWithWhite(0.7, 1);
  return gray;
}

// The index one code point before or after `index`, a surrogate pair counting as one.
NSUInteger stepIndex(const QString &text, NSUInteger index, int direction) {
  const auto size = static_cast<NSUInteger>(text.size());
  if (direction < 0) {
    if (index == 0) return 0;
    if (index >= 2 && text.at(index - 1).isLowSurrogate() && text.at(index - 2).isHighSurrogate()) return index - 2;
    return index - 1;
  }
  if (index >= size) return size;
  if (index + 1 < size && text.at(index).isHighSurrogate() && text.at(index + 1).isLowSurrogate()) return index + 2;
  return index + 1;
}

// The index moved off the middle of a surrogate pair (backwards).
NSUInteger wholeIndex(const QString &text, NSUInteger index) {
  index = std::min(index, static_cast<NSUInteger>(text.size()));
  if (index > 0 && index < static_cast<NSUInteger>(text.size()) && text.at(index).isLowSurrogate() &&
      text.at(index - 1).isHighSurrogate())
    return index - 1;
  return index;
}

CGFloat roundedUp(CGFloat v) { return std::ceil(v); }

} // namespace

UITextField::UITextField(const CGRect &frame) : UIControl(frame), m_font(UIFont::systemFontOfSize(17)) {}

UITextField::~UITextField() = default;

UITextFieldPtr UITextField::self() { return std::static_pointer_cast<UITextField>(shared_from_this()); }

void UITextField::changed() {
  setNeedsLayout();
  setNeedsDisplay();
}

void UITextField::setText(const QString &text) {
  if (text == m_text) return;
  m_text = text;
  m_selection = NSMakeRange(static_cast<NSUInteger>(m_text.size()), 0);
  m_anchor = m_selection.location;
  changed();
}

NSAttributedStringPtr UITextField::attributedText() const {
  return std::make_shared<NSAttributedString>(m_text, textAttributes());
}

void UITextField::setAttributedText(const NSAttributedStringPtr &text) { setText(text ? text->string() : QString()); }

QString UITextField::placeholder() const {
  return m_attributedPlaceholder ? m_attributedPlaceholder->string() : QString();
}

void UITextField::setPlaceholder(const QString &placeholder) {
  setAttributedPlaceholder(placeholder.isEmpty() ? nullptr : std::make_shared<NSAttributedString>(placeholder));
}

void UITextField::setAttributedPlaceholder(const NSAttributedStringPtr &placeholder) {
  m_attributedPlaceholder = placeholder;
  setNeedsDisplay();
}

void UITextField::setFont(const UIFontPtr &font) {
  m_font = font ? font : UIFont::systemFontOfSize(17);
  changed();
}

void UITextField::setTextColor(const UIColorPtr &color) {
  m_textColor = color;
  setNeedsDisplay();
}

void UITextField::setTextAlignment(NSTextAlignment alignment) {
  m_textAlignment = alignment;
  setNeedsDisplay();
}

void UITextField::setBorderStyle(UITextBorderStyle style) {
  m_borderStyle = style;
  changed();
}

void UITextField::setBackground(const UIImagePtr &image) {
  m_background = image;
  setNeedsDisplay();
}

void UITextField::setClearButtonMode(UITextFieldViewMode mode) {
  m_clearButtonMode = mode;
  changed();
}

void UITextField::setLeftView(const UIViewPtr &view) {
  if (view == m_leftView) return;
  if (m_leftView) m_leftView->removeFromSuperview();
  m_leftView = view;
  if (m_leftView) addSubview(m_leftView);
  changed();
}

void UITextField::setLeftViewMode(UITextFieldViewMode mode) {
  m_leftViewMode = mode;
  changed();
}

void UITextField::setSecureTextEntry(bool secure) {
  m_secureTextEntry = secure;
  setNeedsDisplay();
}

bool UITextField::shows(UITextFieldViewMode mode) const {
  switch (mode) {
  case UITextFieldViewModeNever: return false;
  case UITextFieldViewModeWhileEditing: return m_editing;
  case UITextFieldViewModeUnlessEditing: return !m_editing;
  case UITextFieldViewModeAlways: return true;
  }
  return false;
}

bool UITextField::isClearButtonVisible() const { return shows(m_clearButtonMode) && !m_text.isEmpty(); }

void UITextField::setSelectedRange(NSRange range) {
  const NSUInteger start = wholeIndex(m_text, range.location);
  NSUInteger end = std::min(range.location + range.length, static_cast<NSUInteger>(m_text.size()));
  end = std::max(start, end);
  if (end > start && end < static_cast<NSUInteger>(m_text.size()) && m_text.at(end).isLowSurrogate()) ++end;
  m_selection = NSMakeRange(start, end - start);
  m_anchor = start;
  setNeedsDisplay();
}

// Rectangles ------------------------------------------------------------------------------------

CGRect UITextField::borderRectForBounds(const CGRect &bounds) const { return bounds; }

CGRect UITextField::leftViewRectForBounds(const CGRect &bounds) const {
  if (!m_leftView) return CGRectZero;
  const CGSize size = m_leftView->frame().size;
  return CGRectMake(bounds.origin.x, bounds.origin.y + std::round((bounds.size.height - size.height) / 2), size.width,
                    size.height);
}

CGRect UITextField::clearButtonRectForBounds(const CGRect &bounds) const {
  const CGFloat inset = std::max<CGFloat>(horizontalInset(m_borderStyle) - 2, 0);
  return CGRectMake(bounds.origin.x + bounds.size.width - inset - kClearButtonSize,
                    bounds.origin.y + std::round((bounds.size.height - kClearButtonSize) / 2), kClearButtonSize,
                    kClearButtonSize);
}

CGRect UITextField::textRectForBounds(const CGRect &bounds) const {
  const CGFloat inset = horizontalInset(m_borderStyle);
  CGFloat left = bounds.origin.x + inset;
  CGFloat right = bounds.origin.x + bounds.size.width - inset;
  if (m_leftView && shows(m_leftViewMode)) left = std::max(left, CGRectGetMaxX(leftViewRectForBounds(bounds)));
  if (isClearButtonVisible()) right = std::min(right, clearButtonRectForBounds(bounds).origin.x - 2);
  return CGRectMake(left, bounds.origin.y, std::max<CGFloat>(right - left, 0), bounds.size.height);
}

CGRect UITextField::placeholderRectForBounds(const CGRect &bounds) const { return textRectForBounds(bounds); }

CGRect UITextField::editingRectForBounds(const CGRect &bounds) const { return textRectForBounds(bounds); }

// Text geometry ---------------------------------------------------------------------------------

QString UITextField::displayText() const {
  if (!m_secureTextEntry) return m_text;
  return QString(static_cast<qsizetype>(m_text.toUcs4().size()), kBullet);
}

QVariantMap UITextField::textAttributes() const {
  return {{NSFontAttributeName, QVariant::fromValue(m_font)},
          {NSForegroundColorAttributeName, QVariant::fromValue(m_textColor ? m_textColor : UIColor::blackColor())}};
}

CGFloat UITextField::offsetOfIndex(NSUInteger index) const {
  QString prefix = m_text.left(static_cast<qsizetype>(index));
  if (m_secureTextEntry) prefix = QString(static_cast<qsizetype>(prefix.toUcs4().size()), kBullet);
  CGFloat x = sizeWithFont(prefix, m_font).width;
  const CGFloat rectWidth = (m_editing ? editingRectForBounds(bounds()) : textRectForBounds(bounds())).size.width;
  const CGFloat free = rectWidth - sizeWithFont(displayText(), m_font).width;
  if (free > 0) {
    if (m_textAlignment == NSTextAlignmentCenter) x += std::round(free / 2);
    if (m_textAlignment == NSTextAlignmentRight) x += free;
  }
  return x;
}

CGFloat UITextField::scrollOffset(const CGRect &rect) const {
  if (!m_editing) return 0;
  // Text wider than its rectangle keeps the caret in view at the right edge.
  const CGFloat caret = offsetOfIndex(m_selection.location + m_selection.length) + kCaretWidth;
  return std::max<CGFloat>(caret - rect.size.width, 0);
}

CGRect UITextField::caretRect() const {
  const CGRect rect = editingRectForBounds(bounds());
  const CGFloat height = roundedUp(m_font->lineHeight());
  const CGFloat x = rect.origin.x + offsetOfIndex(m_selection.location + m_selection.length) - scrollOffset(rect);
  return CGRectMake(std::round(x), rect.origin.y + std::round((rect.size.height - height) / 2), kCaretWidth, height);
}

NSUInteger UITextField::indexAtPoint(CGPoint point) const {
  const CGRect rect = editingRectForBounds(bounds());
  const CGFloat x = point.x - rect.origin.x + scrollOffset(rect);
  NSUInteger best = 0;
  CGFloat bestDistance = std::abs(offsetOfIndex(0) - x);
  for (NSUInteger i = 0; i < static_cast<NSUInteger>(m_text.size());) {
    i = stepIndex(m_text, i, 1);
    const CGFloat distance = std::abs(offsetOfIndex(i) - x);
    if (distance < bestDistance) best = i, bestDistance = distance;
  }
  return best;
}

// Drawing ---------------------------------------------------------------------------------------

void UITextField::drawTextInRect(const CGRect &rect) {
  const CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return;
  const CGFloat height = roundedUp(m_font->lineHeight());
  CGContextSaveGState(c);
  UIRectClip(rect);
  const CGPoint origin{rect.origin.x + offsetOfIndex(0) - scrollOffset(rect),
                       rect.origin.y + std::round((rect.size.height - height) / 2)};
  drawAtPoint(displayText(), origin, textAttributes());
  CGContextRestoreGState(c);
}

void UITextField::drawPlaceholderInRect(const CGRect &rect) {
  if (!m_attributedPlaceholder) return;
  const CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return;
  NSMutableAttributedString shown(m_attributedPlaceholder->string());
  m_attributedPlaceholder->enumerateAttributesInRange(
      NSMakeRange(0, shown.length()), 0, [&](const QVariantMap &attributes, NSRange range, bool *) {
        QVariantMap filled = attributes;
        if (!filled.contains(NSFontAttributeName)) filled.insert(NSFontAttributeName, QVariant::fromValue(m_font));
        if (!filled.contains(NSForegroundColorAttributeName))
          filled.insert(NSForegroundColorAttributeName, QVariant::fromValue(placeholderGray()));
        shown.setAttributes(filled, range);
      });
  const CGFloat height = roundedUp(m_font->lineHeight());
  const CGFloat width = size(shown).width;
  CGFloat x = rect.origin.x;
  if (m_textAlignment == NSTextAlignmentCenter) x += std::max<CGFloat>(std::round((rect.size.width - width) / 2), 0);
  if (m_textAlignment == NSTextAlignmentRight) x += std::max<CGFloat>(rect.size.width - width, 0);
  CGContextSaveGState(c);
  UIRectClip(rect);
  drawAtPoint(shown, {x, rect.origin.y + std::round((rect.size.height - height) / 2)});
  CGContextRestoreGState(c);
}

void UITextField::drawRect(const CGRect &) {
  const CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return;
  const CGRect b = bounds();
  const CGRect border = borderRectForBounds(b);
  const QRectF box(border.origin.x, border.origin.y, border.size.width, border.size.height);
  switch (m_borderStyle) {
  case UITextBorderStyleNone:
    if (m_background) m_background->drawInRect(border);
    break;
  case UITextBorderStyleLine:
    c->draw([&](QPainter &p) {
      p.setPen(QPen(Qt::black, 1));
      p.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
    });
    break;
  case UITextBorderStyleBezel:
    c->draw([&](QPainter &p) {
      p.fillRect(box, Qt::white);
      p.setPen(QPen(QColor(88, 88, 88), 1));
      p.drawLine(QPointF(box.left(), box.top() + 0.5), QPointF(box.right(), box.top() + 0.5));
      p.drawLine(QPointF(box.left() + 0.5, box.top()), QPointF(box.left() + 0.5, box.bottom()));
      p.setPen(QPen(QColor(190, 190, 190), 1));
      p.drawLine(QPointF(box.left(), box.bottom() - 0.5), QPointF(box.right(), box.bottom() - 0.5));
      p.drawLine(QPointF(box.right() - 0.5, box.top()), QPointF(box.right() - 0.5, box.bottom()));
    });
    break;
  case UITextBorderStyleRoundedRect:
    c->draw([&](QPainter &p) {
      p.setRenderHint(QPainter::Antialiasing);
      QPainterPath shape;
      shape.addRoundedRect(box.adjusted(0.25, 0.25, -0.25, -0.25), 5, 5);
      p.fillPath(shape, Qt::white);
      p.setPen(QPen(QColor(0, 0, 0, 50), 0.5));
      p.drawPath(shape);
    });
    break;
  }

  const CGRect textRect = m_editing ? editingRectForBounds(b) : textRectForBounds(b);
  if (m_editing && m_selection.length > 0) {
    const CGFloat scroll = scrollOffset(textRect);
    const CGFloat from = textRect.origin.x + offsetOfIndex(m_selection.location) - scroll;
    const CGFloat to = textRect.origin.x + offsetOfIndex(NSMaxRange(m_selection)) - scroll;
    const CGRect caret = caretRect();
    QColor selection = tintColor()->toQColor();
    selection.setAlphaF(0.2);
    c->draw([&](QPainter &p) { p.fillRect(QRectF(from, caret.origin.y, to - from, caret.size.height), selection); });
  }
  if (m_text.isEmpty())
    drawPlaceholderInRect(placeholderRectForBounds(b));
  else
    drawTextInRect(textRect);
  if (m_editing && m_selection.length == 0) {
    const CGRect caret = caretRect();
    const QColor tint = tintColor()->toQColor();
    c->draw([&](QPainter &p) {
      p.fillRect(QRectF(caret.origin.x, caret.origin.y, caret.size.width, caret.size.height), tint);
    });
  }
  if (isClearButtonVisible()) {
    const CGRect r = clearButtonRectForBounds(b);
    c->draw([&](QPainter &p) {
      p.setRenderHint(QPainter::Antialiasing);
      const QRectF circle(r.origin.x + 2, r.origin.y + 2, r.size.width - 4, r.size.height - 4);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(142, 142, 147));
      p.drawEllipse(circle);
      p.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap));
      const QPointF c0 = circle.center();
      const qreal arm = circle.width() * 0.2;
      p.drawLine(c0 + QPointF(-arm, -arm), c0 + QPointF(arm, arm));
      p.drawLine(c0 + QPointF(-arm, arm), c0 + QPointF(arm, -arm));
    });
  }
}

void UITextField::layoutSubviews() {
  UIControl::layoutSubviews();
  if (!m_leftView) return;
  m_leftView->setFrame(leftViewRectForBounds(bounds()));
  m_leftView->setHidden(!shows(m_leftViewMode));
}

CGSize UITextField::sizeThatFits(const CGSize &) const {
  const CGSize text = sizeWithFont(displayText().isEmpty() ? placeholder() : displayText(), m_font);
  const CGFloat inset = horizontalInset(m_borderStyle);
  CGFloat width = roundedUp(text.width) + 2 * inset;
  if (m_leftView && shows(m_leftViewMode)) width += m_leftView->frame().size.width;
  if (isClearButtonVisible()) width += kClearButtonSize;
  const CGFloat line = roundedUp(m_font->lineHeight());
  const CGFloat height = m_borderStyle == UITextBorderStyleRoundedRect ? std::max<CGFloat>(30, line + 6)
                         : m_borderStyle == UITextBorderStyleNone      ? line
                                                                       : line + 6;
  return {width, height};
}

CGSize UITextField::intrinsicContentSize() const { return sizeThatFits(CGSizeZero); }

// Editing ---------------------------------------------------------------------------------------

bool UITextField::canBecomeFirstResponder() const { return isEnabled(); }

bool UITextField::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  const UITextFieldPtr me = self();
  if (const auto d = delegate(); d && !d->textFieldShouldBeginEditing(me)) return false;
  if (!UIControl::becomeFirstResponder()) return false;
  m_editing = true;
  m_selection = NSMakeRange(static_cast<NSUInteger>(m_text.size()), 0);
  m_anchor = m_selection.location;
  changed();
  if (const auto d = delegate()) d->textFieldDidBeginEditing(me);
  sendActionsForControlEvents(UIControlEventEditingDidBegin);
  NSNotificationCenter::defaultCenter()->postNotificationName(UITextFieldTextDidBeginEditingNotification, me);
  return true;
}

bool UITextField::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  if (const auto d = delegate(); d && !d->textFieldShouldEndEditing(self())) return false;
  if (!UIControl::resignFirstResponder()) return false;
  finishEditing();
  return true;
}

void UITextField::finishEditing() {
  if (!m_editing) return;
  const UITextFieldPtr me = self();
  m_editing = false;
  changed();
  if (const auto d = delegate()) d->textFieldDidEndEditing(me);
  sendActionsForControlEvents(UIControlEventEditingDidEnd);
  NSNotificationCenter::defaultCenter()->postNotificationName(UITextFieldTextDidEndEditingNotification, me);
}

void UITextField::didMoveToWindow() {
  UIControl::didMoveToWindow();
  // Taken off the screen without resigning: editing ends all the same.
  if (m_editing && !isFirstResponder()) finishEditing();
}

bool UITextField::replaceByUser(NSRange range, const QString &replacement) {
  const UITextFieldPtr me = self();
  if (const auto d = delegate(); d && !d->shouldChangeCharactersInRangeReplacementString(me, range, replacement))
    return false;
  // The delegate may have set other text meanwhile: the range is kept within what is there now.
  const auto size = static_cast<NSUInteger>(m_text.size());
  const NSUInteger location = std::min(range.location, size);
  const NSUInteger length = std::min(range.length, size - location);
  m_text.replace(static_cast<qsizetype>(location), static_cast<qsizetype>(length), replacement);
  m_selection = NSMakeRange(location + static_cast<NSUInteger>(replacement.size()), 0);
  m_anchor = m_selection.location;
  changed();
  sendActionsForControlEvents(UIControlEventEditingChanged);
  NSNotificationCenter::defaultCenter()->postNotificationName(UITextFieldTextDidChangeNotification, me);
  return true;
}

void UITextField::insertText(const QString &text) {
  if (text.isEmpty()) return;
  if (text == QLatin1String("\n") || text == QLatin1String("\r")) {
    if (!isReturnKeyEnabled()) return;
    const UITextFieldPtr me = self();
    const auto d = delegate();
    if (!d || d->textFieldShouldReturn(me)) {
      const bool exits = allControlEvents() & UIControlEventEditingDidEndOnExit;
      sendActionsForControlEvents(UIControlEventEditingDidEndOnExit);
      if (exits) resignFirstResponder();
    }
    return;
  }
  // One line: pasted line breaks become spaces.
  QString line = text;
  line.replace(QLatin1String("\r\n"), QLatin1String(" "));
  line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
  replaceByUser(m_selection, line);
}

void UITextField::deleteBackward() {
  if (m_selection.length > 0) {
    replaceByUser(m_selection, QString());
    return;
  }
  if (m_selection.location == 0) return;
  const NSUInteger from = stepIndex(m_text, m_selection.location, -1);
  replaceByUser(NSMakeRange(from, m_selection.location - from), QString());
}

void UITextField::clearByUser() {
  const UITextFieldPtr me = self();
  if (const auto d = delegate(); d && !d->textFieldShouldClear(me)) return;
  if (!m_editing) becomeFirstResponder();
  if (m_text.isEmpty()) return;
  m_text.clear();
  m_selection = NSMakeRange(0, 0);
  m_anchor = 0;
  changed();
  sendActionsForControlEvents(UIControlEventEditingChanged);
  NSNotificationCenter::defaultCenter()->postNotificationName(UITextFieldTextDidChangeNotification, me);
}

void UITextField::moveCaret(int direction, bool extend) {
  const auto size = static_cast<NSUInteger>(m_text.size());
  if (!extend) {
    NSUInteger at;
    if (direction == -2)
      at = 0;
    else if (direction == 2)
      at = size;
    else if (m_selection.length > 0)
      at = direction < 0 ? m_selection.location : NSMaxRange(m_selection);
    else
      at = stepIndex(m_text, m_selection.location, direction);
    m_selection = NSMakeRange(at, 0);
    m_anchor = at;
  } else {
    // The end away from the anchor moves.
    NSUInteger focus = m_anchor == m_selection.location ? NSMaxRange(m_selection) : m_selection.location;
    if (direction == -2)
      focus = 0;
    else if (direction == 2)
      focus = size;
    else
      focus = stepIndex(m_text, focus, direction);
    m_selection = NSMakeRange(std::min(focus, m_anchor), focus > m_anchor ? focus - m_anchor : m_anchor - focus);
  }
  setNeedsDisplay();
}

std::vector<std::shared_ptr<UIKeyCommand>> UITextField::keyCommands() const {
  if (!m_editing) return {};
  using K = UIKeyCommand;
  return {K::keyCommandWithInputModifierFlagsAction(UIKeyInputLeftArrow, 0, kMoveLeft),
          K::keyCommandWithInputModifierFlagsAction(UIKeyInputRightArrow, 0, kMoveRight),
          K::keyCommandWithInputModifierFlagsAction(UIKeyInputUpArrow, 0, kMoveToStart),
          K::keyCommandWithInputModifierFlagsAction(UIKeyInputDownArrow, 0, kMoveToEnd),
          K::keyCommandWithInputModifierFlagsAction(UIKeyInputLeftArrow, UIKeyModifierShift, kExtendLeft),
          K::keyCommandWithInputModifierFlagsAction(UIKeyInputRightArrow, UIKeyModifierShift, kExtendRight),
          K::keyCommandWithInputModifierFlagsAction(UIKeyInputUpArrow, UIKeyModifierShift, kExtendToStart),
          K::keyCommandWithInputModifierFlagsAction(UIKeyInputDownArrow, UIKeyModifierShift, kExtendToEnd)};
}

bool UITextField::performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &sender,
                                                  const std::shared_ptr<UIEvent> &event) {
  struct Move {
    const QString &action;
    int direction;
    bool extend;
  };
  const Move moves[] = {{kMoveLeft, -1, false},     {kMoveRight, 1, false},  {kMoveToStart, -2, false},
                        {kMoveToEnd, 2, false},     {kExtendLeft, -1, true}, {kExtendRight, 1, true},
                        {kExtendToStart, -2, true}, {kExtendToEnd, 2, true}};
  if (m_editing)
    for (const Move &move : moves)
      if (action == move.action) {
        moveCaret(move.direction, move.extend);
        return true;
      }
  return UIControl::performActionWithSenderForEvent(action, sender, event);
}

void UITextField::touchesEndedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) {
  const bool inside = !touches.empty() && CGRectContainsPoint(bounds(), touches.front()->locationInView(self()));
  const CGPoint point = touches.empty() ? CGPointZero : touches.front()->locationInView(self());
  UIControl::touchesEndedWithEvent(touches, event);
  if (!inside || !isEnabled()) return;
  if (isClearButtonVisible() && CGRectContainsPoint(clearButtonRectForBounds(bounds()), point)) {
    clearByUser();
    return;
  }
  if (!isFirstResponder()) {
    becomeFirstResponder();
    return;
  }
  const NSUInteger at = indexAtPoint(point);
  m_selection = NSMakeRange(at, 0);
  m_anchor = at;
  setNeedsDisplay();
}

QString UITextField::ownAccessibilityLabel() const {
  if (const auto &label = accessibilitySettings().label) return *label;
  return m_text.isEmpty() ? placeholder() : QString();
}

QString UITextField::ownAccessibilityValue() const {
  if (const auto &value = accessibilitySettings().value) return *value;
  return m_secureTextEntry ? QString(m_text.size(), QChar(0x2022)) : m_text;
}
