#pragma once
// A screen showing one store page, pushed on a navigation controller. The store page services
// register how pages are made; until they do, make() logs once and answers nil, and callers
// show nothing.

#include "Store/KSURLRequestProperties.h"

#include "UIKit/UIViewController.h"

#include <functional>
#include <memory>

class KUStorePageViewController : public UIViewController {
public:
  using Maker = std::function<std::shared_ptr<KUStorePageViewController>(const KSMutableURLRequestProperties &)>;

  static std::shared_ptr<KUStorePageViewController> make(const KSMutableURLRequestProperties &properties);
  // An empty maker unregisters.
  static void setMaker(Maker maker);
};
