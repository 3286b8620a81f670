#pragma once
// The library's search field: text, placeholder and border moved to fit the rounded artwork, an
// optional placeholder colour, and a flag with which a tap on the clear button keeps the keyboard
// down. In a bar it sits one point higher, as the bars place their text fields.

#include "UIKit/UITextField.h"

class QVSearchField : public UITextField {
public:
  explicit QVSearchField(const CGRect &frame = CGRectZero);
  // What every search field of the system shares: no autocorrection or capitals, flexible width,
  // the system font of 14, a Search return key enabled only with text, the clear button always.
  static void applySearchFieldSettings(UITextField &field);

  // Set when the clear button was tapped: the next request to become first responder is refused
  // and the flag cleared.
  bool xTapped() const { return m_xTapped; }
  void setXTapped(bool tapped) { m_xTapped = tapped; }
  // Null: the platform's placeholder grey.
  UIColorPtr placeholderTextColor() const { return m_placeholderTextColor; }
  void setPlaceholderTextColor(const UIColorPtr &color);

  bool canBecomeFirstResponder() const override;
  CGRect leftViewRectForBounds(const CGRect &bounds) const override;
  CGRect textRectForBounds(const CGRect &bounds) const override;
  CGRect editingRectForBounds(const CGRect &bounds) const override;
  CGRect borderRectForBounds(const CGRect &bounds) const override;
  void drawPlaceholderInRect(const CGRect &rect) override;

  // The offset from where a bar puts the field, in both of the bar's states.
  CGPoint offsetForMiniBarState(bool mini) const;
  // The frame a bar (or anyone) gives is kept moved by that offset while the field is in a bar.
  void setFrame(const CGRect &frame) override;
  void didMoveToSuperview() override;

private:
  CGRect adjustedTextRect(const CGRect &platformRect, const CGRect &bounds) const;
  CGPoint barOffset() const;

  mutable bool m_xTapped = false;
  UIColorPtr m_placeholderTextColor;
  CGPoint m_appliedOffset{0, 0};
};

using QVSearchFieldPtr = std::shared_ptr<QVSearchField>;
