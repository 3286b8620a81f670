#include "Controllers/Teacher/RichText/LMRRichTextView.h"

#include "Foundation/NSAttributedString.h"
#include "Foundation/NSLocalizedString.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIMenuController.h"

#include "Services/Applications/URLOpenPolicy.h"

#include <algorithm>

namespace {

const QString LMRRichTextView_kBoldFontName = QStringLiteral(".HelveticaNeueInterface-MediumP4");

} // namespace

LMRRichTextView::LMRRichTextView(const CGRect &frame) : UITextView(frame) {}

LMRRichTextViewPtr LMRRichTextView::make(const CGRect &frame) {
  auto view = std::make_shared<LMRRichTextView>(frame);
  view->UITextView::setDelegate(std::weak_ptr<UITextViewDelegate>(view));
  auto item = [](const QString &title, const char *action) {
    return UIMenuItem::initWithTitleAction(title, QString::fromLatin1(action));
  };
  UIMenuController::sharedMenuController()->setMenuItems({
      item(NSLocalizedString(QStringLiteral("B")), "boldText:"),
      item(NSLocalizedString(QStringLiteral("i")), "italicText:"),
      item(NSLocalizedString(QStringLiteral("U")), "underlineText:"),
      item(NSLocalizedString(QStringLiteral("Highlight")), "highlightSelectedText:"),
      item(NSLocalizedString(QStringLiteral("Strike")), "strikethroughText:"),
      item(QStringLiteral("\u25C9"), "toggleBulletList:"),
      item(QStringLiteral("1.2.3."), "toggleNumberedList:"),
  });
  return view;
}

void LMRRichTextView::setAttributedText(const NSAttributedStringPtr &text) {
  m_htmlString.reset();
  UITextView::setAttributedText(text);
}

void LMRRichTextView::setText(const QString &text) {
  m_htmlString.reset();
  UITextView::setText(text);
}

void LMRRichTextView::textChangedInCode() {
  setNeedsLayout();
  layoutSubviews();
}

QString LMRRichTextView::htmlString() {
  if (!m_htmlString) m_htmlString = htmlStringFromAttributedString(*textStorage());
  return *m_htmlString;
}

void LMRRichTextView::setHtmlString(const QString &html) {
  if (html.isNull())
    m_htmlString.reset();
  else
    m_htmlString = html;
}

// Edit menu and keys

bool LMRRichTextView::canPerformActionWithSender(const QString &action, const std::shared_ptr<void> &sender) const {
  static const QStringList standard = {QStringLiteral("cut:"), QStringLiteral("copy:"), QStringLiteral("paste:"),
                                       QStringLiteral("select:"), QStringLiteral("selectAll:")};
  static const QStringList styles = {QStringLiteral("boldText:"), QStringLiteral("italicText:"),
                                     QStringLiteral("underlineText:"), QStringLiteral("highlightSelectedText:"),
                                     QStringLiteral("strikethroughText:")};
  if (standard.contains(action)) return UITextView::canPerformActionWithSender(action, sender);
  if (styles.contains(action)) return selectedRange().length > 0;
  return action == QLatin1String("toggleBulletList:") || action == QLatin1String("toggleNumberedList:");
}

bool LMRRichTextView::performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                                      const std::shared_ptr<UIEvent> &event) {
  using Action = void (LMRRichTextView::*)(const UIActionTargetPtr &);
  static const std::pair<const char *, Action> actions[] = {
      {"boldText:", &LMRRichTextView::boldText},
      {"italicText:", &LMRRichTextView::italicText},
      {"underlineText:", &LMRRichTextView::underlineText},
      {"highlightSelectedText:", &LMRRichTextView::highlightSelectedText},
      {"strikethroughText:", &LMRRichTextView::strikethroughText},
      {"toggleBulletList:", &LMRRichTextView::toggleBulletList},
      {"toggleNumberedList:", &LMRRichTextView::toggleNumberedList},
      {"upArrow:", &LMRRichTextView::upArrow},
      {"downArrow:", &LMRRichTextView::downArrow},
      {"leftArrow:", &LMRRichTextView::leftArrow},
      {"rightArrow:", &LMRRichTextView::rightArrow},
  };
  for (const auto &[name, method] : actions) {
    if (action != QLatin1String(name)) continue;
    if (!action.endsWith(QLatin1String("Arrow:")) && !canPerformActionWithSender(action, sender)) return false;
    const auto keep = me();
    (this->*method)(sender);
    return true;
  }
  return UITextView::performActionWithSenderForEvent(action, sender, event);
}

std::vector<UIKeyCommandPtr> LMRRichTextView::keyCommands() const {
  std::vector<UIKeyCommandPtr> out = {
      UIKeyCommand::keyCommandWithInputModifierFlagsAction(UIKeyInputUpArrow, 0, QStringLiteral("upArrow:")),
      UIKeyCommand::keyCommandWithInputModifierFlagsAction(UIKeyInputDownArrow, 0, QStringLiteral("downArrow:")),
      UIKeyCommand::keyCommandWithInputModifierFlagsAction(UIKeyInputLeftArrow, 0, QStringLiteral("leftArrow:")),
      UIKeyCommand::keyCommandWithInputModifierFlagsAction(UIKeyInputRightArrow, 0, QStringLiteral("rightArrow:")),
  };
  // Shift with an arrow still extends the selection as in any text view.
  for (const UIKeyCommandPtr &command : UITextView::keyCommands())
    if (command->modifierFlags() != 0) out.push_back(command);
  return out;
}

void LMRRichTextView::upArrow(const UIActionTargetPtr &) { moveByArrow(0, -1); }
void LMRRichTextView::downArrow(const UIActionTargetPtr &) { moveByArrow(0, 1); }
void LMRRichTextView::leftArrow(const UIActionTargetPtr &) { moveByArrow(-1, 0); }
void LMRRichTextView::rightArrow(const UIActionTargetPtr &) { moveByArrow(1, 0); }

void LMRRichTextView::moveByArrow(int dx, int dy) {
  const UITextRangePtr selected = selectedTextRange();
  if (!selected) return;
  const CGRect rect = firstRectForRange(selected);
  const CGFloat lineHeight = font() ? font()->lineHeight() : 0;
  CGPoint point = rect.origin;
  if (dy < 0) point.y = std::max<CGFloat>(0, point.y - lineHeight);
  if (dy > 0) point.y += lineHeight;
  if (dx < 0) point.x = std::max<CGFloat>(0, point.x - 10);
  if (dx > 0) point.x += 10;
  setSelectedRange({closestPositionToPoint(point)->offset(), 0});
}

// Character styles

bool LMRRichTextView::isStringEqualToAttributedStringWithinRange(const QString &attribute, NSRange range) const {
  if (range.length == 0 || NSMaxRange(range) > textStorage()->length()) return false;
  return textStorage()->attributeAtIndex(attribute, range.location).isValid();
}

void LMRRichTextView::toggleCharacterStyle(const QString &attribute, const QVariant &value) {
  const NSRange selection = selectedRange();
  if (selection.length == 0) return;
  if (isStringEqualToAttributedStringWithinRange(attribute, selection))
    textStorage()->removeAttribute(attribute, selection);
  else
    textStorage()->addAttribute(attribute, value, selection);
  styleChanged();
}

void LMRRichTextView::styleChanged() {
  textChangedInCode();
  m_htmlString.reset();
  if (const auto proxy = proxyDelegate()) proxy->textViewDidChange(me());
}

void LMRRichTextView::italicText(const UIActionTargetPtr &) {
  toggleCharacterStyle(NSObliquenessAttributeName, 0.25);
}
void LMRRichTextView::underlineText(const UIActionTargetPtr &) {
  toggleCharacterStyle(NSUnderlineStyleAttributeName, NSUnderlineStyleSingle);
}
void LMRRichTextView::strikethroughText(const UIActionTargetPtr &) {
  toggleCharacterStyle(NSStrikethroughStyleAttributeName, NSUnderlineStyleSingle);
}
void LMRRichTextView::highlightSelectedText(const UIActionTargetPtr &) {
  toggleCharacterStyle(NSBackgroundColorAttributeName, QVariant::fromValue(UIColor::yellowColor()));
}

void LMRRichTextView::boldText(const UIActionTargetPtr &) {
  const NSRange selection = selectedRange();
  if (selection.length == 0) return;
  // Mixed fonts follow the first run: bold it unless it is bold already, at its own size.
  const UIFontPtr first = textStorage()->attributeAtIndex(NSFontAttributeName, selection.location).value<UIFontPtr>();
  const UIFontPtr runFont = first ? first : font();
  const CGFloat size = runFont ? runFont->pointSize() : 16;
  const bool bold = runFont && runFont->fontName() == LMRRichTextView_kBoldFontName;
  textStorage()->addAttribute(
      NSFontAttributeName,
      QVariant::fromValue(bold ? UIFont::systemFontOfSize(size) : UIFont::boldSystemFontOfSize(size)), selection);
  styleChanged();
}

// Links

void LMRRichTextView::linkTextWithRange(const NSURL &url, NSRange range) {
  textStorage()->addAttribute(NSLinkAttributeName, QVariant::fromValue(url), range);
  textChangedInCode();
}

void LMRRichTextView::createLinkWithURLAtRange(const QString &text, const NSURL &url, NSRange range) {
  const NSUInteger at = std::min(range.location, textStorage()->length());
  const QVariant viewFont = QVariant::fromValue(font());
  textStorage()->insertAttributedStringAtIndex(
      NSAttributedString(text, {{NSFontAttributeName, viewFont}, {NSLinkAttributeName, QVariant::fromValue(url)}}),
      at);
  textStorage()->insertAttributedStringAtIndex(NSAttributedString(QStringLiteral(" "), {{NSFontAttributeName, viewFont}}),
                                               at + NSUInteger(text.size()));
  textChangedInCode();
  m_htmlString.reset();
  if (const auto proxy = proxyDelegate()) proxy->textViewDidChange(me());
}

void LMRRichTextView::removeLinkAtRange(NSRange range) {
  if (isStringEqualToAttributedStringWithinRange(NSLinkAttributeName, range)) {
    textStorage()->removeAttribute(NSLinkAttributeName, range);
    textChangedInCode();
  }
  m_htmlString.reset();
  if (const auto proxy = proxyDelegate()) proxy->textViewDidChange(me());
}

// Caret and ranges

void LMRRichTextView::moveCursorToLocation(NSUInteger count) {
  const NSUInteger length = textStorage()->length();
  const NSUInteger start = selectedRange().location;
  setSelectedRange({count > length - std::min(start, length) ? length : start + count, 0});
  (void)becomeFirstResponder();
}

void LMRRichTextView::changeSelectionByDelta(NSInteger delta) {
  if (delta == 0) return;
  const NSRange selection = selectedRange();
  const NSInteger length = NSInteger(textStorage()->length());
  const NSInteger start = std::clamp(NSInteger(selection.location) + delta, NSInteger(0), length);
  setSelectedRange({NSUInteger(start), std::min(selection.length, NSUInteger(length - start))});
}

UITextRangePtr LMRRichTextView::textRangeFromRange(NSRange range) const {
  const auto from = positionFromPositionOffset(beginningOfDocument(), NSInteger(range.location));
  const auto to = from ? positionFromPositionOffset(from, NSInteger(range.length)) : nullptr;
  return to ? textRangeFromPositionToPosition(from, to) : nullptr;
}

NSRange LMRRichTextView::rangeForParagraphInSelectedRange() const {
  return paragraphRangeForRange(textStorage()->string(), selectedRange());
}

QVariantMap LMRRichTextView::safeAttributesAtIndex(NSUInteger index) const {
  const NSUInteger length = textStorage()->length();
  if (length == 0) return typingAttributes();
  return textStorage()->attributesAtIndex(std::min(index, length - 1));
}

// Delegate

bool LMRRichTextView::textViewShouldBeginEditing(const UITextViewPtr &textView) {
  const auto proxy = proxyDelegate();
  return !proxy || proxy->textViewShouldBeginEditing(textView);
}
bool LMRRichTextView::textViewShouldEndEditing(const UITextViewPtr &textView) {
  const auto proxy = proxyDelegate();
  return !proxy || proxy->textViewShouldEndEditing(textView);
}
void LMRRichTextView::textViewDidBeginEditing(const UITextViewPtr &textView) {
  if (const auto proxy = proxyDelegate()) proxy->textViewDidBeginEditing(textView);
}
void LMRRichTextView::textViewDidEndEditing(const UITextViewPtr &textView) {
  if (const auto proxy = proxyDelegate()) proxy->textViewDidEndEditing(textView);
}
bool LMRRichTextView::shouldInteractWithTextAttachmentInRange(const UITextViewPtr &textView,
                                                              const QVariant &attachment, NSRange range) {
  const auto proxy = proxyDelegate();
  return !proxy || proxy->shouldInteractWithTextAttachmentInRange(textView, attachment, range);
}

bool LMRRichTextView::shouldInteractWithURLInRange(const UITextViewPtr &textView, const NSURL &url, NSRange range) {
  const auto proxy = proxyDelegate();
  if (proxy && !proxy->shouldInteractWithURLInRange(textView, url, range)) return false;
  openLinkUnderPolicy(url);
  return false;
}

void LMRRichTextView::openLinkUnderPolicy(const NSURL &url) {
  // A link the policy refuses is said so, not dropped silently.
  if (platform::openURLUnderPolicy(url)) return;
  auto alert = std::make_shared<UIAlertView>(NSLocalizedString(QStringLiteral("Unable to open link")),
                                             url.absoluteString(), std::weak_ptr<UIAlertViewDelegate>(),
                                             NSLocalizedString(QStringLiteral("OK")));
  alert->show();
}

void LMRRichTextView::textViewDidChange(const UITextViewPtr &textView) {
  m_htmlString.reset();
  if (const auto proxy = proxyDelegate()) proxy->textViewDidChange(textView);
}
