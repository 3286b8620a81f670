#pragma once
// A search text field on its own rounded artwork with a magnifier at its left; the text starts
// after the magnifier.

#include "UIKit/UITextField.h"

class QVSearchBar : public UITextField {
public:
  // initWithFrame:: no border, the search return key, the magnifier and the artwork. A view
  // touches its layer only once it is shared, so the setup runs here, not in the bare constructor.
  static std::shared_ptr<QVSearchBar> searchBarWithFrame(const CGRect &frame = CGRectZero);
  explicit QVSearchBar(const CGRect &frame = CGRectZero) : UITextField(frame) {}

  // The magnifier's size, measured when the field was made.
  CGSize magnifierSize() const { return m_magSize; }

  // (7, 8) and the magnifier's size, whatever the bounds.
  CGRect leftViewRectForBounds(const CGRect &bounds) const override;
  // From 10 points past the magnifier to the right edge, 6 points down, the bounds' height.
  CGRect textRectForBounds(const CGRect &bounds) const override;
  // The text's rectangle 2 points to the right.
  CGRect placeholderRectForBounds(const CGRect &bounds) const override;
  CGRect editingRectForBounds(const CGRect &bounds) const override;

private:
  CGSize m_magSize{0, 0};
};

using QVSearchBarPtr = std::shared_ptr<QVSearchBar>;
