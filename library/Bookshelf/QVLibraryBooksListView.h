#pragma once
// The root view of the library's list mode.

#include "UIKit/UIView.h"

class QVLibraryBooksListView : public UIView {
public:
  using UIView::UIView;
};
