#pragma once
// A one-line editable text control. It draws its border, background, text or placeholder, clear
// button and caret itself, takes typing through UIKeyInput while it is first responder, and asks
// its delegate before every user edit. Edits by code (setText) send nothing; user edits send
// UIControlEventEditingChanged and UITextFieldTextDidChangeNotification.

#include "NSAttributedString.h"
#include "NSParagraphStyle.h"
#include "UIColor.h"
#include "UIControl.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UIKeyInput.h"

#include "Foundation/NSRange.h"

#include <QString>

#include <memory>

class UITextField;
using UITextFieldPtr = std::shared_ptr<UITextField>;

inline const QString UITextFieldTextDidBeginEditingNotification =
    QStringLiteral("UITextFieldTextDidBeginEditingNotification");
inline const QString UITextFieldTextDidEndEditingNotification =
    QStringLiteral("UITextFieldTextDidEndEditingNotification");
inline const QString UITextFieldTextDidChangeNotification = QStringLiteral("UITextFieldTextDidChangeNotification");

enum UITextBorderStyle : NSInteger {
  UITextBorderStyleNone = 0,
  UITextBorderStyleLine = 1,
  UITextBorderStyleBezel = 2,
  UITextBorderStyleRoundedRect = 3,
};

enum UITextFieldViewMode : NSInteger {
  UITextFieldViewModeNever = 0,
  UITextFieldViewModeWhileEditing = 1,
  UITextFieldViewModeUnlessEditing = 2,
  UITextFieldViewModeAlways = 3,
};

// Text input traits: what the keyboard offers. Kept so that callers can set and read them; the
// hardware keyboard types what it types whatever they say.
enum UIKeyboardType : NSInteger {
  UIKeyboardTypeDefault = 0,
  UIKeyboardTypeASCIICapable = 1,
  UIKeyboardTypeNumbersAndPunctuation = 2,
  UIKeyboardTypeURL = 3,
  UIKeyboardTypeNumberPad = 4,
  UIKeyboardTypePhonePad = 5,
  UIKeyboardTypeNamePhonePad = 6,
  UIKeyboardTypeEmailAddress = 7,
  UIKeyboardTypeDecimalPad = 8,
  UIKeyboardTypeTwitter = 9,
  UIKeyboardTypeWebSearch = 10,
};

enum UITextAutocorrectionType : NSInteger {
  UITextAutocorrectionTypeDefault = 0,
  UITextAutocorrectionTypeNo = 1,
  UITextAutocorrectionTypeYes = 2,
};

enum UITextAutocapitalizationType : NSInteger {
  UITextAutocapitalizationTypeNone = 0,
  UITextAutocapitalizationTypeWords = 1,
  UITextAutocapitalizationTypeSentences = 2,
  UITextAutocapitalizationTypeAllCharacters = 3,
};

enum UIReturnKeyType : NSInteger {
  UIReturnKeyDefault = 0,
  UIReturnKeyGo = 1,
  UIReturnKeyGoogle = 2,
  UIReturnKeyJoin = 3,
  UIReturnKeyNext = 4,
  UIReturnKeyRoute = 5,
  UIReturnKeySearch = 6,
  UIReturnKeySend = 7,
  UIReturnKeyYahoo = 8,
  UIReturnKeyDone = 9,
  UIReturnKeyEmergencyCall = 10,
};

class UITextFieldDelegate {
public:
  virtual ~UITextFieldDelegate() = default;
  virtual bool textFieldShouldBeginEditing(const UITextFieldPtr &textField) {
    (void)textField;
    return true;
  }
  virtual void textFieldDidBeginEditing(const UITextFieldPtr &textField) { (void)textField; }
  virtual bool textFieldShouldEndEditing(const UITextFieldPtr &textField) {
    (void)textField;
    return true;
  }
  virtual void textFieldDidEndEditing(const UITextFieldPtr &textField) { (void)textField; }
  // textField:shouldChangeCharactersInRange:replacementString:. NO leaves text and selection as
  // they were (whatever the delegate itself set meanwhile stays).
  virtual bool shouldChangeCharactersInRangeReplacementString(const UITextFieldPtr &textField, NSRange range,
                                                              const QString &string) {
    (void)textField, (void)range, (void)string;
    return true;
  }
  virtual bool textFieldShouldClear(const UITextFieldPtr &textField) {
    (void)textField;
    return true;
  }
  virtual bool textFieldShouldReturn(const UITextFieldPtr &textField) {
    (void)textField;
    return true;
  }
};

class UITextField : public UIControl, public UIKeyInput {
public:
  explicit UITextField(const CGRect &frame = CGRectZero);
  ~UITextField() override;

  QString text() const { return m_text; }
  // Code sets: no delegate call, no editing-changed, no notification; the caret goes to the end.
  void setText(const QString &text);
  // The text in the field's font and colour.
  NSAttributedStringPtr attributedText() const;
  void setAttributedText(const NSAttributedStringPtr &text);

  QString placeholder() const;
  void setPlaceholder(const QString &placeholder);
  // Characters without a font or colour take the field's font and the placeholder grey.
  NSAttributedStringPtr attributedPlaceholder() const { return m_attributedPlaceholder; }
  void setAttributedPlaceholder(const NSAttributedStringPtr &placeholder);

  // The system font of 17 points unless set; null puts that back.
  UIFontPtr font() const { return m_font; }
  void setFont(const UIFontPtr &font);
  // Black unless set.
  UIColorPtr textColor() const { return m_textColor; }
  void setTextColor(const UIColorPtr &color);
  NSTextAlignment textAlignment() const { return m_textAlignment; }
  void setTextAlignment(NSTextAlignment alignment);

  UITextBorderStyle borderStyle() const { return m_borderStyle; }
  // A rounded rectangle is drawn on white.
  void setBorderStyle(UITextBorderStyle style);
  // Drawn stretched over the border rectangle when the border style is none.
  UIImagePtr background() const { return m_background; }
  void setBackground(const UIImagePtr &image);

  UITextFieldViewMode clearButtonMode() const { return m_clearButtonMode; }
  void setClearButtonMode(UITextFieldViewMode mode);
  // Whether the clear button shows now: by its mode, and only over some text.
  bool isClearButtonVisible() const;
  UIViewPtr leftView() const { return m_leftView; }
  void setLeftView(const UIViewPtr &view);
  UITextFieldViewMode leftViewMode() const { return m_leftViewMode; }
  void setLeftViewMode(UITextFieldViewMode mode);

  UIKeyboardType keyboardType() const { return m_keyboardType; }
  void setKeyboardType(UIKeyboardType type) { m_keyboardType = type; }
  UITextAutocorrectionType autocorrectionType() const { return m_autocorrectionType; }
  void setAutocorrectionType(UITextAutocorrectionType type) { m_autocorrectionType = type; }
  UITextAutocapitalizationType autocapitalizationType() const { return m_autocapitalizationType; }
  void setAutocapitalizationType(UITextAutocapitalizationType type) { m_autocapitalizationType = type; }
  UIReturnKeyType returnKeyType() const { return m_returnKeyType; }
  void setReturnKeyType(UIReturnKeyType type) { m_returnKeyType = type; }
  bool enablesReturnKeyAutomatically() const { return m_enablesReturnKeyAutomatically; }
  void setEnablesReturnKeyAutomatically(bool enables) { m_enablesReturnKeyAutomatically = enables; }
  // Whether Return does anything now: not over empty text when enabled automatically.
  bool isReturnKeyEnabled() const { return !m_enablesReturnKeyAutomatically || !m_text.isEmpty(); }
  // Shows a bullet for each character.
  bool isSecureTextEntry() const { return m_secureTextEntry; }
  void setSecureTextEntry(bool secure);

  std::shared_ptr<UITextFieldDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::shared_ptr<UITextFieldDelegate> &delegate) { m_delegate = delegate; }

  bool isEditing() const { return m_editing; }
  // The selection in UTF-16 indices; a caret has length 0. Clamped to the text, never splitting a
  // surrogate pair.
  NSRange selectedRange() const { return m_selection; }
  void setSelectedRange(NSRange range);

  // The rectangles of the parts, each in the field's bounds coordinates.
  virtual CGRect borderRectForBounds(const CGRect &bounds) const;
  virtual CGRect textRectForBounds(const CGRect &bounds) const;
  virtual CGRect placeholderRectForBounds(const CGRect &bounds) const;
  virtual CGRect editingRectForBounds(const CGRect &bounds) const;
  virtual CGRect clearButtonRectForBounds(const CGRect &bounds) const;
  virtual CGRect leftViewRectForBounds(const CGRect &bounds) const;
  // Draw the text or placeholder, one line centred vertically in the rectangle.
  virtual void drawTextInRect(const CGRect &rect);
  virtual void drawPlaceholderInRect(const CGRect &rect);

  // UIKeyInput: typing at the selection, through the delegate. "\n" is Return.
  bool hasText() const override { return !m_text.isEmpty(); }
  void insertText(const QString &text) override;
  void deleteBackward() override;

  // Editing begins only with the delegate's leave and ends only with it; both send the editing
  // events and the delegate's did-calls.
  bool canBecomeFirstResponder() const override;
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  // Arrows, with shift extending the selection.
  std::vector<std::shared_ptr<UIKeyCommand>> keyCommands() const override;
  bool performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  void touchesEndedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  void layoutSubviews() override;
  void drawRect(const CGRect &rect) override;
  CGSize sizeThatFits(const CGSize &size) const override;
  CGSize intrinsicContentSize() const override;

  // Where the caret is drawn while editing, in bounds coordinates.
  CGRect caretRect() const;

protected:
  void didMoveToWindow() override;

protected:
  // The value is the text (bullets for secure entry, never the secret); the placeholder labels
  // an empty field.
  bool ownIsAccessibilityElement() const override { return accessibilityElementUnlessSet(); }
  QString ownAccessibilityLabel() const override;
  QString ownAccessibilityValue() const override;

private:
  // A user edit: asks the delegate, replaces, moves the caret after the replacement, then sends
  // editing-changed and the notification. NO when the delegate refused.
  bool replaceByUser(NSRange range, const QString &replacement);
  void clearByUser();
  void finishEditing();
  void changed();
  bool shows(UITextFieldViewMode mode) const;
  QString displayText() const;
  QVariantMap textAttributes() const;
  // The x of a UTF-16 index within the text rectangle, before scrolling.
  CGFloat offsetOfIndex(NSUInteger index) const;
  // How far the text is moved left so that the caret stays in view.
  CGFloat scrollOffset(const CGRect &rect) const;
  NSUInteger indexAtPoint(CGPoint point) const;
  void moveCaret(int direction, bool extend);
  UITextFieldPtr self();

  QString m_text;
  NSAttributedStringPtr m_attributedPlaceholder;
  UIFontPtr m_font;
  UIColorPtr m_textColor;
  UIImagePtr m_background;
  UIViewPtr m_leftView;
  std::weak_ptr<UITextFieldDelegate> m_delegate;
  NSRange m_selection;
  NSUInteger m_anchor = 0; // the fixed end of a shift selection
  NSTextAlignment m_textAlignment = NSTextAlignmentLeft;
  UITextBorderStyle m_borderStyle = UITextBorderStyleNone;
  UITextFieldViewMode m_clearButtonMode = UITextFieldViewModeNever;
  UITextFieldViewMode m_leftViewMode = UITextFieldViewModeNever;
  UIKeyboardType m_keyboardType = UIKeyboardTypeDefault;
  UITextAutocorrectionType m_autocorrectionType = UITextAutocorrectionTypeDefault;
  UITextAutocapitalizationType m_autocapitalizationType = UITextAutocapitalizationTypeSentences;
  UIReturnKeyType m_returnKeyType = UIReturnKeyDefault;
  bool m_enablesReturnKeyAutomatically = false;
  bool m_secureTextEntry = false;
  bool m_editing = false;
};
