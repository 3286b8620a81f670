#pragma once
// The teacher forms' rich-text field: bold, italic, underline, highlight and strike-through over
// the selection, bulleted and numbered lists kept as plain text ("\t•\t" or "\tN.\t" before the
// item's text, in a paragraph whose style carries the list tab stop), Return and Backspace that
// keep lists and their numbers right, arrow keys of a hardware keyboard, and the content written
// as an HTML fragment (`htmlString`).
//
// The view is its own text-view delegate; the owner's delegate is kept as `proxyDelegate` and
// hears what the view does not answer itself.

#include "UIKit/UITextView.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <memory>
#include <optional>

class LMRRichTextView;
using LMRRichTextViewPtr = std::shared_ptr<LMRRichTextView>;

class LMRRichTextView : public UITextView, public UITextViewDelegate {
public:
  // Number of a paragraph that is not a list item.
  static constexpr NSInteger kNotAListItem = -2;
  // Number of a bulleted item.
  static constexpr NSInteger kBulletItem = -1;
  static constexpr CGFloat kListTabLocation = 30;
  static constexpr CGFloat kListTabInterval = 36;

  // The view as its own delegate, with the seven style and list entries on the shared edit menu.
  static LMRRichTextViewPtr make(const CGRect &frame = CGRectZero);
  explicit LMRRichTextView(const CGRect &frame);

  std::shared_ptr<UITextViewDelegate> proxyDelegate() const { return m_proxyDelegate.lock(); }
  void setProxyDelegate(const std::weak_ptr<UITextViewDelegate> &delegate) { m_proxyDelegate = delegate; }
  // The owner's delegate becomes the proxy; the view stays its own delegate. Owners hold the view
  // by its own type, so these hide the text view's.
  void setDelegate(const std::weak_ptr<UITextViewDelegate> &delegate) { setProxyDelegate(delegate); }
  // The owner replacing the whole text drops the kept export.
  void setAttributedText(const NSAttributedStringPtr &text);
  void setText(const QString &text);

  // The content as HTML, built again only after a change.
  QString htmlString();
  // Replaces the kept export; a null string drops it.
  void setHtmlString(const QString &html);

  // Edit menu and key commands.
  void boldText(const UIActionTargetPtr &sender);
  void italicText(const UIActionTargetPtr &sender);
  void underlineText(const UIActionTargetPtr &sender);
  void highlightSelectedText(const UIActionTargetPtr &sender);
  void strikethroughText(const UIActionTargetPtr &sender);
  void toggleBulletList(const UIActionTargetPtr &sender);
  void toggleNumberedList(const UIActionTargetPtr &sender);
  void upArrow(const UIActionTargetPtr &sender);
  void downArrow(const UIActionTargetPtr &sender);
  void leftArrow(const UIActionTargetPtr &sender);
  void rightArrow(const UIActionTargetPtr &sender);
  bool canPerformActionWithSender(const QString &action, const std::shared_ptr<void> &sender) const override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;
  std::vector<UIKeyCommandPtr> keyCommands() const override;

  // Links.
  void linkTextWithRange(const NSURL &url, NSRange range);
  void createLinkWithURLAtRange(const QString &text, const NSURL &url, NSRange range);
  void removeLinkAtRange(NSRange range);

  // Caret and ranges; both moves stay inside the text.
  void moveCursorToLocation(NSUInteger count);
  void changeSelectionByDelta(NSInteger delta);
  UITextRangePtr textRangeFromRange(NSRange range) const;
  NSRange rangeForParagraphInSelectedRange() const;
  QVariantMap safeAttributesAtIndex(NSUInteger index) const;

  // The list model over any attributed text (the export and the HTML conversion read it too).
  // A tapped link of teacher text, opened under the system's policy; an alert when it refuses.
  static void openLinkUnderPolicy(const NSURL &url);
  static NSRange paragraphRangeAt(const NSAttributedString &text, NSUInteger index);
  static NSInteger numberForListItem(const QString &paragraph);
  static NSUInteger markerLength(const QString &paragraph);
  // A paragraph style with the list tab stop, not the text system's default tab stops.
  static bool isListParagraphStyle(const QVariant &style);
  static bool isRangeAListItem(const NSAttributedString &text, NSRange range);
  static NSParagraphStylePtr listParagraphStyleFrom(const QVariant &style);
  static QString bulletMarker();
  static QString numberedMarker(NSInteger number);

  // Calls `f(attributes, range)` for each run overlapping the range, clipped to it; the first run
  // is found by halving, so a paragraph's runs cost no walk over the whole text.
  template <class F> static void forEachRunIn(const NSAttributedString &text, NSRange range, F f) {
    const auto &runs = text.runs();
    auto it = std::upper_bound(runs.begin(), runs.end(), range.location,
                               [](NSUInteger at, const NSAttributedString::Run &run) { return at < run.location; });
    if (it != runs.begin()) --it;
    for (; it != runs.end() && it->location < NSMaxRange(range); ++it) {
      const NSRange overlap = NSIntersectionRange({it->location, it->length}, range);
      if (overlap.length > 0 && !f(it->attributes, overlap)) return;
    }
  }

  // The same over this view's text.
  bool isRangeAListItem(NSRange range) const { return isRangeAListItem(*textStorage(), range); }
  NSInteger numberForListItem(NSRange range) const;
  // Item text after the marker, without (list) or with (full) the paragraph's line break; null
  // without a marker.
  QString listItemTextInListItem(NSRange range) const;
  QString fullListItemTextInListItem(NSRange range) const;
  NSUInteger offsetToListItemText(NSRange range) const;
  NSInteger selectionOffsetInListItemText() const;
  void changeListItemTextInListItem(const QString &text, NSRange range);
  void changeListItemNumberInListItem(NSInteger number, NSRange range);
  void changeListItemToBulletInListItem(NSRange range);
  NSParagraphStylePtr paragraphStyleForListInRange(NSRange range) const;
  NSRange convertParagraphToListItemAtRange(NSRange range);
  void adjustListNumbersInRange(NSRange range, NSInteger startingNumber);
  bool isStringEqualToAttributedStringWithinRange(const QString &attribute, NSRange range) const;

  // The export of any attributed text in the editor's vocabulary.
  static QString htmlStringFromAttributedString(const NSAttributedString &text);
  static QString htmlFromAttributesWithRange(const QVariantMap &attributes, NSRange range,
                                             const NSAttributedString &text);

  // UITextViewDelegate: the edit check, the selection notice and the change notice are the view's
  // own; the rest goes to the proxy.
  bool shouldChangeTextInRangeReplacementText(const UITextViewPtr &textView, NSRange range,
                                              const QString &text) override;
  void textViewDidChangeSelection(const UITextViewPtr &textView) override;
  void textViewDidChange(const UITextViewPtr &textView) override;
  bool textViewShouldBeginEditing(const UITextViewPtr &textView) override;
  bool textViewShouldEndEditing(const UITextViewPtr &textView) override;
  void textViewDidBeginEditing(const UITextViewPtr &textView) override;
  void textViewDidEndEditing(const UITextViewPtr &textView) override;
  bool shouldInteractWithURLInRange(const UITextViewPtr &textView, const NSURL &url, NSRange range) override;
  bool shouldInteractWithTextAttachmentInRange(const UITextViewPtr &textView, const QVariant &attachment,
                                               NSRange range) override;

private:
  LMRRichTextViewPtr me() { return std::static_pointer_cast<LMRRichTextView>(shared_from_this()); }
  // After edits of the storage in code: content size and drawing follow the text.
  void textChangedInCode();
  void toggleCharacterStyle(const QString &attribute, const QVariant &value);
  void styleChanged();
  void moveByArrow(int dx, int dy);
  // List editing applied by the view itself; each answers whether it took the edit.
  void returnInListItem(const QString &replacement);
  void backspaceAtItemStart();
  void applyEditCrossingLines(NSRange range, const QString &text);
  // Renumbers the numbered items from the one at `index`, continuing the item before it.
  void continueNumberingAt(NSUInteger index);
  // The view's own edits: layout, caret, then the owner hears of the change.
  void finishOwnEdit(NSUInteger caret);

  std::weak_ptr<UITextViewDelegate> m_proxyDelegate;
  std::optional<QString> m_htmlString;
};
