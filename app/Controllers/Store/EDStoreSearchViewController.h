#pragma once
// The store's search section: a store page whose view is 44 points taller than it is made.

#include "StoreUI/KUStorePageViewController.h"

class EDStoreSearchViewController : public KUStorePageViewController {
public:
  using KUStorePageViewController::KUStorePageViewController;
  void viewDidLoad() override;
};
