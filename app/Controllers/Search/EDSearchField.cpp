#include "Controllers/Search/EDSearchField.h"

CGRect EDSearchField::leftViewRectForBounds(const CGRect &bounds) const {
  CGRect rect = UITextField::leftViewRectForBounds(bounds);
  rect.origin.x += 10;
  return rect;
}

CGRect EDSearchField::editingRectForBounds(const CGRect &bounds) const {
  // The inherited editing rectangle is the inherited text rectangle here; asking for it by name
  // would come back through textRectForBounds.
  CGRect rect = UITextField::textRectForBounds(bounds);
  rect.origin.x += 5;
  rect.size.width -= 6;
  return rect;
}

CGRect EDSearchField::textRectForBounds(const CGRect &bounds) const { return editingRectForBounds(bounds); }
