#pragma once
// The pages the store makes inside the application: its placeholder on a white gradient; the
// page host and the lockout as the store makes them.

#include "StoreUI/KUViewControllerFactory.h"

class EDViewControllerFactory : public KUViewControllerFactory {
public:
  UIViewControllerPtr newPlaceholderViewController() override;
};
