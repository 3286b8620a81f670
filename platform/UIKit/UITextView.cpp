#include "UITextView.h"

#include "UIEvent.h"
#include "UIGraphics.h"
#include "UILongPressGestureRecognizer.h"
#include "UIMenuController.h"
#include "UIPanGestureRecognizer.h"
#include "UITouch.h"

#include "Foundation/NSAttributedString.h"
#include "Foundation/NSNotificationCenter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

NS_READABLE_KEYS(UITextView,
                 {"delegate", [](const UITextView &t) { return std::dynamic_pointer_cast<NSObject>(t.delegate()); }});

namespace {

const QString kLongPressAction = QStringLiteral("_textViewLongPress:");

// The text's layer: content scrolls under the text view's bounds, so the text draws in a view of
// the content's size inside it.
class TextContainerView : public UIView {
public:
  explicit TextContainerView(UITextView *owner) : m_owner(owner) { setUserInteractionEnabled(false); }
  void drawRect(const CGRect &rect) override {
    if (m_owner) m_owner->drawTextAt({m_owner->textContainerInset().left, m_owner->textContainerInset().top}, rect);
  }
  // The owner is going: this view may outlive it in a snapshot.
  void forgetOwner() { m_owner = nullptr; }

private:
  UITextView *m_owner;
};

// The index one grapheme before or after `index`, found in a window around it: breaking the
// whole text would cost a keystroke time in proportion to the document.
NSUInteger clusterBoundary(const QString &s, NSUInteger index, bool forward) {
  constexpr qsizetype kWindow = 64;
  const qsizetype from = std::max<qsizetype>(0, qsizetype(index) - kWindow);
  const qsizetype to = std::min<qsizetype>(s.size(), qsizetype(index) + kWindow);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s.constData() + from, to - from);
  finder.setPosition(qsizetype(index) - from);
  const qsizetype next = forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
  if (next < 0) return forward ? NSUInteger(to) : NSUInteger(from);
  return NSUInteger(from + next);
}

} // namespace

UITextView::UITextView(const CGRect &frame, const NSTextContainerPtr &textContainer)
    : UIScrollView(frame), m_storage(std::make_shared<NSTextStorage>(QString())),
      m_layoutManager(std::make_shared<NSLayoutManager>()),
      m_container(textContainer ? textContainer : std::make_shared<NSTextContainer>()),
      m_font(UIFont::systemFontOfSize(12)), m_textColor(UIColor::blackColor()) {
  m_container->setSize({std::max<CGFloat>(0, frame.size.width - m_inset.left - m_inset.right), CGFLOAT_MAX});
  m_layoutManager->addTextContainer(m_container);
  m_typingAttributes = baseAttributes();
  setAlwaysBounceVertical(true);
  setShowsHorizontalScrollIndicator(false);
}

UITextView::~UITextView() {
  if (auto *v = dynamic_cast<TextContainerView *>(m_contentView.get())) v->forgetOwner();
}

QVariantMap UITextView::baseAttributes() const {
  auto style = NSMutableParagraphStyle::defaultParagraphStyle()->mutableCopy();
  style->setAlignment(m_alignment);
  return {{NSFontAttributeName, QVariant::fromValue(m_font)},
          {NSForegroundColorAttributeName, QVariant::fromValue(m_textColor)},
          {NSParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(style))}};
}

void UITextView::setDelegate(const std::weak_ptr<UITextViewDelegate> &delegate) {
  m_delegate = delegate;
  UIScrollView::setDelegate(std::weak_ptr<UIScrollViewDelegate>(delegate.lock()));
}

void UITextView::setText(const QString &text) {
  setAttributedText(std::make_shared<NSAttributedString>(text, baseAttributes()));
}

NSAttributedStringPtr UITextView::attributedText() const {
  auto copy = std::make_shared<NSAttributedString>(*m_storage);
  return copy;
}

void UITextView::setAttributedText(const NSAttributedStringPtr &text) {
  attach();
  NSAttributedString shown = text ? *text : NSAttributedString(QString());
  if (!m_editable && m_dataDetectorTypes != UIDataDetectorTypeNone && shown.length() > 0)
    shown = *UIDataDetectorLinkedString(shown, m_dataDetectorTypes);
  m_storage->setAttributedString(shown);
  if (m_storage->length() > 0) m_typingAttributes = m_storage->attributesAtIndex(m_storage->length() - 1);
  textChangedInCode();
  // Code edits tell no delegate: the caret just goes to the end.
  m_selection = {m_storage->length(), 0};
  m_anchor = m_selection.location;
}

void UITextView::textChangedInCode() {
  updateContentSize();
  if (m_contentView) m_contentView->setNeedsDisplay();
}

void UITextView::setFont(const UIFontPtr &font) {
  m_font = font ? font : UIFont::systemFontOfSize(12);
  if (m_storage->length() > 0)
    m_storage->addAttribute(NSFontAttributeName, QVariant::fromValue(m_font), {0, m_storage->length()});
  m_typingAttributes.insert(NSFontAttributeName, QVariant::fromValue(m_font));
  textChangedInCode();
}

void UITextView::setTextColor(const UIColorPtr &color) {
  m_textColor = color ? color : UIColor::blackColor();
  if (m_storage->length() > 0)
    m_storage->addAttribute(NSForegroundColorAttributeName, QVariant::fromValue(m_textColor), {0, m_storage->length()});
  m_typingAttributes.insert(NSForegroundColorAttributeName, QVariant::fromValue(m_textColor));
  textChangedInCode();
}

void UITextView::setTextAlignment(NSTextAlignment alignment) {
  m_alignment = alignment;
  const QVariant style = baseAttributes().value(NSParagraphStyleAttributeName);
  if (m_storage->length() > 0) m_storage->addAttribute(NSParagraphStyleAttributeName, style, {0, m_storage->length()});
  m_typingAttributes.insert(NSParagraphStyleAttributeName, style);
  textChangedInCode();
}

void UITextView::setEditable(bool editable) {
  m_editable = editable;
  if (editable) m_selectable = true;
  if (!editable && isFirstResponder()) resignFirstResponder();
}

void UITextView::setTextContainerInset(const UIEdgeInsets &inset) {
  m_inset = inset;
  setNeedsLayout();
  layoutSubviews();
}

void UITextView::setDataDetectorTypes(NSUInteger types) {
  m_dataDetectorTypes = types;
  if (!m_editable && types != UIDataDetectorTypeNone && m_storage->length() > 0) setAttributedText(attributedText());
}

// Selection

void UITextView::setSelectedRange(NSRange range) {
  const NSUInteger from = clamp(range.location);
  changeSelection({from, clamp(NSMaxRange(range)) - from});
  m_anchor = m_selection.location;
}

UITextRangePtr UITextView::selectedTextRange() const {
  if (!isFirstResponder() && !m_selectable) return nullptr;
  return UITextRange::withRange(m_selection);
}

void UITextView::setSelectedTextRange(const UITextRangePtr &range) {
  if (range) setSelectedRange(range->range());
}

void UITextView::changeSelection(NSRange range) {
  const bool changed = range.location != m_selection.location || range.length != m_selection.length;
  if (changed) redrawSelection(m_selection);
  m_selection = range;
  updateTypingAttributes();
  if (changed) redrawSelection(m_selection);
  if (!changed || m_tellingSelection) return;
  const auto delegate = m_delegate.lock();
  if (!delegate) return;
  // A change the delegate makes while hearing of this one is not told again.
  m_tellingSelection = true;
  delegate->textViewDidChangeSelection(self());
  m_tellingSelection = false;
}

void UITextView::updateTypingAttributes() {
  // Empty text keeps the attributes typing had.
  if (m_storage->length() == 0) return;
  const NSUInteger at = m_selection.location > 0 ? m_selection.location - 1 : 0;
  m_typingAttributes = m_storage->attributesAtIndex(std::min(at, m_storage->length() - 1));
}

// Edits

void UITextView::replaceByUser(NSRange range, const QString &text) {
  if (!m_editable) return;
  const UITextViewPtr me = self();
  range.location = clamp(range.location);
  range.length = clamp(NSMaxRange(range)) - range.location;
  if (const auto delegate = m_delegate.lock())
    if (!delegate->shouldChangeTextInRangeReplacementText(me, range, text)) return;
  // The delegate may have changed the text meanwhile.
  range.location = clamp(range.location);
  range.length = clamp(NSMaxRange(range)) - range.location;
  const QVariantMap attributes = m_typingAttributes;
  m_storage->replaceCharactersInRangeWithAttributedString(range, NSAttributedString(text, attributes));
  m_typingAttributes = attributes;
  // Only the lines the edit changed are drawn again.
  updateContentSize(false);
  redrawContainerRect(m_layoutManager->lastChangedRect());
  changeSelection({range.location + NSUInteger(text.size()), 0});
  m_anchor = m_selection.location;
  if (m_storage->length() == 0) m_typingAttributes = attributes;
  if (const auto delegate = m_delegate.lock()) delegate->textViewDidChange(me);
  NSNotificationCenter::defaultCenter()->postNotificationName(UITextViewTextDidChangeNotification, me);
  scrollRangeToVisible(m_selection);
}

void UITextView::insertText(const QString &text) {
  if (text.isEmpty()) return;
  replaceByUser(m_selection, text);
}

void UITextView::deleteBackward() {
  if (m_selection.length > 0) {
    replaceByUser(m_selection, QString());
    return;
  }
  if (m_selection.location == 0) return;
  // A whole character: a surrogate pair or a cluster with its marks.
  const NSUInteger from = clusterBoundary(m_storage->string(), m_selection.location, false);
  replaceByUser({from, m_selection.location - from}, QString());
}

void UITextView::replaceRangeWithText(const UITextRangePtr &range, const QString &text) {
  if (range) replaceByUser(range->range(), text);
}

void UITextView::setMarkedTextSelectedRange(const QString &markedText, NSRange) {
  static bool logged = false;
  if (!logged) qInfo("text view: no marked text; an input method's text is inserted whole");
  logged = true;
  insertText(markedText);
}

void UITextView::paste(const UIActionTargetPtr &) {
  const QString text = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->text() : QString();
  if (!text.isEmpty()) insertText(text);
}

void UITextView::copy(const UIActionTargetPtr &) {
  if (m_selection.length == 0 || !QGuiApplication::clipboard()) return;
  QGuiApplication::clipboard()->setText(
      m_storage->string().mid(qsizetype(m_selection.location), qsizetype(m_selection.length)));
}

void UITextView::cut(const UIActionTargetPtr &sender) {
  if (m_selection.length == 0) return;
  copy(sender);
  replaceByUser(m_selection, QString());
}

void UITextView::select(const UIActionTargetPtr &) {
  selectWordAt(m_selection.location);
  showMenu();
}

void UITextView::selectAll(const UIActionTargetPtr &) {
  setSelectedRange({0, m_storage->length()});
  showMenu();
}

// Positions

UITextPositionPtr UITextView::positionFromPositionOffset(const UITextPositionPtr &position, NSInteger offset) const {
  if (!position) return nullptr;
  const NSInteger at = NSInteger(position->offset()) + offset;
  if (at < 0 || at > NSInteger(m_storage->length())) return nullptr;
  return std::make_shared<UITextPosition>(NSUInteger(at));
}

UITextPositionPtr UITextView::positionFromPositionInDirectionOffset(const UITextPositionPtr &position,
                                                                    UITextLayoutDirection direction,
                                                                    NSInteger offset) const {
  if (!position) return nullptr;
  if (direction == UITextLayoutDirectionLeft) return positionFromPositionOffset(position, -offset);
  if (direction == UITextLayoutDirectionRight) return positionFromPositionOffset(position, offset);
  const CGRect caret = caretRectForPosition(position);
  const CGFloat step = (direction == UITextLayoutDirectionUp ? -1 : 1) * CGFloat(offset) * m_font->lineHeight();
  return closestPositionToPoint({caret.origin.x, CGRectGetMidY(caret) + step});
}

NSInteger UITextView::offsetFromPositionToPosition(const UITextPositionPtr &from, const UITextPositionPtr &to) const {
  if (!from || !to) return 0;
  return NSInteger(to->offset()) - NSInteger(from->offset());
}

NSComparisonResult UITextView::comparePositionToPosition(const UITextPositionPtr &position,
                                                         const UITextPositionPtr &other) const {
  const NSInteger d = offsetFromPositionToPosition(other, position);
  return d < 0 ? NSOrderedAscending : d > 0 ? NSOrderedDescending : NSOrderedSame;
}

UITextRangePtr UITextView::textRangeFromPositionToPosition(const UITextPositionPtr &from,
                                                           const UITextPositionPtr &to) const {
  if (!from || !to) return nullptr;
  return std::make_shared<UITextRange>(std::make_shared<UITextPosition>(clamp(from->offset())),
                                       std::make_shared<UITextPosition>(clamp(to->offset())));
}

QString UITextView::textInRange(const UITextRangePtr &range) const {
  if (!range) return {};
  const NSRange r = range->range();
  return m_storage->string().mid(qsizetype(clamp(r.location)), qsizetype(r.length));
}

CGRect UITextView::caretRectForPosition(const UITextPositionPtr &position) const {
  const NSUInteger at = position ? clamp(position->offset()) : 0;
  const QString &s = m_storage->string();
  const UIFontPtr font = m_typingAttributes.value(NSFontAttributeName).value<UIFontPtr>();
  const CGFloat typingHeight = (font ? font : m_font)->lineHeight();
  const CGPoint o = containerOrigin();
  const auto &lines = m_layoutManager->lines();
  // After a final line break (or in empty text) the caret stands on the line that comes next.
  if (lines.empty() || (at == NSUInteger(s.size()) && at > 0 && isParagraphSeparator(s.at(qsizetype(at - 1))))) {
    const CGFloat y = lines.empty() ? 0 : m_layoutManager->endOfTextY();
    CGFloat x = m_container->lineFragmentPadding();
    if (m_alignment == NSTextAlignmentCenter) x = m_container->size().width / 2;
    if (m_alignment == NSTextAlignmentRight) x = m_container->size().width - x;
    return CGRectMake(o.x + x, o.y + y, kCaretWidth, typingHeight);
  }
  const NSLayoutManager::Line *line = m_layoutManager->lineForCharacterIndex(at);
  const CGFloat x = m_layoutManager->caretOffsetForCharacterIndex(at);
  return CGRectMake(o.x + x, o.y + line->fragment.origin.y, kCaretWidth, line->fragment.size.height);
}

CGRect UITextView::firstRectForRange(const UITextRangePtr &range) const {
  if (!range) return CGRectZero;
  const NSRange r = range->range();
  if (r.length == 0) {
    const CGRect caret = caretRectForPosition(range->start());
    return CGRectMake(caret.origin.x, caret.origin.y, 0, caret.size.height);
  }
  const CGRect rect = m_layoutManager->firstRectForGlyphRange({clamp(r.location), r.length});
  return CGRectOffset(rect, containerOrigin().x, containerOrigin().y);
}

UITextPositionPtr UITextView::closestPositionToPoint(CGPoint point) const {
  const CGPoint o = containerOrigin();
  if (m_layoutManager->lines().empty()) return std::make_shared<UITextPosition>(0);
  const auto &last = m_layoutManager->lines().back();
  const QString &s = m_storage->string();
  // Below a final line break: the empty line after it.
  if (point.y - o.y >= CGRectGetMaxY(last.fragment) && !s.isEmpty() && isParagraphSeparator(s.back()))
    return std::make_shared<UITextPosition>(m_storage->length());
  return std::make_shared<UITextPosition>(
      m_layoutManager->characterIndexForPoint({point.x - o.x, point.y - o.y}, m_container, nullptr));
}

void UITextView::scrollRangeToVisible(NSRange range) {
  if (!isScrollEnabled()) return;
  const CGRect r = range.length == 0 ? caretRectForPosition(std::make_shared<UITextPosition>(range.location))
                                     : firstRectForRange(UITextRange::withRange(range));
  scrollRectToVisibleAnimated(CGRectInset(r, 0, -m_inset.top), false);
}

// Layout and drawing

void UITextView::layoutSubviews() {
  UIScrollView::layoutSubviews();
  const CGFloat width = std::max<CGFloat>(0, bounds().size.width - m_inset.left - m_inset.right);
  if (m_container->size().width != width) m_container->setSize({width, CGFLOAT_MAX});
  updateContentSize();
}

void UITextView::attach() {
  // Here rather than in the constructor, which cannot hand out the view or the storage.
  if (!m_contentView) {
    m_contentView = std::make_shared<TextContainerView>(this);
    m_contentView->setOpaque(false);
    addSubview(m_contentView);
  }
  if (m_storage->layoutManagers().empty()) m_storage->addLayoutManager(m_layoutManager);
  if (!m_longPress) {
    m_longPress = std::make_shared<UILongPressGestureRecognizer>(
        std::static_pointer_cast<UIActionTarget>(std::static_pointer_cast<UIView>(shared_from_this())),
        kLongPressAction);
    addGestureRecognizer(m_longPress);
  }
}

void UITextView::redrawContainerRect(const CGRect &rect) {
  if (!m_contentView) return;
  if (CGRectIsInfinite(rect)) {
    m_contentView->setNeedsDisplay();
    return;
  }
  // A little beyond the band: glyphs may reach past their line's box.
  constexpr CGFloat kInk = 3;
  const CGPoint o = containerOrigin();
  m_contentView->setNeedsDisplayInRect(
      CGRectMake(0, rect.origin.y + o.y - kInk, m_contentView->bounds().size.width, rect.size.height + 2 * kInk));
}

void UITextView::redrawSelection(NSRange range) {
  if (!m_contentView || !isFirstResponder()) return;
  const CGRect caret = caretRectForPosition(std::make_shared<UITextPosition>(clamp(range.location)));
  CGFloat top = caret.origin.y, bottom = CGRectGetMaxY(caret);
  if (range.length > 0) {
    const CGRect end = caretRectForPosition(std::make_shared<UITextPosition>(clamp(NSMaxRange(range))));
    top = std::min(top, end.origin.y);
    bottom = std::max(bottom, CGRectGetMaxY(end));
  }
  const CGPoint o = containerOrigin();
  redrawContainerRect(CGRectMake(0, top - o.y, 0, bottom - top));
}

void UITextView::updateContentSize(bool redraw) {
  attach();
  // Lines run down the container: the last one ends the text.
  const auto &lines = m_layoutManager->lines();
  CGFloat height = lines.empty() ? 0 : CGRectGetMaxY(lines.back().used);
  const QString &s = m_storage->string();
  if (s.isEmpty() || isParagraphSeparator(s.back()))
    height = CGRectGetMaxY(caretRectForPosition(endOfDocument())) - m_inset.top;
  const CGSize size{bounds().size.width, std::ceil(height + m_inset.top + m_inset.bottom)};
  if (size.width != contentSize().width || size.height != contentSize().height) setContentSize(size);
  // An offset kept from taller content (the caret scrolled to before the view had its width, a
  // shorter text, taller bounds) would show nothing of the text; a finger's offset is its own.
  if (!isTracking() && !isDragging() && !isDecelerating() && !isZooming()) {
    const CGPoint offset = contentOffset(), low = minimumContentOffset(), high = maximumContentOffset();
    const CGPoint within{std::clamp(offset.x, low.x, high.x), std::clamp(offset.y, low.y, high.y)};
    if (!CGPointEqualToPoint(offset, within)) setContentOffset(within);
  }
  const CGRect frame = CGRectMake(0, 0, size.width, std::max(size.height, bounds().size.height));
  if (!CGRectEqualToRect(m_contentView->frame(), frame)) {
    m_contentView->setFrame(frame);
    redraw = true;
  }
  if (redraw) m_contentView->setNeedsDisplay();
}

CGSize UITextView::sizeThatFits(const CGSize &size) const {
  // Laid out as the view's own container would be: its padding, line limit, break mode and
  // exclusions, at the offered width.
  const CGFloat width = std::max<CGFloat>(0, size.width - m_inset.left - m_inset.right);
  // At the view's own width its own layout is that layout: no need to lay the text out again.
  if (width == m_container->size().width && m_container->size().height == CGFLOAT_MAX &&
      m_layoutManager->textStorage().get() == m_storage.get()) {
    const CGRect used = m_layoutManager->usedRectForTextContainer(m_container);
    return {size.width, std::ceil(CGRectGetMaxY(used) + m_inset.top + m_inset.bottom)};
  }
  NSTextContainer probe({width, CGFLOAT_MAX});
  probe.setLineFragmentPadding(m_container->lineFragmentPadding());
  probe.setMaximumNumberOfLines(m_container->maximumNumberOfLines());
  probe.setLineBreakMode(m_container->lineBreakMode());
  probe.setExclusionPaths(m_container->exclusionPaths());
  auto manager = std::make_shared<NSLayoutManager>();
  manager->addTextContainer(std::make_shared<NSTextContainer>(probe));
  manager->setTextStorage(std::make_shared<NSAttributedString>(*m_storage));
  const CGRect used = manager->usedRectForTextContainer(nullptr);
  return {size.width, std::ceil(CGRectGetMaxY(used) + m_inset.top + m_inset.bottom)};
}

void UITextView::drawTextAt(CGPoint origin, const CGRect &rect) const {
  const CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return;
  // The lines meeting the rectangle: an edit draws its own lines again, not the whole text.
  const NSRange shown = CGRectIsInfinite(rect) ? NSRange{0, m_storage->length()}
                                               : m_layoutManager->glyphRangeForBoundingRect(
                                                     CGRectOffset(rect, -origin.x, -origin.y), m_container);
  if (isFirstResponder() && m_selection.length > 0) {
    // The selection's band on every line it spans.
    CGContextSetFillColorWithColor(c, UIColor::colorWithRed(0.8, 0.87, 0.96, 1)->CGColor());
    for (const auto &l : m_layoutManager->lines()) {
      const NSRange part = NSIntersectionRange(NSIntersectionRange(l.range, m_selection), shown);
      if (part.length == 0) continue;
      const CGRect r = m_layoutManager->firstRectForGlyphRange(part);
      CGContextFillRect(c, CGRectOffset(r, origin.x, origin.y));
    }
  }
  if (shown.length > 0) m_layoutManager->drawGlyphsForGlyphRange(shown, origin);
  if (isFirstResponder() && m_editable && m_selection.length == 0) {
    CGContextSetFillColorWithColor(c, tintColor()->CGColor());
    CGContextFillRect(c, caretRectForPosition(std::make_shared<UITextPosition>(m_selection.location)));
  }
}

// Responder

bool UITextView::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  const UITextViewPtr me = self();
  const auto delegate = m_delegate.lock();
  if (m_editable && delegate && !delegate->textViewShouldBeginEditing(me)) return false;
  if (!UIScrollView::becomeFirstResponder()) return false;
  if (m_contentView) m_contentView->setNeedsDisplay();
  if (m_editable) {
    if (delegate) delegate->textViewDidBeginEditing(me);
    NSNotificationCenter::defaultCenter()->postNotificationName(UITextViewTextDidBeginEditingNotification, me);
  }
  return true;
}

bool UITextView::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  const UITextViewPtr me = self();
  const auto delegate = m_delegate.lock();
  if (m_editable && delegate && !delegate->textViewShouldEndEditing(me)) return false;
  if (!UIScrollView::resignFirstResponder()) return false;
  if (m_contentView) m_contentView->setNeedsDisplay();
  const auto menu = UIMenuController::sharedMenuController();
  if (menu->isMenuVisible()) menu->setMenuVisible(false);
  if (m_editable) {
    if (delegate) delegate->textViewDidEndEditing(me);
    NSNotificationCenter::defaultCenter()->postNotificationName(UITextViewTextDidEndEditingNotification, me);
  }
  return true;
}

bool UITextView::canPerformActionWithSender(const QString &action, const std::shared_ptr<void> &sender) const {
  const bool any = m_storage->length() > 0;
  const bool selected = m_selection.length > 0;
  if (action == QLatin1String("cut:")) return m_editable && selected;
  if (action == QLatin1String("copy:")) return selected;
  if (action == QLatin1String("paste:"))
    return m_editable && QGuiApplication::clipboard() && !QGuiApplication::clipboard()->text().isEmpty();
  if (action == QLatin1String("select:")) return any && !selected;
  if (action == QLatin1String("selectAll:")) return any && m_selection.length < m_storage->length();
  return UIScrollView::canPerformActionWithSender(action, sender);
}

std::vector<UIKeyCommandPtr> UITextView::keyCommands() const {
  std::vector<UIKeyCommandPtr> out;
  const std::pair<QString, QString> arrows[] = {{UIKeyInputLeftArrow, QStringLiteral("moveLeft")},
                                                {UIKeyInputRightArrow, QStringLiteral("moveRight")},
                                                {UIKeyInputUpArrow, QStringLiteral("moveUp")},
                                                {UIKeyInputDownArrow, QStringLiteral("moveDown")}};
  for (const auto &[key, action] : arrows) {
    out.push_back(UIKeyCommand::keyCommandWithInputModifierFlagsAction(key, 0, action + u':'));
    out.push_back(UIKeyCommand::keyCommandWithInputModifierFlagsAction(key, UIKeyModifierShift,
                                                                       action + QStringLiteral("AndModifySelection:")));
  }
  return out;
}

bool UITextView::performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                                 const std::shared_ptr<UIEvent> &event) {
  if (action == kLongPressAction) {
    longPressed(std::dynamic_pointer_cast<UIGestureRecognizer>(sender));
    return true;
  }
  if (action.startsWith(QLatin1String("move"))) {
    moveCaret(action);
    return true;
  }
  // The edit actions run only where they can.
  using Action = void (UITextView::*)(const UIActionTargetPtr &);
  const std::pair<const char *, Action> edits[] = {{"cut:", &UITextView::cut},
                                                   {"copy:", &UITextView::copy},
                                                   {"paste:", &UITextView::paste},
                                                   {"select:", &UITextView::select},
                                                   {"selectAll:", &UITextView::selectAll}};
  for (const auto &[name, method] : edits) {
    if (action != QLatin1String(name)) continue;
    if (!canPerformActionWithSender(action, sender)) return false;
    (this->*method)(sender);
    return true;
  }
  return UIScrollView::performActionWithSenderForEvent(action, sender, event);
}

void UITextView::moveCaret(const QString &action) {
  const bool extend = action.contains(QLatin1String("AndModifySelection"));
  const QString &s = m_storage->string();
  // The end that moves: the one away from the anchor.
  NSUInteger head = m_selection.location == m_anchor ? NSMaxRange(m_selection) : m_selection.location;
  if (!extend && m_selection.length > 0 &&
      (action.startsWith(QLatin1String("moveLeft")) || action.startsWith(QLatin1String("moveRight")))) {
    // An arrow collapses a selection to its side.
    const NSUInteger at = action.startsWith(QLatin1String("moveLeft")) ? m_selection.location : NSMaxRange(m_selection);
    setSelectedRange({at, 0});
    return;
  }
  if (action.startsWith(QLatin1String("moveLeft")))
    head = head == 0 ? 0 : clusterBoundary(s, head, false);
  else if (action.startsWith(QLatin1String("moveRight")))
    head = head >= NSUInteger(s.size()) ? head : clusterBoundary(s, head, true);
  else {
    const bool up = action.startsWith(QLatin1String("moveUp"));
    const auto position = positionFromPositionInDirectionOffset(
        std::make_shared<UITextPosition>(head), up ? UITextLayoutDirectionUp : UITextLayoutDirectionDown, 1);
    const CGRect caret = caretRectForPosition(std::make_shared<UITextPosition>(head));
    const bool beyond = up ? caret.origin.y - m_font->lineHeight() < m_inset.top
                           : CGRectGetMaxY(caret) + 1 >= contentSize().height - m_inset.bottom;
    head = beyond ? (up ? 0 : NSUInteger(s.size())) : position->offset();
  }
  if (!extend) {
    setSelectedRange({head, 0});
    return;
  }
  const NSUInteger anchor = m_anchor;
  changeSelection({std::min(anchor, head), std::max(anchor, head) - std::min(anchor, head)});
  m_anchor = anchor;
  scrollRangeToVisible({head, 0});
}

void UITextView::selectWordAt(NSUInteger index) {
  const QString &s = m_storage->string();
  if (s.isEmpty()) return;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Word, s);
  index = std::min<NSUInteger>(index, NSUInteger(s.size()));
  // The word under the index, else the one just before it.
  if (index == NSUInteger(s.size()) || !s.at(qsizetype(index)).isLetterOrNumber()) {
    if (index > 0 && s.at(qsizetype(index - 1)).isLetterOrNumber()) --index;
  }
  finder.setPosition(qsizetype(index));
  qsizetype start = finder.isAtBoundary() && (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
                        ? qsizetype(index)
                        : finder.toPreviousBoundary();
  finder.setPosition(qsizetype(index));
  qsizetype end = finder.toNextBoundary();
  if (start < 0) start = 0;
  if (end < 0) end = s.size();
  setSelectedRange({NSUInteger(start), NSUInteger(end - start)});
}

void UITextView::showMenu() {
  if (m_selection.length == 0 || !isFirstResponder()) return;
  const auto menu = UIMenuController::sharedMenuController();
  CGRect target = firstRectForRange(UITextRange::withRange(m_selection));
  menu->setTargetRectInView(target, self());
  menu->setMenuVisibleAnimated(true, true);
}

bool UITextView::tapLink(NSUInteger index) {
  if (index >= m_storage->length()) return false;
  NSRange range;
  const QVariantMap attributes = m_storage->attributesAtIndex(index, &range);
  const UITextViewPtr me = self();
  const auto delegate = m_delegate.lock();
  if (attributes.contains(NSAttachmentAttributeName)) {
    if (delegate)
      delegate->shouldInteractWithTextAttachmentInRange(me, attributes.value(NSAttachmentAttributeName), range);
    return true;
  }
  const QVariant link = attributes.value(NSLinkAttributeName);
  if (!link.isValid()) return false;
  const NSURL url = link.canConvert<NSURL>() ? link.value<NSURL>() : NSURL::URLWithString(link.toString());
  const bool open = !delegate || delegate->shouldInteractWithURLInRange(me, url, range);
  if (open) {
    static bool logged = false;
    if (!logged) qInfo("text view: opening links outside the application is not available here");
    logged = true;
  }
  return true;
}

void UITextView::touchesBeganWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &) { (void)touches; }

void UITextView::touchesEndedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &) {
  if (touches.empty() || !m_selectable) return;
  const UITouchPtr &touch = touches.front();
  const CGPoint p = touch->locationInView(self());
  const NSUInteger at = closestPositionToPoint(p)->offset();
  if (!m_editable) {
    // A link is taken at the character under the finger.
    const CGPoint o = containerOrigin();
    CGFloat fraction = 0;
    const NSUInteger under = m_layoutManager->characterIndexForPoint({p.x - o.x, p.y - o.y}, m_container, &fraction);
    if (touch->tapCount() == 1 && tapLink(under)) return;
  }
  if (!isFirstResponder() && !becomeFirstResponder()) return;
  const auto menu = UIMenuController::sharedMenuController();
  if (touch->tapCount() >= 2) {
    selectWordAt(at);
    showMenu();
    return;
  }
  if (menu->isMenuVisible()) menu->setMenuVisible(false);
  setSelectedRange({at, 0});
}

void UITextView::longPressed(const std::shared_ptr<UIGestureRecognizer> &recognizer) {
  if (!recognizer || !m_selectable) return;
  const CGPoint p = recognizer->locationInView(self());
  const NSUInteger at = closestPositionToPoint(p)->offset();
  switch (recognizer->state()) {
  case UIGestureRecognizerStateBegan:
    if (!isFirstResponder() && !becomeFirstResponder()) return;
    UIMenuController::sharedMenuController()->setMenuVisible(false);
    // Pressing on the selection offers the menu for it; elsewhere a drag selects from here.
    if (m_selection.length > 0 && at >= m_selection.location && at <= NSMaxRange(m_selection)) {
      m_dragAnchor = NSNotFound;
      showMenu();
      return;
    }
    m_dragAnchor = at;
    setSelectedRange({at, 0});
    return;
  case UIGestureRecognizerStateChanged:
    if (m_dragAnchor == NSNotFound) return;
    changeSelection({std::min(m_dragAnchor, at), std::max(m_dragAnchor, at) - std::min(m_dragAnchor, at)});
    m_anchor = m_dragAnchor;
    return;
  case UIGestureRecognizerStateEnded:
    if (m_dragAnchor != NSNotFound) {
      changeSelection({std::min(m_dragAnchor, at), std::max(m_dragAnchor, at) - std::min(m_dragAnchor, at)});
      m_anchor = m_dragAnchor;
    }
    showMenu();
    return;
  default: return;
  }
}

bool UITextView::gestureRecognizerShouldBegin(const std::shared_ptr<UIGestureRecognizer> &recognizer) {
  // A drag that selects does not also scroll.
  if (recognizer == panGestureRecognizer() && m_longPress &&
      (m_longPress->state() == UIGestureRecognizerStateBegan ||
       m_longPress->state() == UIGestureRecognizerStateChanged))
    return false;
  return UIScrollView::gestureRecognizerShouldBegin(recognizer);
}
