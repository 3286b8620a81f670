#pragma once
// One row of the outline editor: the topic's outline number, its text in an editable text view
// and a grabber for dragging. Keystrokes that change the outline's structure become requests to
// the delegate: return splits the row at the caret, a paste of several lines becomes several
// topics, backspace at the very start asks to delete the row.

#include "Shell/Views/TextEntry/EDTextView.h"

#include "CoreGraphics/CGContext.h"

#include "UIKit/UIGestureRecognizer.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UILongPressGestureRecognizer.h"
#include "UIKit/UITableViewCell.h"

#include <QVariantMap>

#include <memory>
#include <optional>

class EDInfoOutlineEditorCell;
using EDInfoOutlineEditorCellPtr = std::shared_ptr<EDInfoOutlineEditorCell>;
class LMRTopic;

class EDInfoOutlineEditorCellDelegate : public UIGestureRecognizerDelegate {
public:
  // Each optional: a delegate that does not take add requests, or name changes, answers NO here.
  virtual bool takesAddRequests() const { return true; }
  virtual bool takesNameChanges() const { return true; }

  virtual void infoOutlineEditorCellDidChangeTopicName(const EDInfoOutlineEditorCellPtr &cell, const QString &name) {
    (void)cell, (void)name;
  }
  virtual void infoOutlineEditorCellShouldDeleteCellWithText(const EDInfoOutlineEditorCellPtr &cell,
                                                             const QString &text) {
    (void)cell, (void)text;
  }
  // The new topics' text (lines split at line breaks), this row's new text, and whether the caret
  // goes to the end of the last new row rather than its start.
  virtual void infoOutlineEditorCellShouldAddTopicAfterCell(const EDInfoOutlineEditorCellPtr &cell,
                                                            const QString &text, const QString &currentCellText,
                                                            bool goToEndOfTheLine) {
    (void)cell, (void)text, (void)currentCellText, (void)goToEndOfTheLine;
  }
  virtual void infoOutlineEditorCellLongPressGestureRecognized(const EDInfoOutlineEditorCellPtr &cell,
                                                               const UIGestureRecognizerPtr &recognizer) {
    (void)cell, (void)recognizer;
  }
  virtual void infoOutlineEditorCellDidBeginEditing(const EDInfoOutlineEditorCellPtr &cell) { (void)cell; }
  virtual void infoOutlineEditorCellDidEndEditing(const EDInfoOutlineEditorCellPtr &cell) { (void)cell; }
};

class EDInfoOutlineEditorCell : public UITableViewCell, public EDTextViewDelegate, public UIGestureRecognizerDelegate {
public:
  static constexpr CGFloat kIndentationWidth = 35;
  static constexpr CGFloat kNumberWidth = 70;
  static constexpr CGFloat kLineHeight = 20;
  static constexpr CGFloat kEmptyHeight = 35;
  static constexpr CGFloat kVerticalPadding = 15;

  explicit EDInfoOutlineEditorCell(UITableViewCellStyle style = UITableViewCellStyleDefault,
                                   QString reuseIdentifier = {});

  // The row height for a topic at the editor's width, in or out of edit mode.
  static CGFloat heightForTopic(const std::shared_ptr<LMRTopic> &topic, CGFloat width, bool editing);
  // Bold at level 0, regular below; fixed 20-point lines. Null for a null string.
  static NSAttributedStringPtr attributedStringForName(const QString &name, NSInteger indentationLevel);
  // The text width the layout gives the text view.
  static CGFloat textWidth(CGFloat width, NSInteger indentationLevel, bool editing);
  // The row height heightForTopic gives the row's own name, read from the text view's layout when
  // that layout is at the text width for this editor width and mode (a keystroke has just laid it
  // out); none otherwise, and for a blank name, which the caller measures.
  std::optional<CGFloat> laidOutHeight(CGFloat width, bool editing);

  std::shared_ptr<EDInfoOutlineEditorCellDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDInfoOutlineEditorCellDelegate> &delegate) { m_delegate = delegate; }

  const EDTextViewPtr &textView();
  const UILabelPtr &outlineNumberLabel();
  const UIImageViewPtr &grabberImageView();
  const UIViewPtr &lighteningView();
  // The grabber's long press (made on first use).
  const std::shared_ptr<UILongPressGestureRecognizer> &longPressGestureRecognizer();

  bool becomeFirstResponderOnLoad() const { return m_becomeFirstResponderOnLoad; }
  void setBecomeFirstResponderOnLoad(bool become) { m_becomeFirstResponderOnLoad = become; }
  bool isLightened() const { return m_lightened; }
  void setLightened(bool lightened);

  // Also the fonts, and the name again so its attributes follow the level.
  void setIndentationLevel(NSInteger level);
  QString name() const;
  void setName(const QString &name);
  QString outlineNumber() const;
  void setOutlineNumber(const QString &number);
  // Write-only: -1 is the end of the text; nothing is selected.
  void setCursorOffset(int offset);

  bool canBecomeFirstResponder() const override;
  bool isFirstResponder() const override;
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  void setEditingAnimated(bool editing, bool animated) override;
  void layoutSubviews() override;

  UIImagePtr screenshotWithGrabberHidden(bool hidden);
  // The same picture drawn into a context at its origin (a picture of several rows).
  void renderScreenshotWithGrabberHidden(bool hidden, const CGContextRef &context);
  UIImagePtr screenshot() { return screenshotWithGrabberHidden(grabberImageView()->isHidden()); }

  // The paste algorithm: the selection goes, then the text goes in at the caret, each further
  // line becoming a topic of its own. Used for any replacement of several characters holding a
  // line break (dictation, input methods, the platform's own paste).
  void pasteText(const QString &pasted);

  bool shouldChangeTextInRangeReplacementText(const UITextViewPtr &textView, NSRange range,
                                              const QString &text) override;
  void textViewDidChange(const UITextViewPtr &textView) override;
  // The edit menu's Paste: the general pasteboard's text, as pasteText.
  void textViewDidRequestPaste(const EDTextViewPtr &textView) override;
  void textViewDidBeginEditing(const UITextViewPtr &textView) override;
  void textViewDidEndEditing(const UITextViewPtr &textView) override;
  void textViewDidDetectBackspaceAtTheBeginningOfText(const EDTextViewPtr &textView) override;
  bool shouldRecognizeSimultaneouslyWithGestureRecognizer(const UIGestureRecognizerPtr &recognizer,
                                                          const UIGestureRecognizerPtr &other) override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

private:
  EDInfoOutlineEditorCellPtr self() { return std::static_pointer_cast<EDInfoOutlineEditorCell>(shared_from_this()); }
  void build();
  void applyLevel();
  // Deletes a selection and leaves the caret where it began.
  void deleteSelection();
  void setTextAndNotify(const QString &text);

  std::weak_ptr<EDInfoOutlineEditorCellDelegate> m_delegate;
  EDTextViewPtr m_textView;
  UILabelPtr m_outlineNumberLabel;
  UIImageViewPtr m_grabberImageView;
  UIViewPtr m_lighteningView;
  std::shared_ptr<UILongPressGestureRecognizer> m_longPress;
  bool m_becomeFirstResponderOnLoad = false;
  bool m_lightened = false;
};
