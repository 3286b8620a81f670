#pragma once
// What a responder that takes typing offers the keyboard: typed text goes in, backspace takes the
// character before the insertion point out.

#include <QString>

class UIKeyInput {
public:
  virtual ~UIKeyInput() = default;
  virtual bool hasText() const = 0;
  virtual void insertText(const QString &text) = 0;
  virtual void deleteBackward() = 0;
  // Whether being first responder brings the keyboard up (a text view that only selects does not).
  virtual bool wantsKeyboard() const { return true; }
};
