// Lists of the rich-text view: the text model (paragraphs, markers, numbers), the two toggles,
// renumbering, and the edits that keep lists right while the teacher types.

#include "Controllers/Teacher/RichText/LMRRichTextView.h"

#include "Foundation/NSNotificationCenter.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace {

const QRegularExpression &numberPattern() {
  static const QRegularExpression re(QStringLiteral("^\t([0-9]*)\\."));
  return re;
}
const QRegularExpression &markerPattern() {
  static const QRegularExpression re(QStringLiteral("^\t(\u2022|[0-9]*\\.)\t"));
  return re;
}
const QRegularExpression &lineBreaks() {
  static const QRegularExpression re(QStringLiteral("\r\n|[\r\n\u2029]"));
  return re;
}

bool hasLineBreak(const QString &text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return isParagraphSeparator(c); });
}

NSUInteger terminatorLength(const QString &paragraph) {
  if (paragraph.endsWith(QLatin1String("\r\n"))) return 2;
  return !paragraph.isEmpty() && isParagraphSeparator(paragraph.back()) ? 1 : 0;
}

QString textOf(const NSAttributedString &text, NSRange range) {
  return text.string().mid(qsizetype(range.location), qsizetype(range.length));
}

} // namespace

// Model

NSRange LMRRichTextView::paragraphRangeAt(const NSAttributedString &text, NSUInteger index) {
  return paragraphRangeForRange(text.string(), {std::min(index, text.length()), 0});
}

NSInteger LMRRichTextView::numberForListItem(const QString &paragraph) {
  if (paragraph.startsWith(QStringLiteral("\t\u2022"))) return kBulletItem;
  const QRegularExpressionMatch match = numberPattern().match(paragraph);
  if (!match.hasMatch()) return kNotAListItem;
  const QString digits = match.captured(1);
  if (digits.isEmpty()) return 0;
  bool ok = false;
  const qlonglong value = digits.toLongLong(&ok);
  // A run of digits too long for a number still counts as a numbered item.
  return ok && value <= std::numeric_limits<int>::max() ? NSInteger(value) : std::numeric_limits<int>::max();
}

NSUInteger LMRRichTextView::markerLength(const QString &paragraph) {
  const QRegularExpressionMatch match = markerPattern().match(paragraph);
  return match.hasMatch() ? NSUInteger(match.capturedLength(0)) : 0;
}

bool LMRRichTextView::isListParagraphStyle(const QVariant &value) {
  const NSParagraphStylePtr style = value.value<NSParagraphStylePtr>();
  // Every paragraph of a text view carries the default stops; only the list stop marks an item.
  return style && !style->tabStops().empty() &&
         style->tabStops() != NSParagraphStyle::defaultParagraphStyle()->tabStops();
}

bool LMRRichTextView::isRangeAListItem(const NSAttributedString &text, NSRange range) {
  if (range.location > text.length()) return false;
  const NSRange paragraph =
      paragraphRangeForRange(text.string(), {range.location, std::min(range.length, text.length() - range.location)});
  if (paragraph.length == 0 || numberForListItem(textOf(text, paragraph)) == kNotAListItem) return false;
  bool found = false;
  forEachRunIn(text, paragraph, [&found](const QVariantMap &attributes, NSRange) {
    found = isListParagraphStyle(attributes.value(NSParagraphStyleAttributeName));
    return !found;
  });
  return found;
}

NSParagraphStylePtr LMRRichTextView::listParagraphStyleFrom(const QVariant &value) {
  const NSParagraphStylePtr style = value.value<NSParagraphStylePtr>();
  auto list = (style ? style : NSParagraphStyle::defaultParagraphStyle())->mutableCopy();
  list->setTabStops({NSTextTab{NSTextAlignmentRight, kListTabLocation}});
  list->setDefaultTabInterval(kListTabInterval);
  return list;
}

QString LMRRichTextView::bulletMarker() { return QStringLiteral("\t\u2022\t"); }

QString LMRRichTextView::numberedMarker(NSInteger number) { return QStringLiteral("\t%1.\t").arg(number); }

NSInteger LMRRichTextView::numberForListItem(NSRange range) const {
  const NSRange paragraph = paragraphRangeForRange(textStorage()->string(), range);
  return numberForListItem(textOf(*textStorage(), paragraph));
}

QString LMRRichTextView::fullListItemTextInListItem(NSRange range) const {
  const NSRange paragraph = paragraphRangeForRange(textStorage()->string(), range);
  const QString text = textOf(*textStorage(), paragraph);
  const NSUInteger marker = markerLength(text);
  if (marker == 0) return {};
  return text.mid(qsizetype(marker));
}

QString LMRRichTextView::listItemTextInListItem(NSRange range) const {
  QString text = fullListItemTextInListItem(range);
  if (text.endsWith(u'\n')) text.chop(1);
  return text;
}

NSUInteger LMRRichTextView::offsetToListItemText(NSRange range) const {
  return markerLength(textOf(*textStorage(), paragraphRangeForRange(textStorage()->string(), range)));
}

NSInteger LMRRichTextView::selectionOffsetInListItemText() const {
  const NSRange paragraph = rangeForParagraphInSelectedRange();
  const NSUInteger marker = markerLength(textOf(*textStorage(), paragraph));
  if (marker == 0) return -1;
  return NSInteger(selectedRange().location) - NSInteger(paragraph.location + marker);
}

void LMRRichTextView::changeListItemTextInListItem(const QString &text, NSRange range) {
  const NSRange paragraph = paragraphRangeForRange(textStorage()->string(), range);
  const NSUInteger marker = markerLength(textOf(*textStorage(), paragraph));
  if (marker == 0) return;
  textStorage()->replaceCharactersInRange({paragraph.location + marker, paragraph.length - marker}, text);
}

void LMRRichTextView::changeListItemNumberInListItem(NSInteger number, NSRange range) {
  const NSRange paragraph = paragraphRangeForRange(textStorage()->string(), range);
  const NSUInteger marker = markerLength(textOf(*textStorage(), paragraph));
  if (marker == 0) return;
  textStorage()->replaceCharactersInRange({paragraph.location, marker}, numberedMarker(number));
}

void LMRRichTextView::changeListItemToBulletInListItem(NSRange range) {
  const NSRange paragraph = paragraphRangeForRange(textStorage()->string(), range);
  const NSUInteger marker = markerLength(textOf(*textStorage(), paragraph));
  if (marker == 0) return;
  textStorage()->replaceCharactersInRange({paragraph.location, marker}, bulletMarker());
}

NSParagraphStylePtr LMRRichTextView::paragraphStyleForListInRange(NSRange range) const {
  NSParagraphStylePtr found;
  textStorage()->enumerateAttributeInRange(NSParagraphStyleAttributeName, range, NSAttributedStringEnumerationReverse,
                                           [&found](const QVariant &style, NSRange, bool *stop) {
                                             if (!isListParagraphStyle(style)) return;
                                             found = style.value<NSParagraphStylePtr>();
                                             *stop = true;
                                           });
  return found;
}

NSRange LMRRichTextView::convertParagraphToListItemAtRange(NSRange) {
  const NSRange paragraph = paragraphRangeAt(*textStorage(), selectedRange().location);
  QVariantMap attributes = safeAttributesAtIndex(paragraph.location);
  const QVariant style =
      QVariant::fromValue(listParagraphStyleFrom(attributes.value(NSParagraphStyleAttributeName)));
  attributes.insert(NSParagraphStyleAttributeName, style);
  textStorage()->insertAttributedStringAtIndex(NSAttributedString(bulletMarker(), attributes), paragraph.location);
  const NSRange item{paragraph.location, paragraph.length + NSUInteger(bulletMarker().size())};
  textStorage()->removeAttribute(NSParagraphStyleAttributeName, item);
  textStorage()->addAttribute(NSParagraphStyleAttributeName, style, item);
  return item;
}

void LMRRichTextView::adjustListNumbersInRange(NSRange range, NSInteger number) {
  if (!isRangeAListItem(range)) return;
  const NSTextStoragePtr &storage = textStorage();
  storage->beginEditing();
  NSUInteger p = range.location;
  bool first = true;
  while (p < storage->length()) {
    const NSRange paragraph = first ? paragraphRangeForRange(storage->string(), range) : paragraphRangeAt(*storage, p);
    first = false;
    const QString text = textOf(*storage, paragraph);
    if (numberForListItem(text) < 1) break;
    const NSUInteger oldMarker = markerLength(text);
    NSUInteger length = paragraph.length;
    if (oldMarker > 0) {
      const QString marker = numberedMarker(number);
      if (marker.size() != qsizetype(oldMarker) || text.left(qsizetype(oldMarker)) != marker)
        storage->replaceCharactersInRange({paragraph.location, oldMarker}, marker);
      length = length - oldMarker + NSUInteger(marker.size());
    }
    p = paragraph.location + length;
    ++number;
    if (!isRangeAListItem({p, 0})) break;
  }
  storage->endEditing();
}

// Toggles

void LMRRichTextView::toggleBulletList(const UIActionTargetPtr &) {
  const NSTextStoragePtr &storage = textStorage();
  NSRange paragraph = paragraphRangeAt(*storage, selectedRange().location);
  if (isRangeAListItem(paragraph)) {
    if (numberForListItem(paragraph) == kBulletItem) return;
    const NSUInteger before = paragraph.length;
    changeListItemToBulletInListItem(paragraph);
    paragraph = paragraphRangeAt(*storage, paragraph.location);
    changeSelectionByDelta(NSInteger(paragraph.length) - NSInteger(before));
  } else {
    paragraph = convertParagraphToListItemAtRange(selectedRange());
    changeSelectionByDelta(NSInteger(bulletMarker().size()));
  }
  adjustListNumbersInRange({NSMaxRange(paragraph), 0}, 1);
  textChangedInCode();
  m_htmlString.reset();
}

void LMRRichTextView::toggleNumberedList(const UIActionTargetPtr &) {
  const NSTextStoragePtr &storage = textStorage();
  NSRange paragraph = paragraphRangeAt(*storage, selectedRange().location);
  if (isRangeAListItem(paragraph)) {
    if (numberForListItem(paragraph) > 0) return;
  } else {
    paragraph = convertParagraphToListItemAtRange(selectedRange());
    changeSelectionByDelta(NSInteger(bulletMarker().size()));
  }
  const NSUInteger before = paragraph.length;
  changeListItemNumberInListItem(1, paragraph);
  NSInteger start = 1;
  if (paragraph.location > 0) {
    const NSRange previous = paragraphRangeAt(*storage, paragraph.location - 1);
    const NSInteger n = isRangeAListItem(previous) ? numberForListItem(previous) : kNotAListItem;
    if (n > 0) start = n + 1;
  }
  adjustListNumbersInRange({paragraph.location, 0}, start);
  paragraph = paragraphRangeAt(*storage, paragraph.location);
  changeSelectionByDelta(NSInteger(paragraph.length) - NSInteger(before));
  textChangedInCode();
  m_htmlString.reset();
}

void LMRRichTextView::continueNumberingAt(NSUInteger index) {
  const NSTextStoragePtr &storage = textStorage();
  if (index >= storage->length()) return;
  const NSRange item = paragraphRangeAt(*storage, index);
  if (!isRangeAListItem(item) || numberForListItem(item) < 1) return;
  NSInteger start = 1;
  if (item.location > 0) {
    const NSRange previous = paragraphRangeAt(*storage, item.location - 1);
    const NSInteger n = isRangeAListItem(previous) ? numberForListItem(previous) : kNotAListItem;
    if (n >= 1) start = n + 1;
  }
  adjustListNumbersInRange(item, start);
}

// Edits

bool LMRRichTextView::shouldChangeTextInRangeReplacementText(const UITextViewPtr &textView, NSRange range,
                                                             const QString &text) {
  if (const auto proxy = proxyDelegate())
    if (!proxy->shouldChangeTextInRangeReplacementText(textView, range, text)) return false;
  m_htmlString.reset();
  const NSTextStoragePtr &storage = textStorage();
  const NSRange selection = selectedRange();
  const bool inList = isRangeAListItem(selection);
  if (inList && hasLineBreak(text)) {
    returnInListItem(text);
    return false;
  }
  if (inList && text.isEmpty() && selection.length == 0) {
    const NSRange paragraph = rangeForParagraphInSelectedRange();
    const NSUInteger marker = markerLength(textOf(*storage, paragraph));
    if (marker > 0 && selection.location == paragraph.location + marker) {
      backspaceAtItemStart();
      return false;
    }
  }
  if (!hasLineBreak(textOf(*storage, range))) return true;
  applyEditCrossingLines(range, text);
  return false;
}

void LMRRichTextView::returnInListItem(const QString &replacement) {
  const NSTextStoragePtr &storage = textStorage();
  storage->beginEditing();
  NSRange selection = selectedRange();
  if (selection.length > 0) {
    storage->deleteCharactersInRange(selection);
    selection.length = 0;
  }
  const NSRange paragraph = paragraphRangeAt(*storage, selection.location);
  const NSInteger number = numberForListItem(textOf(*storage, paragraph));
  const NSUInteger markerSize = markerLength(textOf(*storage, paragraph));
  const NSAttributedStringPtr marker = storage->attributedSubstringFromRange({paragraph.location, markerSize});
  const NSAttributedStringPtr full =
      storage->attributedSubstringFromRange({paragraph.location + markerSize, paragraph.length - markerSize});
  const NSUInteger k =
      std::min(full->length(), selection.location - std::min(selection.location, paragraph.location + markerSize));
  QStringList lines = replacement.split(lineBreaks());
  const bool plainReturn = lines.size() == 2 && lines[0].isEmpty() && lines[1].isEmpty();
  const QString itemText = full->string().left(qsizetype(full->length() - terminatorLength(full->string())));

  if (plainReturn && itemText.isEmpty()) {
    // Return in an empty item ends the list: the item becomes an empty ordinary paragraph.
    if (number > 0) adjustListNumbersInRange({NSMaxRange(paragraph), 0}, 1);
    QVariantMap attributes = safeAttributesAtIndex(paragraph.location);
    const NSParagraphStylePtr listStyle = paragraphStyleForListInRange(paragraph);
    auto plain = (listStyle ? listStyle : NSParagraphStyle::defaultParagraphStyle())->mutableCopy();
    plain->setTabStops({});
    attributes.insert(NSParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(plain)));
    if (paragraph.location == 0)
      storage->replaceCharactersInRangeWithAttributedString(paragraph, NSAttributedString(QStringLiteral("\n"), attributes));
    else
      storage->replaceCharactersInRangeWithAttributedString({paragraph.location - 1, paragraph.length + 1},
                                                            NSAttributedString(QStringLiteral("\n\n"), attributes));
    finishOwnEdit(paragraph.location);
    return;
  }

  // Split at the caret; pasted lines between the two halves become items of their own.
  const QVariantMap typed = typingAttributes();
  NSMutableAttributedString rebuilt{QString()};
  rebuilt.appendAttributedString(*marker);
  rebuilt.appendAttributedString(*full->attributedSubstringFromRange({0, k}));
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      rebuilt.appendAttributedString(NSAttributedString(QStringLiteral("\n")));
      rebuilt.appendAttributedString(*marker);
    }
    rebuilt.appendAttributedString(NSAttributedString(lines[i], typed));
  }
  rebuilt.appendAttributedString(*full->attributedSubstringFromRange({k, full->length() - k}));
  storage->replaceCharactersInRangeWithAttributedString(paragraph, rebuilt);
  if (number > 0) adjustListNumbersInRange({paragraph.location, 0}, number);
  // Renumbering may have lengthened markers: the caret is found by paragraphs, after the last
  // inserted line.
  NSUInteger last = paragraph.location;
  for (qsizetype i = 1; i < lines.size(); ++i)
    last = NSMaxRange(paragraphRangeAt(*storage, last));
  finishOwnEdit(last + markerLength(textOf(*storage, paragraphRangeAt(*storage, last))) +
                NSUInteger(lines.back().size()));
}

void LMRRichTextView::backspaceAtItemStart() {
  const NSTextStoragePtr &storage = textStorage();
  storage->beginEditing();
  const NSRange paragraph = rangeForParagraphInSelectedRange();
  const QString text = textOf(*storage, paragraph);
  const NSUInteger marker = markerLength(text);
  const NSUInteger terminator = terminatorLength(text);
  const NSAttributedStringPtr item =
      storage->attributedSubstringFromRange({paragraph.location + marker, paragraph.length - marker - terminator});
  NSUInteger join = 0;
  if (paragraph.location > 0) {
    const NSRange previous = paragraphRangeAt(*storage, paragraph.location - 1);
    const NSUInteger previousTerminator = terminatorLength(textOf(*storage, previous));
    join = NSMaxRange(previous) - previousTerminator;
    storage->deleteCharactersInRange(paragraph);
    // The last paragraph has no line break of its own: the one before it goes instead, or the
    // text would grow an empty paragraph.
    if (terminator == 0) storage->deleteCharactersInRange({join, previousTerminator});
    storage->insertAttributedStringAtIndex(*item, join);
  } else {
    storage->deleteCharactersInRange({0, marker});
  }
  continueNumberingAt(NSMaxRange(paragraphRangeAt(*storage, join)));
  finishOwnEdit(join);
}

void LMRRichTextView::applyEditCrossingLines(NSRange range, const QString &text) {
  const NSTextStoragePtr &storage = textStorage();
  storage->beginEditing();
  storage->replaceCharactersInRangeWithAttributedString(range, NSAttributedString(text, typingAttributes()));
  const NSRange at = paragraphRangeAt(*storage, range.location);
  NSUInteger q = isRangeAListItem(at) ? NSMaxRange(at) : range.location + NSUInteger(text.size());
  ++q;
  if (q < storage->length()) continueNumberingAt(q);
  // The caret goes after what was typed, as for any other edit.
  finishOwnEdit(range.location + NSUInteger(text.size()));
}

void LMRRichTextView::finishOwnEdit(NSUInteger caret) {
  const auto keep = me();
  textStorage()->endEditing();
  textChangedInCode();
  m_htmlString.reset();
  setSelectedRange({std::min(caret, textStorage()->length()), 0});
  scrollRangeToVisible(selectedRange());
  // The owner hears of these edits as of any other, or a form would miss them.
  if (const auto proxy = proxyDelegate()) proxy->textViewDidChange(keep);
  NSNotificationCenter::defaultCenter()->postNotificationName(UITextViewTextDidChangeNotification, keep);
}

void LMRRichTextView::textViewDidChangeSelection(const UITextViewPtr &textView) {
  const NSRange selection = selectedRange();
  if (isRangeAListItem({selection.location, 0})) {
    const NSRange paragraph = paragraphRangeAt(*textStorage(), selection.location);
    const NSUInteger end = paragraph.location + markerLength(textOf(*textStorage(), paragraph));
    if (selection.location < end) {
      const NSUInteger last = NSMaxRange(selection);
      setSelectedRange(last > end ? NSRange{end, last - end} : NSRange{end, 0});
    }
  }
  if (const auto proxy = proxyDelegate()) proxy->textViewDidChangeSelection(textView);
}
