#include "Controllers/Search/EDSearchField.h"

CGRect EDSearchField::leftViewRectForBounds(const CGRect &bounds) const {
  CGRect rect = UITextField::leftViewRectForBounds(bounds);
  rect.origin.x += 10;
  return rect;
}

CGRect EDSearchField::editingRectForBounds(const CGRect &bounds) const {
  CGRect rect = UITextField::editingRectForBounds(bounds);
  rect.origin.x += 5;
  rect.size.width -= 6;
  return rect;
}

CGRect EDSearchField::textRectForBounds(const CGRect &bounds) const { return editingRectForBounds(bounds); }
