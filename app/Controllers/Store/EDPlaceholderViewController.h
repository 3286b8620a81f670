#pragma once
// What a store page shows while it loads inside the application: a light grey page instead of the
// store's own fade.

#include "StoreUI/KUPlaceholderViewController.h"

class EDPlaceholderViewController : public KUPlaceholderViewController {
public:
  void viewWillAppear(bool animated) override;
};
