#include "Controllers/Teacher/Info/EDInfoOutlineEditorCell.h"

#include "Services/Pasteboard/UIPasteboard.h"

#include "Teacher/LMRTopic.h"
#include "Teacher/NSString+LMR.h"

#include "UIKit/NSLayoutManager.h"
#include "UIKit/NSParagraphStyle.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIScreen.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include <cmath>

// Read by the accessibility overlays.
NS_READABLE_KEYS(
    EDInfoOutlineEditorCell,
    {"_grabberImageView",
     [](const EDInfoOutlineEditorCell &o) { return const_cast<EDInfoOutlineEditorCell &>(o).grabberImageView(); }},
    {"outlineNumberLabel",
     [](const EDInfoOutlineEditorCell &o) { return const_cast<EDInfoOutlineEditorCell &>(o).outlineNumberLabel(); }},
    {"name", [](const EDInfoOutlineEditorCell &o) { return o.name(); }});

namespace {
const QString kOutlineCellLongPress = QStringLiteral("longPressGestureRecognized:");

// The platform's newline set: each of these ends a line on its own, so "\r\n" makes two breaks.
bool EDInfoOutlineEditorCell_isLineBreak(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool EDInfoOutlineEditorCell_hasLineBreak(const QString &text) {
  for (const QChar c : text)
    if (EDInfoOutlineEditorCell_isLineBreak(c)) return true;
  return false;
}

QStringList EDInfoOutlineEditorCell_lines(const QString &text) {
  QStringList lines{QString()};
  for (const QChar c : text) {
    if (EDInfoOutlineEditorCell_isLineBreak(c))
      lines.append(QString());
    else
      lines.last().append(c);
  }
  return lines;
}

const QVariantMap &EDInfoOutlineEditorCell_attributes(bool bold) {
  const auto make = [](const UIFontPtr &font) {
    auto style = std::make_shared<NSMutableParagraphStyle>();
    style->setLineBreakMode(NSLineBreakByWordWrapping);
    style->setMinimumLineHeight(EDInfoOutlineEditorCell::kLineHeight);
    style->setMaximumLineHeight(EDInfoOutlineEditorCell::kLineHeight);
    return QVariantMap{{NSFontAttributeName, QVariant::fromValue(font)},
                       {NSParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(style))}};
  };
  static const QVariantMap boldAttributes = make(UIFont::boldSystemFontOfSize(16));
  static const QVariantMap normalAttributes = make(UIFont::systemFontOfSize(16));
  return bold ? boldAttributes : normalAttributes;
}
} // namespace

EDInfoOutlineEditorCell::EDInfoOutlineEditorCell(UITableViewCellStyle style, QString reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {}

// The views are made on first use: a view's layer cannot be reached while it is being made.
void EDInfoOutlineEditorCell::build() {
  if (m_textView) return;
  // An overlay call site: the row's views are its initialiser's work, made on first use.
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("initWithStyle:reuseIdentifier:"), [this] {
    setIndentationWidth(kIndentationWidth);
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    setBackgroundColor(UIColor::whiteColor());
    m_outlineNumberLabel = std::make_shared<UILabel>();
    m_outlineNumberLabel->setTextAlignment(NSTextAlignmentRight);
    contentView()->addSubview(m_outlineNumberLabel);

    m_textView = std::make_shared<EDTextView>();
    // The row does its own paste (from the general pasteboard) so that several lines become topics;
    // text inserted at once by an input method goes through the replacement check below.
    m_textView->setDelegate(std::static_pointer_cast<EDTextViewDelegate>(self()));
    m_textView->setProcessPaste(false);
    m_textView->setScrollEnabled(false);
    m_textView->setContentInset(UIEdgeInsetsZero);
    m_textView->setTextContainerInset(UIEdgeInsetsMake(7, -5, 0, -5));
    m_textView->setBackgroundColor(UIColor::clearColor());
    m_textView->setEditable(isEditing());
    m_textView->setUserInteractionEnabled(isEditing());
    contentView()->addSubview(m_textView);

    m_grabberImageView = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("grabber")));
    m_grabberImageView->setContentMode(UIViewContentModeCenter);
    m_grabberImageView->setUserInteractionEnabled(isEditing());
    m_grabberImageView->setHidden(!isEditing());
    contentView()->addSubview(m_grabberImageView);
    m_longPress = std::make_shared<UILongPressGestureRecognizer>(self(), kOutlineCellLongPress);
    m_longPress->setDelegate(std::static_pointer_cast<UIGestureRecognizerDelegate>(self()));
    m_longPress->setMinimumPressDuration(0.016);
    m_grabberImageView->addGestureRecognizer(m_longPress);

    m_lighteningView = std::make_shared<UIView>();
    m_lighteningView->setBackgroundColor(UIColor::whiteColor());
    m_lighteningView->setAlpha(0.7);
    m_lighteningView->setHidden(!m_lightened);
    addSubview(m_lighteningView);
    applyLevel();
  });
}

const EDTextViewPtr &EDInfoOutlineEditorCell::textView() {
  build();
  return m_textView;
}
const UILabelPtr &EDInfoOutlineEditorCell::outlineNumberLabel() {
  build();
  return m_outlineNumberLabel;
}
const UIImageViewPtr &EDInfoOutlineEditorCell::grabberImageView() {
  build();
  return m_grabberImageView;
}
const UIViewPtr &EDInfoOutlineEditorCell::lighteningView() {
  build();
  return m_lighteningView;
}
const std::shared_ptr<UILongPressGestureRecognizer> &EDInfoOutlineEditorCell::longPressGestureRecognizer() {
  build();
  return m_longPress;
}

CGFloat EDInfoOutlineEditorCell::textWidth(CGFloat width, NSInteger indentationLevel, bool editing) {
  return width - kIndentationWidth * CGFloat(indentationLevel) - kNumberWidth - (editing ? 100 : 50);
}

NSAttributedStringPtr EDInfoOutlineEditorCell::attributedStringForName(const QString &name,
                                                                       NSInteger indentationLevel) {
  if (name.isNull()) return nullptr;
  return std::make_shared<NSAttributedString>(name, EDInfoOutlineEditorCell_attributes(indentationLevel == 0));
}

CGFloat EDInfoOutlineEditorCell::heightForTopic(const std::shared_ptr<LMRTopic> &topic, CGFloat width, bool editing) {
  if (!topic || topic->name().isNull()) return kEmptyHeight;
  const NSInteger level = topic->indentationLevel().toLongLong();
  const QString name = LMR::isEmptyString(topic->name()) ? QStringLiteral(" ") : topic->name();
  const auto text = attributedStringForName(name, level);
  const CGRect bounds = boundingRectWithSize(
      *text, {std::max<CGFloat>(1, textWidth(width, level, editing)), CGFLOAT_MAX}, NSStringDrawingUsesLineFragmentOrigin);
  return std::ceil(bounds.size.height) + kVerticalPadding;
}

std::optional<CGFloat> EDInfoOutlineEditorCell::laidOutHeight(CGFloat width, bool editing) {
  if (!m_textView || LMR::isEmptyString(name())) return std::nullopt;
  const NSTextContainerPtr &container = m_textView->textContainer();
  const CGFloat laidOutWidth = container->size().width - 2 * container->lineFragmentPadding();
  if (laidOutWidth != std::max<CGFloat>(1, textWidth(width, indentationLevel(), editing))) return std::nullopt;
  const CGRect used = m_textView->layoutManager()->usedRectForTextContainer(container);
  return std::ceil(CGRectGetMaxY(used)) + kVerticalPadding;
}

void EDInfoOutlineEditorCell::setIndentationLevel(NSInteger level) {
  // The same level keeps its fonts: the name is not laid out again only to come out the same.
  const bool same = m_textView && level == indentationLevel();
  UITableViewCell::setIndentationLevel(level);
  build();
  if (!same) applyLevel();
}

void EDInfoOutlineEditorCell::applyLevel() {
  const QString current = m_textView->text();
  const UIFontPtr font = indentationLevel() == 0 ? UIFont::boldSystemFontOfSize(16) : UIFont::systemFontOfSize(16);
  m_textView->setFont(font);
  m_outlineNumberLabel->setFont(font);
  setName(current);
}

QString EDInfoOutlineEditorCell::name() const { return m_textView ? m_textView->text() : QString(); }

void EDInfoOutlineEditorCell::setName(const QString &name) {
  build();
  const auto text = attributedStringForName(name.isNull() ? QStringLiteral("") : name, indentationLevel());
  m_textView->setAttributedText(text);
  m_textView->setTypingAttributes(EDInfoOutlineEditorCell_attributes(indentationLevel() == 0));
}

QString EDInfoOutlineEditorCell::outlineNumber() const {
  return m_outlineNumberLabel ? m_outlineNumberLabel->text() : QString();
}
void EDInfoOutlineEditorCell::setOutlineNumber(const QString &number) { outlineNumberLabel()->setText(number); }

void EDInfoOutlineEditorCell::setCursorOffset(int offset) {
  build();
  const NSUInteger length = NSUInteger(m_textView->text().size());
  const NSUInteger at = offset < 0 ? length : std::min(NSUInteger(offset), length);
  m_textView->setSelectedRange(NSMakeRange(at, 0));
}

void EDInfoOutlineEditorCell::setLightened(bool lightened) {
  if (lightened == m_lightened) return;
  m_lightened = lightened;
  lighteningView()->setHidden(!lightened);
  setNeedsDisplay();
}

bool EDInfoOutlineEditorCell::canBecomeFirstResponder() const {
  return m_textView && m_textView->canBecomeFirstResponder();
}
bool EDInfoOutlineEditorCell::isFirstResponder() const { return m_textView && m_textView->isFirstResponder(); }
bool EDInfoOutlineEditorCell::becomeFirstResponder() { return textView()->becomeFirstResponder(); }
bool EDInfoOutlineEditorCell::resignFirstResponder() { return m_textView && m_textView->resignFirstResponder(); }

void EDInfoOutlineEditorCell::setEditingAnimated(bool editing, bool animated) {
  UITableViewCell::setEditingAnimated(editing, animated);
  build();
  m_grabberImageView->setHidden(!editing);
  m_grabberImageView->setUserInteractionEnabled(editing);
  m_textView->setEditable(editing);
  m_textView->setUserInteractionEnabled(editing);
  setNeedsLayout();
}

void EDInfoOutlineEditorCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  build();
  const CGSize size = contentView()->bounds().size;
  const CGFloat x0 = kIndentationWidth * CGFloat(indentationLevel());
  const CGFloat e = isEditing() ? -100 : -50;
  m_outlineNumberLabel->setFrame(CGRectMake(x0, 1, 62, 34));
  const CGRect text = CGRectMake(x0 + kNumberWidth, 0, std::max<CGFloat>(0, size.width - x0 + e - kNumberWidth),
                                 size.height);
  m_textView->setFrame(text);
  m_grabberImageView->setFrame(CGRectMake(CGRectGetMaxX(text) + 8, 0, 100, size.height));
  m_lighteningView->setFrame(bounds());
  if (m_becomeFirstResponderOnLoad) {
    m_becomeFirstResponderOnLoad = false;
    becomeFirstResponder();
    setCursorOffset(0);
  }
}

UIImagePtr EDInfoOutlineEditorCell::screenshotWithGrabberHidden(bool hidden) {
  UIGraphicsBeginImageContextWithOptions(bounds().size, isOpaque(), UIScreen::mainScreen()->scale());
  renderScreenshotWithGrabberHidden(hidden, UIGraphicsGetCurrentContext());
  UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

void EDInfoOutlineEditorCell::renderScreenshotWithGrabberHidden(bool hidden, const CGContextRef &context) {
  build();
  const bool wasHidden = m_grabberImageView->isHidden();
  const bool wasLightened = m_lightened;
  m_grabberImageView->setHidden(hidden);
  setLightened(false);
  renderInContext(context);
  setLightened(wasLightened);
  m_grabberImageView->setHidden(wasHidden);
}

void EDInfoOutlineEditorCell::deleteSelection() {
  const NSRange selection = m_textView->selectedRange();
  if (selection.length == 0) return;
  QString text = m_textView->text();
  text.remove(qsizetype(selection.location), qsizetype(selection.length));
  setName(text);
  m_textView->setSelectedRange(NSMakeRange(selection.location, 0));
}

void EDInfoOutlineEditorCell::setTextAndNotify(const QString &text) {
  setName(text);
  setNeedsLayout();
  if (const auto d = delegate()) d->infoOutlineEditorCellDidChangeTopicName(self(), text);
}

void EDInfoOutlineEditorCell::textViewDidRequestPaste(const EDTextViewPtr &) {
  const auto pasteboard = UIPasteboard::generalPasteboard();
  pasteText(pasteboard ? pasteboard->string() : QString());
}

void EDInfoOutlineEditorCell::pasteText(const QString &pasted) {
  const auto keep = self();
  const bool hadSelection = m_textView->selectedRange().length > 0;
  deleteSelection();
  if (LMR::isEmptyString(pasted)) {
    // The selection is gone all the same; the topic's name follows.
    if (hadSelection) setTextAndNotify(name());
    return;
  }
  const auto d = delegate();
  if (!d || !d->takesAddRequests() || !d->takesNameChanges()) return;
  const QString text = name();
  const auto caret = qsizetype(std::min<NSUInteger>(m_textView->selectedRange().location, NSUInteger(text.size())));
  const QString head = text.left(caret), tail = text.mid(caret);
  const QString whole = pasted + tail;
  if (!EDInfoOutlineEditorCell_hasLineBreak(whole)) {
    setTextAndNotify(head + whole);
    setCursorOffset(int(head.size() + pasted.size()));
    return;
  }
  QStringList lines = EDInfoOutlineEditorCell_lines(whole);
  const QString first = lines.takeFirst();
  d->infoOutlineEditorCellShouldAddTopicAfterCell(keep, lines.join(u'\n'), head + first, true);
  setCursorOffset(-1);
}

bool EDInfoOutlineEditorCell::shouldChangeTextInRangeReplacementText(const UITextViewPtr &, NSRange,
                                                                     const QString &text) {
  const auto keep = self();
  if (text.size() > 1 && (EDInfoOutlineEditorCell_hasLineBreak(text) || LMR::isEmptyString(text))) {
    // Several characters at once holding a line break (a paste, dictation, an input method):
    // the same as a paste, never dropped.
    pasteText(text);
    return false;
  }
  if (!text.contains(u'\n')) return true;
  deleteSelection();
  if (const auto d = delegate(); d && d->takesAddRequests()) {
    const QString current = name();
    const auto caret =
        qsizetype(std::min<NSUInteger>(m_textView->selectedRange().location, NSUInteger(current.size())));
    d->infoOutlineEditorCellShouldAddTopicAfterCell(keep, current.mid(caret), current.left(caret), false);
    setCursorOffset(-1);
  }
  return false;
}

void EDInfoOutlineEditorCell::textViewDidChange(const UITextViewPtr &) {
  setNeedsLayout();
  if (const auto d = delegate(); d && d->takesNameChanges()) d->infoOutlineEditorCellDidChangeTopicName(self(), name());
}

void EDInfoOutlineEditorCell::textViewDidBeginEditing(const UITextViewPtr &) {
  if (const auto d = delegate()) d->infoOutlineEditorCellDidBeginEditing(self());
}

void EDInfoOutlineEditorCell::textViewDidEndEditing(const UITextViewPtr &) {
  if (const auto d = delegate()) d->infoOutlineEditorCellDidEndEditing(self());
}

void EDInfoOutlineEditorCell::textViewDidDetectBackspaceAtTheBeginningOfText(const EDTextViewPtr &) {
  if (const auto d = delegate()) d->infoOutlineEditorCellShouldDeleteCellWithText(self(), name());
}

bool EDInfoOutlineEditorCell::shouldRecognizeSimultaneouslyWithGestureRecognizer(
    const UIGestureRecognizerPtr &recognizer, const UIGestureRecognizerPtr &other) {
  const auto d = delegate();
  return d && d->shouldRecognizeSimultaneouslyWithGestureRecognizer(recognizer, other);
}

bool EDInfoOutlineEditorCell::performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                                              const std::shared_ptr<UIEvent> &event) {
  if (action == kOutlineCellLongPress) {
    if (const auto d = delegate())
      if (const auto recognizer = std::dynamic_pointer_cast<UIGestureRecognizer>(sender))
        d->infoOutlineEditorCellLongPressGestureRecognized(self(), recognizer);
    return true;
  }
  return UITableViewCell::performActionWithSenderForEvent(action, sender, event);
}
