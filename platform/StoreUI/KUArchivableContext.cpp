#include "StoreUI/KUArchivableContext.h"

#include "StoreUI/KUViewController.h"

std::shared_ptr<KUViewController> KUArchivableContext::copyViewController() const {
  return std::make_shared<KUViewController>();
}
