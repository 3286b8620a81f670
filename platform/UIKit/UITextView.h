#pragma once
// A scrolling, editable view of attributed text. Its text storage is laid out by its layout
// manager into its text container, inside the container inset; the content size follows the text.
//
// Edits the user makes (typing, Return, backspace, paste, cut) go one way: the range and its
// replacement are offered to the delegate (NO: nothing happens), the storage replaces the range
// with the replacement in the typing attributes, the selection moves after it, then the delegate
// hears textViewDidChange and UITextViewTextDidChangeNotification is posted. Edits made in code
// send no delegate calls. Every change of the selection, the delegate's own included, is told
// through textViewDidChangeSelection, once: a change made while that call runs is not told again.
// There is no marked text: an input method's commit arrives as a whole string.

#include "NSLayoutManager.h"
#include "NSTextStorage.h"
#include "UIDataDetectors.h"
#include "UIKeyCommand.h"
#include "UIKeyInput.h"
#include "UIScrollView.h"
#include "UITextInput.h"

#include "Foundation/NSURL.h"

class UITextView;
using UITextViewPtr = std::shared_ptr<UITextView>;
class UILongPressGestureRecognizer;

inline const QString UITextViewTextDidBeginEditingNotification =
    QStringLiteral("UITextViewTextDidBeginEditingNotification");
inline const QString UITextViewTextDidChangeNotification = QStringLiteral("UITextViewTextDidChangeNotification");
inline const QString UITextViewTextDidEndEditingNotification =
    QStringLiteral("UITextViewTextDidEndEditingNotification");
// A text attachment: any value; a tap on it asks the delegate.
inline const QString NSAttachmentAttributeName = QStringLiteral("NSAttachment");

class UITextViewDelegate : public UIScrollViewDelegate {
public:
  virtual bool textViewShouldBeginEditing(const UITextViewPtr &textView) {
    (void)textView;
    return true;
  }
  virtual void textViewDidBeginEditing(const UITextViewPtr &textView) { (void)textView; }
  virtual bool textViewShouldEndEditing(const UITextViewPtr &textView) {
    (void)textView;
    return true;
  }
  virtual void textViewDidEndEditing(const UITextViewPtr &textView) { (void)textView; }
  // NO: the edit does not happen (the delegate may have made one of its own).
  virtual bool shouldChangeTextInRangeReplacementText(const UITextViewPtr &textView, NSRange range,
                                                      const QString &text) {
    (void)textView, (void)range, (void)text;
    return true;
  }
  virtual void textViewDidChange(const UITextViewPtr &textView) { (void)textView; }
  virtual void textViewDidChangeSelection(const UITextViewPtr &textView) { (void)textView; }
  // A tap on a link of a text view that does not edit; YES opens it.
  virtual bool shouldInteractWithURLInRange(const UITextViewPtr &textView, const NSURL &url, NSRange range) {
    (void)textView, (void)url, (void)range;
    return true;
  }
  virtual bool shouldInteractWithTextAttachmentInRange(const UITextViewPtr &textView, const QVariant &attachment,
                                                       NSRange range) {
    (void)textView, (void)attachment, (void)range;
    return true;
  }
};

class UITextView : public UIScrollView, public UIKeyInput {
public:
  // The caret's width, and the selection's colour.
  static constexpr CGFloat kCaretWidth = 2;

  explicit UITextView(const CGRect &frame = CGRectZero, const NSTextContainerPtr &textContainer = nullptr);
  ~UITextView() override;

  std::shared_ptr<UITextViewDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<UITextViewDelegate> &delegate);

  QString text() const { return m_storage->string(); }
  // Replaces the whole text in the view's font, colour and alignment; the caret goes to the end.
  void setText(const QString &text);
  NSAttributedStringPtr attributedText() const;
  void setAttributedText(const NSAttributedStringPtr &text);
  UIFontPtr font() const { return m_font; }
  void setFont(const UIFontPtr &font);
  UIColorPtr textColor() const { return m_textColor; }
  void setTextColor(const UIColorPtr &color);
  NSTextAlignment textAlignment() const { return m_alignment; }
  void setTextAlignment(NSTextAlignment alignment);

  bool isEditable() const { return m_editable; }
  void setEditable(bool editable);
  bool isSelectable() const { return m_selectable; }
  void setSelectable(bool selectable) { m_selectable = selectable; }
  // 8 above and below unless set.
  UIEdgeInsets textContainerInset() const { return m_inset; }
  void setTextContainerInset(const UIEdgeInsets &inset);
  const NSTextContainerPtr &textContainer() const { return m_container; }
  const NSLayoutManagerPtr &layoutManager() const { return m_layoutManager; }
  const NSTextStoragePtr &textStorage() const { return m_storage; }

  NSRange selectedRange() const { return m_selection; }
  void setSelectedRange(NSRange range);
  UITextRangePtr selectedTextRange() const;
  void setSelectedTextRange(const UITextRangePtr &range);
  // What typed text is given: the attributes before the caret, kept while the text is empty.
  const QVariantMap &typingAttributes() const { return m_typingAttributes; }
  void setTypingAttributes(const QVariantMap &attributes) { m_typingAttributes = attributes; }
  // Links and phone numbers found in the text of a view that does not edit.
  NSUInteger dataDetectorTypes() const { return m_dataDetectorTypes; }
  void setDataDetectorTypes(NSUInteger types);

  // Positions and ranges (UITextInput); rectangles are in the view's content coordinates.
  UITextPositionPtr beginningOfDocument() const { return std::make_shared<UITextPosition>(0); }
  UITextPositionPtr endOfDocument() const { return std::make_shared<UITextPosition>(m_storage->length()); }
  // Null when the position would leave the text.
  UITextPositionPtr positionFromPositionOffset(const UITextPositionPtr &position, NSInteger offset) const;
  UITextPositionPtr positionFromPositionInDirectionOffset(const UITextPositionPtr &position,
                                                          UITextLayoutDirection direction, NSInteger offset) const;
  NSInteger offsetFromPositionToPosition(const UITextPositionPtr &from, const UITextPositionPtr &to) const;
  NSComparisonResult comparePositionToPosition(const UITextPositionPtr &position, const UITextPositionPtr &other) const;
  UITextRangePtr textRangeFromPositionToPosition(const UITextPositionPtr &from, const UITextPositionPtr &to) const;
  QString textInRange(const UITextRangePtr &range) const;
  void replaceRangeWithText(const UITextRangePtr &range, const QString &text);
  CGRect firstRectForRange(const UITextRangePtr &range) const;
  CGRect caretRectForPosition(const UITextPositionPtr &position) const;
  UITextPositionPtr closestPositionToPoint(CGPoint point) const;
  // Scrolls as little as needed to show the range's first rectangle.
  void scrollRangeToVisible(NSRange range);

  // UIKeyInput.
  bool hasText() const override { return m_storage->length() > 0; }
  void insertText(const QString &text) override;
  void deleteBackward() override;
  bool wantsKeyboard() const override { return m_editable; }
  // An input method's composition: none is shown; its text goes in whole (logged once).
  void setMarkedTextSelectedRange(const QString &markedText, NSRange selectedRange);

  // Edit actions, sent by the edit menu and key commands.
  virtual void paste(const UIActionTargetPtr &sender);
  virtual void copy(const UIActionTargetPtr &sender);
  virtual void cut(const UIActionTargetPtr &sender);
  virtual void select(const UIActionTargetPtr &sender);
  virtual void selectAll(const UIActionTargetPtr &sender);

  // UIResponder.
  bool canBecomeFirstResponder() const override { return m_editable || m_selectable; }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  bool canPerformActionWithSender(const QString &action, const std::shared_ptr<void> &sender) const override;
  // The arrows, alone (moving the caret) and with shift (moving the selection's end).
  std::vector<UIKeyCommandPtr> keyCommands() const override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;
  void touchesBeganWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  void touchesEndedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;

  void layoutSubviews() override;
  CGSize sizeThatFits(const CGSize &size) const override;
  bool gestureRecognizerShouldBegin(const std::shared_ptr<UIGestureRecognizer> &recognizer) override;

  // Platform layer: draws the selection, caret and text with the container's top-left at origin,
  // of the lines meeting `rect` (in the same space as origin).
  void drawTextAt(CGPoint origin, const CGRect &rect = CGRectInfinite) const;

protected:
  // An element whose value is its text.
  bool ownIsAccessibilityElement() const override { return accessibilityElementUnlessSet(); }
  QString ownAccessibilityValue() const override { return accessibilitySettings().value.value_or(text()); }

private:
  UITextViewPtr self() const {
    return std::static_pointer_cast<UITextView>(std::const_pointer_cast<UIResponder>(shared_from_this()));
  }
  // The one path of the user's edits.
  void replaceByUser(NSRange range, const QString &text);
  void changeSelection(NSRange range);
  void updateTypingAttributes();
  void textChangedInCode();
  void attach();
  // The content's size; the text is drawn again whole unless `redraw` is false (an edit marks
  // only what it changed), or the text's frame changed anyway.
  void updateContentSize(bool redraw = true);
  // Marks the lines of the caret or selection to be drawn again.
  void redrawSelection(NSRange range);
  // Marks a band of the container to be drawn again.
  void redrawContainerRect(const CGRect &rect);
  void moveCaret(const QString &action);
  void selectWordAt(NSUInteger index);
  void showMenu();
  void longPressed(const std::shared_ptr<UIGestureRecognizer> &recognizer);
  bool tapLink(NSUInteger index);
  QVariantMap baseAttributes() const;
  CGPoint containerOrigin() const { return {m_inset.left, m_inset.top}; }
  NSUInteger clamp(NSUInteger index) const { return std::min<NSUInteger>(index, m_storage->length()); }

  std::weak_ptr<UITextViewDelegate> m_delegate;
  NSTextStoragePtr m_storage;
  NSLayoutManagerPtr m_layoutManager;
  NSTextContainerPtr m_container;
  UIViewPtr m_contentView;
  std::shared_ptr<UILongPressGestureRecognizer> m_longPress;
  UIFontPtr m_font;
  UIColorPtr m_textColor;
  NSTextAlignment m_alignment = NSTextAlignmentNatural;
  bool m_editable = true;
  bool m_selectable = true;
  UIEdgeInsets m_inset{8, 0, 8, 0};
  NSRange m_selection{0, 0};
  NSUInteger m_anchor = 0; // the end a shift-arrow or drag keeps
  QVariantMap m_typingAttributes;
  NSUInteger m_dataDetectorTypes = UIDataDetectorTypeNone;
  bool m_tellingSelection = false;
  NSUInteger m_dragAnchor = 0;
};
