#pragma once
// The search text field: its magnifier sits 10 points in, and the text (placeholder and edited
// text alike) 5 points right of the inherited place and 6 points narrower.

#include "UIKit/UITextField.h"

class EDSearchField : public UITextField {
public:
  using UITextField::UITextField;
  CGRect leftViewRectForBounds(const CGRect &bounds) const override;
  CGRect editingRectForBounds(const CGRect &bounds) const override;
  CGRect textRectForBounds(const CGRect &bounds) const override;
};
